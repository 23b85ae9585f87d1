import * as RadixSlider from "@radix-ui/react-slider";
import { useId, useState, type ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";

export interface SliderMark {
  value: number;
  label: ReactNode;
}

export interface SliderProps {
  value?: number;
  defaultValue?: number;
  onChange?: (value: number) => void;
  /** Called once when the user lets go. */
  onChangeEnd?: (value: number) => void;
  minValue?: number;
  maxValue?: number;
  step?: number;
  label?: ReactNode;
  /** The read-out beside the label; the number itself when not given. */
  getValue?: (value: number) => ReactNode;
  showValue?: boolean;
  marks?: readonly SliderMark[];
  startContent?: ReactNode;
  endContent?: ReactNode;
  isDisabled?: boolean;
  className?: string;
  /** Classes of the filled part of the track and of the thumb, for a screen's own accent. */
  classNames?: { filler?: string; thumb?: string };
  "aria-label"?: string;
}

/** A single-thumb slider over the kit's slider; every setting passes through. */
export function Slider({
  value,
  defaultValue,
  onChange,
  onChangeEnd,
  minValue = 0,
  maxValue = 100,
  step = 1,
  label,
  getValue,
  showValue = true,
  marks,
  startContent,
  endContent,
  isDisabled = false,
  className,
  classNames,
  "aria-label": ariaLabel,
}: SliderProps) {
  const labelId = useId();
  // Without `value` the kit keeps the thumb's position itself; the read-out follows it here.
  const [uncontrolled, setUncontrolled] = useState(defaultValue ?? minValue);
  const current = value ?? uncontrolled;
  const span = maxValue - minValue || 1;
  const fraction = (at: number) => Math.min(1, Math.max(0, (at - minValue) / span));
  return (
    <div className={mergeClasses("flex w-full flex-col gap-2", isDisabled && "opacity-50", className)}>
      {(label !== undefined || showValue) && (
        <div className="flex items-center justify-between text-sm">
          {label !== undefined && (
            <span id={labelId} className="font-medium">
              {label}
            </span>
          )}
          {showValue && (
            <output className="ml-auto tabular-nums text-slate-500 dark:text-slate-400">
              {getValue ? getValue(current) : current}
            </output>
          )}
        </div>
      )}
      <div className="flex items-center gap-3">
        {startContent}
        <RadixSlider.Root
          value={value === undefined ? undefined : [value]}
          defaultValue={defaultValue === undefined ? undefined : [defaultValue]}
          onValueChange={(values) => {
            const next = values[0];
            if (next === undefined) {
              return;
            }
            setUncontrolled(next);
            onChange?.(next);
          }}
          onValueCommit={(values) => values[0] !== undefined && onChangeEnd?.(values[0])}
          min={minValue}
          max={maxValue}
          step={step}
          disabled={isDisabled}
          className="relative flex h-5 w-full touch-none select-none items-center"
        >
          <RadixSlider.Track className="relative h-1.5 grow overflow-hidden rounded-full bg-slate-200 dark:bg-slate-700">
            <RadixSlider.Range className={mergeClasses("absolute h-full bg-primary", classNames?.filler)} />
          </RadixSlider.Track>
          <RadixSlider.Thumb
            aria-label={ariaLabel}
            aria-labelledby={ariaLabel === undefined && label !== undefined ? labelId : undefined}
            className={mergeClasses(
              "block h-4 w-4 cursor-grab rounded-full border-2 border-primary bg-white shadow",
              "focus-visible:outline-2 focus-visible:outline-offset-2 active:cursor-grabbing",
              classNames?.thumb,
            )}
          />
        </RadixSlider.Root>
        {endContent}
      </div>
      {marks && marks.length > 0 && (
        <div className="relative h-4 text-xs text-slate-500 dark:text-slate-400">
          {marks.map((mark) => (
            // Each label is shifted by as much of its own width as its mark lies along the
            // track: the first starts at the track's start, the last ends at its end.
            <span
              key={mark.value}
              className="absolute whitespace-nowrap"
              style={{
                left: `${fraction(mark.value) * 100}%`,
                transform: `translateX(-${fraction(mark.value) * 100}%)`,
              }}
            >
              {mark.label}
            </span>
          ))}
        </div>
      )}
    </div>
  );
}
