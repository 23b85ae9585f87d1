import { PageLayout } from "@/components/PageLayout";

export function ImageCompressPage() {
  return (
    <PageLayout>
      <h1 className="text-3xl font-bold tracking-tight">Image Compression</h1>
      <p className="mt-1 text-slate-500 dark:text-slate-400">Reduce image file size while preserving quality</p>
    </PageLayout>
  );
}
