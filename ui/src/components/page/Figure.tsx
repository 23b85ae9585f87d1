import type { ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";

export interface FigureProps {
  label: string;
  value: ReactNode;
  /** The box around label and value. */
  className?: string;
  /** Weight, case and spacing of the label, which is always small and grey. */
  labelClassName?: string;
  /** Size and colour of the value, which is always bold with even-width digits. */
  valueClassName?: string;
  /** Label and value as inline elements, for a box that lays them out as a flex column. */
  inline?: boolean;
  /** Attributes that name the value, for a reader that looks it up. */
  valueAttributes?: { [name: `data-${string}`]: string };
}

/** A label over its value: a size, a count, a duration. */
export function Figure({
  label,
  value,
  className,
  labelClassName,
  valueClassName,
  inline,
  valueAttributes,
}: FigureProps) {
  const Part = inline ? "span" : "div";
  return (
    <div className={className}>
      <Part className={mergeClasses("text-xs text-slate-500 dark:text-slate-400", labelClassName)}>{label}</Part>
      <Part className={mergeClasses("font-bold tabular-nums", valueClassName)} {...valueAttributes}>
        {value}
      </Part>
    </div>
  );
}
