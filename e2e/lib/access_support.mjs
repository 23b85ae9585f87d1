// What the access, dialog and drop tests share: small pictures, probes of what the page can
// load through the asset protocol, the real native dialogs driven with xdotool, and the drag
// source of e2e/tools/drop_source.c driven with the pointer.
import { execFile, spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { promisify } from "node:util";
import { config, sleep, waitFor } from "./harness.mjs";

const run = promisify(execFile);
const xdotool = (...args) => run("xdotool", args.map(String));

/** An 8 x 6 PNG made by FFmpeg. */
export async function makePicture(path, colour = "red") {
  mkdirSync(dirname(path), { recursive: true });
  await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", `color=c=${colour}:s=8x6`,
    "-frames:v", "1", path]);
  return path;
}

/** Whether an <img> whose source is convertFileSrc(path) loads, and its width. */
export function pictureLoads(app, path) {
  return app.session.executeAsync(
    `const [path, done] = arguments;
     const img = new Image();
     img.onload = () => done({ loaded: true, width: img.naturalWidth });
     img.onerror = () => done({ loaded: false, width: 0 });
     img.src = window.__VORTHANEX_IPC__.convertFileSrc(path);`,
    path,
  );
}

/** Loads convertFileSrc(path) as a CORS image and reads it back from a canvas, as the crop
 *  preview does: "tainted" when the canvas may not be read. */
export function pictureOnCanvas(app, path) {
  return app.session.executeAsync(
    `const [path, done] = arguments;
     const img = new Image();
     img.crossOrigin = "anonymous";
     img.onload = () => {
       const c = document.createElement("canvas");
       c.width = img.naturalWidth;
       c.height = img.naturalHeight;
       const g = c.getContext("2d");
       g.drawImage(img, 0, 0);
       try {
         done(Array.from(g.getImageData(0, 0, 1, 1).data));
       } catch (e) {
         done("tainted");
       }
     };
     img.onerror = () => done("not loaded");
     img.src = window.__VORTHANEX_IPC__.convertFileSrc(path);`,
    path,
  );
}

/**
 * Plays convertFileSrc(path) muted in a <video>: {playing, videoWidth, url} or {error}. A
 * media element that neither plays nor fails within 20 s is given a second, fresh element
 * once: under Xvfb an element now and then never starts and reports no error, on an output
 * that plays in every other run. An error is final at the first attempt.
 */
export async function videoPlays(app, path) {
  const first = await playOnce(app, path);
  if (first.error !== "timeout") return first;
  return { ...(await playOnce(app, path)), firstAttempt: first.error };
}

function playOnce(app, path) {
  return app.session.executeAsync(
    `const [path, done] = arguments;
     const url = window.__VORTHANEX_IPC__.convertFileSrc(path);
     const v = document.createElement("video");
     v.muted = true;
     const timer = setTimeout(() => done({ playing: false, error: "timeout", url }), 20000);
     const finish = (r) => { clearTimeout(timer); v.pause(); v.remove(); done({ ...r, url }); };
     v.addEventListener("timeupdate", () => {
       if (v.currentTime > 0.2 && v.videoWidth > 0) finish({ playing: true, videoWidth: v.videoWidth });
     });
     v.addEventListener("error", () => finish({ playing: false, error: v.error && v.error.code }));
     v.src = url;
     document.body.appendChild(v);
     v.play().catch(() => {});`,
    path,
  );
}

/** Calls a dialog command from the page without waiting; dialogAnswer() reads the outcome. */
export async function openDialogFromPage(app, command, options) {
  await app.session.execute(
    `const [command, options] = arguments;
     window.__dialog = null;
     window.__VORTHANEX_IPC__.invoke(command, { options }).then(
       (value) => { window.__dialog = { ok: true, value }; },
       (error) => { window.__dialog = { ok: false, error }; });`,
    command,
    options,
  );
}

