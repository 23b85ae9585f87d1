import { Sparkles, Upload } from "lucide-react";
import { useState } from "react";
import { Button } from "@/components/kit/Button";
import { cardClasses } from "@/components/page/Card";
import { Figure } from "@/components/page/Figure";
import { PageHeading } from "@/components/page/PageHeading";
import { PageLayout } from "@/components/shell/PageLayout";
import { EarlierRunNotice, PausedNotice, PauseResumeButton } from "@/components/batch/BatchRunControls";
import { summarize, useBatchQueue } from "@/lib/batch";
import { formatBytes } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import { ImageBatchOptions } from "./ImageBatchOptions";
import { ImageBatchRows } from "./ImageBatchRows";
import { imageBatch, initialImageOptions, type BatchImageOptions } from "./image-batch";

function SummaryFigure({ label, value, alert = false }: { label: string; value: string | number; alert?: boolean }) {
  return (
    <Figure
      label={label}
      value={value}
      className={mergeClasses(cardClasses, "p-4")}
      labelClassName="font-medium uppercase tracking-wide"
      valueClassName={mergeClasses("mt-1 text-2xl", alert && "text-red-600 dark:text-red-400")}
      valueAttributes={{ "data-testid": `figure-${label}` }}
    />
  );
}

export function BatchImagesPage() {
  const batch = useBatchQueue(imageBatch);
  const { queue } = batch;
  const [options, setOptions] = useState<BatchImageOptions>(() => ({ ...initialImageOptions }));
  const summary = summarize(queue.items);
  const finishingRow = queue.items.some((item) => item.status === "processing");

  return (
    <PageLayout>
      <div className="flex flex-col gap-6">
        <div className="flex flex-wrap items-end justify-between gap-4">
          <div>
            <PageHeading title="Batch Compress" description="Compress multiple images at once" />
          </div>
          <div className="flex items-center gap-2">
            {queue.isProcessing && <PauseResumeButton isPaused={queue.isPaused} onToggle={batch.togglePause} />}
            <Button
              color="primary"
              variant="solid"
              startContent={<Sparkles className="h-4 w-4" aria-hidden="true" />}
              // Paused, nothing spins: the notice beside the progress says why.
              isLoading={queue.isProcessing && !queue.isPaused}
              isDisabled={!batch.canStart}
              onClick={() => void batch.start(options)}
            >
              {queue.isProcessing ? "Processing..." : "Start Batch"}
            </Button>
          </div>
        </div>
        {batch.earlierRunFinishing && <EarlierRunNotice noun="image" />}

        <ImageBatchOptions
          options={options}
          onChange={(patch) => setOptions((current) => ({ ...current, ...patch }))}
          folder={queue.folder}
          isProcessing={queue.isProcessing}
          onChooseFolder={() => void batch.chooseFolder()}
        />

        {queue.items.length > 0 && (
          <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
            <SummaryFigure label="Total" value={summary.total} />
            <SummaryFigure label="Completed" value={summary.completed} />
            <SummaryFigure label="Errors" value={summary.errors} alert={summary.errors > 0} />
            <SummaryFigure
              label="Avg. Saved"
              value={summary.avgSavings > 0 ? `${summary.avgSavings.toFixed(1)}%` : "-"}
            />
          </div>
        )}

        {queue.isProcessing && queue.items.length > 0 && (
          <div className="flex items-center gap-3">
            <div
              role="progressbar"
              aria-label="Batch progress"
              aria-valuemin={0}
              aria-valuemax={summary.total}
              aria-valuenow={summary.completed + summary.errors}
              className="h-1 w-full overflow-hidden rounded-full bg-slate-200 dark:bg-slate-800"
            >
              <div
                className={mergeClasses(
                  "h-full transition-[width,background-color] duration-300",
                  queue.isPaused ? "bg-amber-500" : "bg-primary",
                )}
                style={{ width: `${((summary.completed + summary.errors) / summary.total) * 100}%` }}
              />
            </div>
            {queue.isPaused && <PausedNotice isFinishingRow={finishingRow} />}
          </div>
        )}

        {queue.items.length === 0 ? (
          <button
            type="button"
            onClick={() => void batch.chooseFolder()}
            className="flex cursor-pointer flex-col items-center gap-3 rounded-2xl border-2 border-dashed border-slate-300 bg-white px-6 py-16 text-center transition-colors hover:border-primary hover:bg-blue-50/50 dark:border-slate-700 dark:bg-slate-900 dark:hover:border-primary dark:hover:bg-blue-500/5"
          >
            <span className="flex h-14 w-14 items-center justify-center rounded-2xl bg-blue-50 text-primary dark:bg-blue-500/10">
              <Upload className="h-7 w-7" aria-hidden="true" />
            </span>
            <span className="text-base font-semibold">Select a folder to get started</span>
            <span className="text-sm text-slate-500 dark:text-slate-400">Supports PNG, JPG, WebP, GIF, TIFF</span>
          </button>
        ) : (
          <>
            <ImageBatchRows
              items={queue.items}
              isProcessing={queue.isProcessing}
              onSkip={batch.skip}
              onRetry={batch.retry}
              onRemove={batch.remove}
            />
            <footer className="flex items-center justify-between text-sm text-slate-500 dark:text-slate-400">
              <span>
                {summary.total === 1 ? "1 file" : `${summary.total} files`}
                {summary.completed > 0 && ` · ${summary.completed} done`}
                {summary.pending > 0 && ` · ${summary.pending} pending`}
              </span>
              {summary.totalSaved > 0 && <span>Saved {formatBytes(summary.totalSaved)} total</span>}
            </footer>
          </>
        )}
      </div>
    </PageLayout>
  );
}
