import type { BatchKind } from "@/lib/batch";
import { compressVideo, getFileMetadata } from "@/lib/commands";
import { loadDefaults, type ConflictPolicy } from "@/lib/defaults";
import { videoExtensions } from "@/lib/tables";

export interface BatchVideoOptions {
  preset: string;
  /** 0 to 100; the batch always sends it. */
  quality: number;
  outputFormat: string;
  muteAudio: boolean;
  preferredEncoder: string;
  conflictPolicy: ConflictPolicy | string;
}

/** The options a visit starts with: the stored compression defaults, read now. */
export function initialVideoOptions(): BatchVideoOptions {
  const defaults = loadDefaults();
  return {
    preset: defaults.presetName,
    quality: defaults.quality,
    outputFormat: defaults.outputFormat,
    muteAudio: defaults.shouldMuteVideo,
    preferredEncoder: defaults.preferredEncoder,
    conflictPolicy: defaults.conflictPolicy,
  };
}

export const videoBatch: BatchKind<BatchVideoOptions> = {
  noun: "video",
  extensions: videoExtensions,
  activityPrefix: "batch-",
  logsFailures: true,
  async request(item, index, options) {
    const reply = await compressVideo({
      videoPath: item.path,
      convertToExtension: options.outputFormat,
      presetName: options.preset,
      videoId: `batch-${index}`,
      preferredEncoder: options.preferredEncoder,
      shouldMuteVideo: options.muteAudio,
      quality: options.quality,
    });
    if (!reply?.filePath) {
      throw "Compression failed";
    }
    let size = 0;
    try {
      size = (await getFileMetadata(reply.filePath)).size;
    } catch (error) {
      console.error("Failed to get compressed file metadata:", error);
    }
    return {
      filePath: reply.filePath,
      size,
      extras: { actualEncoderLabel: reply.actualEncoderLabel, didFallbackToCpu: reply.didFallbackToCpu },
    };
  },
  outputExtension: (options) => options.outputFormat,
};
