import { describe, expect, it, vi } from "vitest";
import { THEME_STORAGE_KEY } from "./theme";

describe("theme at start", () => {
  it.each([
    ["nothing stored", null, "light", null],
    ["dark stored", "dark", "dark", "dark"],
    ["light stored", "light", "light", "light"],
    ["an unknown value, which is removed", "blue", "light", null],
  ])("%s", async (_name, stored, theme, storedAfter) => {
    if (stored !== null) {
      window.localStorage.setItem(THEME_STORAGE_KEY, stored);
    }
    vi.resetModules();
    const module = await import("./theme");
    expect(module.themeStore.theme).toBe(theme);
    expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBe(storedAfter);
  });
});
