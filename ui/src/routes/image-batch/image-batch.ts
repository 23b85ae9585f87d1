import type { BatchKind } from "@/lib/batch";
import { compressImage } from "@/lib/commands";
import type { ConflictPolicy } from "@/lib/defaults";
import { imageTarget } from "@/lib/image-target";
import { imageExtensions } from "@/lib/tables";

export type BatchImageFormat = "webp" | "jpg" | "png" | "png-lossless" | "gif" | "tiff";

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
