import { useSnapshot } from "valtio";
import { themeStore } from "@/lib/stores/theme";

/** The theme snapshot, for components that draw by the theme; the store itself shows and keeps it. */
export function useTheme() {
  return useSnapshot(themeStore);
}
