// What the Compress Video tests share: the screen opened with the pointer, clips in the test's
// home, ffprobe's reading of a file, and screenshots in both themes.
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { makeClip, screenshot, sleep, startApp, waitFor } from "./harness.mjs";
import { pointer } from "./pointer.mjs";

const run = promisify(execFile);

/** What ffprobe reads from a file: the container, the first video stream, the audio streams. */
export async function probe(path) {
  const { stdout } = await run("ffprobe", [
    "-v", "error", "-print_format", "json", "-show_format", "-show_streams", path,
  ]);
  const info = JSON.parse(stdout);
  const video = info.streams.find((s) => s.codec_type === "video");
  const [num, den] = video.r_frame_rate.split("/").map(Number);
  return {
    format: info.format.format_name,
    width: video.width,
    height: video.height,
    fps: num / den,
    duration: Number(info.format.duration),
    audioStreams: info.streams.filter((s) => s.codec_type === "audio").length,
  };
}

/** A clip made with FFmpeg in the folder "Clips" of the test's home. */
export function clipIn(app, name, options) {
  mkdirSync(join(app.home.path, "Clips"), { recursive: true });
  return makeClip(join(app.home.path, "Clips", name), options);
}

export function pageHas(app, text) {
  return app.session.execute("return document.body.innerText.includes(arguments[0])", text);
}

/** The application on the Compress Video screen, with the pointer helper. */
export async function openScreen(ctx) {
  const app = await startApp(ctx);
  const ui = await pointer(app);
  await ui.click("nav a", { text: "Compress Video", exact: true, timeout: 15000 });
  await waitFor(() => pageHas(app, "Start New Compression"), { what: "the pick card" });
  return { app, ui };
}

/** Screenshots of the window in the light and the dark theme; the pointer rests on the sidebar. */
export async function shoot(ctx, app, ui, name) {
  const park = await ui.rect("aside", { index: 0 });
  for (const theme of ["light", "dark"]) {
    await ui.moveTo(park.left + 20, park.top + park.height - 20);
    await sleep(700); // entrance animations settle
    ctx.artifact(`compress-${name}-${theme}.png`, await screenshot(ui.windowId));
    await ui.click('button[aria-label="Toggle theme"]');
    await waitFor(
      () => app.session.execute("return document.documentElement.classList.contains('dark') === arguments[0]", theme === "light"),
      { what: "the theme to change" },
    );
  }
  await ui.moveTo(park.left + 20, park.top + park.height - 20);
}
