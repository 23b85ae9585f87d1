import { PageLayout } from "@/components/PageLayout";

export function SettingsPage() {
  return (
    <PageLayout>
      <h1 className="text-3xl font-bold tracking-tight">Settings</h1>
      <p className="mt-1 text-slate-500 dark:text-slate-400">Manage your application preferences</p>
    </PageLayout>
  );
}
