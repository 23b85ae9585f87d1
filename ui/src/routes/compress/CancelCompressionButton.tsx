import { useEffect, useState } from "react";
import { toast } from "sonner";
import { useSnapshot } from "valtio";
import { Button } from "@/components/Button";
import { parseDuration } from "@/lib/format";
import { EventName } from "@/lib/tables";
import { ownSubscription } from "@/lib/subscription";
import type { CancelInProgressCompressionPayload, VideoCompressionProgress } from "@/lib/types";
import { emitTo, listen } from "@/platform";
import { BEFORE_COMPRESSION_STARTED, videoCompressionStore } from "./video-compression-store";

/**
 * Follows the run's progress events (only while this button is shown) and cancels the run on a
 * second press.
 */
export function CancelCompressionButton() {
  const { id, videoDurationMilliseconds: duration } = useSnapshot(videoCompressionStore).state;
  const [armed, setArmed] = useState(false);
  const [cancelling, setCancelling] = useState(false);

  useEffect(() => {
    if (!duration || cancelling) {
      return;
    }
    return ownSubscription(
      listen<VideoCompressionProgress>(EventName.VideoCompressionProgress, ({ payload }) => {
        if (payload?.videoId !== id) {
          return;
        }
        const done = parseDuration(payload.currentDuration);
        if (done > 0 && done <= duration) {
          videoCompressionStore.state.compressionProgress = (done * 100) / duration;
        }
      }),
      "Could not follow the compression's progress",
    );
  }, [id, duration, cancelling]);

  const press = async () => {
    if (!armed) {
      setArmed(true);
      return;
    }
    setArmed(false);
    setCancelling(true);
    const payload: CancelInProgressCompressionPayload = { videoId: id ?? "" };
    try {
      await emitTo("main", EventName.CancelInProgressCompression, payload);
    } catch (error) {
      // The run goes on; the button stays busy until it ends.
      console.error("Could not cancel the compression", error);
      toast.error("Cannot cancel compression at this point.");
      return;
    }
    videoCompressionStore.timeTravel(BEFORE_COMPRESSION_STARTED);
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
