import { useEffect, useRef, useState } from "react";
import { Slider, type SliderMark } from "@/components/kit/Slider";
import { Switch } from "@/components/kit/Switch";
import { Reveal } from "./Reveal";
import { isJobLocked, jobConfig, useStateRecord, useVideoJob } from "./use-video-job";

/** How long the slider must rest before its value is stored. */
export const QUALITY_WRITE_DELAY_MS = 500;

const marks: SliderMark[] = [
  { value: 0, label: "Low" },
  { value: 50, label: "Medium" },
  { value: 99, label: "High" },
];

export function qualityWord(value: number): string {
  if (value < 50) {
    return "Low";
  }
  return value < 100 ? "Medium" : "High";
}

/**
 * The Quality switch and its slider. The slider moves a value of its own, which reaches the store
 * only after it has rested for half a second; a value changed elsewhere (a restored or reset
 * state) is taken over.
 */
export function QualityControl() {
  const { job, isLocked } = useVideoJob();
  const record = useStateRecord();
  const stored = job.config.quality ?? 100;
  const [value, setValue] = useState(stored);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const cancelPendingWrite = () => {
    clearTimeout(timer.current);
    timer.current = undefined;
  };

  // Another stored value, a restored state, or a run starting (which locks the control and
  // drops a write still pending, so that the slider shows the value the run uses).
  useEffect(() => {
    cancelPendingWrite();
    setValue(stored);
  }, [stored, record, isLocked]);

  useEffect(() => cancelPendingWrite, []);

  const onChange = (next: number) => {
    setValue(next);
    cancelPendingWrite();
    if (next !== stored) {
      timer.current = setTimeout(() => {
        timer.current = undefined;
        if (!isJobLocked()) {
          jobConfig().quality = next;
        }
      }, QUALITY_WRITE_DELAY_MS);
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <Switch
        isSelected={job.config.shouldEnableQuality}
        onValueChange={(on) => {
          jobConfig().shouldEnableQuality = on;
        }}
        isDisabled={isLocked}
      >
        Quality
      </Switch>
      <Reveal show={job.config.shouldEnableQuality}>
        <Slider
          aria-label="Quality"
          value={value}
          onChange={onChange}
          minValue={0}
          maxValue={100}
          step={1}
          getValue={qualityWord}
          marks={marks}
          isDisabled={isLocked}
          className="px-1 pb-1"
        />
      </Reveal>
    </div>
  );
}
