import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { THEME_STORAGE_KEY, themeStore } from "@/lib/stores/theme";
import { RootToaster } from "./RootToaster";
import { ThemeToggle } from "./ThemeToggle";

describe("ThemeToggle", () => {
  beforeEach(() => {
    themeStore.setTheme("light");
  });

  const shownIcon = () => screen.getByRole("button", { name: "Toggle theme" }).querySelector("svg")?.dataset.icon;

  it("switches the root class, the stored value and the icon", async () => {
    const user = userEvent.setup();
    render(<ThemeToggle />);
    expect(document.documentElement).not.toHaveClass("dark");
    expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBeNull();
    expect(shownIcon()).toBe("moon");

    await user.click(screen.getByRole("button", { name: "Toggle theme" }));
    expect(document.documentElement).toHaveClass("dark");
    expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBe("dark");
    expect(shownIcon()).toBe("sun");

    await user.click(screen.getByRole("button", { name: "Toggle theme" }));
    expect(document.documentElement).not.toHaveClass("dark");
    expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBe("light");
    expect(shownIcon()).toBe("moon");
  });

  it("follows a theme set elsewhere", async () => {
    render(<ThemeToggle />);
    await act(async () => themeStore.setTheme("dark"));
    expect(document.documentElement).toHaveClass("dark");
    expect(window.localStorage.getItem(THEME_STORAGE_KEY)).toBe("dark");
  });
});

describe("the theme store", () => {
  beforeEach(() => {
    themeStore.setTheme("light");
  });

  it("shows and stores a change once, however many components read the theme", async () => {
    const user = userEvent.setup();
    render(
      <>
        <ThemeToggle />
        <RootToaster />
      </>,
    );
    const writes = vi.spyOn(Storage.prototype, "setItem");
    const toggles = vi.spyOn(DOMTokenList.prototype, "toggle");
    try {
      await user.click(screen.getByRole("button", { name: "Toggle theme" }));
      expect(document.documentElement).toHaveClass("dark");
      expect(writes.mock.calls.filter(([key]) => key === THEME_STORAGE_KEY)).toEqual([[THEME_STORAGE_KEY, "dark"]]);
      expect(toggles.mock.calls.filter(([token]) => token === "dark")).toEqual([["dark", true]]);
    } finally {
      writes.mockRestore();
      toggles.mockRestore();
    }
  });
});
