import { Link } from "@tanstack/react-router";
import type { LucideIcon } from "lucide-react";
import { mergeClasses } from "@/lib/merge-classes";
import type { SidebarEntry } from "./sidebar-entries";

export interface SidebarLinkProps {
  to: SidebarEntry["to"];
  icon: LucideIcon;
  label: string;
  active: boolean;
}

export function SidebarLink({ to, icon: IconComponent, label, active }: SidebarLinkProps) {
  return (
    <Link
      to={to}
      // The router marks a link itself only on an exact match, a subset of the sidebar's own
      // rule; `active` (and the aria-current set here) is what counts.
      activeOptions={{ exact: true }}
      activeProps={{}}
      aria-current={active ? "page" : undefined}
      data-active={active || undefined}
      className={mergeClasses(
        "flex items-center gap-3 rounded-xl px-3 py-2.5 text-sm font-medium transition-all duration-200",
        active
          ? "bg-[#2563eb] text-white shadow-md shadow-blue-500/30"
          : "text-[#475569] hover:bg-slate-100 dark:text-[#94a3b8] dark:hover:bg-[#1e293b]",
      )}
    >
      <IconComponent className="shrink-0" style={{ width: 20, height: 20 }} aria-hidden="true" />
      <span>{label}</span>
    </Link>
  );
}
