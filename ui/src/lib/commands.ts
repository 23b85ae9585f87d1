// One thin wrapper per back-end command. Each sends one JSON object whose keys are in the order
// the back end documents, and returns the pending reply unchanged: failures (plain message texts
// or the bridge's argument errors) reach the caller as they are.
//
// A member left undefined is dropped by the JSON encoding, which the bridge counts as null;
// an explicit null is sent as null.

import { invoke } from "@/platform";
import type {
  EncoderOption,
  FileMetadata,
  ImageCompressionResult,
  TransformEntry,
  VideoCompressionResult,
  VideoInfo,
  VideoThumbnail,
} from "./types";

/** Each side to the nearest whole number, halves upwards (1279.5 gives 1280): Math.round. */
function roundedDimensions(dimensions: readonly [number, number]): [number, number] {
  return [Math.round(dimensions[0]), Math.round(dimensions[1])];
}

export interface CompressVideoRequest {
  videoPath: string;
  convertToExtension?: string;
  /** null: convert only, no preset arguments. */
  presetName?: string | null;
  videoId?: string | null;
  preferredEncoder?: string | null;
  shouldMuteVideo?: boolean;
  /** 0 to 100; above 100 selects the engine's default level. */
  quality?: number;
  dimensions?: readonly [number, number] | null;
  fps?: string | null;
  transformsHistory?: TransformEntry[] | null;
}

export function compressVideo(request: CompressVideoRequest): Promise<VideoCompressionResult> {
  const args: Record<string, unknown> = {
    videoPath: request.videoPath,
    convertToExtension: request.convertToExtension ?? "mp4",
    presetName: request.presetName,
    videoId: request.videoId,
    preferredEncoder: request.preferredEncoder,
    shouldMuteVideo: request.shouldMuteVideo ?? false,
    quality: request.quality ?? 101,
    fps: request.fps,
  };
  if (request.dimensions) {
    args.dimensions = roundedDimensions(request.dimensions);
  }
  args.transformsHistory = request.transformsHistory;
  return invoke<VideoCompressionResult>("compress_video", args);
}

export function generateVideoThumbnail(videoPath: string): Promise<VideoThumbnail> {
  return invoke<VideoThumbnail>("generate_video_thumbnail", { videoPath });
}

export function getVideoInfo(videoPath: string): Promise<VideoInfo> {
  return invoke<VideoInfo>("get_video_info", { videoPath });
}

export function getAvailableVideoEncoders(): Promise<EncoderOption[]> {
  return invoke<EncoderOption[]>("get_available_video_encoders");
}

export function getFileMetadata(filePath: string): Promise<FileMetadata> {
  return invoke<FileMetadata>("get_file_metadata", { filePath });
}

export function moveFile(from: string, to: string): Promise<null> {
  return invoke<null>("move_file", { from, to });
}

export function deleteFile(path: string): Promise<null> {
  return invoke<null>("delete_file", { path });
}

export function showItemInFileManager(path: string): Promise<null> {
  return invoke<null>("show_item_in_file_manager", { path });
}

export function deleteCache(): Promise<null> {
  return invoke<null>("delete_cache");
}

export function createDirectory(path: string): Promise<null> {
  return invoke<null>("create_directory", { path });
}

export interface CompressImageRequest {
  imagePath: string;
  convertToExtension: string;
  /** 0 to 100; left out (null) means the back end's 75. */
  quality?: number | null;
  dimensions?: readonly [number, number] | null;
}

export function compressImage(request: CompressImageRequest): Promise<ImageCompressionResult> {
  const args: Record<string, unknown> = {
    imagePath: request.imagePath,
    convertToExtension: request.convertToExtension,
    quality: request.quality,
  };
  if (request.dimensions) {
    args.dimensions = roundedDimensions(request.dimensions);
  }
  return invoke<ImageCompressionResult>("compress_image", args);
}
