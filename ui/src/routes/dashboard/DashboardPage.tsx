import { Activity, HardDrive, Save } from "lucide-react";
import { useSnapshot, type Snapshot } from "valtio";
import { PageLayout } from "@/components/shell/PageLayout";
import { formatBytes } from "@/lib/format";
import { statsStore, type CompressionStats } from "@/lib/stores/stats";
import { ActivityList } from "./ActivityList";
import { QuickActions } from "./QuickActions";
import { StatCard, type StatCardProps } from "./StatCard";

function statCards(stats: Snapshot<CompressionStats>): StatCardProps[] {
  return [
    {
      title: "Total Space Saved",
      value: formatBytes(stats.totalSavedBytes),
      change: "All time",
      icon: Save,
      color: "green",
    },
    {
      title: "Files Processed",
      value: String(stats.filesProcessed),
      change: "All time",
      icon: HardDrive,
      color: "blue",
    },
    {
      title: "Recent Activity",
      value: String(stats.recentActivities.length),
      change: "Jobs",
      icon: Activity,
      color: "purple",
    },
  ];
}

export function DashboardPage() {
  const stats = useSnapshot(statsStore);
  return (
    <PageLayout>
      <div className="flex flex-col gap-8 pb-6">
        <div className="relative">
          <div
            aria-hidden="true"
            className="pointer-events-none absolute -inset-x-4 -top-6 h-28 rounded-full bg-linear-to-r from-blue-500/20 via-purple-500/20 to-green-500/20 blur-3xl"
          />
          <h1 className="relative inline-block bg-linear-to-r from-blue-600 via-purple-600 to-emerald-500 bg-clip-text pb-1 text-4xl font-bold tracking-tight text-transparent dark:from-blue-400 dark:via-purple-400 dark:to-emerald-400">
            Welcome back, User
          </h1>
          <p className="relative mt-1 text-slate-500 dark:text-slate-400">
            Here's what's happening with your compressions.
          </p>
        </div>

        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">
          {statCards(stats).map((card) => (
            <StatCard key={card.title} {...card} />
          ))}
        </div>

        <div className="flex flex-col gap-4">
          <h2 className="text-xl font-bold">Quick Actions</h2>
          <QuickActions />
        </div>

        <ActivityList activities={stats.recentActivities} />
      </div>
    </PageLayout>
  );
}
