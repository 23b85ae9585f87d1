import { PageLayout } from "@/components/PageLayout";

export function DashboardPage() {
  return (
    <PageLayout>
      <h1 className="text-3xl font-bold tracking-tight">Welcome back, User</h1>
      <p className="mt-1 text-slate-500 dark:text-slate-400">Here's what's happening with your compressions.</p>
    </PageLayout>
  );
}
