// What the end-to-end tests need around the real executable: a fresh home per run, the
// application started by WebKitWebDriver (or directly), the bridge from the page, X11 helpers.
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { Driver } from "./webdriver.mjs";

const run = promisify(execFile);
/** Thrown by a test whose tools are not installed; it is reported as skipped, never as passed. */
export class Skip extends Error {}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const config = {
  app: process.env.VORTHANEX_APP,
  wmClose: process.env.VORTHANEX_WM_CLOSE,
  recordExit: new URL("../tools/record-exit.sh", import.meta.url).pathname,
  out: new URL("../out/", import.meta.url).pathname,
  verbose: process.env.VORTHANEX_E2E_VERBOSE === "1",
};

/** A temporary home with the XDG folders pointing into it. */
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), "vorthanex-e2e-"));
  for (const d of [".local/share", ".config", ".cache"]) mkdirSync(join(home, d), { recursive: true });
  return {
    path: home,
    dataDir: join(home, ".local/share/com.vorthanex.app"),
    configDir: join(home, ".config/com.vorthanex.app"),
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_CACHE_HOME: join(home, ".cache"),
      // A real desktop session's bus is not ours; GTK falls back to in-process dialogs.
      DBUS_SESSION_BUS_ADDRESS: "disabled:",
    },
  };
}

/** Polls `probe` until it returns a truthy value. */
export async function waitFor(probe, { timeout = 10000, interval = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last?.message ?? last})`);
    await sleep(interval);
  }
}

/** The application under WebKitWebDriver, in a fresh (or given) home. */
export async function startApp(ctx, { home = makeHome() } = {}) {
  const statusFile = join(home.path, "exit-status");
  // The application's own output reaches us through the driver, which started it.
  let output = "";
  const driver = await Driver.start({
    env: home.env,
    log: (t) => {
      output += t;
      if (config.verbose) process.stderr.write(t);
    },
  });
  ctx.defer(() => driver.stop());
  const session = await driver.newSession(config.recordExit, [statusFile, config.app]);
  ctx.defer(() => session.delete());
  await session.setTimeouts({ script: 60000 });
  const app = {
    driver,
    session,
    home,
    /** The page's `__VORTHANEX_IPC__.invoke`: {ok, value} or {ok: false, error, type}. */
    invoke(cmd, args = {}) {
      return session.executeAsync(
        `const [cmd, args, done] = arguments;
         window.__VORTHANEX_IPC__.invoke(cmd, args).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, error, type: typeof error }));`,
        cmd,
        args,
      );
    },
    /** What the application (and the driver) wrote to standard output and error so far. */
    output: () => output,
    /** The exit status of the application once it has ended. */
    async exitStatus(timeout = 10000) {
      const text = await waitFor(() => existsSync(statusFile) && readFileSync(statusFile, "utf8").trim(), {
        timeout,
        what: "the application to exit",
      });
      return Number(text);
    },
  };
  await waitFor(
    () => session.execute("return document.readyState === 'complete' && !!window.__VORTHANEX_IPC__"),
    { what: "the start page" },
  );
  return app;
}

/**
 * Closes the application's window, waits until it has exited with status 0, and starts it again
 * in the same home: what the user stored (local storage, files) is there for the new run.
 */
export async function restartApp(ctx, app) {
  await app.session.closeWindow().catch(() => {});
  const status = await app.exitStatus();
  if (status !== 0) throw new Error(`the application exited with status ${status}`);
  await app.session.delete();
  await app.driver.stop();
  rmSync(join(app.home.path, "exit-status"));
  return startApp(ctx, { home: app.home });
}

/** The application started directly (no driver), with its output captured. */
export function spawnApp(ctx, { home = makeHome(), env = {} } = {}) {
  const child = spawn(config.app, [], { env: { ...home.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal, stdout, stderr })),
  );
  ctx.defer(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  });
  return { child, home, exited };
}

/** The X11 id of the visible application window. */
export async function findWindow(timeout = 10000, env = process.env) {
  return waitFor(
    async () => {
      const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Vorthanex$"], { env });
      return stdout.trim().split("\n")[0];
    },
    { timeout, what: "the Vorthanex window" },
  );
}

/**
 * A PNG of what the window shows on the X server. WebDriver's own screenshot waits for a
 * settled frame that a page with running animations may not give it when WebKit draws
 * without DMA-BUF (as under Xvfb).
 */
export async function screenshot(windowId) {
  const { stdout } = await run("import", ["-window", String(windowId), "png:-"], {
    encoding: "buffer",
    maxBuffer: 64 * 1024 * 1024,
  });
  return stdout;
}

/** The window manager's close request, sent to the application's window. */
export async function requestClose(windowId, env = process.env) {
  await run(config.wmClose, [String(windowId)], { env });
}

/** Runs a command to completion; its standard output. */
export async function command(program, args, env = process.env) {
  const { stdout } = await run(program, args, { env, encoding: "utf8" });
  return stdout;
}

/**
 * A display of its own with a window manager (openbox), for what only a window manager does:
 * maximizing, frames. The display of the other tests has none.
 */
export async function startDesktop(ctx) {
  for (const tool of ["openbox", "wmctrl"]) {
    try {
      await run("sh", ["-c", `command -v ${tool}`]);
    } catch {
      throw new Skip(`${tool} is not installed`);
    }
  }
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  ctx.defer(() => xvfb.kill("SIGTERM"));
  const number = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim());
    });
    xvfb.on("exit", () => reject(new Error("Xvfb ended")));
  });
  const env = { ...process.env, DISPLAY: `:${number}` };
  const wm = spawn("openbox", [], { env, stdio: "ignore" });
  ctx.defer(() => wm.kill("SIGTERM"));
  await waitFor(() => run("wmctrl", ["-m"], { env }).then(() => true), { what: "the window manager" });
  return { env, display: env.DISPLAY };
}

/** Process ids whose command line contains `marker`. */
export function processesWith(marker) {
  const found = [];
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (cmdline.includes(marker)) found.push(Number(pid));
    } catch {
      // The process ended while we looked.
    }
  }
  return found;
}

/** A small video made with FFmpeg's lavfi sources. */
export async function makeClip(path, { seconds = 2, size = "320x240", rate = 25 } = {}) {
  await run("ffmpeg", [
    "-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `testsrc2=size=${size}:rate=${rate}:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
    path,
  ]);
  return path;
}
