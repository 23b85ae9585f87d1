import { CircleAlert, CircleCheck, LoaderCircle, RotateCcw, SkipForward, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "@/components/kit/Button";
import { cardClasses } from "@/components/page/Card";
import { statusTooltip, type BatchItem, type BatchStatus } from "@/lib/batch";
import { mergeClasses } from "@/lib/merge-classes";

const statusIcons: Record<BatchStatus, ReactNode> = {
  pending: <span className="block h-2 w-2 rounded-full bg-slate-300 dark:bg-slate-600" />,
  processing: <LoaderCircle className="h-4 w-4 animate-spin text-primary" />,
  completed: <CircleCheck className="h-4 w-4 text-green-600 dark:text-green-400" />,
  skipped: <SkipForward className="h-4 w-4 text-amber-500" />,
  error: <CircleAlert className="h-4 w-4 text-red-600 dark:text-red-400" />,
};

/** Savings without decimals: a saving as "-42%" in green, anything else as "+n%" in amber. */
export function imageSavings(percentage: number): { text: string; saved: boolean } {
  return percentage > 0
    ? { text: `-${percentage.toFixed(0)}%`, saved: true }
    : { text: `+${Math.abs(percentage).toFixed(0)}%`, saved: false };
}

export interface ImageBatchRowsProps {
  items: readonly Readonly<BatchItem>[];
  /** During a run the row actions are hidden. */
  isProcessing: boolean;
  onSkip: (index: number) => void;
  onRetry: (index: number) => void;
  onRemove: (index: number) => void;
}

function RowAction({
  title,
  onPress,
  children,
  danger = false,
}: {
  title: string;
  onPress: () => void;
  children: ReactNode;
  danger?: boolean;
}) {
  return (
    <Button
      size="sm"
      variant="light"
      color={danger ? "danger" : "default"}
      isIconOnly
      title={title}
      aria-label={title}
      className="h-7 w-7 min-w-7"
      onClick={onPress}
    >
      {children}
    </Button>
  );
}

export function ImageBatchRows({ items, isProcessing, onSkip, onRetry, onRemove }: ImageBatchRowsProps) {
  return (
    <ul
      aria-label="Images"
      className={mergeClasses(cardClasses, "divide-y divide-slate-100 overflow-hidden dark:divide-slate-800")}
    >
      {items.map((item, index) => {
        const savings = item.status === "completed" ? imageSavings(item.savingsPercentage ?? 0) : null;
        return (
          <li
            key={item.path}
            data-status={item.status}
            className={mergeClasses(
              "flex items-center gap-3 px-4 py-2.5 text-sm",
              item.status === "processing" && "bg-green-50 dark:bg-green-500/10",
            )}
          >
            <span
              role="img"
              aria-label={item.status}
              title={statusTooltip(item)}
              className="flex h-4 w-4 shrink-0 items-center justify-center"
            >
              {statusIcons[item.status]}
            </span>
            <span className="min-w-0 flex-1 truncate font-medium" title={item.name}>
              {item.name}
            </span>
            {/* Columns of fixed width from the right, so the sizes line up on every line; an
                error is drawn before the size (order), in the room the name leaves. */}
            <span className="order-2 w-36 shrink-0 whitespace-nowrap text-right tabular-nums text-slate-500 dark:text-slate-400">
              {item.originalSizeFormatted || "—"}
              {item.status === "completed" && item.compressedSizeFormatted && (
                <span className="text-slate-700 dark:text-slate-200"> → {item.compressedSizeFormatted}</span>
              )}
            </span>
            {item.status === "error" && item.error && (
              <span
                className="order-1 min-w-0 max-w-[16rem] truncate text-xs text-red-600 dark:text-red-400"
                title={item.error}
              >
                {item.error}
              </span>
            )}
            <span className="order-3 w-12 shrink-0 text-right text-xs font-semibold tabular-nums">
              {savings && (
                <span
                  className={
                    savings.saved ? "text-green-600 dark:text-green-400" : "text-amber-600 dark:text-amber-400"
                  }
                >
                  {savings.text}
                </span>
              )}
              {item.status === "processing" && <span className="text-slate-400">...</span>}
            </span>
            {!isProcessing && (
              <span className="order-4 flex w-[3.625rem] shrink-0 items-center justify-end gap-0.5">
                {item.status === "pending" && (
                  <RowAction title="Skip" onPress={() => onSkip(index)}>
                    <SkipForward className="h-3.5 w-3.5" aria-hidden="true" />
                  </RowAction>
                )}
                {(item.status === "error" || item.status === "skipped") && (
                  <RowAction title="Retry" onPress={() => onRetry(index)}>
                    <RotateCcw className="h-3.5 w-3.5" aria-hidden="true" />
                  </RowAction>
                )}
                <RowAction title="Remove" danger onPress={() => onRemove(index)}>
                  <Trash2 className="h-3.5 w-3.5" aria-hidden="true" />
                </RowAction>
              </span>
            )}
          </li>
        );
      })}
    </ul>
  );
}
