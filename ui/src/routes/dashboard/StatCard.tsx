import type { LucideIcon } from "lucide-react";
import { Card } from "@/components/page/Card";
import { mergeClasses } from "@/lib/merge-classes";

export type StatCardColor = "green" | "blue" | "purple";

const gradients: Record<StatCardColor, string> = {
  green: "from-[#17c964] to-[#12a150]",
  blue: "from-[#006FEE] to-[#005bc4]",
  purple: "from-[#7828c8] to-[#6020a0]",
};

export interface StatCardProps {
  title: string;
  value: string;
  /** Shown under the value in small green text when not empty. */
  change: string;
  icon: LucideIcon;
  color: StatCardColor;
}

export function StatCard({ title, value, change, icon: IconComponent, color }: StatCardProps) {
  return (
    <Card
      as="section"
      aria-label={title}
      className="group relative overflow-hidden p-5 transition-transform duration-200 hover:-translate-y-1"
    >
      <div
        aria-hidden="true"
        className={mergeClasses(
          "pointer-events-none absolute inset-0 bg-linear-to-br opacity-0 transition-opacity duration-200 group-hover:opacity-[0.03]",
          gradients[color],
        )}
      />
      <div className="relative flex items-start justify-between gap-4">
        <div className="min-w-0">
          <p className="text-sm font-medium text-slate-500 dark:text-slate-400">{title}</p>
          <p data-stat="value" className="mt-2 min-h-9 text-3xl font-bold tracking-tight">
            {value}
          </p>
          {change !== "" && (
            <p data-stat="change" className="mt-1 text-xs font-medium text-green-700 dark:text-[#45d483]">
              {change}
            </p>
          )}
        </div>
        <div
          className={mergeClasses(
            "flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-linear-to-br text-white shadow-md",
            gradients[color],
          )}
        >
          <IconComponent aria-hidden="true" style={{ width: 24, height: 24 }} />
        </div>
      </div>
    </Card>
  );
}
