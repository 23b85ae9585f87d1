import type { BatchKind } from "@/lib/batch";
import { compressImage } from "@/lib/commands";
import type { ConflictPolicy } from "@/lib/defaults";
import { imageTarget } from "@/lib/image-target";
import { imageExtensions } from "@/lib/tables";

/** The output-format choices, in the order the options card lists them. */
export const imageBatchFormats = [
  { key: "webp", label: "WebP" },
  { key: "jpg", label: "JPG" },
  { key: "png", label: "PNG (Lossy)" },
  { key: "png-lossless", label: "PNG (Lossless)" },
  { key: "gif", label: "GIF" },
  { key: "tiff", label: "TIFF" },
] as const;

export type BatchImageFormat = (typeof imageBatchFormats)[number]["key"];

export interface BatchImageOptions {
  outputFormat: BatchImageFormat | string;
  /** 10 to 100; "png-lossless" sends 100 whatever it is. */
  quality: number;
  conflictPolicy: ConflictPolicy | string;
}

export const initialImageOptions: Readonly<BatchImageOptions> = Object.freeze({
  outputFormat: "webp",
  quality: 75,
  conflictPolicy: "rename",
});

export const imageBatch: BatchKind<BatchImageOptions> = {
  noun: "image",
  extensions: imageExtensions,
  activityPrefix: "img-batch-",
  logsFailures: false,
  async request(item, _index, options) {
    const reply = await compressImage({ imagePath: item.path, ...imageTarget(options.outputFormat, options.quality) });
    if (!reply?.filePath) {
      throw "Compression failed";
    }
    return { filePath: reply.filePath, size: reply.compressedSize };
  },
  outputExtension: (options) => imageTarget(options.outputFormat, options.quality).convertToExtension,
};
