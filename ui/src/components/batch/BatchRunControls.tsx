import { FolderOpen, Pause, Play } from "lucide-react";
import { mergeClasses } from "@/lib/merge-classes";
import { Button } from "@/components/kit/Button";

/** Pause or Resume, shown while a run is in progress. */
export function PauseResumeButton({ isPaused, onToggle }: { isPaused: boolean; onToggle: () => void }) {
  const Glyph = isPaused ? Play : Pause;
  return (
    <Button color="warning" startContent={<Glyph className="h-4 w-4" aria-hidden="true" />} onClick={onToggle}>
      {isPaused ? "Resume" : "Pause"}
    </Button>
  );
}

/**
 * Shown beside the progress while a run is paused: the loop holds before the next row, so a row
 * still under way finishes first.
 */
export function PausedNotice({ isFinishingRow, className }: { isFinishingRow: boolean; className?: string }) {
  return (
    <span
      role="status"
      className={mergeClasses(
        "inline-flex shrink-0 items-center gap-1.5 rounded-full bg-amber-100 px-2.5 py-0.5 text-xs font-semibold",
        "text-amber-800 dark:bg-amber-500/15 dark:text-amber-300",
        className,
      )}
    >
      <Pause className="h-3 w-3" aria-hidden="true" />
      {isFinishingRow ? "Pausing after the current file" : "Paused"}
    </span>
  );
}

/** Why Start Batch waits: the run of an earlier visit to this screen is finishing its row. */
export function EarlierRunNotice({ noun }: { noun: "video" | "image" }) {
  return (
    <p role="status" className="text-sm text-amber-700 dark:text-amber-400">
      The earlier batch is finishing its current {noun}. Start Batch is available once it is done.
    </p>
  );
}

/** "Select Folder", or "Change Folder" once one was chosen; not during a run. */
export function FolderButton({
  folder,
  isProcessing,
  onPress,
  className,
}: {
  folder: string;
  isProcessing: boolean;
  onPress: () => void;
  className?: string;
}) {
  return (
    <Button
      variant="bordered"
      className={className}
      startContent={<FolderOpen className="h-4 w-4" aria-hidden="true" />}
      isDisabled={isProcessing}
      onClick={onPress}
    >
      {folder ? "Change Folder" : "Select Folder"}
    </Button>
  );
}
