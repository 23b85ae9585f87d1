import { proxy, subscribe } from "valtio/vanilla";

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

/** The dark theme is the class "dark" on the root element, which every dark style keys on. */
function showTheme(theme: Theme): void {
  document.documentElement.classList.toggle("dark", theme === "dark");
}

// The store keeps the page and storage in step by itself, once, however many components read
// it. valtio notifies once per script turn, so a batch of changes is one write.
if (typeof window !== "undefined") {
  showTheme(themeStore.theme);
  subscribe(themeStore, () => {
    showTheme(themeStore.theme);
    try {
      window.localStorage.setItem(THEME_STORAGE_KEY, themeStore.theme);
    } catch (error) {
      console.error("Failed to save theme", error);
    }
  });
}
