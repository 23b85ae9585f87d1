import { useEffect, useState } from "react";
import { toast } from "sonner";
import { useSnapshot } from "valtio";
import { openDialog } from "@/platform";
import type { BatchKind, BatchRunOptions } from "./batch-kind";
import { createBatchQueue, hasPendingWork, removeItem, retryItem, skipItem } from "./batch-queue";
import { abandonQueue, runBatch, runningBatches } from "./run-batch";
import { scanFolder } from "./scan-folder";

/**
 * The queue of a mounted batch screen and what the screen does with it. The queue belongs to the
 * mount: leaving the screen discards it, and a run still going then ends after its current row.
 */
export function useBatchQueue<Options extends BatchRunOptions>(kind: BatchKind<Options>) {
  const [queue] = useState(createBatchQueue);
  const snapshot = useSnapshot(queue);
  const running = useSnapshot(runningBatches);

  useEffect(() => {
    queue.abandoned = false;
    return () => abandonQueue(queue);
  }, [queue]);

  /** A run of an earlier visit to this screen is still finishing its row. */
  const earlierRunFinishing = !snapshot.isProcessing && running[kind.activityPrefix] === true;

  async function chooseFolder() {
    if (queue.isProcessing) {
      return;
    }
    let chosen: string | null;
    try {
      chosen = await openDialog({ title: `Select folder containing ${kind.noun}s`, multiple: false, directory: true });
    } catch {
      toast.error("Failed to select folder");
      return;
    }
    if (!chosen || queue.abandoned || queue.isProcessing) {
      return;
    }
    queue.folder = chosen;
    await scanFolder(queue, chosen, kind.extensions, kind.noun);
  }

  return {
    queue: snapshot,
    earlierRunFinishing,
    canStart: hasPendingWork(snapshot) && !earlierRunFinishing,
    chooseFolder,
    start: (options: Options) => runBatch(queue, kind, options),
    togglePause: () => {
      if (queue.isProcessing) {
        queue.isPaused = !queue.isPaused;
      }
    },
    skip: (index: number) => skipItem(queue, index),
    retry: (index: number) => retryItem(queue, index),
    remove: (index: number) => removeItem(queue, index),
  };
}
