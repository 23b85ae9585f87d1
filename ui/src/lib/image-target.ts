/** What `compress_image` is sent for an image output-format choice and the chosen quality. */
export interface ImageTarget {
  /** The format asked of the back end, which is also the output's extension. */
  convertToExtension: string;
  quality: number;
}

/** Quality 100 makes the PNG path lossless. */
const LOSSLESS_QUALITY = 100;

/**
 * "jpg" asks for "jpeg"; "png-lossless" asks for "png" at quality 100 whatever the chosen quality;
 * every other choice is asked for as it is, with the chosen quality.
 */
export function imageTarget(formatKey: string, quality: number): ImageTarget {
  if (formatKey === "png-lossless") {
    return { convertToExtension: "png", quality: LOSSLESS_QUALITY };
  }
  return { convertToExtension: formatKey === "jpg" ? "jpeg" : formatKey, quality };
}
