import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { Trash2 } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { useSnapshot } from "valtio";
import { Button } from "@/components/kit/Button";
import { runningBatches } from "@/lib/batch";
import { deleteCache } from "@/lib/commands";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

/** What is read of the single-video job, live or as a snapshot. */
interface JobView {
  readonly isFileSelected: boolean;
  readonly isThumbnailGenerating: boolean;
  readonly isCompressing: boolean;
  readonly isCompressionSuccessful: boolean;
  readonly compressedVideo: { readonly isSaved?: boolean } | null;
}

/**
 * Why the cache cannot be cleared now, or null. The cache folder holds what a running job
 * writes: a video run's output, a batch row's output before it is moved, a new selection's
 * thumbnail.
 */
function refusal(job: JobView, batches: Readonly<Record<string, boolean>>): string | null {
  if (job.isCompressing || job.isThumbnailGenerating) {
    return "Cannot clear the cache while a video job is running.";
  }
  if (Object.values(batches).some(Boolean)) {
    return "Cannot clear the cache while a batch is running.";
  }
  return null;
}

/**
 * What clearing takes from the Compress Video screen, which shows files of the cache folder: its
 * thumbnail, and an unsaved result. The job is closed afterwards, so that nothing offers a file
 * that is gone.
 */
function jobLoss(job: JobView): string | null {
  if (!job.isFileSelected) {
    return null;
  }
  if (job.isCompressionSuccessful && job.compressedVideo && !job.compressedVideo.isSaved) {
    return "The compressed video that has not been saved will be deleted too.";
  }
  return "The video open in Compress Video will be closed.";
}

/**
 * Clears the back end's cache in two presses: the first arms the button, the second clears. A
 * failure, or a refusal while a job writes into the cache, leaves it armed, so the next press
 * tries again at once.
 */
export function ClearCacheButton() {
  const [armed, setArmed] = useState(false);
  const [clearing, setClearing] = useState(false);
  const job = useSnapshot(videoCompressionStore).state;
  const loss = armed ? jobLoss(job) : null;

  async function press() {
    if (!armed) {
      setArmed(true);
      return;
    }
    const refused = refusal(videoCompressionStore.state, runningBatches);
    if (refused) {
      toast.error(refused);
      return;
    }
    // The job whose files this clear removes; one selected or started meanwhile is left alone.
    const { id, runId } = videoCompressionStore.state;
    setClearing(true);
    try {
      await deleteCache();
      const state = videoCompressionStore.state;
      if (state.isFileSelected && state.id === id && state.runId === runId && !state.isCompressing) {
        videoCompressionStore.resetProxy();
      }
      toast.success("All caches were cleared.");
      setArmed(false);
    } catch (error) {
      console.error("Failed to clear cache", error);
      toast.error("Could not clear cache at the moment.");
    } finally {
      setClearing(false);
    }
  }

  return (
    <div className="flex flex-col items-end gap-1.5">
      <Button
        size="sm"
        color="danger"
        variant={armed ? "solid" : "flat"}
        isLoading={clearing}
        startContent={<Trash2 aria-hidden="true" style={{ width: 16, height: 16 }} />}
        aria-label={armed ? "Confirm clear cache" : "Clear cache"}
        aria-describedby={loss ? "clear-cache-loss" : undefined}
        data-armed={armed || undefined}
        className="min-w-[100px]"
        onClick={() => void press()}
      >
        <AnimatePresence initial={false}>
          {armed && (
            <m.span
              key="confirm"
              className="overflow-hidden whitespace-nowrap"
              initial={{ width: 0, opacity: 0 }}
              animate={{ width: "auto", opacity: 1 }}
              exit={{ width: 0, opacity: 0 }}
              transition={{ duration: 0.2 }}
            >
              Confirm
            </m.span>
          )}
        </AnimatePresence>
      </Button>
      {loss && (
        <p id="clear-cache-loss" className="max-w-[16rem] text-right text-xs text-amber-600 dark:text-amber-400">
          {loss}
        </p>
      )}
    </div>
  );
}
