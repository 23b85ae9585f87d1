import { PageLayout } from "@/components/PageLayout";

export function BatchVideosPage() {
  return (
    <PageLayout>
      <h1 className="text-3xl font-bold tracking-tight">Batch Processing</h1>
      <p className="mt-1 text-slate-500 dark:text-slate-400">Process multiple videos efficiently</p>
    </PageLayout>
  );
}
