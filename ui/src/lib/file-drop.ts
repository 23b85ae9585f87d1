import { useEffect, useRef } from "react";
import { toast } from "sonner";
import { listenFileDrop } from "@/platform";
import { ownSubscription } from "./subscription";

/** A burst of drop events within this time starts one selection only. */
export const DROP_GUARD_MS = 1000;

/** The text after the last "." of a path, lower-cased; the whole path when it has no ".". */
export function extensionOf(path: string): string {
  return path.slice(path.lastIndexOf(".") + 1).toLowerCase();
}

export interface FileDropOptions {
  /** Listens only while true; the listeners are removed when it turns false or on unmount. */
  active: boolean;
  /**
   * A handled drop: the first dropped path. A drop within DROP_GUARD_MS of a handled one is
   * ignored, and every visible toast is dismissed before this runs.
   */
  onDropPath: (path: string) => void;
  onEnter?: () => void;
  onLeave?: () => void;
  /** Every drop event, guarded or not, before it is handled. */
  onDrop?: () => void;
}

/** The window's file drops for a screen that accepts one file. */
export function useFileDrop({ active, onDropPath, onEnter, onLeave, onDrop }: FileDropOptions): void {
  // The latest handlers, so that a new render does not subscribe again.
  const handlers = useRef({ onDropPath, onEnter, onLeave, onDrop });
  handlers.current = { onDropPath, onEnter, onLeave, onDrop };
  const guarded = useRef(false);
  const guardTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(guardTimer.current), []);

  useEffect(() => {
    if (!active) {
      return;
    }
    return ownSubscription(
      listenFileDrop({
        onEnter: () => handlers.current.onEnter?.(),
        onLeave: () => handlers.current.onLeave?.(),
        onDrop: (payload) => {
          handlers.current.onDrop?.();
          if (guarded.current) {
            return;
          }
          guarded.current = true;
          guardTimer.current = setTimeout(() => {
            guarded.current = false;
          }, DROP_GUARD_MS);
          toast.dismiss();
          const path = payload?.paths?.[0];
          if (path !== undefined) {
            handlers.current.onDropPath(path);
          }
        },
      }),
      "Could not listen to file drops",
    );
  }, [active]);
}
