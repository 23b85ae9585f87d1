import { useSnapshot } from "valtio";
import { cardClasses } from "@/components/page/Card";
import { Figure } from "@/components/page/Figure";
import { mergeClasses } from "@/lib/merge-classes";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

function InfoCard({ label, value }: { label: string; value: string }) {
  return (
    <Figure
      label={label}
      value={value}
      className={mergeClasses(cardClasses, "min-w-0 px-4 py-3")}
      labelClassName="font-semibold uppercase tracking-wider"
      valueClassName="mt-1 truncate text-base"
      valueAttributes={{ "data-info": label }}
    />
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
