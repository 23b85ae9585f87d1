import { useEffect, useState } from "react";
import { Select, type SelectItem } from "@/components/Select";
import { getAvailableVideoEncoders } from "@/lib/commands";
import type { EncoderOption } from "@/lib/types";
import { jobConfig, useVideoJob } from "./use-video-job";

const AUTO_ITEM: SelectItem = { key: "auto", label: "Auto (Recommended)" };

/** The encoders the back end offers, asked once per mount; a failure gives none. */
function useEncoderOptions(): EncoderOption[] {
  const [options, setOptions] = useState<EncoderOption[]>([]);
  useEffect(() => {
    let mounted = true;
    getAvailableVideoEncoders().then(
      (list) => {
        if (mounted) {
          setOptions(Array.isArray(list) ? list : []);
        }
      },
      () => {
        if (mounted) {
          setOptions([]);
        }
      },
    );
    return () => {
      // A reply that arrives after the panel has gone is dropped.
      mounted = false;
    };
  }, []);
  return options;
}

export function EncoderControl() {
  const { job, isLocked } = useVideoJob();
  const options = useEncoderOptions();
  const items = [AUTO_ITEM, ...options.map((option) => ({ key: option.id, label: option.label }))];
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
      <p className="text-xs text-zinc-500 dark:text-zinc-400">
        Auto picks best available hardware encoder. Use CPU for maximum compatibility.
      </p>
    </div>
  );
}
