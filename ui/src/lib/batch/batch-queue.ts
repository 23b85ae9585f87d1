import { proxy } from "valtio/vanilla";

export type BatchStatus = "pending" | "processing" | "completed" | "skipped" | "error";

/** One row of a batch: a file of the chosen folder and what became of it. */
export interface BatchItem {
  /** The folder, "/" and `name`. */
  path: string;
  /** The file name as the folder listing gives it. */
  name: string;
  status: BatchStatus;
  /** 0 at the scan and after Retry, 100 once completed. */
  progress: number;
  /** Absent when the size could not be read at the scan. */
  originalSize?: number;
  originalSizeFormatted?: string;
  compressedSize?: number;
  compressedSizeFormatted?: string;
  /** Negative when the output grew; 0 when a size is unknown. */
  savingsPercentage?: number;
  /** Why the row was skipped or failed, as the screen words it. */
  error?: string;
  /** The back end's own text of a failure, when it gave one. */
  reason?: string;
  /** Videos only. */
  actualEncoderLabel?: string;
  didFallbackToCpu?: boolean;
}

/** The queue of one mounted batch screen. */
export interface BatchQueue {
  folder: string;
  items: BatchItem[];
  isProcessing: boolean;
  isPaused: boolean;
  /** Set once the screen that owns the queue has gone: its run ends early and quietly. */
  abandoned: boolean;
}

export function createBatchQueue(): BatchQueue {
  return proxy<BatchQueue>({ folder: "", items: [], isProcessing: false, isPaused: false, abandoned: false });
}

/** Start Batch: something left to do, and no run of this queue going on. */
export function hasPendingWork(queue: {
  readonly items: readonly Pick<BatchItem, "status">[];
  readonly isProcessing: boolean;
}): boolean {
  return !queue.isProcessing && queue.items.some((item) => item.status === "pending");
}

// The row actions edit the queue between runs only: the run loop goes by position.

export function skipItem(queue: BatchQueue, index: number): void {
  const item = queue.items[index];
  if (!queue.isProcessing && item?.status === "pending") {
    item.status = "skipped";
    delete item.error;
    delete item.reason;
  }
}

export function retryItem(queue: BatchQueue, index: number): void {
  const item = queue.items[index];
  if (!queue.isProcessing && (item?.status === "error" || item?.status === "skipped")) {
    item.status = "pending";
    item.progress = 0;
    delete item.error;
    delete item.reason;
  }
}

export function removeItem(queue: BatchQueue, index: number): void {
  if (!queue.isProcessing && index >= 0 && index < queue.items.length) {
    queue.items.splice(index, 1);
  }
}

/** The tooltip of a row's status: why it failed or was skipped, else the status. */
export function statusTooltip(item: Readonly<Pick<BatchItem, "status" | "error" | "reason">>): string {
  if (item.status === "error" || item.status === "skipped") {
    return item.reason || item.error || item.status;
  }
  return item.status;
}

export interface BatchSummary {
  total: number;
  completed: number;
  errors: number;
  pending: number;
  /** Bytes saved over the completed rows whose two sizes are known. */
  totalSaved: number;
  /** `totalSaved` as a percentage of those rows' original sizes; 0 when that sum is 0. */
  avgSavings: number;
}

/** A size the back end reported: the scan and the output give 0 or nothing when they could not. */
function isKnownSize(size: number | undefined): size is number {
  return typeof size === "number" && size > 0;
}

export function summarize(items: readonly BatchItem[]): BatchSummary {
  let completed = 0;
  let errors = 0;
  let pending = 0;
  let original = 0;
  let compressed = 0;
  for (const item of items) {
    if (item.status === "completed") {
      completed += 1;
      // A row counts towards the bytes only with both sizes known: an unknown source size
      // taken as 0 would count its whole output as growth.
      if (isKnownSize(item.originalSize) && isKnownSize(item.compressedSize)) {
        original += item.originalSize;
        compressed += item.compressedSize;
      }
    } else if (item.status === "error") {
      errors += 1;
    } else if (item.status === "pending") {
      pending += 1;
    }
  }
  const totalSaved = original - compressed;
  return {
    total: items.length,
    completed,
    errors,
    pending,
    totalSaved,
    avgSavings: original === 0 ? 0 : (totalSaved / original) * 100,
  };
}
