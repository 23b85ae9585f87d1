// The real pointer and keyboard on page controls: an element's rectangle comes from the page,
// and xdotool moves, presses and drags on the X server, so every event goes through GTK and
// WebKit as a person's would.
//
//   const ui = await pointer(app);
//   await ui.click("button", { text: "Start" });
//   await ui.drag("[role=slider]", { dx: -80 });
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { findWindow, sleep, waitFor } from "./harness.mjs";

const run = promisify(execFile);
const xdotool = (...args) => run("xdotool", args.map(String));

/**
 * Finds the element to act on, in the page: the `index`-th visible element matching `css`
 * whose text (or aria-label, or value) contains `text` (equals it with `exact`). It is scrolled
 * into view, and its rectangle is returned in CSS pixels with the device pixel ratio.
 */
const LOCATE = `
  const [css, text, exact, index] = arguments;
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    return r.width > 0 && r.height > 0 && style.visibility !== "hidden" && style.display !== "none";
  };
  // A control named by a <label for> (a switch, a number field) or by aria-labelledby (a
  // select) is found by that label's text too.
  const labelText = (el) => [
    ...[...(el.labels ?? [])].map((l) => l.innerText ?? ""),
    ...(el.getAttribute("aria-labelledby") ?? "").split(/\\s+/).map((id) => document.getElementById(id)?.innerText ?? ""),
  ].join(" ");
  const label = (el) => [el.innerText ?? el.textContent ?? "", el.getAttribute("aria-label") ?? "", el.value ?? "", labelText(el)]
    .map((t) => String(t).replace(/\\s+/g, " ").trim());
  const matches = (el) => text === null || label(el).some((t) => (exact ? t === text : t.includes(text)));
  const found = [...document.querySelectorAll(css)].filter((el) => visible(el) && matches(el));
  const el = found[index];
  if (!el) return null;
  el.scrollIntoView({ block: "center", inline: "center", behavior: "instant" });
  const r = el.getBoundingClientRect();
  return { x: r.left, y: r.top, width: r.width, height: r.height, ratio: window.devicePixelRatio || 1,
           disabled: el.matches(":disabled, [aria-disabled=true], [data-disabled]") };
`;

/** Pointer and keyboard helpers bound to the application's window. */
export async function pointer(app) {
  const windowId = await findWindow();

  async function origin() {
    const { stdout } = await xdotool("getwindowgeometry", "--shell", windowId);
    const value = (name) => Number(new RegExp(`^${name}=(-?\\d+)`, "m").exec(stdout)[1]);
    return { x: value("X"), y: value("Y") };
  }

  /** The element's rectangle in screen pixels; waits until it is there. */
  async function rect(css, { text = null, exact = false, index = 0, timeout = 10000 } = {}) {
    const found = await waitFor(() => app.session.execute(LOCATE, css, text, exact, index), {
      timeout,
      what: `${css}${text === null ? "" : ` with "${text}"`}`,
    });
    // An animation or a late layout may still move it: wait until it stays put.
    let settled = found;
    for (let i = 0; i < 40; i++) {
      await sleep(50);
      const now = (await app.session.execute(LOCATE, css, text, exact, index)) ?? settled;
      const still = now.x === settled.x && now.y === settled.y;
      settled = now;
      if (still) break;
    }
    const o = await origin();
    const r = settled.ratio;
    return {
      left: o.x + settled.x * r,
      top: o.y + settled.y * r,
      width: settled.width * r,
      height: settled.height * r,
      disabled: settled.disabled,
      /** A point at fractions (fx, fy) of the rectangle. */
      at(fx = 0.5, fy = 0.5) {
        return { x: Math.round(this.left + this.width * fx), y: Math.round(this.top + this.height * fy) };
      },
    };
  }

  async function moveTo(x, y) {
    const [toX, toY] = [Math.round(x), Math.round(y)];
    // With --sync, xdotool waits for a motion that never comes when the pointer is already
    // there (about 15 s before it gives up), as on a second click at the same place.
    const { stdout } = await xdotool("getmouselocation", "--shell");
    const at = (name) => Number(new RegExp(`^${name}=(-?\\d+)`, "m").exec(stdout)?.[1]);
    if (at("X") === toX && at("Y") === toY) return;
    await xdotool("mousemove", "--sync", toX, toY);
  }

  /** Moves the pointer onto the element (at fractions fx, fy of it) and clicks. */
  async function click(css, { fx = 0.5, fy = 0.5, ...query } = {}) {
    const r = await rect(css, query);
    const p = r.at(fx, fy);
    await moveTo(p.x, p.y);
    await sleep(60);
    await xdotool("click", 1);
    await sleep(60);
    return r;
  }

  /**
   * Presses at a screen point, moves in steps to another and lets go there. `onStep(i)`, when
   * given, is awaited after each step while the button is still held.
   */
  async function dragPoints(from, to, { steps = 15, hold = 40, onStep } = {}) {
    await moveTo(from.x, from.y);
    await sleep(60);
    await xdotool("mousedown", 1);
    await sleep(hold);
    for (let i = 1; i <= steps; i++) {
      await moveTo(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
      await sleep(hold);
      if (onStep) await onStep(i);
    }
    await sleep(hold);
    await xdotool("mouseup", 1);
    await sleep(60);
  }

  /**
   * Drags from a point of the element (fractions fx, fy) by (dx, dy) screen pixels, or to the
   * fractions (toFx, toFy) of the same element.
   */
  async function drag(css, { fx = 0.5, fy = 0.5, dx = 0, dy = 0, toFx, toFy, steps, hold, onStep, ...query } = {}) {
    const r = await rect(css, query);
    const from = r.at(fx, fy);
    const to = toFx === undefined && toFy === undefined ? { x: from.x + dx, y: from.y + dy } : r.at(toFx ?? fx, toFy ?? fy);
    await dragPoints(from, to, { steps, hold, onStep });
    return r;
  }

  /** Types text into whatever has the keyboard focus. */
  async function type(text) {
    await xdotool("type", "--delay", 20, text);
  }

  async function key(...names) {
    for (const name of names) {
      await xdotool("key", "--clearmodifiers", name);
      await sleep(40);
    }
  }

  return { windowId, rect, moveTo, click, drag, dragPoints, type, key };
}
