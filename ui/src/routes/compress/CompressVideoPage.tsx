import { useSnapshot } from "valtio";
import { PageLayout } from "@/components/shell/PageLayout";
import { VideoPicker } from "./VideoPicker";
import { VideoWorkspace } from "./VideoWorkspace";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

/** The screen without its frame: the pick card until a file is selected, then the workspace. */
export function CompressVideo() {
  const { isFileSelected } = useSnapshot(videoCompressionStore).state;
  return isFileSelected ? <VideoWorkspace /> : <VideoPicker />;
}

export function CompressVideoPage() {
  return (
    <PageLayout>
      <CompressVideo />
    </PageLayout>
  );
}
