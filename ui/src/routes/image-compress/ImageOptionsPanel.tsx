import { Image, RefreshCw, Sparkles, TriangleAlert, Zap, type LucideIcon } from "lucide-react";
import { Button } from "@/components/kit/Button";
import { Slider } from "@/components/kit/Slider";
import { mergeClasses } from "@/lib/merge-classes";
import {
  imageOutputFormats,
  imageQualityPresets,
  type ImageFormatKey,
  type ImageOptions,
  type QualityPresetKey,
} from "./image-options";

const presetIcons: Record<QualityPresetKey, LucideIcon> = { low: Zap, medium: Sparkles, high: Image };

/** The outline of the chosen format or preset, and of the others. */
function choiceClasses(chosen: boolean): string {
  return mergeClasses(
    "rounded-xl border-2 text-left outline-none transition-colors duration-150 cursor-pointer",
    "focus-visible:ring-2 focus-visible:ring-[#059669]/50",
    chosen
      ? "border-[#059669] bg-emerald-50 dark:bg-emerald-500/10"
      : "border-slate-200 bg-white hover:border-slate-300 dark:border-slate-800 dark:bg-slate-900 dark:hover:border-slate-700",
  );
}

function SectionHeading({ children }: { children: string }) {
  return <h3 className="mb-3 text-sm font-semibold text-slate-700 dark:text-slate-300">{children}</h3>;
}

export interface ImageOptionsPanelProps {
  options: ImageOptions;
  warning: string | null;
  running: boolean;
  /** Compress Image waits while a save is under way. */
  busy: boolean;
  onFormat: (key: ImageFormatKey) => void;
  onPreset: (key: QualityPresetKey) => void;
  onFineTune: (quality: number) => void;
  onCompress: () => void;
}

/** Output format, quality and the Compress Image button. */
export function ImageOptionsPanel({
  options,
  warning,
  running,
  busy,
  onFormat,
  onPreset,
  onFineTune,
  onCompress,
}: ImageOptionsPanelProps) {
  return (
    <div className="flex flex-col gap-6">
      <section aria-label="Output Format">
        <SectionHeading>Output Format</SectionHeading>
        {/* Rows of one height, each tile room for a label and two lines of description: the
            tiles stay even whichever of their texts wrap at the column's width. */}
        <div className="grid auto-rows-fr grid-cols-3 gap-2">
          {imageOutputFormats.map((format) => {
            const chosen = options.outputFormat === format.key;
            return (
              <button
                key={format.key}
                type="button"
                aria-pressed={chosen}
                onClick={() => onFormat(format.key)}
                className={mergeClasses(
                  choiceClasses(chosen),
                  "flex min-h-16 min-w-0 flex-col items-center justify-center gap-0.5 px-1.5 py-2 text-center",
                )}
              >
                <span className="text-[13px] font-semibold leading-tight">{format.label}</span>
                <span className="text-[10px] leading-tight text-slate-500 dark:text-slate-400">
                  {format.description}
                </span>
              </button>
            );
          })}
        </div>
        {warning && (
          <div
            role="alert"
            className={
              "mt-3 flex gap-2 rounded-xl border border-amber-300 bg-amber-50 p-3 text-xs leading-relaxed text-amber-800 " +
              "dark:border-amber-500/40 dark:bg-amber-500/10 dark:text-amber-300"
            }
          >
            <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" aria-hidden="true" />
            <span>{warning}</span>
          </div>
        )}
      </section>

      <section aria-label="Quality Level">
        <SectionHeading>Quality Level</SectionHeading>
        <div className="flex flex-col gap-2">
          {imageQualityPresets.map((preset) => {
            const chosen = options.qualityPreset === preset.key;
            const PresetIcon = presetIcons[preset.key];
            return (
              <button
                key={preset.key}
                type="button"
                aria-pressed={chosen}
                onClick={() => onPreset(preset.key)}
                className={mergeClasses(choiceClasses(chosen), "flex w-full items-center gap-3 px-3 py-2.5")}
              >
                <PresetIcon
                  className={mergeClasses("h-5 w-5 shrink-0", chosen ? "text-[#059669]" : "text-slate-400")}
                  aria-hidden="true"
                />
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="text-sm font-semibold">{preset.label}</span>
                  <span className="truncate text-xs text-slate-500 dark:text-slate-400">{preset.description}</span>
                </span>
                <span className="text-sm font-semibold tabular-nums text-slate-600 dark:text-slate-300">
                  {preset.value}%
                </span>
              </button>
            );
          })}
        </div>
        <div className="mt-4">
          <Slider
            label="Fine-tune"
            value={options.quality}
            getValue={(value) => `${value}%`}
            minValue={10}
            maxValue={100}
            step={1}
            onChange={onFineTune}
            classNames={{ filler: "bg-[#059669]", thumb: "border-[#059669]" }}
          />
        </div>
      </section>

      <Button
        fullWidth
        size="lg"
        onClick={onCompress}
        isDisabled={running || busy}
        startContent={running ? undefined : <Sparkles className="h-5 w-5" aria-hidden="true" />}
        // Compressing is work under way, not an unavailable button: it stays at full strength.
        className={mergeClasses(
          "bg-[#059669] text-white shadow-md shadow-emerald-600/20 hover:bg-[#047857] dark:text-white",
          running && "disabled:opacity-100",
        )}
      >
        {running && <RefreshCw className="h-5 w-5 animate-spin" aria-hidden="true" />}
        {running ? "Compressing..." : "Compress Image"}
      </Button>
    </div>
  );
}
