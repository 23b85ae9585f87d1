// Batch Videos in the real window: a folder chosen in the real folder dialog, real FFmpeg on
// generated clips, the outputs in "Vorthanex Output", the conflict policies and Retry.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, renameSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { makeClip, makeHome, sleep, startApp, waitFor } from "../lib/harness.mjs";
import { chooseInDialog, videoPlays } from "../lib/access_support.mjs";
import { bothThemes, buttonDisabled, formatBytes, listing, openScreen, pageShows } from "../lib/batch_support.mjs";

const run = promisify(execFile);
const DIALOG = "Select folder containing videos";

/** The table's rows as the page shows them. */
const rows = (app) =>
  app.session.execute(`
    return [...document.querySelectorAll("tbody tr[data-status]")].map((row) => {
      const cells = [...row.querySelectorAll("td")].map((cell) => cell.innerText.trim());
      return { status: row.dataset.status, name: cells[1], original: cells[2], compressed: cells[3], encoder: cells[4] };
    });`);

async function probe(path) {
  const { stdout } = await run("ffprobe", [
    "-v", "error", "-show_entries", "format=format_name:stream=codec_type,width", "-of", "json", path,
  ]);
  return JSON.parse(stdout);
}

/** The width of the video stream of `path`, which must be a video. */
async function widthOf(path) {
  const info = await probe(path);
  const video = info.streams.find((s) => s.codec_type === "video");
  assert.ok(video, `${path} holds no video: ${JSON.stringify(info)}`);
  return video.width;
}

/** Picks `policy` in "If Output Exists", which shows `shown` now. */
async function choosePolicy(ui, shown, policy) {
  await ui.click("[role=combobox]", { text: shown });
  await ui.click("[role=option]", { text: policy, exact: true });
}

