export interface Platform {
  isLinux: boolean;
  isMacOS: boolean;
  isWindows: boolean;
}

/** Which desktop system the web view reports in its user-agent text. */
export function detectPlatform(userAgent: string = globalThis.navigator?.userAgent ?? ""): Platform {
  return {
    isLinux: userAgent.includes("Linux"),
    isMacOS: userAgent.includes("Mac"),
    isWindows: userAgent.includes("Win"),
  };
}
