import { useEffect, useState, type ReactNode } from "react";
import { Button } from "@/components/Button";
import { Select, type SelectItem } from "@/components/Select";
import { Slider } from "@/components/Slider";
import { Switch } from "@/components/Switch";
import { getAvailableVideoEncoders } from "@/lib/commands";
import { compressionTemplates, loadDefaults, saveDefaults, type CompressionDefaults } from "@/lib/defaults";
import type { EncoderOption } from "@/lib/types";
import { SectionTile, SettingsSection } from "./SettingsSection";

const presetItems: readonly SelectItem[] = [
  { key: "ironclad", label: "Ironclad" },
  { key: "thunderbolt", label: "Thunderbolt" },
];

const formatItems: readonly SelectItem[] = ["mp4", "mov", "mkv", "webm", "avi"].map((key) => ({
  key,
  label: key.toUpperCase(),
}));

const AUTO_ENCODER: SelectItem = { key: "auto", label: "Auto (Recommended)" };

/** "Auto (Recommended)" first, then each reported encoder once. */
export function encoderItems(encoders: readonly EncoderOption[]): SelectItem[] {
  const items = [AUTO_ENCODER];
  for (const encoder of encoders) {
    if (!items.some((item) => item.key === encoder.id)) {
      items.push({ key: encoder.id, label: encoder.label });
    }
  }
  return items;
}

/** The encoders the back end reports, asked once; a reply after the screen was left is dropped. */
function useVideoEncoders(): EncoderOption[] {
  const [encoders, setEncoders] = useState<EncoderOption[]>([]);
  useEffect(() => {
    let shown = true;
    getAvailableVideoEncoders().then(
      (reply) => shown && setEncoders(Array.isArray(reply) ? reply : []),
      (error: unknown) => {
        console.error("Failed to list video encoders", error);
        if (shown) {
          setEncoders([]);
        }
      },
    );
    return () => {
      shown = false;
    };
  }, []);
  return encoders;
}

function Field({ children }: { children: ReactNode }) {
  return <div className="flex flex-col justify-end">{children}</div>;
}

export function CompressionDefaultsSection() {
  const [defaults, setDefaults] = useState<CompressionDefaults>(loadDefaults);
  const encoders = useVideoEncoders();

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
      badge={
        <SectionTile className="bg-emerald-500/15 text-emerald-600 dark:text-emerald-400">
          <span aria-hidden="true">⚡</span>
        </SectionTile>
      }
    >
      <div className="flex flex-col gap-6">
        <div>
          <h3 className="mb-2 text-sm font-medium text-zinc-700 dark:text-zinc-300">Templates</h3>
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
              items={encoderItems(encoders)}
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
          <h3 className="text-sm font-medium text-zinc-700 dark:text-zinc-300">Quality Setting</h3>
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
