import { detectPlatform } from "@/lib/detect-platform";

// Read once when the bundle is evaluated: the user agent does not change during a run.
const platform = detectPlatform();

/** Pop-overs and tooltips get the frosted background on macOS and Windows only. */
export const frostedClass = platform.isMacOS || platform.isWindows ? "frosted" : "";
