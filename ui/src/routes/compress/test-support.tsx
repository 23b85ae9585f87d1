// What the screen's tests share: the screen with the toast host, a selected job written into
// the store, and the replies of the back end for one source file.
import { render } from "@testing-library/react";
import { toast } from "sonner";
import { RootToaster } from "@/components/shell/RootToaster";
import type { FileMetadata, VideoCompressionResult, VideoInfo, VideoThumbnail } from "@/lib/types";
import { convertFileSrc } from "@/platform";
import { fakeBridge } from "@/test/setup";
import { CompressVideo } from "./CompressVideoPage";
import { videoCompressionStore, type VideoJobState } from "@/lib/stores/video-compression-store";

export const SOURCE = "/home/user/Videos/holiday.mov";
export const THUMBNAIL = "/data/assets/thumb-1.jpg";
export const OUTPUT = "/data/assets/job-1.mp4";

/**
 * The screen with the toast host. The event service answers (the pick card's drop zone and the
 * progress listen), and so does the encoder list that the configuration panel asks for.
 */
export function renderScreen() {
  fakeBridge()
    .expectListening()
    .expect("get_available_video_encoders", [{ id: "cpu", label: "CPU (libx264)", isHardware: false }]);
  if (!document.getElementById("portal")) {
    const portal = document.createElement("div");
    portal.id = "portal";
    document.body.append(portal);
  }
  return render(
    <>
      <CompressVideo />
      <RootToaster />
    </>,
  );
}

/** Clears toasts left by an earlier test, so that each test sees only its own. */
export function resetScreen() {
  toast.dismiss();
  videoCompressionStore.resetProxy();
}

export function metadataOf(path: string, size: number, overrides: Partial<FileMetadata> = {}): FileMetadata {
  const fileName = path.slice(path.lastIndexOf("/") + 1);
  return {
    path,
    fileName,
    mimeType: "video/mp4",
    extension: fileName.slice(fileName.lastIndexOf(".") + 1),
    size,
    ...overrides,
  };
}

export const sourceInfo: VideoInfo = { duration: "00:00:40.00", dimensions: [640, 360], fps: 29.97 };
export const thumbnail: VideoThumbnail = { id: "job-1", fileName: "thumb-1.jpg", filePath: THUMBNAIL };
export const result: VideoCompressionResult = {
  fileName: "job-1.mp4",
  filePath: OUTPUT,
  actualEncoder: "cpu",
  actualEncoderLabel: "CPU (libx264)",
  didFallbackToCpu: false,
};

/** A job as a selection of SOURCE leaves it, written straight into the store. */
export function selectJob(overrides: Partial<VideoJobState> = {}) {
  Object.assign(videoCompressionStore.state, {
    id: "job-1",
    isFileSelected: true,
    pathRaw: SOURCE,
    path: convertFileSrc(SOURCE),
    fileName: "holiday.mov",
    mimeType: "video/quicktime",
    sizeInBytes: 2_000_000,
    size: "2 MB",
    extension: "mov",
    thumbnailPathRaw: THUMBNAIL,
    thumbnailPath: convertFileSrc(THUMBNAIL),
    videoDurationMilliseconds: 40_000,
    videDurationRaw: "00:00:40.00",
    dimensions: { width: 640, height: 360 },
    fps: 30,
    ...overrides,
  });
  videoCompressionStore.state.config.convertToExtension = "mp4";
}

export { fakeBridge };
export { held } from "@/test/held";
