import type { ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";

export interface SettingsSectionProps {
  title: string;
  /** What the tile in front of the title holds: an icon or a badge. */
  badge: ReactNode;
  /** The tile's background and text colours. */
  tint: string;
  children: ReactNode;
}

export function SettingsSection({ title, badge, tint, children }: SettingsSectionProps) {
  return (
    <section
      aria-label={title}
      className="rounded-2xl border border-slate-200 bg-white p-6 shadow-sm dark:border-slate-800 dark:bg-slate-900"
    >
      <div className="mb-5 flex items-center gap-3">
        <div className={mergeClasses("flex h-9 w-9 items-center justify-center rounded-xl", tint)}>{badge}</div>
        <h2 className="text-lg font-semibold">{title}</h2>
      </div>
      {children}
    </section>
  );
}
