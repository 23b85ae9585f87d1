// Test set-up: a selected 640 × 360, 30 fps clip in the job store, and the encoder list the panel
// asks for when it mounts.

import { fakeBridge } from "@/test/setup";
import type { EncoderOption } from "@/lib/types";
import { videoCompressionStore, type VideoJobState } from "@/lib/stores/video-compression-store";

export const encoders: EncoderOption[] = [
  { id: "cpu", label: "CPU (libx264)", isHardware: false },
  { id: "h264_vaapi", label: "VA-API (H.264)", isHardware: true },
];

/** Resets the store, then writes a selected clip over it with `patch`. */
export function selectClip(patch: Partial<VideoJobState> = {}): VideoJobState {
  videoCompressionStore.resetProxy();
  const state = videoCompressionStore.state;
  Object.assign(state, {
    id: "thumb-1",
    isFileSelected: true,
    pathRaw: "/home/user/clip.mp4",
    path: "http://127.0.0.1:4000/token/clip.mp4",
    fileName: "clip.mp4",
    mimeType: "video/mp4",
    sizeInBytes: 5_000_000,
    size: "5 MB",
    extension: "mp4",
    thumbnailPathRaw: "/data/assets/thumb-1.jpg",
    thumbnailPath: "asset://localhost/thumb-1.jpg",
    videoDurationMilliseconds: 40_000,
    videDurationRaw: "00:00:40.00",
    dimensions: { width: 640, height: 360 },
    fps: 30,
    ...patch,
  });
  return state;
}

export function expectEncoders(reply: EncoderOption[] | (() => unknown) = encoders) {
  fakeBridge().expect("get_available_video_encoders", reply);
}
