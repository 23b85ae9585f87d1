import { Switch } from "@/components/kit/Switch";
import { jobConfig, useVideoJob } from "./use-video-job";

export function AudioControl() {
  const { job, isLocked } = useVideoJob();
  return (
    <div className="flex flex-col gap-1.5">
      <span className="text-sm font-medium text-slate-700 dark:text-slate-300">Audio</span>
      <div className="flex items-center justify-between gap-3 rounded-xl bg-slate-100 px-3 py-2.5 dark:bg-slate-800/70">
        <div className="flex items-center gap-3">
          <span aria-hidden="true" className="text-xl">
            🔇
          </span>
          <div className="flex flex-col">
            <span className="text-sm font-medium">Mute Audio</span>
            <span className="text-xs text-slate-500 dark:text-slate-400">Remove audio track</span>
          </div>
        </div>
        <Switch
          aria-label="Mute Audio"
          isSelected={job.config.shouldMuteVideo}
          onValueChange={(on) => {
            jobConfig().shouldMuteVideo = on;
          }}
          isDisabled={isLocked}
        />
      </div>
    </div>
  );
}
