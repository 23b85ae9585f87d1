import type { ReactNode } from "react";
import { Card } from "@/components/page/Card";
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
    <Card as="section" aria-label={title} className="p-6">
      <div className="mb-5 flex items-center gap-3">
        <div className={mergeClasses("flex h-9 w-9 items-center justify-center rounded-xl", tint)}>{badge}</div>
        <h2 className="text-lg font-semibold">{title}</h2>
      </div>
      {children}
    </Card>
  );
}
