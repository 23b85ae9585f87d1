import { Play } from "lucide-react";
import { useState } from "react";
import { Button } from "@/components/kit/Button";
import { PageHeading } from "@/components/page/PageHeading";
import { PageLayout } from "@/components/shell/PageLayout";
import { useVideoEncoderItems } from "@/hooks/use-video-encoder-items";
import { EarlierRunNotice, FolderButton, PausedNotice, PauseResumeButton } from "@/components/batch/BatchRunControls";
import { useBatchQueue } from "@/lib/batch";
import { VideoBatchOptions } from "./VideoBatchOptions";
import { VideoBatchTable } from "./VideoBatchTable";
import { initialVideoOptions, videoBatch, type BatchVideoOptions } from "./video-batch";

export function BatchVideosPage() {
  const batch = useBatchQueue(videoBatch);
  const { queue } = batch;
  const [options, setOptions] = useState<BatchVideoOptions>(initialVideoOptions);
  const encoderItems = useVideoEncoderItems("Failed to get available encoders:");

  const completed = queue.items.filter((item) => item.status === "completed").length;

  return (
    <PageLayout>
      <div className="flex flex-col gap-6">
        <div className="flex flex-wrap items-end justify-between gap-4">
          <div>
            <PageHeading title="Batch Processing" description="Process multiple videos efficiently" />
          </div>
          <div className="flex items-center gap-2">
            <FolderButton
              folder={queue.folder}
              isProcessing={queue.isProcessing}
              onPress={() => void batch.chooseFolder()}
            />
            <Button
              color="primary"
              variant="solid"
              startContent={<Play className="h-4 w-4" aria-hidden="true" />}
              isDisabled={!batch.canStart}
              onClick={() => void batch.start(options)}
            >
              Start Batch
            </Button>
            {queue.isProcessing && <PauseResumeButton isPaused={queue.isPaused} onToggle={batch.togglePause} />}
          </div>
        </div>
        {batch.earlierRunFinishing && <EarlierRunNotice noun="video" />}

        <VideoBatchOptions
          options={options}
          encoderItems={encoderItems}
          onChange={(patch) => setOptions((current) => ({ ...current, ...patch }))}
        />

        <VideoBatchTable
          items={queue.items}
          isProcessing={queue.isProcessing}
          onSkip={batch.skip}
          onRetry={batch.retry}
          onRemove={batch.remove}
        />

        {queue.items.length > 0 && (
          <div className="flex items-center justify-between gap-3 text-sm text-slate-500 dark:text-slate-400">
            <span>Total Items: {queue.items.length}</span>
            <span className="flex items-center gap-3">
              {queue.isPaused && (
                <PausedNotice isFinishingRow={queue.items.some((item) => item.status === "processing")} />
              )}
              <span>Completed: {completed}</span>
            </span>
          </div>
        )}
      </div>
    </PageLayout>
  );
}
