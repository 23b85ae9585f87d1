import { useSnapshot } from "valtio";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

function InfoCard({ label, value }: { label: string; value: string }) {
  return (
    <div className="min-w-0 rounded-2xl border border-slate-200 bg-white px-4 py-3 shadow-sm dark:border-slate-800 dark:bg-slate-900">
      <div className="text-xs font-semibold uppercase tracking-wider text-slate-500 dark:text-slate-400">{label}</div>
      <div className="mt-1 truncate text-base font-bold tabular-nums" data-info={label}>
        {value}
      </div>
    </div>
  );
}

/** Size, format and duration of the source; its resolution and frame rate when known. */
export function VideoInfoCards() {
  const { size, extension, videDurationRaw, dimensions, fps } = useSnapshot(videoCompressionStore).state;
  return (
    <div className="grid grid-cols-[repeat(auto-fit,minmax(8.5rem,1fr))] gap-3">
      <InfoCard label="Size" value={size ?? "-"} />
      <InfoCard label="Format" value={extension ? extension.toUpperCase() : "-"} />
      <InfoCard label="Duration" value={videDurationRaw ?? "-"} />
      {dimensions && <InfoCard label="Resolution" value={`${dimensions.width} × ${dimensions.height}`} />}
      {fps !== undefined && <InfoCard label="FPS" value={String(fps)} />}
    </div>
  );
}
