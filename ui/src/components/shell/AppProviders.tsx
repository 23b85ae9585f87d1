import { DirectionProvider } from "@radix-ui/react-direction";
import * as m from "motion/react-m";
import { useState, type ReactNode } from "react";
import { OverlayContainerContext } from "@/components/kit/overlay-container";

export const LOCALE = "en-US";

/**
 * The kit's settings around every screen: left-to-right text for the "en-US" locale, and the
 * full-window element "main" as the host of pop-overs.
 */
export function AppProviders({ children }: { children: ReactNode }) {
  const [container, setContainer] = useState<HTMLElement | null>(null);
  return (
    <DirectionProvider dir="ltr">
      <OverlayContainerContext.Provider value={container}>
        <m.div
          id="main"
          ref={setContainer}
          lang={LOCALE}
          className="h-full w-full"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.3 }}
        >
          {children}
        </m.div>
      </OverlayContainerContext.Provider>
    </DirectionProvider>
  );
}
