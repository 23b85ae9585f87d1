import { Switch } from "@/components/kit/Switch";
import { jobConfig, useVideoJob } from "./use-video-job";

/** Turning Transform off discards the crop, the preview and the whole history. */
export function TransformSwitch() {
  const { job, isLocked } = useVideoJob();
  return (
    <Switch
      isSelected={job.config.shouldTransformVideo === true}
      onValueChange={(on) => {
        const config = jobConfig();
        config.shouldTransformVideo = on;
        if (!on) {
          const previewUrl = config.transformVideoConfig?.previewUrl;
          if (previewUrl) {
            URL.revokeObjectURL(previewUrl);
          }
          delete config.transformVideoConfig;
        }
      }}
      isDisabled={isLocked}
    >
      Transform
    </Switch>
  );
}
