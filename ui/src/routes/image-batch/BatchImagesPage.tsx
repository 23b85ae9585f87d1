import { PageLayout } from "@/components/PageLayout";

export function BatchImagesPage() {
  return (
    <PageLayout>
      <h1 className="text-3xl font-bold tracking-tight">Batch Compress</h1>
      <p className="mt-1 text-slate-500 dark:text-slate-400">Compress multiple images at once</p>
    </PageLayout>
  );
}
