import type { ReactNode } from "react";
import { createPortal } from "react-dom";

/** Renders full-window overlays into the start page's element "portal". */
export function Portal({ children }: { children: ReactNode }) {
  const host = typeof document === "undefined" ? null : document.getElementById("portal");
  return host ? createPortal(children, host) : null;
}
