import { FilePlay, Image, Images, Layers, LayoutDashboard, Settings, type LucideIcon } from "lucide-react";

export interface SidebarEntry {
  group: "Main" | "System";
  label: string;
  to: "/" | "/compress" | "/batch" | "/image-compress" | "/image-batch" | "/settings";
  icon: LucideIcon;
}

export const sidebarEntries: readonly SidebarEntry[] = [
  { group: "Main", label: "Dashboard", to: "/", icon: LayoutDashboard },
  { group: "Main", label: "Compress Video", to: "/compress", icon: FilePlay },
  { group: "Main", label: "Batch Videos", to: "/batch", icon: Layers },
  { group: "Main", label: "Compress Image", to: "/image-compress", icon: Image },
  { group: "Main", label: "Batch Images", to: "/image-batch", icon: Images },
  { group: "System", label: "Settings", to: "/settings", icon: Settings },
];

/** "Dashboard" only on exactly "/"; every other entry on any path that starts with its link. */
export function isEntryActive(entry: SidebarEntry, pathname: string): boolean {
  return entry.to === "/" ? pathname === "/" : pathname.startsWith(entry.to);
}
