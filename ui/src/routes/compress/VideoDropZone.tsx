import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { useState } from "react";
import { toast } from "sonner";
import { Icon } from "@/components/kit/icons";
import { Portal } from "@/components/kit/Portal";
import { extensionOf, useFileDrop } from "@/lib/file-drop";
import { videoExtensions } from "@/lib/tables";
import { selectVideo } from "./select-video";

type DropState = "idle" | "dragging" | "dropped";

/**
 * Listens to the window's file drops, and shows the drop overlay while files are dragged over the
 * window. The pick screen alone mounts it, so it listens exactly while no file is selected.
 */
export function VideoDropZone() {
  const [dropState, setDropState] = useState<DropState>("idle");

  useFileDrop({
    active: true,
    onEnter: () => setDropState("dragging"),
    onLeave: () => setDropState("idle"),
    onDrop: () => setDropState("dropped"),
    onDropPath: (path) => {
      if ((videoExtensions as readonly string[]).includes(extensionOf(path))) {
        void selectVideo(path);
      } else {
        toast.error("Invalid video file.");
      }
    },
  });

  return (
    <Portal>
      <AnimatePresence>
        {dropState === "dragging" && (
          <m.div
            key="drop-overlay"
            data-testid="drop-overlay"
            className="fixed inset-0 z-[1000] flex items-center justify-center bg-slate-900/40 backdrop-blur-md"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0, transition: { duration: 0.2 } }}
          >
            <m.div
              className={
                "flex flex-col items-center gap-4 rounded-3xl border-2 border-dashed border-primary bg-white px-16 py-12 " +
                "text-center text-[#0f172a] shadow-2xl dark:bg-slate-900 dark:text-[#f1f5f9]"
              }
              initial={{ scale: 0.9, opacity: 0 }}
              animate={{ scale: 1, opacity: 1, transition: { type: "spring", duration: 0.6 } }}
              exit={{ scale: 0.9, opacity: 0, transition: { duration: 0.2 } }}
            >
              <m.span
                className="text-primary"
                animate={{ scale: [1, 1.12, 1], opacity: [1, 0.7, 1] }}
                transition={{ duration: 1.5, repeat: Infinity, ease: "easeInOut" }}
              >
                <Icon name="dragAndDrop" size={56} />
              </m.span>
              <span className="text-xl font-bold">Drop your video here</span>
              <span className="text-sm text-slate-500 dark:text-slate-400">Release to start compression</span>
            </m.div>
          </m.div>
        )}
      </AnimatePresence>
    </Portal>
  );
}
