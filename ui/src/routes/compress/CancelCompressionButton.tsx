import { useEffect, useState } from "react";
import { toast } from "sonner";
import { useSnapshot } from "valtio";
import { Button } from "@/components/kit/Button";
import { parseDuration } from "@/lib/format";
import { EventName } from "@/lib/tables";
import { ownSubscription } from "@/lib/subscription";
import type { CancelInProgressCompressionPayload, VideoCompressionProgress } from "@/lib/types";
import { emitTo, listen } from "@/platform";
import { BEFORE_COMPRESSION_STARTED, videoCompressionStore } from "@/lib/stores/video-compression-store";

/**
 * Follows the run's progress events (only while this button is shown) and cancels the run on a
 * second press. Both go by the run's own `videoId`.
 */
export function CancelCompressionButton() {
  const { runId, videoDurationMilliseconds: duration } = useSnapshot(videoCompressionStore).state;
  const [armed, setArmed] = useState(false);
  const [cancelling, setCancelling] = useState(false);

  useEffect(() => {
    if (!duration || !runId || cancelling) {
      return;
    }
    return ownSubscription(
      listen<VideoCompressionProgress>(EventName.VideoCompressionProgress, ({ payload }) => {
        if (payload?.videoId !== runId) {
          return;
        }
        const done = parseDuration(payload.currentDuration);
        const state = videoCompressionStore.state;
        // An event that comes before this effect's clean-up must not reach a restored preview.
        if (done > 0 && done <= duration && state.isCompressing && state.runId === runId) {
          state.compressionProgress = (done * 100) / duration;
        }
      }),
      "Could not follow the compression's progress",
    );
  }, [runId, duration, cancelling]);

  const press = async () => {
    if (!armed) {
      setArmed(true);
      return;
    }
    setArmed(false);
    setCancelling(true);
    const payload: CancelInProgressCompressionPayload = { videoId: runId ?? "" };
    try {
      await emitTo("main", EventName.CancelInProgressCompression, payload);
    } catch (error) {
      // The run goes on; the button stays busy until it ends.
      console.error("Could not cancel the compression", error);
      toast.error("Cannot cancel compression at this point.");
      return;
    }
    // Only the job of this run travels back: by now the store may hold another one.
    if (videoCompressionStore.state.runId === runId) {
      videoCompressionStore.timeTravel(BEFORE_COMPRESSION_STARTED);
    }
  };

  return (
    <Button
      color="danger"
      variant={armed ? "solid" : "flat"}
      size="lg"
      fullWidth
      isLoading={cancelling}
      onClick={() => void press()}
    >
      {cancelling ? "Cancelling..." : armed ? "Confirm Cancel" : "Cancel Compression"}
    </Button>
  );
}
