import { useEffect, useState } from "react";
import { getAvailableVideoEncoders } from "@/lib/commands";
import type { SelectItem } from "@/lib/select-item";
import type { EncoderOption } from "@/lib/types";

/** "Auto (Recommended)" first, then each encoder once, keyed by its id. */
export function encoderSelectItems(encoders: readonly EncoderOption[]): SelectItem[] {
  const items: SelectItem[] = [{ key: "auto", label: "Auto (Recommended)" }];
  for (const encoder of encoders) {
    if (!items.some((item) => item.key === encoder.id)) {
      items.push({ key: encoder.id, label: encoder.label });
    }
  }
  return items;
}

/**
 * The items of an encoder select: the back end is asked once per mount; a failed or absent reply
 * leaves only "Auto (Recommended)" and writes `failureMessage` with the error to the console, and
 * the reply of an ended request is dropped: a request of an effect run again must not be
 * overwritten by the one before it.
 */
export function useVideoEncoderItems(failureMessage = "Failed to list video encoders"): SelectItem[] {
  const [encoders, setEncoders] = useState<readonly EncoderOption[]>([]);
  useEffect(() => {
    let mounted = true;
    getAvailableVideoEncoders().then(
      (reply) => {
        if (mounted) {
          setEncoders(Array.isArray(reply) ? reply : []);
        }
      },
      (error: unknown) => console.error(failureMessage, error),
    );
    return () => {
      mounted = false;
    };
  }, [failureMessage]);
  return encoderSelectItems(encoders);
}
