// The Compress Image screen in the real window: a real JPEG picked in the real open dialog,
// compressed to WebP by the back end, and saved into a folder picked in the real folder dialog;
// a PNG dragged onto the empty face from another program.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { findWindow, makeHome, screenshot, sleep, startApp, waitFor } from "../lib/harness.mjs";
import { chooseInDialog, dragTo, release, startDropSource } from "../lib/access_support.mjs";
import { pointer } from "../lib/pointer.mjs";

const run = promisify(execFile);

/** A photo-like JPEG: FFmpeg's test pattern with noise, at a high JPEG quality. */
async function makePhoto(path, size = "800x600") {
  mkdirSync(dirname(path), { recursive: true });
  await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=${size}`,
    "-vf", "noise=alls=12:allf=t", "-frames:v", "1", "-q:v", "2", path]);
  return path;
}

/** The interface's byte text: decimal units, 3 significant digits. */
function bytesText(value) {
  const units = ["B", "kB", "MB", "GB"];
  const unit = Math.min(Math.floor(Math.log10(value) / 3), units.length - 1);
  return `${Number((value / 1000 ** unit).toPrecision(3))} ${units[unit]}`;
}

/** The texts of the result card's three boxes, or null while it is not shown. */
function resultBoxes(app) {
  return app.session.execute(`
    const card = document.querySelector("section[aria-label='Compression Complete']");
    if (!card) return null;
    const box = (label) => [...card.querySelectorAll("span")].find((s) => s.textContent === label)?.nextElementSibling?.textContent;
    return { original: box("Original"), compressed: box("Compressed"), saved: box("Saved") };`);
}

function pressedFormat(app) {
  return app.session.execute(`
    const section = document.querySelector("section[aria-label='Output Format']");
    return section && [...section.querySelectorAll("button[aria-pressed=true] span")].map((s) => s.textContent)[0];`);
}

function fileBarText(app) {
  return app.session.execute(`return document.querySelector("main p.truncate")?.parentElement?.innerText ?? null`);
}

async function openScreen(app, ui) {
  await ui.click("nav a", { text: "Compress Image", exact: true });
  await ui.rect("[role=button]", { text: "Select an Image" });
}

async function toggleTheme(ui, app, dark) {
  await ui.click("button", { text: "Toggle theme" });
  await waitFor(
    async () => (await app.session.execute("return document.documentElement.classList.contains('dark')")) === dark,
    { what: `the ${dark ? "dark" : "light"} theme` },
  );
  await sleep(400); // the colour transitions settle
}

/** Screenshots of the window in the light and the dark theme; ends light. */
async function bothThemes(ctx, ui, app, name) {
  const windowId = await findWindow();
  ctx.artifact(`${name}-light.png`, await screenshot(windowId));
  await toggleTheme(ui, app, true);
  ctx.artifact(`${name}-dark.png`, await screenshot(windowId));
  await toggleTheme(ui, app, false);
}

export const tests = [
  {
    name: "image: a JPEG picked in the dialog compresses to WebP with the sizes on disk, and saves into a picked folder",
    timeout: 150000,
    async run(ctx) {
      const home = makeHome();
      const photo = await makePhoto(join(home.path, "Pictures/photo.jpg"));
      const target = join(home.path, "Exports");
      mkdirSync(target);
      const app = await startApp(ctx, { home });
      const ui = await pointer(app);
      await openScreen(app, ui);
      await sleep(500); // the face has grown in
      await bothThemes(ctx, ui, app, "image-empty");

      await ui.click("[role=button]", { text: "Select an Image" });
      await chooseInDialog("Select an image to compress", photo);
      const source = statSync(photo).size;
      await waitFor(async () => (await fileBarText(app))?.includes("photo.jpg"), { what: "the file bar" });
      assert.match(await fileBarText(app), new RegExp(`${bytesText(source)} • JPG`));
      assert.equal(await pressedFormat(app), "JPG");

      // JPG to TIFF warns, with the exact sentence, in the real window.
      await ui.click("section[aria-label='Output Format'] button", { text: "TIFF" });
      const warning = await waitFor(
        () => app.session.execute(`return document.querySelector("section[aria-label='Output Format'] [role=alert]")?.textContent`),
        { what: "the conversion warning" },
      );
      assert.equal(warning, "Converting JPG to TIFF will likely increase file size. TIFF is a lossless format — use WebP or JPG for smaller files.");
      await sleep(300);
      ctx.artifact("image-warning-light.png", await screenshot(await findWindow()));

      await ui.click("section[aria-label='Output Format'] button", { text: "WebP" });
      await waitFor(async () => (await pressedFormat(app)) === "WebP", { what: "WebP chosen" });
      await ui.click("button", { text: "Compress Image", exact: true });
      const boxes = await waitFor(() => resultBoxes(app), { timeout: 60000, what: "the result card" });

      const assets = join(home.dataDir, "assets");
      const outputs = readdirSync(assets).filter((name) => /^img_[A-Za-z0-9_-]{10}\.webp$/.test(name));
      assert.equal(outputs.length, 1, `one WebP result in assets: ${readdirSync(assets)}`);
      const output = join(assets, outputs[0]);
      const bytes = readFileSync(output);
      assert.equal(bytes.subarray(0, 4).toString("latin1"), "RIFF");
      assert.equal(bytes.subarray(8, 12).toString("latin1"), "WEBP");
      const compressed = bytes.length;
      assert.ok(compressed < source, `WebP ${compressed} is smaller than the JPEG ${source}`);
      assert.deepEqual(boxes, {
        original: bytesText(source),
        compressed: bytesText(compressed),
        saved: `${(((source - compressed) / source) * 100).toFixed(1)}%`,
      });
      await sleep(500);
      await bothThemes(ctx, ui, app, "image-result");

      await ui.click("button", { text: "Save Compressed Image" });
      await chooseInDialog("Select save location", target, { folder: true });
      await ui.rect("button", { text: "Saved", exact: true, timeout: 15000 });
      const saved = join(target, outputs[0]);
      assert.ok(existsSync(saved), `${saved} exists`);
      assert.equal(statSync(saved).size, compressed);
      assert.equal(existsSync(output), false, "the result left assets");
      assert.equal((await ui.rect("button", { text: "Saved", exact: true })).disabled, true);
      ctx.artifact("image-saved-light.png", await screenshot(await findWindow()));
    },
  },
  {
    name: "image: a PNG dropped on the empty face is chosen, with PNG preselected",
    timeout: 90000,
    async run(ctx) {
      const home = makeHome();
      const png = join(home.path, "Drops/Shot.PNG");
      mkdirSync(join(home.path, "Drops"));
      await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240",
        "-frames:v", "1", png]);
      const app = await startApp(ctx, { home });
      const ui = await pointer(app);
      await openScreen(app, ui);
      const card = await ui.rect("[role=button]", { text: "Select an Image" });

      const dragSource = await startDropSource(ctx, [png]);
      const point = card.at(0.5, 0.5);
      await dragTo(dragSource, point.x, point.y);
      await sleep(300);
      await release();
      await waitFor(async () => (await fileBarText(app))?.includes("Shot.PNG"), { what: "the dropped image's file bar" });
      assert.match(await fileBarText(app), new RegExp(`${bytesText(statSync(png).size)} • PNG`));
      assert.equal(await pressedFormat(app), "PNG");
      // The preview shows the dropped picture itself.
      const preview = await waitFor(
        () => app.session.execute(`
          const img = document.querySelector("section[aria-label='Preview'] img");
          return img && img.complete && img.naturalWidth > 0 && { width: img.naturalWidth, src: img.getAttribute("src") };`),
        { what: "the preview" },
      );
      assert.equal(preview.width, 320);
      assert.doesNotMatch(preview.src, /default-blurred/);
    },
  },
];
