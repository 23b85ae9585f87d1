// What the batch screens' end-to-end tests share: the rows and texts of the page, screenshots
// in both themes with the pointer out of the way, and the files of a folder.
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { screenshot, sleep, waitFor } from "./harness.mjs";
import { pointer } from "./pointer.mjs";

/** Waits until the page's text contains `text`. */
export function pageShows(app, text, timeout = 15000) {
  return waitFor(() => app.session.execute("return document.body.innerText.includes(arguments[0])", text), {
    timeout,
    what: `"${text}" on the page`,
  });
}

/** Whether the button reading exactly `text` is disabled. */
export function buttonDisabled(app, text) {
  return app.session.execute(
    "return [...document.querySelectorAll('button')].find((b) => b.innerText.trim() === arguments[0])?.disabled",
    text,
  );
}

/** The pointer helper, after opening a screen from the sidebar once the splash is gone. */
export async function openScreen(app, label) {
  const ui = await pointer(app);
  await ui.click("nav a", { text: label, exact: true, timeout: 20000 });
  const heading = await ui.rect("h1");
  ui.parked = { x: heading.left + heading.width + 40, y: heading.top + 4 };
  ui.app = app;
  return ui;
}

/** Light and dark screenshots of the window, the pointer resting off the controls. */
export async function bothThemes(ctx, ui, name) {
  for (const theme of ["light", "dark"]) {
    await ui.moveTo(ui.parked.x, ui.parked.y);
    await sleep(700); // the colour transitions end
    ctx.artifact(`${name}-${theme}.png`, await screenshot(ui.windowId));
    await ui.click("button[aria-label='Toggle theme']");
    await waitFor(
      () => ui.app.session.execute("return document.documentElement.classList.contains('dark') === arguments[0]", theme === "light"),
      { what: "the theme to change" },
    );
  }
  await ui.moveTo(ui.parked.x, ui.parked.y);
}

/** Names and sizes of the files in `folder`. */
export function listing(folder) {
  return Object.fromEntries(
    readdirSync(folder)
      .sort()
      .map((name) => [name, statSync(join(folder, name)).size]),
  );
}

/** formatBytes of the interface: decimal units, 3 significant digits. */
export function formatBytes(value) {
  const units = ["B", "kB", "MB", "GB"];
  const unit = Math.min(Math.floor(Math.log10(value) / 3), units.length - 1);
  return `${Number((value / 1000 ** unit).toPrecision(3))} ${units[unit]}`;
}
