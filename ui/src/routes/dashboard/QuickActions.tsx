import { Link } from "@tanstack/react-router";
import { ArrowRight, FilePlay, Image, Layers, Settings, type LucideIcon } from "lucide-react";
import { mergeClasses } from "@/lib/merge-classes";

type Accent = "blue" | "purple" | "emerald" | "slate";

interface QuickAction {
  to: "/compress" | "/batch" | "/image-compress" | "/settings";
  title: string;
  description: string;
  cta: string;
  accent: Accent;
  icon: LucideIcon;
}

const actions: readonly QuickAction[] = [
  {
    to: "/compress",
    title: "New Compression",
    description: "Optimize video size without sacrificing visual quality.",
    cta: "Start Now",
    accent: "blue",
    icon: FilePlay,
  },
  {
    to: "/batch",
    title: "Batch Processing",
    description: "Queue and process multiple media files simultaneously.",
    cta: "Open Batch",
    accent: "purple",
    icon: Layers,
  },
  {
    to: "/image-compress",
    title: "Image Compress",
    description: "Shrink image dimensions and file sizes smartly.",
    cta: "Compress Now",
    accent: "emerald",
    icon: Image,
  },
  {
    to: "/settings",
    title: "Configure Settings",
    description: "Tune defaults, hardware encoders, and system cache.",
    cta: "Settings",
    accent: "slate",
    icon: Settings,
  },
];

const accents: Record<Accent, { tile: string; text: string }> = {
  blue: {
    tile: "bg-blue-500/10 text-blue-600 dark:bg-blue-400/15 dark:text-blue-400",
    text: "text-blue-600 dark:text-blue-400",
  },
  purple: {
    tile: "bg-purple-500/10 text-purple-600 dark:bg-purple-400/15 dark:text-purple-400",
    text: "text-purple-600 dark:text-purple-400",
  },
  emerald: {
    tile: "bg-emerald-500/10 text-emerald-600 dark:bg-emerald-400/15 dark:text-emerald-400",
    text: "text-emerald-600 dark:text-emerald-400",
  },
  slate: {
    tile: "bg-slate-500/10 text-slate-600 dark:bg-slate-400/15 dark:text-slate-300",
    text: "text-slate-600 dark:text-slate-300",
  },
};

export function QuickActions() {
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-4">
      {actions.map(({ to, title, description, cta, accent, icon: IconComponent }) => (
        <Link
          key={to}
          to={to}
          className={mergeClasses(
            "group relative flex flex-col overflow-hidden rounded-[1.5rem] border border-slate-200 bg-white p-6 shadow-sm",
            "transition-all duration-200 hover:-translate-y-1 hover:shadow-lg dark:border-slate-800 dark:bg-slate-900",
          )}
        >
          <IconComponent
            aria-hidden="true"
            className={mergeClasses(
              "pointer-events-none absolute -right-6 -top-6 opacity-[0.03] transition-all duration-300",
              "group-hover:rotate-12 group-hover:opacity-[0.08]",
              accents[accent].text,
            )}
            style={{ width: 120, height: 120 }}
          />
          <div className={mergeClasses("flex h-14 w-14 items-center justify-center rounded-2xl", accents[accent].tile)}>
            <IconComponent aria-hidden="true" style={{ width: 26, height: 26 }} />
          </div>
          <h3 className="mt-5 text-base font-bold">{title}</h3>
          <p className="mt-1 flex-1 text-sm text-slate-500 dark:text-slate-400">{description}</p>
          <span
            className={mergeClasses(
              "mt-5 inline-flex items-center gap-1.5 text-xs font-bold uppercase tracking-wider",
              accents[accent].text,
            )}
          >
            {cta}
            <ArrowRight
              aria-hidden="true"
              className="transition-transform duration-200 group-hover:translate-x-1"
              style={{ width: 14, height: 14 }}
            />
          </span>
        </Link>
      ))}
    </div>
  );
}
