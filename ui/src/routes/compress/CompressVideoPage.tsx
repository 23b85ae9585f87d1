import { PageLayout } from "@/components/PageLayout";

export function CompressVideoPage() {
  return (
    <PageLayout>
      <h1 className="text-3xl font-bold tracking-tight">Compress Video</h1>
      <p className="mt-1 text-slate-500 dark:text-slate-400">Drag and drop your video file here, or click to browse</p>
    </PageLayout>
  );
}
