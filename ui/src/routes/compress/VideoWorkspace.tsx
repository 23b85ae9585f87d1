import * as m from "motion/react-m";
import type { ReactNode } from "react";
import { useSnapshot } from "valtio";
import { Spinner } from "@/components/kit/Spinner";
import { CompressionProgressView } from "./CompressionProgressView";
import { CompressionSuccessView } from "./CompressionSuccessView";
import { CompressionActions } from "./CompressionActions";
import { ConfigurationPanel, TransformEditor } from "./configuration";
import { ThumbnailPreview } from "./ThumbnailPreview";
import { VideoFileHeader } from "./VideoFileHeader";
import { VideoInfoCards } from "./VideoInfoCards";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

const SCALE_IN = {
  initial: { opacity: 0, scale: 0.95 },
  animate: { opacity: 1, scale: 1 },
  transition: { duration: 0.3 },
};

function PreviewBox({ children }: { children: ReactNode }) {
  return (
    <div className="flex aspect-video w-full items-center justify-center overflow-hidden rounded-3xl bg-black shadow-lg">
      {children}
    </div>
  );
}

function VideoPreview() {
  const { shouldTransformVideo } = useSnapshot(videoCompressionStore).state.config;
  return (
    <div className="flex flex-col gap-4">
      <VideoFileHeader />
      <PreviewBox>{shouldTransformVideo ? <TransformEditor /> : <ThumbnailPreview />}</PreviewBox>
      <VideoInfoCards />
    </div>
  );
}

/** The selected job: its preview, progress or result on the left, its options on the right. */
export function VideoWorkspace() {
  const { isThumbnailGenerating, isCompressing, isCompressionSuccessful } = useSnapshot(videoCompressionStore).state;
  if (isThumbnailGenerating) {
    return (
      <div className="flex min-h-[70vh] items-center justify-center text-primary">
        <Spinner size="lg" label="Preparing video" />
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-6 lg:flex-row lg:items-start">
      <section className="min-w-0 flex-1" aria-label="Preview">
        {isCompressing ? (
          <m.div key="progress" initial={{ opacity: 0 }} animate={{ opacity: 1 }} transition={{ duration: 0.5 }}>
            <CompressionProgressView />
          </m.div>
        ) : isCompressionSuccessful ? (
          <m.div key="success" {...SCALE_IN}>
            <PreviewBox>
              <ThumbnailPreview />
            </PreviewBox>
            <CompressionSuccessView />
          </m.div>
        ) : (
          <m.div key="preview" {...SCALE_IN}>
            <VideoPreview />
          </m.div>
        )}
      </section>
      <ConfigurationPanel footer={<CompressionActions />} />
    </div>
  );
}
