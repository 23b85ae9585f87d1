// Batch Images in the real window: a folder of real pictures (and one damaged file) chosen in the
// real folder dialog, compressed to WebP by the back end into "Vorthanex Output".
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { makeHome, sleep, startApp, waitFor } from "../lib/harness.mjs";
import { chooseInDialog, pictureLoads } from "../lib/access_support.mjs";
import { bothThemes, buttonDisabled, formatBytes, listing, openScreen, pageShows } from "../lib/batch_support.mjs";

const run = promisify(execFile);
const ffmpeg = (...args) => run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args]);

/** The image lines as the page shows them. */
const lines = (app) =>
  app.session.execute(`
    return [...document.querySelectorAll("ul[aria-label=Images] li")].map((line) => ({
      status: line.dataset.status,
      name: line.querySelector("span[title]:not([role])").innerText,
      text: line.innerText.replace(/\\s+/g, " ").trim(),
    }));`);

async function pictures(folder) {
  mkdirSync(join(folder, "raw"), { recursive: true });
  // Big enough that each takes a moment to compress, so that Pause lands during the first.
  await ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1920x1440", "-frames:v", "1", join(folder, "chart.png"));
  await ffmpeg("-f", "lavfi", "-i", "mandelbrot=size=1920x1440", "-frames:v", "1", "-q:v", "2", join(folder, "fractal.jpg"));
  await ffmpeg("-f", "lavfi", "-i", "testsrc=size=480x360:rate=10:duration=2", join(folder, "moving.gif"));
  writeFileSync(join(folder, "broken.png"), randomBytes(64 * 1024));
  writeFileSync(join(folder, "notes.txt"), "not a picture");
  await ffmpeg("-f", "lavfi", "-i", "color=c=red:s=8x6", "-frames:v", "1", join(folder, "raw", "inner.png"));
}

export const tests = [
  {
    name: "batch images: a PNG, a JPEG, an animated GIF and a damaged file run to WebP",
    timeout: 240000,
    async run(ctx) {
      const home = makeHome();
      const folder = join(home.path, "Pictures");
      await pictures(folder);
      const app = await startApp(ctx, { home });
      const ui = await openScreen(app, "Batch Images");
      await pageShows(app, "Select a folder to get started");
      await bothThemes(ctx, ui, "batch-images-empty");

      // The empty area opens the folder dialog too.
      await ui.click("button", { text: "Select a folder to get started" });
      await chooseInDialog("Select folder containing images", folder, { folder: true });
      await pageShows(app, "Found 4 image(s)");
      const scanned = await lines(app);
      assert.deepEqual(scanned.map((l) => l.name).sort(), ["broken.png", "chart.png", "fractal.jpg", "moving.gif"]);
      for (const line of scanned) {
        assert.equal(line.status, "pending");
        assert.ok(line.text.includes(formatBytes(statSync(join(folder, line.name)).size)), line.text);
      }
      await pageShows(app, "4 files · 4 pending");
      await pageShows(app, "Change Folder");

      await ui.click("button", { text: "Start Batch", exact: true });
      await ui.click("button", { text: "Pause", exact: true });
      await waitFor(async () => (await lines(app))[0].status !== "processing", { timeout: 60000, what: "the first row" });
      await pageShows(app, "Resume");
      await sleep(1000);
      const paused = await lines(app);
      assert.deepEqual(paused.slice(1).map((l) => l.status), ["pending", "pending", "pending"], JSON.stringify(paused));
      assert.equal(await buttonDisabled(app, "Processing..."), true);
      await bothThemes(ctx, ui, "batch-images-paused");

      await ui.click("button", { text: "Resume", exact: true });
      await pageShows(app, "Batch compression completed! 3/4 images processed.", 120000);
      await bothThemes(ctx, ui, "batch-images-done");

      const output = join(folder, "Vorthanex Output");
      const written = listing(output);
      assert.deepEqual(Object.keys(written), ["chart.webp", "fractal.webp", "moving.webp"]);
      for (const line of await lines(app)) {
        if (line.name === "broken.png") {
          assert.equal(line.status, "error");
          assert.ok(line.text.includes("Compression failed"), line.text);
          continue;
        }
        assert.equal(line.status, "completed", line.text);
        const before = formatBytes(statSync(join(folder, line.name)).size);
        const after = formatBytes(written[line.name.replace(/\.\w+$/, ".webp")]);
        assert.ok(line.text.includes(`${before} → ${after}`), `${line.text} (${before} → ${after})`);
        assert.match(line.text, /[-+]\d+%$/);
      }
      for (const name of Object.keys(written)) {
        const { stdout } = await run("ffprobe", ["-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", join(output, name)]);
        assert.match(stdout, /webp/, name);
        assert.equal((await pictureLoads(app, join(output, name))).loaded, true, name);
      }
      const figure = (label) =>
        app.session.execute("return document.querySelector(`[data-testid='figure-${arguments[0]}']`).innerText", label);
      assert.deepEqual(await Promise.all(["Total", "Completed", "Errors"].map(figure)), ["4", "3", "1"]);
      await pageShows(app, "4 files · 3 done");
    },
  },
];
