export const APP_NAME = "Vorthanex";
export const APP_VERSION = "1.0.0";

declare global {
  interface Window {
    /** Read by the splash footer. */
    __appVersion?: string;
    /** Read by the page script that disables the context menu: "production" in a release build. */
    __envMode?: string;
  }
}

/** Sets the window globals that the page scripts and the splash read. */
export function setWindowGlobals(envMode: string): void {
  if (typeof window === "undefined") {
    return;
  }
  window.__appVersion = APP_VERSION;
  window.__envMode = envMode;
}
