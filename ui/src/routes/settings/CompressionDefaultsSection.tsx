import { useState, type ReactNode } from "react";
import { Button } from "@/components/kit/Button";
import { Select, type SelectItem } from "@/components/kit/Select";
import { Slider } from "@/components/kit/Slider";
import { Switch } from "@/components/kit/Switch";
import { useVideoEncoderItems } from "@/hooks/use-video-encoder-items";
import { compressionTemplates, loadDefaults, saveDefaults, type CompressionDefaults } from "@/lib/defaults";
import { videoExtensions } from "@/lib/tables";
import { SettingsSection } from "./SettingsSection";

const presetItems: readonly SelectItem[] = [
  { key: "ironclad", label: "Ironclad" },
  { key: "thunderbolt", label: "Thunderbolt" },
];

const formatItems: readonly SelectItem[] = videoExtensions.map((key) => ({
  key,
  label: key.toUpperCase(),
}));

function Field({ children }: { children: ReactNode }) {
  return <div className="flex flex-col justify-end">{children}</div>;
}

export function CompressionDefaultsSection() {
  const [defaults, setDefaults] = useState<CompressionDefaults>(loadDefaults);
  const encoderItems = useVideoEncoderItems();

  /** Stores just `patch`; a failed write keeps the previous values, stored and shown. */
  function save(patch: Partial<CompressionDefaults>) {
    try {
      setDefaults(saveDefaults(patch));
    } catch (error) {
      console.error("Failed to save defaults", error);
    }
  }

  return (
    <SettingsSection
      title="Compression Defaults"
      badge={<span aria-hidden="true">⚡</span>}
      tint="bg-emerald-500/15 text-emerald-600 dark:text-emerald-400"
    >
      <div className="flex flex-col gap-6">
        <div>
          <h3 className="mb-2 text-sm font-medium text-slate-700 dark:text-slate-300">Templates</h3>
          <div className="flex flex-wrap gap-2">
            {compressionTemplates.map((template) => (
              <Button key={template.name} size="sm" onClick={() => save(template.defaults)}>
                {template.name}
              </Button>
            ))}
          </div>
        </div>

        <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
          <Field>
            <Select
              label="Preset"
              items={presetItems}
              selectedKey={defaults.presetName}
              onSelectionChange={(presetName) => save({ presetName })}
            />
          </Field>
          <Field>
            <Select
              label="Output Format"
              items={formatItems}
              selectedKey={defaults.outputFormat}
              onSelectionChange={(outputFormat) => save({ outputFormat })}
            />
          </Field>
          <Field>
            <Select
              label="Encoder"
              items={encoderItems}
              selectedKey={defaults.preferredEncoder}
              onSelectionChange={(preferredEncoder) => save({ preferredEncoder })}
            />
          </Field>
          <Field>
            <Switch
              isSelected={defaults.shouldMuteVideo}
              onValueChange={(shouldMuteVideo) => save({ shouldMuteVideo })}
              className="h-8"
            >
              Mute Audio by default
            </Switch>
          </Field>
        </div>

        <div className="flex flex-col gap-3">
          <h3 className="text-sm font-medium text-slate-700 dark:text-slate-300">Quality Setting</h3>
          <Switch
            isSelected={defaults.shouldEnableQuality}
            onValueChange={(shouldEnableQuality) => save({ shouldEnableQuality })}
          >
            Use custom quality
          </Switch>
          {/* Usable while the switch is off: the level is kept for when it is turned on. */}
          <Slider
            aria-label="Quality"
            label="Quality"
            minValue={0}
            maxValue={100}
            step={1}
            value={defaults.quality}
            onChange={(quality) => save({ quality })}
          />
        </div>
      </div>
    </SettingsSection>
  );
}
