// The single-video job: one store for the whole life of the page, so that a job (a running
// compression included) survives leaving the Compress Video screen and coming back.
//
// Components read it with `useSnapshot(videoCompressionStore)` and re-render when a field they
// read changes; any routine may write `videoCompressionStore.state` directly.

import { proxy } from "valtio/vanilla";
import { loadDefaults } from "@/lib/defaults";
import type { TransformEntry } from "@/lib/types";

export interface CropBox {
  top: number;
  left: number;
  width: number;
  height: number;
}

/** The transform editor's picture state, in thumbnail pixels. */
export interface TransformState {
  crop: CropBox;
  /** The cropper's total rotation in degrees. */
  rotate: number;
  flip: { horizontal: boolean; vertical: boolean };
}

export interface TransformVideoConfig {
  transforms: TransformState;
  /** Object URL of a PNG of the cropped picture; absent until the first recorded change. */
  previewUrl?: string;
  /** The user's actions in order, as the back end reads them. */
  transformsHistory: TransformEntry[];
}

/** The output options. The optional fields appear when their control is first used. */
export interface VideoJobConfig {
  convertToExtension: string;
  presetName: string;
  shouldDisableCompression: boolean;
  shouldMuteVideo: boolean;
  preferredEncoder: string;
  quality: number;
  shouldEnableQuality: boolean;
  shouldTransformVideo?: boolean;
  transformVideoConfig?: TransformVideoConfig;
  shouldEnableCustomDimensions?: boolean;
  /** [width, height]. */
  customDimensions?: [number, number];
  shouldEnableCustomFPS?: boolean;
  customFPS?: number;
}

export interface CompressedVideo {
  /** The back end's generated name. */
  fileName: string;
  /** The source's name with the output's extension. */
  fileNameToDisplay: string;
  pathRaw: string;
  /** Local-file URL of `pathRaw`. */
  path: string;
  mimeType: string;
  sizeInBytes: number;
  size: string;
  extension: string;
  actualEncoder: string;
  actualEncoderLabel: string;
  didFallbackToCpu: boolean;
  isSaving?: boolean;
  isSaved?: boolean;
  savedPath?: string;
}

export interface VideoJobState {
  /** The thumbnail's id: the selection's identity. */
  id: string | null;
  /**
   * The `videoId` of the latest Start, fresh for each run: the identity of the run whose
   * request, progress events, cancel and reply belong to this job. Taken into the snapshot, so
   * the preview that the run's cancel travels back to still belongs to it.
   */
  runId: string | null;
  isFileSelected: boolean;
  /** The source path as picked or dropped. */
  pathRaw: string | null;
  /** Local-file URL of `pathRaw`. */
  path: string | null;
  fileName: string | null;
  mimeType: string | null;
  sizeInBytes: number | null;
  size: string | null;
  /** Lower case. */
  extension: string | null;
  thumbnailPathRaw: string | null;
  /** Local-file URL of the thumbnail, or the crop preview once a run has started. */
  thumbnailPath: string | null;
  isThumbnailGenerating: boolean;
  videoDurationMilliseconds: number | null;
  /**
   * The duration text as the back end gave it. The missing "o" is the field's established name:
   * the store's snapshot and every reader use it, so it is kept as it is.
   */
  videDurationRaw: string | null;
  isCompressing: boolean;
  isCompressionSuccessful: boolean;
  compressedVideo: CompressedVideo | null;
  /** Percent done, fractional. */
  compressionProgress: number;
  config: VideoJobConfig;
  /** The source frame size; absent when the video information has none. */
  dimensions?: { width: number; height: number };
  /** The source frame rate rounded up; absent when unknown. */
  fps?: number;
}

export const BEFORE_COMPRESSION_STARTED = "beforeCompressionStarted";
export type SnapshotName = typeof BEFORE_COMPRESSION_STARTED;

/** A copy that shares nothing: nested records and lists are copied too, key order kept. */
export function deepCopy<T>(value: T): T {
  if (Array.isArray(value)) {
    return value.map((item: unknown) => deepCopy(item)) as T;
  }
  if (typeof value === "object" && value !== null) {
    const copy: Record<string, unknown> = {};
    for (const [key, member] of Object.entries(value)) {
      copy[key] = deepCopy(member);
    }
    return copy as T;
  }
  return value;
}

function buildInitialState(): VideoJobState {
  const defaults = loadDefaults();
  return {
    id: null,
    runId: null,
    isFileSelected: false,
    pathRaw: null,
    path: null,
    fileName: null,
    mimeType: null,
    sizeInBytes: null,
    size: null,
    extension: null,
    thumbnailPathRaw: null,
    thumbnailPath: null,
    isThumbnailGenerating: false,
    videoDurationMilliseconds: null,
    videDurationRaw: null,
    isCompressing: false,
    isCompressionSuccessful: false,
    compressedVideo: null,
    compressionProgress: 0,
    config: {
      convertToExtension: defaults.outputFormat,
      presetName: defaults.presetName,
      shouldDisableCompression: false,
      shouldMuteVideo: defaults.shouldMuteVideo,
      preferredEncoder: defaults.preferredEncoder,
      quality: defaults.quality,
      shouldEnableQuality: defaults.shouldEnableQuality,
    },
  };
}

// Read once, when the interface loads; every reset returns to these same values. The store
// never holds these objects themselves (valtio wraps what it is given), only copies.
const initialState: VideoJobState = buildInitialState();
const initialSnapshots: Record<SnapshotName, VideoJobState> = {
  [BEFORE_COMPRESSION_STARTED]: deepCopy(initialState),
};

function isSnapshotName(name: string): name is SnapshotName {
  return Object.prototype.hasOwnProperty.call(initialSnapshots, name);
}

/** Frees the crop previews that a reset drops: nothing shows them any more. */
function revokePreviews(urls: (string | undefined)[]): void {
  for (const url of new Set(urls)) {
    if (url) {
      URL.revokeObjectURL(url);
    }
  }
}

export interface VideoCompressionStore {
  state: VideoJobState;
  snapshots: Record<SnapshotName, VideoJobState>;
  /** Stores a copy of `state` under a known name; an unknown name does nothing. */
  takeSnapshot(name: string): void;
  /** Replaces `state` with a copy of the snapshot of a known name; an unknown name does nothing. */
  timeTravel(name: string): void;
  /**
   * Back to the state and snapshots read at load, revoking the crop previews they held. Deletes
   * no files: a thumbnail or an unsaved output stays in the back end's folder for its own sweep.
   */
  resetProxy(): void;
}

export const videoCompressionStore: VideoCompressionStore = proxy<VideoCompressionStore>({
  state: deepCopy(initialState),
  snapshots: deepCopy(initialSnapshots),
  takeSnapshot(name: string) {
    if (isSnapshotName(name)) {
      videoCompressionStore.snapshots[name] = deepCopy(videoCompressionStore.state);
    }
  },
  timeTravel(name: string) {
    if (isSnapshotName(name)) {
      videoCompressionStore.state = deepCopy(videoCompressionStore.snapshots[name]);
    }
  },
  resetProxy() {
    revokePreviews([
      videoCompressionStore.state.config.transformVideoConfig?.previewUrl,
      ...Object.values(videoCompressionStore.snapshots).map((saved) => saved.config.transformVideoConfig?.previewUrl),
    ]);
    videoCompressionStore.state = deepCopy(initialState);
    videoCompressionStore.snapshots = deepCopy(initialSnapshots);
  },
});
