import { createContext, useContext } from "react";

/**
 * The element that hosts the kit's pop-overs (select lists, tooltips): the full-window element
 * "main" that `AppProviders` renders. null outside it, where pop-overs go to the body.
 */
export const OverlayContainerContext = createContext<HTMLElement | null>(null);

export function useOverlayContainer(): HTMLElement | null {
  return useContext(OverlayContainerContext);
}
