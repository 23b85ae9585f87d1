export type { BatchKind, BatchOutput, BatchRunOptions } from "./batch-kind";
export { summarize, type BatchItem, type BatchStatus, type BatchSummary } from "./batch-queue";
export { findFreeName, outputFolderOf, targetName } from "./output-paths";
export { PAUSE_POLL_MS, runningBatches } from "./run-batch";
export { useBatchQueue } from "./use-batch-queue";
export { EarlierRunNotice, PauseResumeButton } from "./BatchRunControls";
