import { Outlet } from "@tanstack/react-router";
import { AnimatePresence, LazyMotion, domAnimation } from "motion/react";
import { useState } from "react";
import { AppProviders } from "./AppProviders";
import { RootToaster } from "./RootToaster";
import { SplashScreen } from "./SplashScreen";

/**
 * The root route: the splash once per page load, then the matched screen; toasts always.
 *
 * The animation features come with the bundle: loaded on demand, they would arrive only after
 * the first render, and until then the splash would stay at its initial, invisible state while
 * its timer already runs.
 */
export function AppRoot() {
  const [showSplash, setShowSplash] = useState(true);
  return (
    <LazyMotion features={domAnimation} strict>
      <AnimatePresence mode="wait">
        {showSplash ? (
          <SplashScreen key="splash" onComplete={() => setShowSplash(false)} />
        ) : (
          <AppProviders key="app">
            <Outlet />
          </AppProviders>
        )}
      </AnimatePresence>
      <RootToaster />
    </LazyMotion>
  );
}
