import { useSnapshot } from "valtio";
import { Button } from "@/components/kit/Button";
import { Icon } from "@/components/kit/icons";
import { Tooltip } from "@/components/kit/Tooltip";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

/** Names longer than 50 characters keep their first 20 and last 10, around "...". */
export function shortenFileName(name: string): string {
  return name.length > 50 ? `${name.slice(0, 20)}...${name.slice(-10)}` : name;
}

/** The source's name in a chip, and the button that gives up the job and returns to the pick card. */
export function VideoFileHeader() {
  const { fileName } = useSnapshot(videoCompressionStore).state;
  if (!fileName) {
    return null;
  }
  return (
    <div className="flex items-center justify-between gap-3">
      <div
        className={
          "flex min-w-0 items-center gap-2 rounded-full border border-slate-200 bg-white px-4 py-2 text-sm font-medium shadow-sm " +
          "dark:border-slate-800 dark:bg-slate-900"
        }
        title={fileName}
      >
        <Icon name="videoFile" className="text-primary" />
        <span className="truncate">{shortenFileName(fileName)}</span>
      </div>
      <Tooltip content="Cancel compression">
        <Button
          isIconOnly
          radius="full"
          size="sm"
          aria-label="Cancel compression"
          onClick={() => videoCompressionStore.resetProxy()}
        >
          <Icon name="cross" size={16} />
        </Button>
      </Tooltip>
    </div>
  );
}
