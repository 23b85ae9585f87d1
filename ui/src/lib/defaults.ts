import type { VideoExtension, VideoPresetId } from "./tables";

export type ConflictPolicy = "rename" | "overwrite" | "skip";

export interface CompressionDefaults {
  presetName: VideoPresetId | string;
  /** 0 to 100. */
  quality: number;
  outputFormat: VideoExtension | string;
  shouldMuteVideo: boolean;
  /** "auto", "cpu" or an encoder option id. */
  preferredEncoder: string;
  /** Whether the single-video screen sends `quality` instead of the engine's default level. */
  shouldEnableQuality: boolean;
  conflictPolicy: ConflictPolicy | string;
}

export const DEFAULTS_STORAGE_KEY = "vorthanex_defaults";

export const builtInDefaults: Readonly<CompressionDefaults> = Object.freeze({
  presetName: "ironclad",
  quality: 50,
  outputFormat: "mp4",
  shouldMuteVideo: false,
  preferredEncoder: "auto",
  shouldEnableQuality: false,
  conflictPolicy: "rename",
});

export interface CompressionTemplate {
  name: string;
  defaults: Readonly<CompressionDefaults>;
}

function template(
  name: string,
  presetName: VideoPresetId,
  quality: number,
  shouldEnableQuality: boolean,
): CompressionTemplate {
  return {
    name,
    defaults: Object.freeze({ ...builtInDefaults, presetName, quality, shouldEnableQuality }),
  };
}

/** Complete records: choosing one sets every field of the defaults. */
export const compressionTemplates: readonly CompressionTemplate[] = Object.freeze([
  template("Balanced", "ironclad", 50, false),
  template("YouTube", "ironclad", 68, true),
  template("Email", "ironclad", 28, true),
  template("Web", "thunderbolt", 45, true),
  template("WhatsApp", "ironclad", 34, true),
  template("Max Compression", "ironclad", 30, true),
  template("Fast Draft", "thunderbolt", 55, true),
  template("Archive", "ironclad", 75, true),
]);

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * A fresh copy of the stored defaults over the built-ins. Reads storage at every call; anything
 * unreadable gives the built-ins.
 */
export function loadDefaults(): CompressionDefaults {
  if (typeof window === "undefined") {
    return { ...builtInDefaults };
  }
  try {
    const text = window.localStorage.getItem(DEFAULTS_STORAGE_KEY);
    if (!text) {
      return { ...builtInDefaults };
    }
    const stored: unknown = JSON.parse(text);
    if (!isRecord(stored)) {
      return { ...builtInDefaults };
    }
    // Stored members win; members the built-ins lack are kept as well.
    return { ...builtInDefaults, ...stored } as CompressionDefaults;
  } catch {
    return { ...builtInDefaults };
  }
}

/**
 * Stores the current defaults overlaid with `patch` and returns the stored record. A failed
 * write (storage full) throws to the caller.
 */
export function saveDefaults(patch: Partial<CompressionDefaults>): CompressionDefaults {
  const record: CompressionDefaults = { ...loadDefaults(), ...patch };
  if (typeof window !== "undefined") {
    window.localStorage.setItem(DEFAULTS_STORAGE_KEY, JSON.stringify(record));
  }
  return record;
}