export const tests = [
  {
    name: "batch videos: a folder from the real dialog runs into Vorthanex Output, then Skip and a retried row renamed",
    timeout: 300000,
    async run(ctx) {
      const home = makeHome();
      const folder = join(home.path, "Clips");
      mkdirSync(join(folder, "extra"), { recursive: true });
      // Long enough that Pause lands while the first row is still compressing.
      await makeClip(join(folder, "alpha.mp4"), { seconds: 6, size: "640x360" });
      await makeClip(join(folder, "beta.mp4"), { seconds: 4, size: "640x360" });
      await makeClip(join(folder, "gamma.mkv"), { seconds: 4, size: "640x360" });
      await makeClip(join(folder, "extra", "inner.mp4"), { seconds: 1, size: "160x120" });
      writeFileSync(join(folder, "notes.txt"), "not a video");

      const app = await startApp(ctx, { home });
      const ui = await openScreen(app, "Batch Videos");
      await pageShows(app, "No videos selected. Choose a folder to begin.");
      await bothThemes(ctx, ui, "batch-videos-empty");

      await ui.click("button", { text: "Select Folder", exact: true });
      await chooseInDialog(DIALOG, folder, { folder: true });
      await pageShows(app, "Found 3 video(s)");
      const scanned = await rows(app);
      assert.deepEqual(scanned.map((r) => r.name).sort(), ["alpha.mp4", "beta.mp4", "gamma.mkv"]);
      assert.ok(scanned.every((r) => r.status === "pending" && /\d (B|kB|MB)$/.test(r.original)), JSON.stringify(scanned));
      await pageShows(app, "Total Items: 3");

      // Start, and Pause while the first row compresses: that row finishes, the next is held.
      await ui.click("button", { text: "Start Batch", exact: true });
      await ui.click("button", { text: "Pause", exact: true });
      await waitFor(async () => (await rows(app))[0].status === "completed", { timeout: 60000, what: "the first row" });
      await pageShows(app, "Resume");
      await sleep(1500);
      assert.deepEqual((await rows(app)).map((r) => r.status), ["completed", "pending", "pending"]);
      assert.equal(await buttonDisabled(app, "Start Batch"), true);
      await bothThemes(ctx, ui, "batch-videos-paused");

      await ui.click("button", { text: "Resume", exact: true });
      await pageShows(app, "Batch compression completed! 3/3 videos processed.", 120000);
      const done = await rows(app);
      for (const row of done) {
        assert.equal(row.status, "completed", JSON.stringify(done));
        assert.equal(row.encoder, "CPU (libx264)");
      }
      await pageShows(app, "Completed: 3");
      await bothThemes(ctx, ui, "batch-videos-done");

      const output = join(folder, "Vorthanex Output");
      const first = listing(output);
      assert.deepEqual(Object.keys(first), ["alpha.mp4", "beta.mp4", "gamma.mp4"]);
      for (const name of Object.keys(first)) {
        const shown = done.find((r) => r.name.replace(/\.\w+$/, ".mp4") === name);
        assert.equal(shown.original, formatBytes(statSync(join(folder, shown.name)).size));
        assert.equal(shown.compressed, formatBytes(first[name]));
        const info = await probe(join(output, name));
        assert.match(info.format.format_name, /mp4/);
        assert.deepEqual(info.streams.map((s) => s.codec_type).sort(), ["audio", "video"]);
        const played = await videoPlays(app, join(output, name));
        assert.equal(played.playing, true, `${name}: ${JSON.stringify(played)}`);
      }
      assert.deepEqual(readdirSync(join(home.dataDir, "assets")).filter((n) => n.endsWith(".mp4")), []);

      // The same folder again: a fresh queue, "Vorthanex Output" is a folder and not listed.
      await ui.click("button", { text: "Change Folder", exact: true });
      await chooseInDialog(DIALOG, folder, { folder: true });
      await waitFor(async () => (await rows(app)).every((r) => r.status === "pending"), { what: "the new scan" });
      assert.equal((await rows(app)).length, 3);

      await ui.click("[role=combobox]", { text: "Rename (Recommended)" });
      await ui.click("[role=option]", { text: "Skip", exact: true });
      await ui.click("button", { text: "Start Batch", exact: true });
      await pageShows(app, "Batch compression completed! 0/3 videos processed.", 120000);
      assert.deepEqual((await rows(app)).map((r) => r.status), ["skipped", "skipped", "skipped"]);
      assert.deepEqual(listing(output), first);

      // Retry one row, a lower quality dragged with the pointer, Mute on, Rename: only that row
      // runs, with those options.
      const retried = (await rows(app))[1].name;
      await ui.click("tbody tr button", { text: "Retry", index: 1 });
      const before = await app.session.execute("return document.querySelector('section output').innerText");
      await ui.drag("[role=slider]", { dx: -60 });
      const after = await app.session.execute("return document.querySelector('section output').innerText");
      assert.equal(before, "50%");
      assert.notEqual(after, before);
      await ui.click("[role=switch]");
      assert.equal(await app.session.execute("return document.querySelector('[role=switch]').getAttribute('aria-checked')"), "true");
      await ui.click("[role=combobox]", { text: "Skip", exact: true });
      await ui.click("[role=option]", { text: "Rename (Recommended)", exact: true });
      await ui.click("button", { text: "Start Batch", exact: true });
      await pageShows(app, "Batch compression completed! 1/3 videos processed.", 120000);
      assert.deepEqual((await rows(app)).map((r) => r.status), ["skipped", "completed", "skipped"]);
      const renamed = `${retried.replace(/\.\w+$/, "")} (1).mp4`;
      assert.deepEqual(Object.keys(listing(output)), [...Object.keys(first), renamed].sort());
      assert.deepEqual(
        Object.fromEntries(Object.entries(listing(output)).filter(([name]) => name !== renamed)),
        first,
      );
      const replayed = await videoPlays(app, join(output, renamed));
      assert.equal(replayed.playing, true, JSON.stringify(replayed));
      assert.deepEqual((await probe(join(output, renamed))).streams.map((s) => s.codec_type), ["video"]);
    },
  },
  {
    name: "batch videos: clip.mp4 and clip.MOV and an earlier output named .mp4 under skip, rename and overwrite",
    timeout: 300000,
    async run(ctx) {
      const home = makeHome();
      const folder = join(home.path, "Same names");
      const output = join(folder, "Vorthanex Output");
      mkdirSync(output, { recursive: true });
      // Two sources that both become clip.mp4, told apart by their width, and one named ".mp4",
      // whose output name get_file_metadata rejects although the file is there.
      await makeClip(join(folder, "clip.mp4"), { seconds: 1, size: "320x240" });
      await makeClip(join(folder, "clip.MOV"), { seconds: 1, size: "160x120" });
      await makeClip(join(home.path, "dot.mp4"), { seconds: 1, size: "240x160" });
      renameSync(join(home.path, "dot.mp4"), join(folder, ".mp4"));
      writeFileSync(join(output, ".mp4"), "an earlier output");
      writeFileSync(join(output, "clip.mp4"), "the earlier clip");
      const content = (name) => readFileSync(join(output, name), "latin1");

      const app = await startApp(ctx, { home });
      const ui = await openScreen(app, "Batch Videos");
      await ui.click("button", { text: "Select Folder", exact: true });
      await chooseInDialog(DIALOG, folder, { folder: true });
      await pageShows(app, "Found 3 video(s)");

      // Skip: every name is taken by an earlier file, ".mp4" as well.
      await choosePolicy(ui, "Rename (Recommended)", "Skip");
      await ui.click("button", { text: "Start Batch", exact: true });
      await pageShows(app, "Batch compression completed! 0/3 videos processed.", 120000);
      assert.deepEqual((await rows(app)).map((r) => r.status), ["skipped", "skipped", "skipped"]);
      assert.deepEqual(Object.keys(listing(output)), [".mp4", "clip.mp4"]);
      assert.equal(content(".mp4"), "an earlier output");
      assert.equal(content("clip.mp4"), "the earlier clip");

      // Rename: the earlier files stay, and the two clips get two names of their own.
      for (let i = 0; i < 3; i++) await ui.click("tbody tr button", { text: "Retry", index: 0 });
      await choosePolicy(ui, "Skip", "Rename (Recommended)");
      await ui.click("button", { text: "Start Batch", exact: true });
      await pageShows(app, "Batch compression completed! 3/3 videos processed.", 120000);
      assert.deepEqual(Object.keys(listing(output)), [".mp4", ".mp4 (1)", "clip (1).mp4", "clip (2).mp4", "clip.mp4"]);
      assert.equal(content(".mp4"), "an earlier output");
      assert.equal(content("clip.mp4"), "the earlier clip");
      assert.equal(await widthOf(join(output, ".mp4 (1)")), 240);
      const renamed = ["clip (1).mp4", "clip (2).mp4"];
      assert.deepEqual((await Promise.all(renamed.map((n) => widthOf(join(output, n))))).sort(), [160, 320]);
      for (const name of renamed) {
        const played = await videoPlays(app, join(output, name));
        assert.equal(played.playing, true, `${name}: ${JSON.stringify(played)}`);
      }
      const afterRename = listing(output);

      // Overwrite, on a fresh scan: the earlier clip.mp4 and .mp4 are replaced; the second clip
      // does not replace the first, and passes over a dangling link that leads out of the folder
      // (get_file_metadata reads it as missing, and a move would write through it).
      const outside = join(home.path, "outside.mp4");
      symlinkSync(outside, join(output, "clip (3).mp4"));
      await ui.click("button", { text: "Change Folder", exact: true });
      await chooseInDialog(DIALOG, folder, { folder: true });
      await waitFor(async () => (await rows(app)).every((r) => r.status === "pending"), { what: "the new scan" });
      await choosePolicy(ui, "Rename (Recommended)", "Overwrite");
      await ui.click("button", { text: "Start Batch", exact: true });
      await pageShows(app, "Batch compression completed! 3/3 videos processed.", 120000);
      const overwritten = listing(output);
      assert.deepEqual(Object.keys(overwritten), [
        ".mp4", ".mp4 (1)", "clip (1).mp4", "clip (2).mp4", "clip (3).mp4", "clip (4).mp4", "clip.mp4",
      ]);
      assert.equal(await widthOf(join(output, ".mp4")), 240);
      assert.deepEqual((await Promise.all(["clip.mp4", "clip (4).mp4"].map((n) => widthOf(join(output, n))))).sort(), [
        160, 320,
      ]);
      for (const name of ["clip.mp4", "clip (4).mp4"]) {
        const played = await videoPlays(app, join(output, name));
        assert.equal(played.playing, true, `${name}: ${JSON.stringify(played)}`);
      }
      for (const name of [".mp4 (1)", "clip (1).mp4", "clip (2).mp4"]) {
        assert.equal(overwritten[name], afterRename[name], `${name} changed`);
      }
      assert.ok(lstatSync(join(output, "clip (3).mp4")).isSymbolicLink());
      assert.equal(existsSync(outside), false, "written through the link");
      assert.deepEqual(readdirSync(join(home.dataDir, "assets")).filter((n) => n.endsWith(".mp4")), []);
    },
  },
];
