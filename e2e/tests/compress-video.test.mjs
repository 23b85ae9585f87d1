// The Compress Video screen in the real window: a clip dropped from another program and one
// picked in the real open dialog, a run cancelled and one finished, and the result saved
// through the real save dialog. Every page control is pressed with the real pointer.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeClip, processesWith, screenshot, sleep, waitFor } from "../lib/harness.mjs";
import { chooseInDialog, dragTo, release, startDropSource } from "../lib/access_support.mjs";
import { clipIn, openScreen, pageHas, probe, shoot } from "../lib/compress_support.mjs";

/** A byte count as the interface shows it: decimal units, 3 significant digits. */
function bytesText(value) {
  const units = ["B", "kB", "MB", "GB"];
  const unit = Math.min(Math.floor(Math.log10(value) / 3), units.length - 1);
  return `${Number((value / 1000 ** unit).toPrecision(3))} ${units[unit]}`;
}

const seconds = (text) => text.split(":").reduce((total, part) => total * 60 + Number(part), 0);

const infoCards = (app) =>
  app.session.execute(
    `return Object.fromEntries([...document.querySelectorAll("[data-info]")].map((e) => [e.dataset.info, e.textContent]));`,
  );

const errorToasts = (app) =>
  app.session.execute(
    `return [...document.querySelectorAll("[data-sonner-toast][data-type=error]")].map((e) => e.textContent);`,
  );

/** The FFmpeg processes that work on `path` (the drop source names it too). */
function ffmpegProcesses(path) {
  return processesWith(path).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].includes("ffmpeg");
    } catch {
      return false; // ended meanwhile
    }
  });
}

const ffmpegOn = (path) => ffmpegProcesses(path).length;

/**
 * Stops or resumes the encodes of `path`, as a slow machine would hold them: however fast this
 * one encodes, the run is still going while the steps that need it to be are taken.
 */
function holdEncodes(path, signal) {
  for (const pid of ffmpegProcesses(path)) {
    try {
      process.kill(pid, signal);
    } catch {
      // ended meanwhile
    }
  }
}

