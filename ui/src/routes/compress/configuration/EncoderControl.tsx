import { Select } from "@/components/kit/Select";
import { useVideoEncoderItems } from "@/hooks/use-video-encoder-items";
import { jobConfig, useVideoJob } from "./use-video-job";

export function EncoderControl() {
  const { job, isLocked } = useVideoJob();
  const items = useVideoEncoderItems();
  return (
    <div className="flex flex-col gap-1.5">
      {/* A stored encoder that the list lacks shows no selection and is still sent as it is. */}
      <Select
        label="Encoder"
        items={items}
        selectedKey={job.config.preferredEncoder ?? "auto"}
        onSelectionChange={(key) => {
          jobConfig().preferredEncoder = key;
        }}
        isDisabled={isLocked}
      />
      <p className="text-xs text-slate-500 dark:text-slate-400">
        Auto picks best available hardware encoder. Use CPU for maximum compatibility.
      </p>
    </div>
  );
}
