// Renamed to use-video-encoder-items.ts; this path still answers for the Batch Videos screen
// until its import names the new file.
export * from "./use-video-encoder-items";
