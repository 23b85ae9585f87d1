import { ConflictPolicySelect } from "@/components/batch/ConflictPolicySelect";
import { Card } from "@/components/page/Card";
import { Select, type SelectItem } from "@/components/kit/Select";
import { Slider } from "@/components/kit/Slider";
import { Switch } from "@/components/kit/Switch";
import { videoExtensions } from "@/lib/tables";
import type { BatchVideoOptions } from "./video-batch";

const presetItems: SelectItem[] = [
  { key: "ironclad", label: "Ironclad (High)" },
  { key: "thunderbolt", label: "Thunderbolt (Fast)" },
];

const formatItems: SelectItem[] = videoExtensions.map((extension) => ({
  key: extension,
  label: extension.toUpperCase(),
}));

const conflictLabels = { rename: "Rename (Recommended)", overwrite: "Overwrite", skip: "Skip" } as const;

export interface VideoBatchOptionsProps {
  options: BatchVideoOptions;
  /** "Auto (Recommended)" and the back end's encoders (`useVideoEncoderItems`). */
  encoderItems: SelectItem[];
  onChange: (patch: Partial<BatchVideoOptions>) => void;
}

/** The options card of Batch Videos. A change applies to the next run. */
export function VideoBatchOptions({ options, encoderItems, onChange }: VideoBatchOptionsProps) {
  return (
    <Card
      as="section"
      aria-label="Batch options"
      className="grid grid-cols-1 gap-x-6 gap-y-5 p-5 sm:grid-cols-2 xl:grid-cols-3"
    >
      <Select
        label="Preset"
        items={presetItems}
        selectedKey={options.preset}
        onSelectionChange={(preset) => onChange({ preset })}
      />
      <Select
        label="Format"
        items={formatItems}
        selectedKey={options.outputFormat}
        onSelectionChange={(outputFormat) => onChange({ outputFormat })}
      />
      <div className="flex flex-col">
        <Slider
          label="Quality"
          aria-label="Quality"
          value={options.quality}
          onChange={(quality) => onChange({ quality })}
          minValue={0}
          maxValue={100}
          step={1}
          getValue={(value) => `${value}%`}
          className="gap-1.5"
        />
        <div className="mt-1 flex justify-between text-xs text-slate-500 dark:text-slate-400">
          <span>Smaller file</span>
          <span>Better quality</span>
        </div>
      </div>
      {/* Three columns only where a select has room for its longest item; on narrower windows
          the Mute heading gives way to a label beside the switch. */}
      <div className="flex h-full flex-col justify-end gap-1.5">
        <span className="hidden text-sm font-medium text-slate-700 xl:block dark:text-slate-300">Mute</span>
        <div className="flex h-8 items-center">
          <Switch
            aria-label="Mute Audio"
            isSelected={options.muteAudio}
            onValueChange={(muteAudio) => onChange({ muteAudio })}
          >
            <span className="xl:hidden">Mute Audio</span>
          </Switch>
        </div>
      </div>
      <Select
        label="Encoder"
        items={encoderItems}
        selectedKey={options.preferredEncoder}
        onSelectionChange={(preferredEncoder) => onChange({ preferredEncoder })}
      />
      <ConflictPolicySelect
        labels={conflictLabels}
        selectedKey={options.conflictPolicy}
        onChange={(conflictPolicy) => onChange({ conflictPolicy })}
      />
    </Card>
  );
}
