import type { ReactNode } from "react";
import { Icon } from "@/components/kit/icons";
import { mergeClasses } from "@/lib/merge-classes";
import { AudioControl } from "./AudioControl";
import { DimensionsControl } from "./DimensionsControl";
import { EncoderControl } from "./EncoderControl";
import { FpsControl } from "./FpsControl";
import { OutputFormatControl } from "./OutputFormatControl";
import { PresetControl } from "./PresetControl";
import { QualityControl } from "./QualityControl";
import { TransformSwitch } from "./TransformSwitch";
import { useVideoJob } from "./use-video-job";

export interface ConfigurationPanelProps {
  /** The actions under the options (start, cancel, save). */
  footer?: ReactNode;
  className?: string;
}

const divider = "border-slate-200 dark:border-slate-800";
const edgeFade = "pointer-events-none from-white to-white/0 dark:from-slate-900 dark:to-slate-900/0";

/** The right-hand column of the workspace: every output option of the job, and its actions. */
export function ConfigurationPanel({ footer, className }: ConfigurationPanelProps) {
  const { job } = useVideoJob();
  return (
    <section
      aria-label="Configuration"
      className={mergeClasses(
        "flex w-full min-w-0 flex-col overflow-hidden rounded-2xl border bg-white shadow-sm lg:w-[420px] lg:shrink-0",
        // Beside the preview the panel fits the window: its body scrolls, its actions stay in view.
        "lg:max-h-[calc(100vh-7.5rem)]",
        "dark:bg-slate-900",
        divider,
        className,
      )}
    >
      <header className={`flex items-center gap-3 border-b px-5 py-4 ${divider}`}>
        <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-primary/10 text-primary dark:bg-primary/20 dark:text-blue-300">
          <Icon name="setting" size={22} />
        </span>
        <div className="flex flex-col">
          <h2 className="text-lg font-semibold leading-tight">Configuration</h2>
          <p className="text-xs text-slate-500 dark:text-slate-400">Fine-tune your output parameters</p>
        </div>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {/* The body's top and bottom padding, kept in place while it scrolls: what passes under
            the head or over the footer fades out instead of showing as a cut line. */}
        <div aria-hidden="true" className={`sticky top-0 z-10 h-5 bg-linear-to-b ${edgeFade}`} />
        <div className="flex flex-col gap-5 px-5">
          <PresetControl />
          <p className="-mt-2 text-xs text-slate-500 dark:text-slate-400">
            Ironclad prioritizes size/quality balance. Thunderbolt prioritizes speed.
          </p>
          <EncoderControl />
          <AudioControl />
          <QualityControl />
          {job.dimensions && (
            <section aria-label="Dimensions and transform" className="flex flex-col gap-4">
              <DimensionsControl />
              <TransformSwitch />
            </section>
          )}
          {job.fps !== undefined && <FpsControl />}
          <OutputFormatControl />
        </div>
        <div aria-hidden="true" className={`sticky bottom-0 z-10 h-5 bg-linear-to-t ${edgeFade}`} />
      </div>
      {footer !== undefined && <footer className={`border-t px-5 py-4 ${divider}`}>{footer}</footer>}
    </section>
  );
}
