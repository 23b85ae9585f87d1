// Screenshots of what the window shows where layouts are tight: every screen at the narrowest
// window the application allows, and Compress Image while the back end is compressing. Each
// picture is taken in both themes and checked for what it must show when it is taken.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { chooseInDialog } from "../lib/access_support.mjs";
import { makeClip, makeHome, screenshot, sleep, startApp, waitFor } from "../lib/harness.mjs";
import { pointer } from "../lib/pointer.mjs";

const run = promisify(execFile);
const ffmpeg = (...args) => run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args]);

// The window's minimum inner size: it cannot be made narrower, so this is the tightest layout
// a user can see.
const NARROWEST = { width: 1080, height: 800 };

/** A noisy photo-like picture: big ones keep the back end busy for a moment. */
async function makePhoto(path, size) {
  mkdirSync(dirname(path), { recursive: true });
  await ffmpeg("-f", "lavfi", "-i", `testsrc2=size=${size}`, "-vf", "noise=alls=30:allf=t", "-frames:v", "1", "-q:v", "2", path);
  return path;
}

const pageHas = (app, text) => app.session.execute("return document.body.innerText.includes(arguments[0])", text);
const isDark = (app) => app.session.execute("return document.documentElement.classList.contains('dark')");

/** Opens a screen from the sidebar; the pointer then rests on the sidebar's empty lower part. */
async function openScreen(ui, label) {
  await ui.click("nav a", { text: label, exact: true, timeout: 20000 });
  await ui.moveTo(ui.park.x, ui.park.y);
}

async function setTheme(app, ui, dark) {
  if ((await isDark(app)) === dark) return;
  await ui.click("button[aria-label='Toggle theme']");
  await waitFor(async () => (await isDark(app)) === dark, { what: `the ${dark ? "dark" : "light"} theme` });
  await ui.moveTo(ui.park.x, ui.park.y);
  await sleep(700); // the colour transitions end
}

/** The window in one theme, the pointer off the controls. */
async function shootIn(ctx, app, ui, name, dark) {
  await setTheme(app, ui, dark);
  await ui.moveTo(ui.park.x, ui.park.y);
  await sleep(700); // entrance animations settle
  ctx.artifact(`${name}-${dark ? "dark" : "light"}.png`, await screenshot(ui.windowId));
}

/** The window in the light and the dark theme; ends light. */
async function shoot(ctx, app, ui, name) {
  await shootIn(ctx, app, ui, name, false);
  await shootIn(ctx, app, ui, name, true);
  await setTheme(app, ui, false);
}

/** The application at its narrowest, with the pointer helper and a resting place for it. */
async function narrowApp(ctx, home) {
  const app = await startApp(ctx, { home });
  await app.session.setWindowRect(NARROWEST);
  assert.deepEqual(await app.session.execute("return [innerWidth, innerHeight]"), [NARROWEST.width, NARROWEST.height]);
  const ui = await pointer(app);
  const sidebar = await ui.rect("aside", { timeout: 60000 });
  ui.park = { x: sidebar.left + 20, y: sidebar.top + sidebar.height - 20 };
  return { app, ui };
}

/**
 * Presses "Compress Image" and takes a picture in each theme while the button reads
 * "Compressing...": the state is checked after the pictures, so they show it. Ends light.
 */
async function shootCompressing(ctx, app, ui, name) {
  await ui.click("button", { text: "Compress Image", exact: true });
  await waitFor(() => pageHas(app, "Compressing..."), { what: "Compressing..." });
  await ui.moveTo(ui.park.x, ui.park.y);
  ctx.artifact(`${name}-light.png`, await screenshot(ui.windowId));
  await setTheme(app, ui, true);
  ctx.artifact(`${name}-dark.png`, await screenshot(ui.windowId));
  assert.equal(await pageHas(app, "Compressing..."), true, "the compression was still running at the pictures");
  await setTheme(app, ui, false);
  await waitFor(() => pageHas(app, "Compression Complete"), { timeout: 120000, what: "the result" });
  await waitFor(async () => !(await pageHas(app, "Compressing...")), { what: "the button back" });
}

