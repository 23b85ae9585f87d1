import { useSnapshot } from "valtio";
import { ImageWithFallback } from "@/components/ImageWithFallback";
import { videoCompressionStore } from "./video-compression-store";

/** The job's thumbnail (or crop preview), fitted whole, at most half the window's height. */
export function ThumbnailPreview() {
  const { thumbnailPath } = useSnapshot(videoCompressionStore).state;
  return (
    <div className="flex h-full w-full items-center justify-center">
      <ImageWithFallback
        src={thumbnailPath ?? undefined}
        alt="video to compress"
        className="h-full max-h-[50vh] w-full object-contain"
        draggable={false}
      />
    </div>
  );
}
