import { Outlet } from "@tanstack/react-router";
import { AnimatePresence, LazyMotion } from "motion/react";
import { useState } from "react";
import { AppProviders } from "./AppProviders";
import { RootToaster } from "./RootToaster";
import { SplashScreen } from "./SplashScreen";

const loadMotionFeatures = () => import("@/lib/motion-features").then((module) => module.default);

/** The root route: the splash once per page load, then the matched screen; toasts always. */
export function AppRoot() {
  const [showSplash, setShowSplash] = useState(true);
  return (
    <LazyMotion features={loadMotionFeatures} strict>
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
