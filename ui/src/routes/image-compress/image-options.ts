// The choices of the Compress Image screen and the rules that turn them into a request, a
// warning and a savings text.

import { imageTarget, type ImageTarget } from "@/lib/image-target";
import { imageExtensions } from "@/lib/tables";

export const imageOutputFormats = [
  { key: "webp", label: "WebP", description: "Best compression" },
  { key: "jpg", label: "JPG", description: "Universal" },
  { key: "png", label: "PNG", description: "Lossy, smaller" },
  { key: "png-lossless", label: "PNG Lossless", description: "Exact quality" },
  { key: "gif", label: "GIF", description: "Animated support" },
  { key: "tiff", label: "TIFF", description: "Lossless archival" },
] as const;

export type ImageFormatKey = (typeof imageOutputFormats)[number]["key"];

export const imageQualityPresets = [
  { key: "low", label: "Low", value: 60, description: "Smallest file size" },
  { key: "medium", label: "Medium", value: 75, description: "Balanced quality & size" },
  { key: "high", label: "High", value: 90, description: "Best quality" },
] as const;

export type QualityPresetKey = (typeof imageQualityPresets)[number]["key"];

export interface ImageOptions {
  outputFormat: ImageFormatKey;
  quality: number;
  /** "custom" once the quality was set with the slider. */
  qualityPreset: QualityPresetKey | "custom";
}

export const initialImageOptions: ImageOptions = { outputFormat: "webp", quality: 75, qualityPreset: "medium" };

function isFormatKey(key: string): key is ImageFormatKey {
  return imageOutputFormats.some((format) => format.key === key);
}

/** The other names of a format's extension. */
const extensionAliases: Readonly<Record<string, ImageFormatKey>> = { jpeg: "jpg", tif: "tiff" };

/** "jpeg" is read as "jpg" and "tif" as "tiff"; other extensions stay as they are. */
function asFormatKey(extension: string): string {
  return Object.hasOwn(extensionAliases, extension) ? extensionAliases[extension]! : extension;
}

/** Whether a lower-case extension is one of the image extensions of the shared table. */
export function isImageExtension(extension: string): boolean {
  return (imageExtensions as readonly string[]).includes(extension);
}

/**
 * The output format that follows a source's lower-case extension when it is an image extension
 * of the shared table, or null to keep the current one.
 */
export function formatForSource(extension: string): ImageFormatKey | null {
  if (!isImageExtension(extension)) {
    return null;
  }
  const key = asFormatKey(extension);
  return isFormatKey(key) ? key : null;
}

/** What `compress_image` is sent for the options. */
export function compressionTarget(options: ImageOptions): ImageTarget {
  return imageTarget(options.outputFormat, options.quality);
}

const lossyOrAnimatedSources = new Set(["jpg", "webp", "gif"]);
const losslessTargetNames: Partial<Record<ImageFormatKey, string>> = {
  png: "PNG",
  "png-lossless": "PNG Lossless",
  tiff: "TIFF",
};

/** The warning shown when a conversion will likely make the file larger, or null. */
export function conversionWarning(sourceExtension: string, outputFormat: ImageFormatKey): string | null {
  const source = asFormatKey(sourceExtension);
  const name = losslessTargetNames[outputFormat];
  if (!lossyOrAnimatedSources.has(source) || name === undefined) {
    return null;
  }
  return (
    `Converting ${source.toUpperCase()} to ${name} will likely increase file size. ` +
    `${name} is a lossless format — use WebP or JPG for smaller files.`
  );
}

/** The savings of a result: "24.5%" when it is smaller, "+3.2%" (or "+0.0%") otherwise. */
export function savingsText(originalSize: number, compressedSize: number): { text: string; smaller: boolean } {
  const percent = originalSize > 0 ? ((originalSize - compressedSize) / originalSize) * 100 : 0;
  return percent > 0
    ? { text: `${percent.toFixed(1)}%`, smaller: true }
    : { text: `+${Math.abs(percent).toFixed(1)}%`, smaller: false };
}
