import "./styles/index.css";
import { setWindowGlobals } from "./lib/app-info";
// Stores that start with the bundle: the theme is read, the statistics are loaded, and the
// single-video job (which outlives its screen) takes the defaults of now as its options.
import "./lib/stores/theme";
import "./lib/stores/stats";
import "./lib/stores/video-compression-store";
import { mountApp } from "./mount";

setWindowGlobals(import.meta.env.MODE);
mountApp(document.getElementById("app"));
