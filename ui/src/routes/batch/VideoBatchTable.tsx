import { CircleAlert, CircleCheck, Clock, File, Folder, LoaderCircle, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "@/components/kit/Button";
import { Card } from "@/components/page/Card";
import { statusTooltip, type BatchItem, type BatchStatus } from "@/lib/batch";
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

// Fixed widths, wide enough for each heading and the cells under it, so that no column moves
// when the rows change state; the file name takes what is left. Below the extra-large
// breakpoint the two size headings take two lines, which leaves the name room to be read.
const columns = [
  { heading: "Status", width: "w-[4.5rem]" },
  { heading: "File Name", width: "" },
  { heading: "Original Size", width: "w-[6rem] xl:w-[7.75rem]" },
  { heading: "Compressed Size", width: "w-[7rem] xl:w-[9.5rem]" },
  { heading: "Encoder", width: "w-[7.5rem]" },
  { heading: "Savings", width: "w-[5.5rem]" },
  { heading: "Actions", width: "w-[7rem]" },
];

const cell = "px-2.5 py-3 align-middle";

export function VideoBatchTable({ items, isProcessing, onSkip, onRetry, onRemove }: VideoBatchTableProps) {
  return (
    <Card className="overflow-x-auto">
      <table className="w-full table-fixed text-left text-sm">
        <colgroup>
          {columns.map(({ heading, width }) => (
            <col key={heading} className={width} />
          ))}
        </colgroup>
        <thead className="border-b border-slate-200 bg-slate-50 text-xs font-semibold uppercase tracking-wide text-slate-500 dark:border-slate-800 dark:bg-slate-800/50 dark:text-slate-400">
          <tr>
            {columns.map(({ heading }) => (
              <th
                key={heading}
                scope="col"
                className={mergeClasses(
                  cell,
                  "leading-tight",
                  heading === "Status" && "text-center",
                  heading === "Actions" && "text-right",
                )}
              >
                {heading}
              </th>
            ))}
          </tr>
        </thead>
        <tbody className="divide-y divide-slate-100 dark:divide-slate-800">
          {items.length === 0 ? (
            <tr>
              <td colSpan={columns.length} className="px-4 py-14 text-center text-slate-500 dark:text-slate-400">
                <div className="flex flex-col items-center gap-3">
                  <Folder className="h-10 w-10 text-slate-300 dark:text-slate-600" aria-hidden="true" />
                  <span>No videos selected. Choose a folder to begin.</span>
                </div>
              </td>
            </tr>
          ) : (
            items.map((item, index) => (
              <tr key={item.path} data-status={item.status}>
                <td className={cell}>
                  <span
                    role="img"
                    aria-label={item.status}
                    title={statusTooltip(item)}
                    className="mx-auto flex h-5 w-5 items-center justify-center"
                  >
                    {statusIcons[item.status]}
                  </span>
                </td>
                <td className={cell}>
                  <div className="flex items-center gap-2">
                    <File className="h-4 w-4 shrink-0 text-slate-400" aria-hidden="true" />
                    <span className="truncate font-medium" title={item.name}>
                      {item.name}
                    </span>
                  </div>
                </td>
                <td className={mergeClasses(cell, "truncate tabular-nums text-slate-600 dark:text-slate-300")}>
                  {item.originalSizeFormatted}
                </td>
                <td className={mergeClasses(cell, "truncate tabular-nums text-slate-600 dark:text-slate-300")}>
                  {item.compressedSizeFormatted || "-"}
                </td>
                <td className={mergeClasses(cell, "text-slate-600 dark:text-slate-300")}>
                  {item.actualEncoderLabel
                    ? `${item.actualEncoderLabel}${item.didFallbackToCpu ? " (Fallback CPU)" : ""}`
                    : "-"}
                </td>
                <td className={cell}>
                  <SavingsCell percentage={item.savingsPercentage} />
                </td>
                <td className={cell}>
                  <div className="flex items-center justify-end gap-1">
                    {item.status === "pending" && (
                      <Button
                        size="sm"
                        variant="light"
                        className="min-w-0 px-2.5"
                        isDisabled={isProcessing}
                        onClick={() => onSkip(index)}
                      >
                        Skip
                      </Button>
                    )}
                    {(item.status === "error" || item.status === "skipped") && (
                      <Button
                        size="sm"
                        variant="light"
                        color="primary"
                        className="min-w-0 px-2.5"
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
    </Card>
  );
}
