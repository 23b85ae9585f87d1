import { videoEncoderIds, videoExtensions, videoPresetIds, type VideoExtension, type VideoPresetId } from "./tables";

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

/** The policies in the order both batch screens list them; "rename" first, as the default. */
export const conflictPolicies: readonly ConflictPolicy[] = ["rename", "overwrite", "skip"];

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

const oneOf =
  (list: readonly string[]) =>
  (value: unknown): boolean =>
    typeof value === "string" && list.includes(value);
const isBoolean = (value: unknown): boolean => typeof value === "boolean";

/**
 * What a stored member must be to be used. The readers send these members to the back end as
 * they are, and its argument reader refuses a member of another type ("50" for a quality), so a
 * member that fails here is replaced by the built-in one.
 */
const validMember: Record<keyof CompressionDefaults, (value: unknown) => boolean> = {
  presetName: oneOf(videoPresetIds),
  quality: (value) => Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 100,
  outputFormat: oneOf(videoExtensions),
  shouldMuteVideo: isBoolean,
  preferredEncoder: oneOf(videoEncoderIds),
  shouldEnableQuality: isBoolean,
  conflictPolicy: oneOf(conflictPolicies),
};

function isDefaultsKey(key: string): key is keyof CompressionDefaults {
  return Object.prototype.hasOwnProperty.call(validMember, key);
}

/**
 * A fresh copy of the stored defaults over the built-ins. Reads storage at every call; anything
 * unreadable gives the built-ins, and so does a stored member of the wrong type or range.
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
    // Sound stored members win; members the built-ins lack are kept as well.
    const record: Record<string, unknown> = { ...builtInDefaults };
    for (const [key, value] of Object.entries(stored)) {
      if (!isDefaultsKey(key) || validMember[key](value)) {
        record[key] = value;
      }
    }
    return record as unknown as CompressionDefaults;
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
