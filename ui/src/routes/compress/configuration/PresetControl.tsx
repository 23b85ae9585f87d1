import { Icon } from "@/components/kit/icons";
import { Select, type SelectItem } from "@/components/kit/Select";
import { Switch } from "@/components/kit/Switch";
import { Tooltip } from "@/components/kit/Tooltip";
import { videoPresetIds } from "@/lib/tables";
import { Reveal } from "./Reveal";
import { jobConfig, useVideoJob } from "./use-video-job";

const presetItems: SelectItem[] = videoPresetIds.map((id) => ({
  key: id,
  label: id,
  endContent:
    id === "ironclad" ? (
      // Beside the star: above it, the tooltip would cover the selected value.
      <Tooltip content="Recommended" delay={300} placement="right">
        <Icon name="star" size={15} className="text-yellow-400" />
      </Tooltip>
    ) : undefined,
}));

/** The Compress switch and, while it is on, the preset select. Off means convert only. */
export function PresetControl() {
  const { job, isLocked } = useVideoJob();
  const compress = !job.config.shouldDisableCompression;
  return (
    <div className="flex flex-col gap-3">
      <Switch
        isSelected={compress}
        onValueChange={(on) => {
          jobConfig().shouldDisableCompression = !on;
        }}
        isDisabled={isLocked}
      >
        Compress
      </Switch>
      <Reveal show={compress}>
        <Select
          label="Compression Preset:"
          items={presetItems}
          selectedKey={job.config.presetName}
          onSelectionChange={(key) => {
            jobConfig().presetName = key;
          }}
          isDisabled={isLocked}
        />
      </Reveal>
    </div>
  );
}
