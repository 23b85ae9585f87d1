// Records that cross the bridge, as the back end writes them.

export interface EncoderOption {
  id: string;
  label: string;
  isHardware: boolean;
}

export interface VideoCompressionProgress {
  videoId: string;
  fileName: string;
  /** FFmpeg's `out_time`, hours:minutes:seconds with a fraction. */
  currentDuration: string;
}

export interface CancelInProgressCompressionPayload {
  videoId: string;
}

export interface VideoCompressionResult {
  fileName: string;
  filePath: string;
  actualEncoder: string;
  actualEncoderLabel: string;
  didFallbackToCpu: boolean;
}

export interface VideoInfo {
  duration: string | null;
  dimensions: [number, number] | null;
  fps: number | null;
}

export interface VideoThumbnail {
  id: string;
  fileName: string;
  filePath: string;
}

export interface ImageCompressionResult {
  fileName: string;
  filePath: string;
  originalSize: number;
  compressedSize: number;
}

export interface FileMetadata {
  path: string;
  fileName: string;
  mimeType: string;
  extension: string;
  size: number;
}

export type TransformEntry =
  | { type: "crop"; value: { top: number; left: number; width: number; height: number } }
  | { type: "rotate"; value: number }
  | { type: "flip"; value: { horizontal: boolean; vertical: boolean } };
