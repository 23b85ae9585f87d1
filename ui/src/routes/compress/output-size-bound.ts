/**
 * The largest output width or height: the back end refuses a request above it, since desktop
 * players and their hardware decoders play no larger frame. Without this bound FFmpeg would
 * spend a long time and gigabytes on a frame it then cannot encode.
 */
export const MAX_OUTPUT_SIDE = 8192;

export const OUTPUT_SIDE_MESSAGE = `Width and height can be at most ${MAX_OUTPUT_SIDE} pixels.`;

/** Whether the job would ask for a size the back end refuses, as the request rounds it. */
export function exceedsOutputSide(config: {
  readonly shouldEnableCustomDimensions?: boolean;
  readonly customDimensions?: readonly [number, number];
}): boolean {
  const size = config.customDimensions;
  return (
    config.shouldEnableCustomDimensions === true &&
    size !== undefined &&
    size.some((side) => Math.round(side) > MAX_OUTPUT_SIDE)
  );
}
