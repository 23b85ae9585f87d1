import { toast } from "sonner";
import { useSnapshot } from "valtio";
import { Button } from "@/components/kit/Button";
import { Icon } from "@/components/kit/icons";
import { Tooltip } from "@/components/kit/Tooltip";
import { moveFile, showItemInFileManager } from "@/lib/commands";
import { mergeClasses } from "@/lib/merge-classes";
import { saveDialog } from "@/platform";
import { videoCompressionStore, type CompressedVideo } from "@/lib/stores/video-compression-store";

/**
 * Updates the result `output` names, unless the job has been given up meanwhile (every run has
 * an output path of its own, so a later job's result is never taken for it).
 */
function updateResult(output: string, change: Partial<CompressedVideo>) {
  const current = videoCompressionStore.state.compressedVideo;
  if (current?.pathRaw === output) {
    videoCompressionStore.state.compressedVideo = { ...current, ...change };
  }
}

/**
 * One save at a time, marked before the dialog opens: a second press while the dialog is open
 * would move a file that the first save has already moved away, and its failure must not
 * undo that save. A failure therefore never touches `isSaved`.
 */
async function saveVideo(): Promise<void> {
  const video = videoCompressionStore.state.compressedVideo;
  if (!video || video.isSaving || video.isSaved) {
    return;
  }
  const output = video.pathRaw;
  updateResult(output, { isSaving: true, isSaved: false });
  try {
    const chosen = await saveDialog({
      title: "Choose location to save the compressed video.",
      defaultPath: `vorthanex-${video.fileNameToDisplay}`,
    });
    if (!chosen) {
      updateResult(output, { isSaving: false });
      return;
    }
    await moveFile(output, chosen);
    updateResult(output, { savedPath: chosen, isSaving: false, isSaved: true });
  } catch (error) {
    console.error("Could not save the video", error);
    toast.error("Could not save video to the given path.");
    updateResult(output, { isSaving: false });
  }
}

/** Moves the output where the user chooses; once saved, reveals it in the file manager. */
export function SaveVideoButton() {
  const video = useSnapshot(videoCompressionStore).state.compressedVideo;
  const saved = video?.isSaved === true;
  return (
    <div className="flex min-w-0 flex-1 items-center gap-2">
      <Button
        color="success"
        variant="solid"
        size="lg"
        fullWidth
        // Saved is a finished state, not an unavailable one: full strength, in a quiet green.
        className={mergeClasses(
          "min-w-0 flex-1",
          saved && "bg-green-100 text-green-800 disabled:opacity-100 dark:bg-green-500/15 dark:text-green-300",
        )}
        isLoading={video?.isSaving === true}
        isDisabled={saved}
        startContent={<Icon name={saved ? "tick" : "save"} />}
        onClick={() => void saveVideo()}
      >
        {saved ? "Saved" : "Save Video"}
      </Button>
      {saved && video?.savedPath && (
        <Tooltip content="Show in File Explorer">
          <Button
            isIconOnly
            size="lg"
            aria-label="Show in File Explorer"
            onClick={() => {
              showItemInFileManager(video.savedPath!).catch((error: unknown) =>
                console.error("Could not reveal the video", error),
              );
            }}
          >
            <Icon name="fileExplorer" />
          </Button>
        </Tooltip>
      )}
    </div>
  );
}
