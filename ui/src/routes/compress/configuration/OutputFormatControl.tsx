import { Select, type SelectItem } from "@/components/kit/Select";
import { videoExtensions } from "@/lib/tables";
import { jobConfig, useVideoJob } from "./use-video-job";

const formatItems: SelectItem[] = videoExtensions.map((extension) => ({
  key: extension,
  label: extension.toUpperCase(),
}));

export function OutputFormatControl() {
  const { job, isLocked } = useVideoJob();
  return (
    <Select
      label="Output Format"
      items={formatItems}
      selectedKey={job.config.convertToExtension}
      onSelectionChange={(key) => {
        jobConfig().convertToExtension = key;
      }}
      isDisabled={isLocked}
    />
  );
}
