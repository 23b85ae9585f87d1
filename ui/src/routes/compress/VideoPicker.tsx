import { Icon } from "@/components/kit/icons";
import { OpenVideoButton } from "./OpenVideoButton";
import { VideoDropZone } from "./VideoDropZone";

/** The pick screen: one large dashed card that opens the dialog, and the window's drop zone. */
export function VideoPicker() {
  return (
    <>
      <OpenVideoButton
        className={
          "group flex min-h-[28rem] w-full flex-col items-center justify-center gap-4 rounded-3xl border-2 border-dashed " +
          "border-slate-300 bg-white/60 p-10 text-center transition-colors duration-200 hover:border-primary hover:bg-blue-50/60 " +
          "dark:border-slate-700 dark:bg-slate-900/40 dark:hover:border-primary dark:hover:bg-blue-950/30"
        }
      >
        <span className="flex h-28 w-28 items-center justify-center rounded-full bg-blue-500/10 text-primary transition-transform duration-200 group-hover:scale-105">
          <Icon name="videoFile" size={64} />
        </span>
        <span className="text-2xl font-bold tracking-tight">Start New Compression</span>
        <span className="text-slate-500 dark:text-slate-400">
          Drag and drop your video file here, or click to browse
        </span>
      </OpenVideoButton>
      <VideoDropZone />
    </>
  );
}