export const tests = [
  {
    name: "compress video: a dropped clip shows the information cards that ffprobe agrees with",
    timeout: 120000,
    async run(ctx) {
      const { app, ui } = await openScreen(ctx);
      const clip = await clipIn(app, "drop me.mp4", { seconds: 3, size: "480x270", rate: 24 });
      await shoot(ctx, app, ui, "pick");

      const source = await startDropSource(ctx, [clip]);
      const card = await ui.rect("button", { text: "Start New Compression" });
      const target = card.at(0.5, 0.5);
      // Over the window and back out without a drop, in both themes for the overlay's pictures.
      for (const theme of ["light", "dark"]) {
        await dragTo(source, target.x, target.y);
        await waitFor(() => pageHas(app, "Drop your video here"), { what: "the drop overlay" });
        await sleep(800);
        ctx.artifact(`compress-overlay-${theme}.png`, await screenshot(ui.windowId));
        if (theme === "dark") break;
        await dragTo(target, source.x, source.y);
        await release();
        await waitFor(async () => !(await pageHas(app, "Drop your video here")), { what: "the overlay to leave" });
        await ui.click('button[aria-label="Toggle theme"]');
      }
      await release();
      await waitFor(() => pageHas(app, "drop me.mp4"), { timeout: 15000, what: "the workspace" });
      await ui.click('button[aria-label="Toggle theme"]');

      const probed = await probe(clip);
      const cards = await waitFor(async () => {
        const found = await infoCards(app);
        return found.FPS && found;
      }, { what: "the information cards" });
      assert.equal(cards.Size, bytesText(statSync(clip).size));
      assert.equal(cards.Format, "MP4");
      assert.ok(Math.abs(seconds(cards.Duration) - probed.duration) < 0.1, `${cards.Duration} vs ${probed.duration}`);
      assert.equal(cards.Resolution, `${probed.width} × ${probed.height}`);
      assert.equal(cards.FPS, String(Math.ceil(probed.fps)));
      // The thumbnail came from the back end's folder and loaded.
      const thumbnail = await app.session.execute(
        `const img = document.querySelector('img[alt="video to compress"]');
         return img && { src: img.getAttribute("src"), width: img.naturalWidth };`,
      );
      assert.match(thumbnail.src, /^asset:/);
      assert.ok(thumbnail.width > 0, JSON.stringify(thumbnail));
      await shoot(ctx, app, ui, "workspace");
    },
  },
  {
    name: "compress video: the open dialog refuses a corrupted file and selects a real clip",
    timeout: 120000,
    async run(ctx) {
      const { app, ui } = await openScreen(ctx);
      const folder = join(app.home.path, "Picked");
      mkdirSync(folder, { recursive: true });
      const broken = join(folder, "clip.mp4");
      writeFileSync(broken, randomBytes(64 * 1024));
      const clip = await makeClip(join(folder, "good clip.mkv"), { seconds: 2, size: "320x240", rate: 25 });

      await ui.click("button", { text: "Start New Compression" });
      await chooseInDialog("Select video to compress", broken);
      await waitFor(async () => (await errorToasts(app)).includes("File seems to be corrupted."), {
        timeout: 15000,
        what: "the corrupted-file toast",
      });
      assert.equal(await pageHas(app, "Start New Compression"), true);

      await ui.click("button", { text: "Start New Compression" });
      await chooseInDialog("Select video to compress", clip);
      await waitFor(() => pageHas(app, "good clip.mkv"), { timeout: 15000, what: "the workspace" });
      const cards = await waitFor(async () => {
        const found = await infoCards(app);
        return found.Resolution && found;
      }, { what: "the information cards" });
      assert.deepEqual([cards.Format, cards.Resolution, cards.FPS], ["MKV", "320 × 240", "25"]);
    },
  },
  {
    name: "compress video: a run cancelled with two presses returns to the preview; the next one outlives a visit elsewhere and is saved",
    timeout: 240000,
    async run(ctx) {
      const { app, ui } = await openScreen(ctx);
      const clip = await clipIn(app, "road.mp4", { seconds: 60, size: "640x360", rate: 30 });
      const source = await startDropSource(ctx, [clip]);
      const card = await ui.rect("button", { text: "Start New Compression" });
      await dragTo(source, card.at().x, card.at().y);
      await waitFor(() => pageHas(app, "Drop your video here"), { what: "the drop overlay" });
      await release();
      await waitFor(() => pageHas(app, "road.mp4"), { timeout: 15000, what: "the workspace" });
      const thumbnailSrc = () =>
        app.session.execute(`return document.querySelector('img[alt="video to compress"]')?.getAttribute("src")`);
      const selectionThumbnail = await waitFor(thumbnailSrc, { what: "the thumbnail" });

      // An option set in the panel, then the first run: cancelled once its percentage has passed 0.
      const muteChecked = () =>
        app.session.execute(`return document.querySelector('[role=switch][aria-label="Mute Audio"]').getAttribute("aria-checked")`);
      await ui.click('[role=switch][aria-label="Mute Audio"]');
      await waitFor(async () => (await muteChecked()) === "true", { what: "Mute Audio on" });
      await ui.click("button", { text: "Start Compression", exact: true });
      await waitFor(() => pageHas(app, "Compressing Video"), { what: "the progress view" });
      await waitFor(() => ffmpegOn(clip) > 0, { what: "FFmpeg to run" });
      const percentageShown = () => app.session.execute(`return /\\d\\.\\d%/.test(document.body.innerText)`);
      await waitFor(percentageShown, { timeout: 30000, what: "the percentage to pass 0" });
      holdEncodes(clip, "SIGSTOP"); // the kill of the cancel ends a stopped FFmpeg too
      await shoot(ctx, app, ui, "progress");
      await ui.click("button", { text: "Cancel Compression", exact: true });
      await ui.rect("button", { text: "Confirm Cancel", exact: true });
      assert.equal(await pageHas(app, "Compressing Video"), true, "one press only arms the button");
      await ui.click("button", { text: "Confirm Cancel", exact: true });
      await waitFor(() => pageHas(app, "Start Compression"), { what: "the preview after the cancel" });
      await waitFor(() => ffmpegOn(clip) === 0, { what: "FFmpeg to be gone" });
      assert.equal(await thumbnailSrc(), selectionThumbnail);
      assert.equal(await muteChecked(), "true");
      await sleep(500); // a late failure would show its toast here
      assert.deepEqual(await errorToasts(app), []);
      // The cancelled run leaves its partial output, named after that run alone.
      const assets = join(app.home.dataDir, "assets");
      const videosIn = () => readdirSync(assets).filter((name) => name.endsWith(".mp4"));
      const cancelledOutputs = videosIn();
      assert.equal(cancelledOutputs.length, 1, JSON.stringify(cancelledOutputs));

      // The second run, to its end; leaving the screen meanwhile and coming back finds it running.
      await ui.click("button", { text: "Start Compression", exact: true });
      await waitFor(() => pageHas(app, "Compressing Video"), { what: "the second run" });
      await waitFor(() => ffmpegOn(clip) > 0, { what: "FFmpeg to run again" });
      await waitFor(percentageShown, { timeout: 30000, what: "the second run's percentage to pass 0" });
      holdEncodes(clip, "SIGSTOP");
      await ui.click("nav a", { text: "Dashboard", exact: true });
      await waitFor(async () => !(await pageHas(app, "Compressing Video")), { what: "the Dashboard" });
      await ui.click("nav a", { text: "Compress Video", exact: true });
      // Read together, so that a percentage is known to belong to the progress view still shown.
      const runningPercentage = async () => {
        const view = await app.session.execute(
          `const text = document.body.innerText;
           return { running: text.includes("Compressing Video"), value: /(\\d+\\.\\d)%/.exec(text)?.[1] ?? null };`,
        );
        assert.ok(view.running, "the progress view is gone");
        return view.value === null ? null : Number(view.value);
      };
      const back = await waitFor(runningPercentage, { timeout: 30000, what: "the percentage after coming back" });
      holdEncodes(clip, "SIGCONT");
      // Only the subscription made on coming back can move the percentage on from there.
      await waitFor(async () => (await runningPercentage()) > back, {
        timeout: 30000,
        what: "the percentage to rise while the progress view is shown",
      });
      await waitFor(() => pageHas(app, "Compression Successful!"), { timeout: 120000, what: "the result" });
      const readPlayers = () =>
        app.session.execute(
          `return [...document.querySelectorAll("video[data-player]")].map((v) =>
             ({ player: v.dataset.player, width: v.videoWidth, ready: v.readyState, network: v.networkState, error: v.error?.code }));`,
        );
      const players = await waitFor(async () => {
        const found = await readPlayers();
        return found.length === 2 && found.every((p) => p.width > 0) && found.map((p) => [p.player, p.width]);
      }, { timeout: 60000, what: "both players to load" }).catch(async (error) => {
        throw new Error(`${error.message}: ${JSON.stringify(await readPlayers())}`);
      });
      assert.deepEqual(players, [["Before", 640], ["After", 640]]);
      await shoot(ctx, app, ui, "success");

      // The second run wrote a file of its own beside the first one's.
      const outputs = videosIn().filter((name) => !cancelledOutputs.includes(name));
      assert.equal(outputs.length, 1, JSON.stringify(videosIn()));
      assert.deepEqual(videosIn().sort(), [...cancelledOutputs, ...outputs].sort());
      const [outputName] = outputs;
      const shownSize = await app.session.execute(`return document.querySelector('[data-figure="Compressed Size"]').textContent`);
      const saved = join(app.home.path, "Saved", "road-small.mp4");
      mkdirSync(join(app.home.path, "Saved"));
      await ui.click("button", { text: "Save Video", exact: true });
      await chooseInDialog("Choose location to save the compressed video.", saved);
      await waitFor(() => app.session.execute(
        `return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Saved" && b.disabled)`,
      ), { timeout: 15000, what: "the Saved button" });
      assert.equal(existsSync(saved), true);
      assert.equal(bytesText(statSync(saved).size), shownSize);
      assert.equal(existsSync(join(assets, outputName)), false);
      await ui.rect('button[aria-label="Show in File Explorer"]');
      const output = await probe(saved);
      assert.deepEqual([output.width, output.height, output.audioStreams], [640, 360, 0]);
      await shoot(ctx, app, ui, "saved");
    },
  },
];
