// The page scripts are classic scripts that the start page loads from /scripts/; each test runs
// them in a fresh document, the way the page does, and then fires events at it.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { JSDOM, type DOMWindow } from "jsdom";
import { describe, expect, it } from "vitest";

const scriptsDir = join(__dirname, "..", "..", "public", "scripts");

type PageScript = "accessibility-only-when-focused" | "disable-context-menu" | "disable-zoom" | "disable-reload";

async function pageWith(script: PageScript, envMode = "production"): Promise<DOMWindow> {
  const dom = new JSDOM("<!doctype html><html><head></head><body><button>b</button></body></html>", {
    runScripts: "outside-only",
  });
  const { window } = dom;
  window.eval(readFileSync(join(scriptsDir, `${script}.js`), "utf8"));
  // The bundle sets its globals before the document's DOMContentLoaded.
  (window as unknown as { __envMode: string }).__envMode = envMode;
  if (window.document.readyState === "loading") {
    await new Promise((resolve) => window.document.addEventListener("DOMContentLoaded", resolve));
  } else {
    window.document.dispatchEvent(new window.Event("DOMContentLoaded"));
  }
  return window;
}

interface Keys {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
}

/** Presses a key in the page; tells whether the default was cancelled and later listeners skipped. */
function pressKey(window: DOMWindow, keys: Keys) {
  let reachedLaterListener = false;
  const later = () => {
    reachedLaterListener = true;
  };
  window.addEventListener("keydown", later);
  const event = new window.KeyboardEvent("keydown", { ...keys, bubbles: true, cancelable: true });
  window.document.body.dispatchEvent(event);
  window.removeEventListener("keydown", later);
  return { cancelled: event.defaultPrevented, stopped: !reachedLaterListener };
}

describe("disable-reload", () => {
  it.each<[string, Keys, boolean]>([
    ["Ctrl+R", { key: "r", ctrlKey: true }, true],
    ["Ctrl+Shift+R", { key: "R", ctrlKey: true, shiftKey: true }, true],
    ["Cmd+R", { key: "r", metaKey: true }, true],
    ["Cmd+Shift+R", { key: "R", metaKey: true, shiftKey: true }, true],
    ["plain r", { key: "r" }, false],
    ["Shift+R", { key: "R", shiftKey: true }, false],
    ["Ctrl+T", { key: "t", ctrlKey: true }, false],
  ])("%s", async (_name, keys, blocked) => {
    const window = await pageWith("disable-reload");
    expect(pressKey(window, keys)).toEqual({ cancelled: blocked, stopped: blocked });
  });
});

describe("disable-zoom", () => {
  it.each<[string, Keys, boolean]>([
    ['Ctrl+"="', { key: "=", ctrlKey: true }, true],
    ['Ctrl+"-"', { key: "-", ctrlKey: true }, true],
    ['Ctrl+"0"', { key: "0", ctrlKey: true }, true],
    ['Cmd+"="', { key: "=", metaKey: true }, true],
    ['plain "="', { key: "=" }, false],
    ['Ctrl+"1"', { key: "1", ctrlKey: true }, false],
  ])("%s", async (_name, keys, blocked) => {
    const window = await pageWith("disable-zoom");
    expect(pressKey(window, keys)).toEqual({ cancelled: blocked, stopped: blocked });
  });

  it.each([
    ["Ctrl", { ctrlKey: true }, true],
    ["Cmd", { metaKey: true }, true],
    ["no modifier", {}, false],
  ])("wheel on the body with %s", async (_name, modifiers, blocked) => {
    const window = await pageWith("disable-zoom");
    const event = new window.WheelEvent("wheel", { ...modifiers, deltaY: -100, bubbles: true, cancelable: true });
    window.document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(blocked);
  });

  it.each(["touchmove", "gesturestart", "gesturechange", "gestureend"])("cancels %s", async (name) => {
    const window = await pageWith("disable-zoom");
    const event = new window.Event(name, { bubbles: true, cancelable: true });
    window.document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});

describe("disable-context-menu", () => {
  it.each([
    ["production", true],
    ["development", false],
  ])("with the mode %s cancels the menu and selection: %s", async (mode, blocked) => {
    const window = await pageWith("disable-context-menu", mode);
    for (const name of ["contextmenu", "selectstart"]) {
      const event = new window.MouseEvent(name, { bubbles: true, cancelable: true });
      window.document.querySelector("button")?.dispatchEvent(event);
      expect(event.defaultPrevented, name).toBe(blocked);
    }
  });
});

describe("accessibility-only-when-focused", () => {
  const HIDE =
    "::-moz-focus-inner{border:0 !important;}:focus{outline: none !important; -webkit-box-shadow: none; box-shadow: none;}";

  it("shows outlines until the mouse moves, then again from the second key-up", async () => {
    const window = await pageWith("accessibility-only-when-focused");
    const { document } = window;
    const styles = document.head.querySelectorAll("style");
    expect(styles).toHaveLength(1);
    const style = styles[0]!;
    const keyUp = () => document.dispatchEvent(new window.KeyboardEvent("keyup", { key: "Tab", bubbles: true }));

    expect(typeof (window as unknown as { unfocus: unknown }).unfocus).toBe("function");
    expect(style.textContent).toBe("");

    document.body.dispatchEvent(new window.MouseEvent("mouseover", { bubbles: true }));
    expect(style.textContent).toBe(HIDE);
    keyUp();
    expect(style.textContent).toBe(HIDE);
    keyUp();
    expect(style.textContent).toBe("");

    // Losing window focus hides them again and restarts the count.
    window.dispatchEvent(new window.FocusEvent("blur"));
    expect(style.textContent).toBe(HIDE);
    keyUp();
    expect(style.textContent).toBe(HIDE);
    keyUp();
    expect(style.textContent).toBe("");
  });
});
