import type { ReactNode } from "react";
import { videoExtensions } from "@/lib/tables";
import { mergeClasses } from "@/lib/merge-classes";
import { openDialog } from "@/platform";
import { selectVideo } from "./select-video";

/** The open dialog for one video; the chosen path goes to `selectVideo`. */
export async function chooseVideo(): Promise<void> {
  let path: string | null;
  try {
    path = await openDialog({
      title: "Select video to compress",
      multiple: false,
      directory: false,
      filters: [{ name: "video", extensions: [...videoExtensions] }],
    });
  } catch (error) {
    console.error("The open dialog failed", error);
    return;
  }
  if (typeof path !== "string") {
    console.warn("File selection config is invalid.");
    return;
  }
  await selectVideo(path);
}

/** A button (the whole pick card) that opens the dialog. */
export function OpenVideoButton({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <button type="button" className={mergeClasses("cursor-pointer", className)} onClick={() => void chooseVideo()}>
      {children}
    </button>
  );
}
