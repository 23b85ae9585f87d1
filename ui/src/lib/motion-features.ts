// Loaded on demand by LazyMotion, so the animation renderer is a chunk of its own.
import { domAnimation } from "motion/react";

export default domAnimation;
