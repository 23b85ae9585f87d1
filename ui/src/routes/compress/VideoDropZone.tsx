import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { useSnapshot } from "valtio";
import { Icon } from "@/components/icons";
import { Portal } from "@/components/Portal";
import { videoExtensions } from "@/lib/tables";
import { listenFileDrop, type DragDropPayload, type UnlistenFn } from "@/platform";
import { selectVideo } from "./select-video";
import { videoCompressionStore } from "./video-compression-store";

/** A burst of drop events within this time starts one selection only. */
export const DROP_GUARD_MS = 1000;

type DropState = "idle" | "dragging" | "dropped";

/** The text after the last "." in lower case; the whole path when it has no ".". */
function extensionOf(path: string): string {
  return path.slice(path.lastIndexOf(".") + 1).toLowerCase();
}

/**
 * Listens to the window's file drops while no file is selected, and shows the drop overlay
 * while files are dragged over the window.
 */
export function VideoDropZone() {
  const { isFileSelected } = useSnapshot(videoCompressionStore).state;
  const active = !isFileSelected;
  const [dropState, setDropState] = useState<DropState>("idle");
  const guarded = useRef(false);
  const guardTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(guardTimer.current), []);

  useEffect(() => {
    if (!active) {
      setDropState("idle");
      return;
    }
    const onDrop = (payload: DragDropPayload) => {
      setDropState("dropped");
      if (guarded.current) {
        return;
      }
      guarded.current = true;
      guardTimer.current = setTimeout(() => {
        guarded.current = false;
      }, DROP_GUARD_MS);
      toast.dismiss();
      const path = payload?.paths?.[0];
      if (path === undefined) {
        return;
      }
      if ((videoExtensions as readonly string[]).includes(extensionOf(path))) {
        void selectVideo(path);
      } else {
        toast.error("Invalid video file.");
      }
    };
    let ended = false;
    let unlisten: UnlistenFn | undefined;
    listenFileDrop({
      onEnter: () => setDropState("dragging"),
      onLeave: () => setDropState("idle"),
      onDrop,
    }).then(
      (stop) => {
        if (ended) {
          stop();
        } else {
          unlisten = stop;
        }
      },
      (error: unknown) => console.error("Could not listen to file drops", error),
    );
    return () => {
      ended = true;
      unlisten?.();
    };
  }, [active]);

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
              <span className="text-sm text-zinc-500 dark:text-zinc-400">Release to start compression</span>
            </m.div>
          </m.div>
        )}
      </AnimatePresence>
    </Portal>
  );
}
