import type { ReactNode } from "react";

export interface SettingsSectionProps {
  title: string;
  /** The tile in front of the title: an icon or a badge. */
  badge: ReactNode;
  children: ReactNode;
}

export function SettingsSection({ title, badge, children }: SettingsSectionProps) {
  return (
    <section
      aria-label={title}
      className="rounded-2xl border border-slate-200 bg-white p-6 shadow-sm dark:border-slate-800 dark:bg-slate-900"
    >
      <div className="mb-5 flex items-center gap-3">
        {badge}
        <h2 className="text-lg font-semibold">{title}</h2>
      </div>
      {children}
    </section>
  );
}

/** The tinted square that holds a section's icon. */
export function SectionTile({ className, children }: { className: string; children: ReactNode }) {
  return <div className={`flex h-9 w-9 items-center justify-center rounded-xl ${className}`}>{children}</div>;
}
