import { snapshot } from "valtio/vanilla";
import { toast } from "sonner";
import { compressVideo, getFileMetadata, type CompressVideoRequest } from "@/lib/commands";
import { formatBytes } from "@/lib/format";
import { addActivity, completeActivity, failActivity } from "@/lib/stores/stats";
import { convertFileSrc } from "@/platform";
import { exceedsOutputSide } from "./output-size-bound";
import {
  BEFORE_COMPRESSION_STARTED,
  videoCompressionStore,
  type CompressedVideo,
  type VideoJobState,
} from "@/lib/stores/video-compression-store";

/** The back end's rejection of a run that was cancelled on request. */
const CANCELLED = "CANCELLED";

/** The `compress_video` request of a job's run; keys the options leave unset are left out. */
export function compressionRequest(job: VideoJobState): CompressVideoRequest {
  const { config } = job;
  return {
    videoPath: job.pathRaw ?? "",
    convertToExtension: config.convertToExtension || "mp4",
    presetName: config.shouldDisableCompression ? null : config.presetName,
    videoId: job.runId,
    preferredEncoder: config.preferredEncoder || "auto",
    shouldMuteVideo: config.shouldMuteVideo ?? false,
    // Above 100 the engine uses its own default level.
    quality: config.shouldEnableQuality ? config.quality : 101,
    fps: config.shouldEnableCustomFPS && config.customFPS !== undefined ? String(config.customFPS) : undefined,
    dimensions: config.shouldEnableCustomDimensions && config.customDimensions ? config.customDimensions : undefined,
    transformsHistory: config.shouldTransformVideo
      ? [...(config.transformVideoConfig?.transformsHistory ?? [])]
      : undefined,
  };
}

/** The source's name with its extension replaced by the output's: holiday.mov to holiday.mp4. */
export function displayName(sourceName: string, sourceExtension: string | null, outputExtension: string): string {
  const cut = sourceExtension ? sourceExtension.length + 1 : 0;
  return `${sourceName.slice(0, sourceName.length - cut)}.${outputExtension}`;
}

class RunFailure extends Error {}

/** The symbols that the back end takes into an output file name as they are. */
const RUN_ID_ALPHABET = "_-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

/**
 * A fresh `videoId` for one run. The back end names the output after it, so two runs of one
 * selection never write the same file, and a cancel or a progress event of one run never
 * reaches another.
 */
export function newRunId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(21));
  return Array.from(bytes, (byte) => RUN_ID_ALPHABET[byte % RUN_ID_ALPHABET.length]).join("");
}

/**
 * Runs the job's compression. A cancel or a failure returns the job to where it was at Start;
 * the activity of the run is then marked failed.
 *
 * The reply belongs to its run: it reaches the screen only while the store still holds that run
 * (running, or the preview its own cancel travelled back to). A reply that comes after a new
 * selection or a later Start only settles the run's own activity.
 */
export async function startCompression(): Promise<void> {
  // An output size the back end refuses is refused at the size inputs instead.
  if (videoCompressionStore.state.isCompressing || exceedsOutputSide(videoCompressionStore.state.config)) {
    return;
  }
  const runId = newRunId();
  // Before the snapshot, so that the preview a cancel or a failure returns to is this run's.
  videoCompressionStore.state.runId = runId;
  const job = snapshot(videoCompressionStore).state as VideoJobState;
  videoCompressionStore.takeSnapshot(BEFORE_COMPRESSION_STARTED);
  videoCompressionStore.state.isCompressing = true;
  const holdsThisRun = () => videoCompressionStore.state.runId === runId;

  const startedAt = Date.now();
  const activityId = runId;
  const tracked = Boolean(job.fileName) && job.sizeInBytes !== null;
  if (tracked) {
    addActivity({
      id: activityId,
      fileName: job.fileName!,
      originalSize: job.sizeInBytes!,
      compressedSize: null,
      status: "processing",
      timestamp: startedAt,
      savedBytes: 0,
    });
  }

  // After the snapshot, so that a cancel or a failure brings the selection's thumbnail back.
  const previewUrl = job.config.shouldTransformVideo ? job.config.transformVideoConfig?.previewUrl : undefined;
  if (previewUrl) {
    videoCompressionStore.state.thumbnailPath = previewUrl;
  }

  try {
    const result = await compressVideo(compressionRequest(job));
    if (!result) {
      throw new RunFailure("the compression gave an empty reply");
    }
    const metadata = await getFileMetadata(result.filePath);
    if (!metadata) {
      throw new RunFailure("the output has no metadata");
    }
    if (holdsThisRun()) {
      const state = videoCompressionStore.state;
      state.isCompressing = false;
      state.isCompressionSuccessful = true;
      state.compressedVideo = {
        fileName: metadata.fileName,
        fileNameToDisplay: displayName(job.fileName ?? "", job.extension, metadata.extension),
        pathRaw: metadata.path,
        path: convertFileSrc(metadata.path),
        mimeType: metadata.mimeType,
        sizeInBytes: metadata.size,
        size: formatBytes(metadata.size),
        extension: metadata.extension,
        actualEncoder: result.actualEncoder,
        actualEncoderLabel: result.actualEncoderLabel,
        didFallbackToCpu: result.didFallbackToCpu,
      } satisfies CompressedVideo;
      if (result.didFallbackToCpu) {
        toast.error("Selected GPU encoder was unavailable. Compression continued on CPU.");
      }
    }
    if (job.sizeInBytes !== null && typeof metadata.size === "number") {
      completeActivity(activityId, job.sizeInBytes, metadata.size);
    }
  } catch (error) {
    if (tracked) {
      failActivity(activityId, startedAt);
    }
    // A cancel has already returned the job to where it was at Start.
    if (error === CANCELLED) {
      return;
    }
    console.error("The compression failed", error);
    if (!holdsThisRun()) {
      return;
    }
    toast.error("Something went wrong during compression.");
    // After the run's own cancel the job is at that preview already, with what was changed since.
    if (videoCompressionStore.state.isCompressing) {
      videoCompressionStore.timeTravel(BEFORE_COMPRESSION_STARTED);
    }
  }
}
