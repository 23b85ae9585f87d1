import { useEffect } from "react";
import { subscribe, useSnapshot } from "valtio";
import { THEME_STORAGE_KEY, themeStore } from "@/lib/theme";

/**
 * The theme snapshot. While mounted it keeps the class "dark" on the root element in step with
 * the theme, and writes every change of the theme to storage.
 */
export function useTheme() {
  const snap = useSnapshot(themeStore);

  useEffect(() => {
    document.documentElement.classList.toggle("dark", snap.theme === "dark");
  }, [snap.theme]);

  useEffect(
    () =>
      subscribe(themeStore, () => {
        try {
          window.localStorage.setItem(THEME_STORAGE_KEY, themeStore.theme);
        } catch (error) {
          console.error("Failed to save theme", error);
        }
      }),
    [],
  );

  return snap;
}
