import { toast } from "sonner";
import { createDirectory, moveFile } from "@/lib/commands";
import { formatBytes } from "@/lib/format";
import { addActivity, completeActivity, failActivity } from "@/lib/stores/stats";
import { proxy } from "valtio/vanilla";
import type { BatchKind, BatchOutput, BatchRunOptions } from "./batch-kind";
import { hasPendingWork, type BatchItem, type BatchQueue } from "./batch-queue";
import { outputFolderOf, placeOutput, targetName } from "./output-paths";

export const PAUSE_POLL_MS = 250;

/**
 * The screens whose run loop is still going, by activity prefix. It outlives the screen: a loop
 * whose screen was left still finishes its row, and the screen shown again must not start a run
 * beside it, since both would write the same outputs (video outputs are named after their ids).
 */
export const runningBatches = proxy<Record<string, boolean>>({});

/** Wakes a paused loop whose screen went away. */
const wakeUps = new WeakMap<BatchQueue, () => void>();

/** The screen owning `queue` has gone: a paused run ends now, a running one after its row. */
export function abandonQueue(queue: BatchQueue): void {
  queue.abandoned = true;
  wakeUps.get(queue)?.();
}

function pauseTick(queue: BatchQueue): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(done, PAUSE_POLL_MS);
    function done() {
      clearTimeout(timer);
      wakeUps.delete(queue);
      resolve();
    }
    wakeUps.set(queue, done);
  });
}

function rejectionText(error: unknown): string {
  // The back end rejects with plain texts, so rows read "Compression failed".
  return error instanceof Error ? error.message : "Compression failed";
}

/** The back end's own text of a failure (a plain text), or a script error's message. */
function reasonOf(error: unknown): string | undefined {
  const text = error instanceof Error ? error.message : error;
  return typeof text === "string" && text.trim() !== "" ? text : undefined;
}

function savingsOf(originalSize: number, size: number): number {
  return originalSize > 0 && size > 0 ? ((originalSize - size) / originalSize) * 100 : 0;
}

/**
 * Records a completed row. An unknown size is never passed on as 0, which would count the
 * whole source as saved: the job counts as processed, with nothing saved.
 */
function completeRowActivity(id: string, originalSize: number, size: number): void {
  completeActivity(id, originalSize, size > 0 ? size : originalSize);
}

async function runRow<Options extends BatchRunOptions>(
  row: BatchItem,
  index: number,
  kind: BatchKind<Options>,
  options: Options,
  outputFolder: string,
  made: Set<string>,
): Promise<void> {
  row.status = "processing";
  const activityId = `${kind.activityPrefix}${index}`;
  const timestamp = Date.now();
  const originalSize = row.originalSize ?? 0;
  addActivity({
    id: activityId,
    fileName: row.name,
    originalSize,
    compressedSize: null,
    status: "processing",
    timestamp,
    savedBytes: 0,
  });
  const fail = (status: "error" | "skipped", error: string, cause?: unknown) => {
    row.status = status;
    row.error = error;
    const reason = reasonOf(cause);
    if (reason === undefined) {
      delete row.reason;
    } else {
      row.reason = reason;
    }
    failActivity(activityId, timestamp);
  };

  let output: BatchOutput;
  try {
    output = await kind.request(row, index, options);
  } catch (error) {
    if (kind.logsFailures) {
      console.error("Compression error:", error);
    }
    fail("error", rejectionText(error), error);
    return;
  }

  let target: string | null;
  try {
    target = await placeOutput(
      `${outputFolder}/${targetName(row.name, kind.outputExtension(options))}`,
      options.conflictPolicy,
      made,
    );
  } catch (error) {
    console.error("Failed to read the output folder:", error);
    fail("error", "Could not move the output", error);
    return;
  }
  if (target === null) {
    // The output stays in the back end's assets folder.
    fail("skipped", "Skipped: output file already exists");
    return;
  }

  try {
    await moveFile(output.filePath, target);
  } catch (error) {
    console.error("Failed to move file:", error);
    fail("error", "Could not move the output", error);
    return;
  }
  made.add(target);

  Object.assign(row, {
    status: "completed",
    progress: 100,
    compressedSize: output.size,
    compressedSizeFormatted: formatBytes(output.size),
    savingsPercentage: savingsOf(originalSize, output.size),
    ...output.extras,
  } satisfies Partial<BatchItem>);
  completeRowActivity(activityId, originalSize, output.size);
}

/**
 * Runs every pending row of `queue`, one after another, into "Vorthanex Output" beside the first
 * row's file. `options` are taken as they are now. A pause holds the next row; a run whose screen
 * was left ends after its current row, without a completion toast.
 */
export async function runBatch<Options extends BatchRunOptions>(
  queue: BatchQueue,
  kind: BatchKind<Options>,
  startOptions: Options,
): Promise<void> {
  if (!hasPendingWork(queue) || runningBatches[kind.activityPrefix]) {
    return;
  }
  const options = { ...startOptions };
  queue.isProcessing = true;
  queue.isPaused = false;
  runningBatches[kind.activityPrefix] = true;
  try {
    const outputFolder = outputFolderOf(queue.items[0]!.path);
    try {
      await createDirectory(outputFolder);
    } catch (error) {
      if (kind.logsFailures) {
        console.error("Failed to create output folder:", error);
      }
      toast.error("Failed to create output folder");
      return;
    }

    // The outputs this run has moved into place: never replaced by a later row of the run.
    const made = new Set<string>();
    for (let index = 0; index < queue.items.length; index++) {
      while (queue.isPaused && !queue.abandoned) {
        await pauseTick(queue);
      }
      if (queue.abandoned) {
        return;
      }
      const row = queue.items[index];
      if (row?.status === "pending") {
        await runRow(row, index, kind, options, outputFolder, made);
      }
    }

    if (!queue.abandoned) {
      const done = queue.items.filter((item) => item.status === "completed").length;
      const text = `Batch compression completed! ${done}/${queue.items.length} ${kind.noun}s processed.`;
      // A failed row makes it an error; a skipped one was set aside by choice (Skip, or the
      // policy "skip") and leaves it a success.
      if (queue.items.some((item) => item.status === "error")) {
        toast.error(text);
      } else {
        toast.success(text);
      }
    }
  } finally {
    queue.isPaused = false;
    queue.isProcessing = false;
    runningBatches[kind.activityPrefix] = false;
  }
}