export function dialogAnswer(app) {
  return waitFor(() => app.session.execute("return window.__dialog"), { timeout: 15000, what: "the dialog's answer" });
}

async function dialogWindow(title) {
  return waitFor(
    async () => (await xdotool("search", "--onlyvisible", "--name", `^${title}$`)).stdout.trim().split("\n")[0],
    { timeout: 15000, what: `the dialog "${title}"` },
  );
}

/** Types `path` into the dialog titled `title` (Ctrl+L) and accepts it with Return. The path
 *  replaces what the entry holds (a save dialog's prefilled name). The location entry completes
 *  names inline (selected text after the cursor): Delete drops that before Return. A folder is
 *  typed with a trailing "/". */
export async function chooseInDialog(title, path, { folder = false } = {}) {
  const id = await dialogWindow(title);
  await xdotool("windowfocus", "--sync", id);
  await xdotool("key", "--clearmodifiers", "ctrl+l");
  await sleep(300);
  await xdotool("key", "--clearmodifiers", "ctrl+a");
  await sleep(100);
  await xdotool("type", "--delay", 15, folder ? `${path}/` : path);
  await sleep(400);
  await xdotool("key", "Delete");
  await sleep(100);
  await xdotool("key", "Return");
}

/** Accepts what the dialog titled `title` already shows (its prefilled name). */
export async function acceptDialog(title) {
  const id = await dialogWindow(title);
  await xdotool("windowfocus", "--sync", id);
  await sleep(300);
  await xdotool("key", "Return");
}

export async function cancelDialog(title) {
  const id = await dialogWindow(title);
  await xdotool("windowfocus", "--sync", id);
  await xdotool("key", "Escape");
}

/** The ids of the visible windows whose name matches `pattern`. */
export async function visibleWindows(pattern) {
  try {
    return (await xdotool("search", "--onlyvisible", "--name", pattern)).stdout.trim().split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/** Records the window's file-drop events in window.__drops as {event, payload}. */
export async function recordDrops(app) {
  await app.session.executeAsync(`
    const done = arguments[0];
    const ipc = window.__VORTHANEX_IPC__;
    window.__drops = [];
    const names = ["vorthanex://drag-enter", "vorthanex://drag-leave", "vorthanex://drag-drop"];
    Promise.all(names.map((event) => ipc.invoke("plugin:event|listen", {
      event, target: { kind: "Any" },
      handler: ipc.transformCallback((e) => window.__drops.push({ event: e.event, payload: e.payload })),
    }))).then(() => done(true), (e) => done(String(e)));`);
}

export function drops(app) {
  return app.session.execute("return window.__drops");
}

/** The drag source window at (x, y) offering `paths`; resolves once it is shown. */
export async function startDropSource(ctx, paths, { x = 1500, y = 100 } = {}) {
  const binary = join(dirname(config.wmClose), "drop_source");
  const child = spawn(binary, [String(x), String(y), ...paths], { stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  ctx.defer(() => child.kill("SIGKILL"));
  await waitFor(() => out.includes("ready"), { what: "the drop source window" });
  await sleep(300);
  return {
    x: x + 120,
    y: y + 80,
    output: () => out,
    ended: () => waitFor(() => /^(end|failed) /m.test(out) && out, { what: "the end of the drag" }),
  };
}

/** Presses the button on the source, moves the pointer in steps to (x, y) and waits there. */
export async function dragTo(source, x, y, steps = 12) {
  await xdotool("mousemove", source.x, source.y);
  await sleep(150);
  await xdotool("mousedown", 1);
  for (let i = 1; i <= steps; i++) {
    const px = Math.round(source.x + ((x - source.x) * i) / steps);
    const py = Math.round(source.y + ((y - source.y) * i) / steps);
    await xdotool("mousemove", px, py);
    await sleep(40);
  }
}

export async function release() {
  await xdotool("mouseup", 1);
}

export const readDir = (app, path) => app.invoke("plugin:fs|read_dir", { path });
