import { toast } from "sonner";
import { generateVideoThumbnail, getFileMetadata, getVideoInfo } from "@/lib/commands";
import { formatBytes, parseDuration } from "@/lib/format";
import { videoExtensions } from "@/lib/tables";
import { convertFileSrc } from "@/platform";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

/** A file of this many bytes or fewer cannot hold a video. */
const MIN_VIDEO_BYTES = 1000;

/** Whether a selection is under way: until it settles, every other pick or drop is ignored. */
let selecting = false;

/**
 * Makes the file at `path` the job's source: reads its metadata and video information, then
 * makes its thumbnail, whose id becomes the job's id. A refused file leaves the store as it
 * was; a file the back end cannot read resets the job.
 *
 * One selection at a time, and only onto the pick card: a path that comes while another
 * selection is under way (a second drop, a dialog answered meanwhile), or once a job is selected,
 * is ignored, so that no job ends up with one file's path and another's thumbnail.
 */
export async function selectVideo(path: string): Promise<void> {
  const current = videoCompressionStore.state;
  if (selecting || current.isFileSelected || current.isCompressing) {
    return;
  }
  if (!path) {
    toast.error("Invalid file selected.");
    return;
  }
  selecting = true;
  try {
    await readSelection(path);
  } finally {
    selecting = false;
  }
}

async function readSelection(path: string): Promise<void> {
  try {
    const [metadata, info] = await Promise.all([getFileMetadata(path), getVideoInfo(path)]);
    // A size the back end gave as anything but a number (a numeric text included) is no size.
    if (!metadata || typeof metadata.size !== "number" || !(metadata.size > MIN_VIDEO_BYTES)) {
      toast.error("Invalid file.");
      return;
    }
    const state = videoCompressionStore.state;
    state.isFileSelected = true;
    state.pathRaw = path;
    state.path = convertFileSrc(path);
    state.fileName = metadata.fileName;
    state.mimeType = metadata.mimeType;
    state.sizeInBytes = metadata.size;
    state.size = formatBytes(metadata.size);
    state.isThumbnailGenerating = true;
    const extension = (metadata.extension ?? "").toLowerCase();
    state.extension = extension;
    if ((videoExtensions as readonly string[]).includes(extension)) {
      // The output format starts out as the source's own, when that is one the job can write
      // (the dialog can give a clip.m4v or a clip.ts).
      state.config.convertToExtension = extension;
    }

    if (info) {
      if (info.dimensions) {
        const [width, height] = info.dimensions;
        state.dimensions = { width, height };
      }
      const milliseconds = parseDuration(info.duration);
      if (milliseconds > 0) {
        state.videDurationRaw = info.duration;
        state.videoDurationMilliseconds = milliseconds;
      }
      if (info.fps) {
        state.fps = Math.ceil(info.fps);
      }
    }

    const thumbnail = await generateVideoThumbnail(path);
    const current = videoCompressionStore.state;
    current.isThumbnailGenerating = false;
    current.id = thumbnail.id;
    current.thumbnailPathRaw = thumbnail.filePath;
    current.thumbnailPath = convertFileSrc(thumbnail.filePath);
  } catch (error) {
    console.error("Could not read the selected video", error);
    videoCompressionStore.resetProxy();
    toast.error("File seems to be corrupted.");
  }
}
