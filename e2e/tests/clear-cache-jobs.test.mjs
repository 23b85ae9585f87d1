// Clear Cache in the real window while Compress Video holds files of the cache folder: an unsaved
// result, and a run still writing its output. Every control is pressed with the real pointer.
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { processesWith, sleep, waitFor } from "../lib/harness.mjs";
import { chooseInDialog } from "../lib/access_support.mjs";
import { clipIn, openScreen, pageHas } from "../lib/compress_support.mjs";

const toasts = (app, type) =>
  app.session.execute(
    `return [...document.querySelectorAll("[data-sonner-toast][data-type=" + arguments[0] + "]")].map((e) => e.textContent);`,
    type,
  );

/** The FFmpeg processes that read `path`. */
function ffmpegOn(path) {
  return processesWith(path).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].includes("ffmpeg");
    } catch {
      return false; // ended meanwhile
    }
  });
}

/** Stops or resumes the encodes of `path`, so that the run is still going while the steps run. */
function holdEncodes(path, signal) {
  for (const pid of ffmpegOn(path)) {
    try {
      process.kill(pid, signal);
    } catch {
      // ended meanwhile
    }
  }
}

/** Picks `clip` in the real open dialog and waits for the workspace. */
async function pick(app, ui, clip, name) {
  await ui.click("button", { text: "Start New Compression" });
  await chooseInDialog("Select video to compress", clip);
  await waitFor(() => pageHas(app, name), { timeout: 15000, what: "the workspace" });
  await waitFor(() => app.session.execute(`return !!document.querySelector('img[alt="video to compress"]')`), {
    what: "the thumbnail",
  });
}

async function openSettings(app, ui) {
  await ui.click("nav a", { text: "Settings", exact: true });
  await waitFor(() => pageHas(app, "Remove temporary files and free up space"), { what: "the Settings screen" });
}

const filesIn = (folder) => readdirSync(folder).sort();

export const tests = [
  {
    name: "clear cache: with an unsaved Compress Video result the confirming press says it goes, and Compress Video starts over",
    timeout: 180000,
    async run(ctx) {
      const { app, ui } = await openScreen(ctx);
      const clip = await clipIn(app, "beach.mp4", { seconds: 2, size: "320x240", rate: 25 });
      await pick(app, ui, clip, "beach.mp4");
      await ui.click("button", { text: "Start Compression", exact: true });
      await waitFor(() => pageHas(app, "Compression Successful!"), { timeout: 120000, what: "the result" });
      const assets = join(app.home.dataDir, "assets");
      const cached = filesIn(assets);
      assert.ok(cached.some((name) => name.endsWith(".mp4")), JSON.stringify(cached));

      await openSettings(app, ui);
      await ui.click("button[aria-label='Clear cache']");
      await waitFor(() => pageHas(app, "The compressed video that has not been saved will be deleted too."), {
        what: "the warning on the armed button",
      });
      assert.deepEqual(filesIn(assets), cached, "the first press deletes nothing");
      await ui.click("button[aria-label='Confirm clear cache']");
      await waitFor(async () => (await toasts(app, "success")).includes("All caches were cleared."), {
        what: "the success toast",
      });
      assert.deepEqual(filesIn(assets), []);

      // Nothing offers the deleted result: the screen is back at its pick card.
      await ui.click("nav a", { text: "Compress Video", exact: true });
      await waitFor(() => pageHas(app, "Start New Compression"), { what: "the pick card" });
      assert.equal(await pageHas(app, "Save Video"), false);
      assert.equal(await pageHas(app, "beach.mp4"), false);
    },
  },
  {
    name: "clear cache: refused with its reason while a video run writes its output, which then completes",
    timeout: 240000,
    async run(ctx) {
      const { app, ui } = await openScreen(ctx);
      const clip = await clipIn(app, "long road.mp4", { seconds: 30, size: "640x360", rate: 30 });
      await pick(app, ui, clip, "long road.mp4");
      await ui.click("button", { text: "Start Compression", exact: true });
      await waitFor(() => pageHas(app, "Compressing Video"), { what: "the progress view" });
      await waitFor(() => ffmpegOn(clip).length > 0, { what: "FFmpeg to run" });
      holdEncodes(clip, "SIGSTOP"); // however fast this machine is, the run is still going below
      const assets = join(app.home.dataDir, "assets");
      const cached = filesIn(assets);

      await openSettings(app, ui);
      await ui.click("button[aria-label='Clear cache']");
      await ui.click("button[aria-label='Confirm clear cache']");
      await waitFor(
        async () => (await toasts(app, "error")).includes("Cannot clear the cache while a video job is running."),
        { what: "the refusal" },
      );
      await sleep(500);
      assert.deepEqual(filesIn(assets), cached);
      assert.deepEqual(await toasts(app, "success"), []);

      holdEncodes(clip, "SIGCONT");
      await ui.click("nav a", { text: "Compress Video", exact: true });
      await waitFor(() => pageHas(app, "Compression Successful!"), { timeout: 180000, what: "the result" });
      const outputs = filesIn(assets).filter((name) => name.endsWith(".mp4"));
      assert.equal(outputs.length, 1, JSON.stringify(filesIn(assets)));
      assert.ok(statSync(join(assets, outputs[0])).size > 0);
      const after = await waitFor(
        () =>
          app.session.execute(
            `const v = document.querySelector('video[data-player="After"]'); return v && v.videoWidth > 0 && v.videoWidth;`,
          ),
        { timeout: 60000, what: "the After player to load" },
      );
      assert.equal(after, 640);
    },
  },
];
