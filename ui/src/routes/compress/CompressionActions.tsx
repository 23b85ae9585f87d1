import { useSnapshot } from "valtio";
import { Button } from "@/components/kit/Button";
import { CancelCompressionButton } from "./CancelCompressionButton";
import { exceedsOutputSide } from "./output-size-bound";
import { SaveVideoButton } from "./SaveVideoButton";
import { startCompression } from "./start-compression";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

function SelectNewVideoButton() {
  // Asks nothing and deletes nothing: an unsaved output stays in the back end's folder.
  return (
    <Button size="lg" variant="flat" onClick={() => videoCompressionStore.resetProxy()}>
      Select New Video
    </Button>
  );
}

/** The footer of the configuration panel: what can be done with the job in its current state. */
export function CompressionActions() {
  const { isCompressing, isCompressionSuccessful, config } = useSnapshot(videoCompressionStore).state;
  if (isCompressing) {
    return <CancelCompressionButton />;
  }
  return (
    <div className="flex items-center gap-3">
      {isCompressionSuccessful ? (
        <SaveVideoButton />
      ) : (
        <Button
          color="primary"
          variant="solid"
          size="lg"
          className="flex-1"
          // The size inputs say why.
          isDisabled={exceedsOutputSide(config)}
          onClick={() => void startCompression()}
        >
          Start Compression
        </Button>
      )}
      <SelectNewVideoButton />
    </div>
  );
}
