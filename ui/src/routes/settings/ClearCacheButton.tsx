import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { Trash2 } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { Button } from "@/components/kit/Button";
import { deleteCache } from "@/lib/commands";

/**
 * Clears the back end's cache in two presses: the first arms the button, the second clears. A
 * failure leaves it armed, so the next press tries again at once.
 */
export function ClearCacheButton() {
  const [armed, setArmed] = useState(false);
  const [clearing, setClearing] = useState(false);

  async function press() {
    if (!armed) {
      setArmed(true);
      return;
    }
    setClearing(true);
    try {
      await deleteCache();
      toast.success("All caches were cleared.");
      setArmed(false);
    } catch (error) {
      console.error("Failed to clear cache", error);
      toast.error("Could not clear cache at the moment.");
    } finally {
      setClearing(false);
    }
  }

  return (
    <Button
      size="sm"
      color="danger"
      variant={armed ? "solid" : "flat"}
      isLoading={clearing}
      startContent={<Trash2 aria-hidden="true" style={{ width: 16, height: 16 }} />}
      aria-label={armed ? "Confirm clear cache" : "Clear cache"}
      data-armed={armed || undefined}
      className="min-w-[100px]"
      onClick={() => void press()}
    >
      <AnimatePresence initial={false}>
        {armed && (
          <m.span
            key="confirm"
            className="overflow-hidden whitespace-nowrap"
            initial={{ width: 0, opacity: 0 }}
            animate={{ width: "auto", opacity: 1 }}
            exit={{ width: 0, opacity: 0 }}
            transition={{ duration: 0.2 }}
          >
            Confirm
          </m.span>
        )}
      </AnimatePresence>
    </Button>
  );
}