export const tests = [
  {
    name: "layout: Compress Image compressing, with its result, at the default and the narrowest window",
    timeout: 240000,
    async run(ctx) {
      const home = makeHome();
      // Several seconds of work for the back end as WebP: both pictures are taken meanwhile.
      const photo = await makePhoto(join(home.path, "Pictures/large.jpg"), "6000x4000");
      const { app, ui } = await narrowApp(ctx, home);
      await app.session.setWindowRect({ width: 1280, height: 992 });
      await openScreen(ui, "Compress Image");
      await ui.click("[role=button]", { text: "Select an Image" });
      await chooseInDialog("Select an image to compress", photo);
      await waitFor(() => pageHas(app, "large.jpg"), { what: "the editor" });
      // WebP: of the formats, the one that keeps the back end busy long enough at this size
      // (a JPEG to JPEG pass can end before both pictures are taken).
      await ui.click("section[aria-label='Output Format'] button", { text: "WebP" });

      await waitFor(
        () => app.session.execute(`return document.querySelector("section[aria-label='Preview'] img")?.complete`),
        { what: "the preview" },
      );
      await shootCompressing(ctx, app, ui, "image-compressing");

      await app.session.setWindowRect(NARROWEST);
      await shoot(ctx, app, ui, "narrow-image-result");
      await shootCompressing(ctx, app, ui, "narrow-image-compressing");
      await ui.click("button[aria-label='Remove image']");
      await waitFor(() => pageHas(app, "Select an Image"), { what: "the empty face" });
      await shoot(ctx, app, ui, "narrow-image-empty");
    },
  },
  {
    name: "layout: Dashboard, Settings and Compress Video from the pick card to a saved result at the narrowest window",
    timeout: 300000,
    async run(ctx) {
      const home = makeHome();
      mkdirSync(join(home.path, "Clips"));
      // Long enough that the run is still going while both pictures of it are taken.
      const clip = await makeClip(join(home.path, "Clips/harbour.mp4"), { seconds: 60, size: "1280x720", rate: 30 });
      const { app, ui } = await narrowApp(ctx, home);
      await waitFor(() => pageHas(app, "Quick Actions"), { timeout: 20000, what: "the Dashboard" });
      await shoot(ctx, app, ui, "narrow-dashboard");
      await openScreen(ui, "Settings");
      await waitFor(() => pageHas(app, "Compression Defaults"), { what: "Settings" });
      await shoot(ctx, app, ui, "narrow-settings");

      await openScreen(ui, "Compress Video");
      await waitFor(() => pageHas(app, "Start New Compression"), { what: "the pick card" });
      await shoot(ctx, app, ui, "narrow-compress-pick");
      await ui.click("button", { text: "Start New Compression" });
      await chooseInDialog("Select video to compress", clip);
      await waitFor(() => pageHas(app, "Start Compression"), { timeout: 20000, what: "the workspace" });
      await shoot(ctx, app, ui, "narrow-compress-workspace");

      await ui.click("button", { text: "Start Compression", exact: true });
      await waitFor(() => app.session.execute(`return /\\d\\.\\d%/.test(document.body.innerText)`), {
        timeout: 30000,
        what: "the percentage to pass 0",
      });
      await shoot(ctx, app, ui, "narrow-compress-progress");
      assert.equal(await pageHas(app, "Compressing Video"), true, "the run was still going at the pictures");
      await waitFor(() => pageHas(app, "Compression Successful!"), { timeout: 180000, what: "the result" });
      await waitFor(
        () => app.session.execute(`return [...document.querySelectorAll("video[data-player]")].every((v) => v.videoWidth > 0)`),
        { timeout: 30000, what: "both players" },
      );
      await shoot(ctx, app, ui, "narrow-compress-success");

      mkdirSync(join(home.path, "Saved"));
      await ui.click("button", { text: "Save Video", exact: true });
      await chooseInDialog("Choose location to save the compressed video.", join(home.path, "Saved/harbour.mp4"));
      await ui.rect('button[aria-label="Show in File Explorer"]', { timeout: 15000 });
      await shoot(ctx, app, ui, "narrow-compress-saved");
    },
  },
  {
    name: "layout: both batch screens with pending, finished and failed rows at the narrowest window",
    timeout: 240000,
    async run(ctx) {
      const home = makeHome();
      const videos = join(home.path, "Videos");
      mkdirSync(videos);
      await makeClip(join(videos, "a long name for a clip from the summer holiday.mp4"), { seconds: 2 });
      await makeClip(join(videos, "b.mov"), { seconds: 2 });
      const pictures = join(home.path, "Pictures");
      await makePhoto(join(pictures, "a long name for a picture from the summer holiday.jpg"), "640x480");
      writeFileSync(join(pictures, "broken.png"), randomBytes(4096));

      const { app, ui } = await narrowApp(ctx, home);
      await openScreen(ui, "Batch Videos");
      await shoot(ctx, app, ui, "narrow-batch-videos-empty");
      await ui.click("button", { text: "Select Folder" });
      await chooseInDialog("Select folder containing videos", videos, { folder: true });
      await waitFor(() => pageHas(app, "Total Items: 2"), { what: "the rows" });
      await shoot(ctx, app, ui, "narrow-batch-videos-pending");
      await ui.click("button", { text: "Start Batch", exact: true });
      await waitFor(() => pageHas(app, "Completed: 2"), { timeout: 120000, what: "the batch to end" });
      await waitFor(async () => !(await pageHas(app, "Batch compression completed!")), { what: "the toast to go" });
      await shoot(ctx, app, ui, "narrow-batch-videos-done");

      await openScreen(ui, "Batch Images");
      await shoot(ctx, app, ui, "narrow-batch-images-empty");
      await ui.click("button", { text: "Select a folder to get started" });
      await chooseInDialog("Select folder containing images", pictures, { folder: true });
      await waitFor(() => pageHas(app, "2 files · 2 pending"), { what: "the lines" });
      await shoot(ctx, app, ui, "narrow-batch-images-pending");
      await ui.click("button", { text: "Start Batch", exact: true });
      await waitFor(() => pageHas(app, "Batch compression completed! 1/2 images processed."), {
        timeout: 120000,
        what: "the batch to end",
      });
      assert.equal(await pageHas(app, "Compression failed"), true);
      await shoot(ctx, app, ui, "narrow-batch-images-done");
    },
  },
];
