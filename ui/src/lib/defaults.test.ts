import { describe, expect, it, vi } from "vitest";
import { DEFAULTS_STORAGE_KEY, builtInDefaults, compressionTemplates, loadDefaults, saveDefaults } from "./defaults";

const BUILT_IN = {
  presetName: "ironclad",
  quality: 50,
  outputFormat: "mp4",
  shouldMuteVideo: false,
  preferredEncoder: "auto",
  shouldEnableQuality: false,
  conflictPolicy: "rename",
};

/** The members of `record` named by `keys` that it has. */
function pick(record: Record<string, unknown>, keys: string[]) {
  return Object.fromEntries(keys.filter((key) => key in record).map((key) => [key, record[key]]));
}

describe("loadDefaults", () => {
  it.each<[string, string | null, Record<string, unknown>]>([
    ["nothing stored", null, BUILT_IN],
    ["an empty text", "", BUILT_IN],
    ["text that is not JSON", "{quality: 80", BUILT_IN],
    ["JSON that is not an object", "[80]", BUILT_IN],
    ["JSON null", "null", BUILT_IN],
    ["only a quality", '{"quality":80}', { ...BUILT_IN, quality: 80 }],
    [
      "stored members win and unknown members are kept",
      '{"presetName":"thunderbolt","shouldMuteVideo":true,"legacy":1}',
      { ...BUILT_IN, presetName: "thunderbolt", shouldMuteVideo: true, legacy: 1 },
    ],
  ])("%s", (_name, stored, expected) => {
    if (stored !== null) {
      window.localStorage.setItem(DEFAULTS_STORAGE_KEY, stored);
    }
    expect(loadDefaults()).toEqual(expected);
  });

  // The readers send these members to the back end as they are, whose argument reader refuses
  // a text where it reads a number or a flag; the selects draw a key outside their list as none.
  it.each<[string, Record<string, unknown>]>([
    ["a quality as text", { quality: "50" }],
    ["a quality above 100", { quality: 101 }],
    ["a negative quality", { quality: -1 }],
    ["a fractional quality", { quality: 49.5 }],
    ["a quality of null", { quality: null }],
    ["a mute flag as text", { shouldMuteVideo: "false" }],
    ["a quality flag as a number", { shouldEnableQuality: 1 }],
    ["an unknown preset", { presetName: "Ironclad" }],
    ["an output format that is no output", { outputFormat: "m4v" }],
    ["an encoder as a number", { preferredEncoder: 4 }],
    ["an unknown encoder", { preferredEncoder: "h265_nvenc" }],
    ["an empty encoder, as a cleared select stores it", { preferredEncoder: "" }],
    ["an unknown policy", { conflictPolicy: "replace" }],
  ])("takes the built-in member for %s, and keeps the sound ones", (_name, damaged) => {
    const sound = { presetName: "thunderbolt", outputFormat: "webm", preferredEncoder: "h264_nvenc", legacy: 1 };
    window.localStorage.setItem(DEFAULTS_STORAGE_KEY, JSON.stringify({ ...sound, ...damaged }));
    expect(loadDefaults()).toEqual({ ...BUILT_IN, ...sound, ...pick(BUILT_IN, Object.keys(damaged)) });
  });

  it.each<[string, Record<string, unknown>]>([
    ["the bounds of quality", { quality: 0, shouldMuteVideo: true, shouldEnableQuality: true }],
    ["the top of quality", { quality: 100, conflictPolicy: "skip", outputFormat: "avi" }],
    ["the CPU encoder", { preferredEncoder: "cpu", presetName: "ironclad", conflictPolicy: "overwrite" }],
  ])("takes every sound member: %s", (_name, stored) => {
    window.localStorage.setItem(DEFAULTS_STORAGE_KEY, JSON.stringify(stored));
    expect(loadDefaults()).toEqual({ ...BUILT_IN, ...stored });
  });

  it("returns a fresh record each call, read again from storage", () => {
    const first = loadDefaults();
    first.quality = 1;
    expect(builtInDefaults.quality).toBe(50);
    window.localStorage.setItem(DEFAULTS_STORAGE_KEY, '{"quality":70}');
    expect(loadDefaults().quality).toBe(70);
  });
});

describe("saveDefaults", () => {
  it("writes a complete record with the patch over the stored one and returns it", () => {
    window.localStorage.setItem(DEFAULTS_STORAGE_KEY, '{"outputFormat":"mkv"}');
    const saved = saveDefaults({ quality: 10 });
    expect(saved).toEqual({ ...BUILT_IN, outputFormat: "mkv", quality: 10 });
    expect(JSON.parse(window.localStorage.getItem(DEFAULTS_STORAGE_KEY) ?? "")).toEqual(saved);
  });

  it("choosing a template sets every field, taking back earlier changes", () => {
    saveDefaults({ outputFormat: "webm", conflictPolicy: "skip", shouldMuteVideo: true });
    const web = compressionTemplates.find((t) => t.name === "Web");
    expect(web).toBeDefined();
    expect(saveDefaults(web!.defaults)).toEqual({
      ...BUILT_IN,
      presetName: "thunderbolt",
      quality: 45,
      shouldEnableQuality: true,
    });
  });

  it("lets a failed write reach the caller", () => {
    const full = new Error("QuotaExceededError");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw full;
    });
    expect(() => saveDefaults({ quality: 1 })).toThrow(full);
  });
});

describe("compressionTemplates", () => {
  it("are the eight complete records in order", () => {
    expect(
      compressionTemplates.map((t) => [
        t.name,
        t.defaults.presetName,
        t.defaults.quality,
        t.defaults.shouldEnableQuality,
      ]),
    ).toEqual([
      ["Balanced", "ironclad", 50, false],
      ["YouTube", "ironclad", 68, true],
      ["Email", "ironclad", 28, true],
      ["Web", "thunderbolt", 45, true],
      ["WhatsApp", "ironclad", 34, true],
      ["Max Compression", "ironclad", 30, true],
      ["Fast Draft", "thunderbolt", 55, true],
      ["Archive", "ironclad", 75, true],
    ]);
    for (const t of compressionTemplates) {
      expect(Object.keys(t.defaults).sort()).toEqual(Object.keys(BUILT_IN).sort());
    }
  });
});
