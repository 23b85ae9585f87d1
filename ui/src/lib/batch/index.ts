// One design for both batch screens; each screen gives only its `BatchKind` and its layout.
export type { BatchKind, BatchOutput, BatchRunOptions } from "./batch-kind";
export { statusTooltip, summarize, type BatchItem, type BatchStatus, type BatchSummary } from "./batch-queue";
export { PAUSE_POLL_MS, runningBatches } from "./run-batch";
export { useBatchQueue } from "./use-batch-queue";
