import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import type { ReactNode } from "react";

export interface RevealProps {
  show: boolean;
  children: ReactNode;
}

/**
 * A control that a switch reveals: it slides in from 10 px above while fading in, on a 0.6 s
 * spring, and leaves in 0.2 s.
 */
export function Reveal({ show, children }: RevealProps) {
  return (
    <AnimatePresence initial={false}>
      {show && (
        <m.div
          initial={{ opacity: 0, y: -10 }}
          animate={{ opacity: 1, y: 0, transition: { type: "spring", duration: 0.6, bounce: 0.25 } }}
          exit={{ opacity: 0, y: -10, transition: { duration: 0.2 } }}
        >
          {children}
        </m.div>
      )}
    </AnimatePresence>
  );
}
