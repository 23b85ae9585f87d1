import { proxy } from "valtio/vanilla";

export type Theme = "light" | "dark";

export const THEME_STORAGE_KEY = "theme";

/**
 * The theme to start with: the stored value when it is "dark" or "light", else "light". Any
 * other stored value is removed. Nothing is written here; the key is written only on a change.
 */
export function readStartTheme(): Theme {
  try {
    const stored = window.localStorage.getItem(THEME_STORAGE_KEY);
    if (stored === "dark" || stored === "light") {
      return stored;
    }
    if (stored !== null) {
      window.localStorage.removeItem(THEME_STORAGE_KEY);
    }
  } catch {
    // Storage unavailable: start light.
  }
  return "light";
}

export interface ThemeStore {
  theme: Theme;
  setTheme(theme: Theme): void;
  toggleTheme(): void;
}

export const themeStore: ThemeStore = proxy<ThemeStore>({
  theme: typeof window === "undefined" ? "light" : readStartTheme(),
  setTheme(theme: Theme) {
    themeStore.theme = theme;
  },
  toggleTheme() {
    themeStore.theme = themeStore.theme === "dark" ? "light" : "dark";
  },
});
