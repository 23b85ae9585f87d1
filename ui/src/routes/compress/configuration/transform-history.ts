// The editor's records in the job: the picture state it restores from, the preview, and the list
// of actions that the back end turns into filters.

import type { TransformEntry } from "@/lib/types";
import { deepCopy, type CropBox, type TransformState, type VideoJobConfig } from "@/lib/stores/video-compression-store";

export const rotateLeftEntry = (): TransformEntry => ({ type: "rotate", value: -90 });
export const flipVerticalEntry = (): TransformEntry => ({ type: "flip", value: { horizontal: false, vertical: true } });
export const flipHorizontalEntry = (): TransformEntry => ({
  type: "flip",
  value: { horizontal: true, vertical: false },
});

/** The crop box with its members in the order the entries carry them. */
export function cropBox(box: CropBox): CropBox {
  return { top: box.top, left: box.left, width: box.width, height: box.height };
}

function sameCrop(a: CropBox | undefined, b: CropBox): boolean {
  return a !== undefined && a.top === b.top && a.left === b.left && a.width === b.width && a.height === b.height;
}

/** The picture state the editor starts from when nothing has been recorded yet. */
function emptyTransforms(): TransformState {
  return { crop: { width: 0, height: 0, top: 0, left: 0 }, flip: { horizontal: false, vertical: false }, rotate: 0 };
}

/** A toolbar action's entry, appended at once; the first one creates the record. */
export function appendTransformEntry(config: VideoJobConfig, entry: TransformEntry): void {
  const history = [...deepCopy(config.transformVideoConfig?.transformsHistory ?? []), entry];
  if (config.transformVideoConfig) {
    config.transformVideoConfig.transformsHistory = history;
  } else {
    config.transformVideoConfig = { transforms: emptyTransforms(), transformsHistory: history };
  }
}

/**
 * A change that the editor recorded: the new picture state and its preview replace the old ones
 * (the old preview's URL is revoked), and a crop entry is appended when the box differs from
 * the stored one in any of its numbers.
 */
export function recordTransformChange(config: VideoJobConfig, transforms: TransformState, preview: Blob | null): void {
  const previous = config.transformVideoConfig;
  if (previous?.previewUrl) {
    URL.revokeObjectURL(previous.previewUrl);
  }
  const history = deepCopy(previous?.transformsHistory ?? []);
  if (!sameCrop(previous?.transforms?.crop, transforms.crop)) {
    history.push({ type: "crop", value: cropBox(transforms.crop) });
  }
  config.transformVideoConfig = {
    transforms,
    ...(preview ? { previewUrl: URL.createObjectURL(preview) } : {}),
    transformsHistory: history,
  };
}
