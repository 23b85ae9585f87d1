// Shared tables of the interface.

/**
 * Accepted input extensions per kind; each member maps the extension to itself, in display
 * order. "tif", the usual name of TIFF files, is taken wherever "tiff" is.
 */
export const supportedExtensions = {
  video: { mp4: "mp4", mov: "mov", mkv: "mkv", webm: "webm", avi: "avi" },
  image: { png: "png", jpg: "jpg", jpeg: "jpeg", webp: "webp", gif: "gif", tiff: "tiff", tif: "tif" },
} as const;

export type VideoExtension = keyof typeof supportedExtensions.video;
export type ImageExtension = keyof typeof supportedExtensions.image;

export const videoExtensions = Object.keys(supportedExtensions.video) as VideoExtension[];
export const imageExtensions = Object.keys(supportedExtensions.image) as ImageExtension[];

export const videoPresetIds = ["ironclad", "thunderbolt"] as const;
export type VideoPresetId = (typeof videoPresetIds)[number];

/** What a preferred encoder can be: "auto", or the interface id of one of the back end's encoders. */
export const videoEncoderIds = ["auto", "h264_videotoolbox", "h264_nvenc", "h264_amf", "h264_qsv", "cpu"] as const;

export const EventName = {
  /** Back end to interface; payload `VideoCompressionProgress`. */
  VideoCompressionProgress: "VideoCompressionProgress",
  /** Interface to the window "main"; payload `CancelInProgressCompressionPayload`. */
  CancelInProgressCompression: "CancelInProgressCompression",
} as const;
export type EventName = (typeof EventName)[keyof typeof EventName];
