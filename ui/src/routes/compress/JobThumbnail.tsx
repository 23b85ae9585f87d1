import { useSnapshot } from "valtio";
import { ImageWithFallback } from "@/components/kit/ImageWithFallback";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

/** The job's picture: its thumbnail, or the crop preview once a run has started. */
export function JobThumbnail({ className }: { className?: string }) {
  const { thumbnailPath } = useSnapshot(videoCompressionStore).state;
  return (
    <ImageWithFallback
      src={thumbnailPath ?? undefined}
      alt="video to compress"
      className={className}
      draggable={false}
    />
  );
}
