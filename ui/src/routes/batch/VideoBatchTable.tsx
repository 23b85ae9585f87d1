import { CircleAlert, CircleCheck, Clock, File, Folder, LoaderCircle, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "@/components/Button";
import type { BatchItem, BatchStatus } from "@/lib/batch";
import { mergeClasses } from "@/lib/merge-classes";

const statusIcons: Record<BatchStatus, ReactNode> = {
  pending: <Clock className="h-5 w-5 text-slate-400" />,
  processing: <LoaderCircle className="h-5 w-5 animate-spin text-primary" />,
  completed: <CircleCheck className="h-5 w-5 text-green-600 dark:text-green-400" />,
  skipped: <Clock className="h-5 w-5 text-amber-500" />,
  error: <CircleAlert className="h-5 w-5 text-red-600 dark:text-red-400" />,
};

/** Savings with one decimal: a saving as "-42.5%" in green, growth as "+12.0%" in amber. */
export function videoSavings(percentage: number | undefined): { text: string; tone: "saved" | "grew" | "none" } {
  if (percentage === undefined || percentage === 0 || Number.isNaN(percentage)) {
    return { text: "-", tone: "none" };
  }
  return percentage > 0
    ? { text: `-${percentage.toFixed(1)}%`, tone: "saved" }
    : { text: `+${(-percentage).toFixed(1)}%`, tone: "grew" };
}

function SavingsCell({ percentage }: { percentage: number | undefined }) {
  const { text, tone } = videoSavings(percentage);
  if (tone === "none") {
    return <span className="text-slate-400">-</span>;
  }
  return (
    <span
      data-tone={tone}
      className={mergeClasses(
        "inline-flex rounded-full px-2 py-0.5 text-xs font-semibold tabular-nums",
        tone === "saved"
          ? "bg-green-100 text-green-700 dark:bg-green-500/15 dark:text-green-400"
          : "bg-amber-100 text-amber-700 dark:bg-amber-500/15 dark:text-amber-400",
      )}
    >
      {text}
    </span>
  );
}

export interface VideoBatchTableProps {
  items: readonly Readonly<BatchItem>[];
  /** During a run the row actions stay in view but do nothing. */
  isProcessing: boolean;
  onSkip: (index: number) => void;
  onRetry: (index: number) => void;
  onRemove: (index: number) => void;
}

const headings = ["Status", "File Name", "Original Size", "Compressed Size", "Encoder", "Savings", "Actions"];

export function VideoBatchTable({ items, isProcessing, onSkip, onRetry, onRemove }: VideoBatchTableProps) {
  return (
    <div className="overflow-x-auto rounded-2xl border border-slate-200 bg-white shadow-sm dark:border-slate-800 dark:bg-slate-900">
      <table className="w-full text-left text-sm">
        <thead className="border-b border-slate-200 bg-slate-50 text-xs font-semibold uppercase tracking-wide text-slate-500 dark:border-slate-800 dark:bg-slate-800/50 dark:text-slate-400">
          <tr>
            {headings.map((heading) => (
              <th
                key={heading}
                scope="col"
                className={mergeClasses("px-3 py-3", heading === "Actions" && "text-right")}
              >
                {heading}
              </th>
            ))}
          </tr>
        </thead>
        <tbody className="divide-y divide-slate-100 dark:divide-slate-800">
          {items.length === 0 ? (
            <tr>
              <td colSpan={headings.length} className="px-4 py-14 text-center text-slate-500 dark:text-slate-400">
                <div className="flex flex-col items-center gap-3">
                  <Folder className="h-10 w-10 text-slate-300 dark:text-slate-600" aria-hidden="true" />
                  <span>No videos selected. Choose a folder to begin.</span>
                </div>
              </td>
            </tr>
          ) : (
            items.map((item, index) => (
              <tr key={item.path} data-status={item.status}>
                <td className="px-3 py-3">
                  <span role="img" aria-label={item.status} title={item.status} className="inline-flex">
                    {statusIcons[item.status]}
                  </span>
                </td>
                <td className="max-w-[11rem] px-3 py-3 xl:max-w-[18rem]">
                  <div className="flex items-center gap-2">
                    <File className="h-4 w-4 shrink-0 text-slate-400" aria-hidden="true" />
                    <span className="truncate font-medium" title={item.name}>
                      {item.name}
                    </span>
                  </div>
                </td>
                <td className="whitespace-nowrap px-3 py-3 tabular-nums text-slate-600 dark:text-slate-300">
                  {item.originalSizeFormatted}
                </td>
                <td className="whitespace-nowrap px-3 py-3 tabular-nums text-slate-600 dark:text-slate-300">
                  {item.compressedSizeFormatted || "-"}
                </td>
                <td className="px-3 py-3 text-slate-600 dark:text-slate-300">
                  {item.actualEncoderLabel
                    ? `${item.actualEncoderLabel}${item.didFallbackToCpu ? " (Fallback CPU)" : ""}`
                    : "-"}
                </td>
                <td className="px-3 py-3">
                  <SavingsCell percentage={item.savingsPercentage} />
                </td>
                <td className="px-3 py-3">
                  <div className="flex items-center justify-end gap-1">
                    {item.status === "pending" && (
                      <Button size="sm" variant="light" isDisabled={isProcessing} onClick={() => onSkip(index)}>
                        Skip
                      </Button>
                    )}
                    {(item.status === "error" || item.status === "skipped") && (
                      <Button
                        size="sm"
                        variant="light"
                        color="primary"
                        isDisabled={isProcessing}
                        onClick={() => onRetry(index)}
                      >
                        Retry
                      </Button>
                    )}
                    <Button
                      size="sm"
                      variant="light"
                      color="danger"
                      isIconOnly
                      aria-label="Remove"
                      title="Remove"
                      isDisabled={isProcessing}
                      onClick={() => onRemove(index)}
                    >
                      <Trash2 className="h-4 w-4" aria-hidden="true" />
                    </Button>
                  </div>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
