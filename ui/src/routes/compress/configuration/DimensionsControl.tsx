import { useEffect, useId, useState } from "react";
import { Switch } from "@/components/kit/Switch";
import { mergeClasses } from "@/lib/merge-classes";
import { MAX_OUTPUT_SIDE, OUTPUT_SIDE_MESSAGE, exceedsOutputSide } from "../output-size-bound";
import { Reveal } from "./Reveal";
import { jobConfig, useStateRecord, useVideoJob } from "./use-video-job";

export interface BaseSize {
  width?: number;
  height?: number;
}

function positive(value: number | undefined): number | undefined {
  return value !== undefined && value > 0 ? value : undefined;
}

interface Size {
  readonly width: number;
  readonly height: number;
}

/** What the base size is read from: the job, or a snapshot of it. */
export interface SizedJob {
  readonly config: {
    readonly shouldTransformVideo?: boolean;
    readonly transformVideoConfig?: { readonly transforms: { readonly crop: Size } };
  };
  readonly dimensions?: Size;
}

/**
 * The size that typed values are measured against: the crop box while Transform is on, each side
 * falling back to the source frame on its own. A crop side of 0 (a history started by a toolbar
 * press before the editor recorded a box) counts as no crop.
 */
export function baseSize(job: SizedJob): BaseSize {
  const crop = job.config.shouldTransformVideo ? job.config.transformVideoConfig?.transforms.crop : undefined;
  return {
    width: positive(crop?.width) ?? job.dimensions?.width,
    height: positive(crop?.height) ?? job.dimensions?.height,
  };
}

/**
 * The pair for a typed side, with the base's aspect ratio kept; null when the value is empty,
 * not above 0, or the base is unknown. Sides are rounded to the nearest whole number, halves
 * upwards.
 */
export function lockedPair(side: "width" | "height", text: string, base: BaseSize): [number, number] | null {
  const value = text.trim() === "" ? Number.NaN : Number(text);
  if (!(value > 0) || !Number.isFinite(value) || !base.width || !base.height) {
    return null;
  }
  const ratio = base.width / base.height;
  return side === "width" ? [value, Math.round(value / ratio)] : [Math.round(value * ratio), value];
}

function NumberField({
  label,
  value,
  onChange,
  isDisabled,
  errorId,
}: {
  label: string;
  value: string;
  onChange: (text: string) => void;
  isDisabled: boolean;
  /** The message that refuses the size, when it is shown. */
  errorId?: string;
}) {
  const id = useId();
  return (
    <div className="flex min-w-0 flex-1 flex-col gap-1.5">
      <label htmlFor={id} className="text-sm font-medium text-slate-700 dark:text-slate-300">
        {label}
      </label>
      <input
        id={id}
        type="number"
        inputMode="numeric"
        min={1}
        max={MAX_OUTPUT_SIDE}
        value={value}
        aria-invalid={errorId !== undefined || undefined}
        aria-describedby={errorId}
        disabled={isDisabled}
        onChange={(event) => onChange(event.target.value)}
        className={mergeClasses(
          "h-9 w-full rounded-md bg-slate-100 px-3 text-sm tabular-nums text-slate-900 outline-none",
          "hover:bg-slate-200 focus-visible:outline-2 focus-visible:outline-offset-2 dark:bg-slate-800 dark:text-slate-100 dark:hover:bg-slate-700",
          "disabled:cursor-not-allowed disabled:opacity-50",
        )}
      />
    </div>
  );
}

const text = (value: number | undefined) => (value === undefined ? "" : String(value));

/**
 * The Dimensions switch and the Width and Height inputs. The stored size is set back to the base
 * size when the control is shown, when Transform is toggled, when the crop's size changes and
 * after a restored state; typing keeps the base's aspect ratio.
 */
export function DimensionsControl() {
  const { job, isLocked } = useVideoJob();
  const record = useStateRecord();
  const base = baseSize(job);
  const stored = job.config.customDimensions;
  // Shown while locked (a run that was started with a typed size): the stored size.
  const [width, setWidth] = useState(text(stored?.[0] ?? base.width));
  const [height, setHeight] = useState(text(stored?.[1] ?? base.height));
  const isTransformOn = job.config.shouldTransformVideo === true;

  useEffect(() => {
    // A locked job's options belong to the run; nothing is written to them.
    if (isLocked || base.width === undefined || base.height === undefined) {
      return;
    }
    jobConfig().customDimensions = [base.width, base.height];
    setWidth(text(base.width));
    setHeight(text(base.height));
  }, [base.width, base.height, isTransformOn, record, isLocked]);

  const onType = (side: "width" | "height", typed: string) => {
    (side === "width" ? setWidth : setHeight)(typed);
    const pair = lockedPair(side, typed, base);
    if (pair) {
      jobConfig().customDimensions = pair;
      setWidth(String(pair[0]));
      setHeight(String(pair[1]));
    }
  };

  const isEnabled = job.config.shouldEnableCustomDimensions === true;
  // A size above the bound is kept, so that the inputs show what would be sent, and refused here
  // and by Start.
  const errorId = useId();
  const refused = exceedsOutputSide(job.config) ? errorId : undefined;
  return (
    <div className="flex flex-col gap-3">
      <Switch
        isSelected={isEnabled}
        onValueChange={(on) => {
          jobConfig().shouldEnableCustomDimensions = on;
        }}
        isDisabled={isLocked}
      >
        Dimensions
      </Switch>
      <Reveal show={isEnabled}>
        <div className="flex gap-3">
          <NumberField
            label="Width"
            value={width}
            onChange={(typed) => onType("width", typed)}
            isDisabled={isLocked}
            errorId={refused}
          />
          <NumberField
            label="Height"
            value={height}
            onChange={(typed) => onType("height", typed)}
            isDisabled={isLocked}
            errorId={refused}
          />
        </div>
        {refused && (
          <p id={refused} role="alert" className="mt-1.5 text-xs text-red-600 dark:text-red-400">
            {OUTPUT_SIDE_MESSAGE}
          </p>
        )}
      </Reveal>
    </div>
  );
}
