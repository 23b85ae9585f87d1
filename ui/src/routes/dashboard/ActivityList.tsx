import { CircleAlert, CircleCheck, Clock, FilePlay, type LucideIcon } from "lucide-react";
import { Card } from "@/components/page/Card";
import { formatBytes } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import type { Activity, ActivityStatus } from "@/lib/stores/stats";

const statusLooks: Record<ActivityStatus, { icon: LucideIcon; colour: string }> = {
  completed: { icon: CircleCheck, colour: "text-[#12a150] dark:text-[#45d483]" },
  failed: { icon: CircleAlert, colour: "text-[#c20e4d] dark:text-[#f54180]" },
  processing: { icon: Clock, colour: "text-[#005bc4] dark:text-[#338ef7]" },
};

/**
 * What follows the time of day and the dot: the sizes of a completed job, the source size of a
 * failed one (it ended, so it is not shown as running), and " Processing..." otherwise.
 */
export function activityDetail(activity: Activity): string {
  switch (activity.status) {
    case "completed":
      return ` ${formatBytes(activity.originalSize)} -> ${formatBytes(activity.compressedSize ?? 0)}`;
    case "failed":
      return ` ${formatBytes(activity.originalSize)}`;
    default:
      return " Processing...";
  }
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function ActivityRow({ activity }: { activity: Activity }) {
  // An unknown status looks like a running job; only the table's own members count, not the
  // members every object has ("constructor").
  const look = Object.hasOwn(statusLooks, activity.status) ? statusLooks[activity.status] : statusLooks.processing;
  const StatusIcon = look.icon;
  return (
    <li data-activity-id={activity.id} className="flex items-center gap-4 px-5 py-3.5">
      <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-blue-500/10 text-blue-600 dark:bg-blue-400/15 dark:text-blue-400">
        <FilePlay aria-hidden="true" style={{ width: 20, height: 20 }} />
      </div>
      <div className="min-w-0 flex-1">
        <p data-activity="name" className="truncate text-sm font-semibold" title={activity.fileName}>
          {activity.fileName}
        </p>
        <p data-activity="detail" className="mt-0.5 text-xs text-slate-500 dark:text-slate-400">
          {new Date(activity.timestamp).toLocaleTimeString()}
          {" •"}
          {activityDetail(activity)}
        </p>
      </div>
      <div
        data-activity="status"
        className={mergeClasses("flex shrink-0 items-center gap-1.5 text-sm font-medium", look.colour)}
      >
        <StatusIcon aria-hidden="true" style={{ width: 18, height: 18 }} />
        <span>{capitalised(activity.status)}</span>
      </div>
    </li>
  );
}

export function ActivityList({ activities }: { activities: readonly Activity[] }) {
  if (activities.length === 0) {
    return (
      <Card as="section" className="flex flex-col items-center px-6 py-12 text-center">
        <div className="flex h-14 w-14 items-center justify-center rounded-2xl bg-slate-100 text-slate-400 dark:bg-slate-800 dark:text-slate-500">
          <Clock aria-hidden="true" style={{ width: 26, height: 26 }} />
        </div>
        <h3 className="mt-4 text-base font-semibold">No Recent Activity</h3>
        <p className="mt-1 text-sm text-slate-500 dark:text-slate-400">
          Your compression history and active jobs will appear here.
        </p>
      </Card>
    );
  }
  return (
    <Card as="section" aria-labelledby="recent-activity-heading" className="overflow-hidden">
      <h3
        id="recent-activity-heading"
        className="border-b border-slate-200 px-5 py-4 text-sm font-bold uppercase tracking-wider dark:border-slate-800"
      >
        Recent Activity
      </h3>
      <ul className="max-h-[400px] divide-y divide-slate-100 overflow-y-auto dark:divide-slate-800">
        {activities.map((activity) => (
          <ActivityRow key={`${activity.id}@${activity.timestamp}`} activity={activity} />
        ))}
      </ul>
    </Card>
  );
}
