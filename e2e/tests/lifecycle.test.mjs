// Start-up failures, closing the window and what it leaves behind.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { findWindow, makeHome, requestClose, sleep, spawnApp, startApp } from "../lib/harness.mjs";

const KEYS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"];

function windowState(home) {
  return readFileSync(join(home.configDir, ".window-state.json"), "utf8");
}

export const tests = [
  {
    name: "without a display the application exits 101 with one message",
    async run(ctx) {
      const { exited } = spawnApp(ctx, { env: { DISPLAY: "", WAYLAND_DISPLAY: "" } });
      const { code, stderr } = await exited;
      assert.equal(code, 101);
      assert.match(stderr, /^error while running the application: cannot open display/);
      assert.equal(stderr.trim().split("\n").length, 1, stderr);
    },
  },
  {
    name: "an assets folder that cannot be created stops the application with 101 and the hook's message",
    async run(ctx) {
      const home = makeHome();
      // The application data folder is a file: its assets folder cannot be made.
      writeFileSync(home.dataDir, "not a folder");
      const { exited } = spawnApp(ctx, { home });
      const { code, stderr } = await exited;
      assert.equal(code, 101);
      assert.equal(stderr, "Failed to setup app: error encountered during setup hook: Not a directory\n");
    },
  },
  {
    name: "the close button writes the window state and exits 0",
    async run(ctx) {
      const { home, exited } = spawnApp(ctx);
      const id = await findWindow();
      await sleep(500);
      // The application's 32 x 32 icon is the window's icon.
      const props = execFileSync("xprop", ["-id", id, "_NET_WM_ICON", "_NET_WM_NAME"], { encoding: "utf8" });
      assert.match(props, /Icon \(32 x 32\)/);
      assert.match(props, /_NET_WM_NAME\(UTF8_STRING\) = "Vorthanex"/);
      await requestClose(id);
      const { code, stderr } = await exited;
      assert.equal(code, 0, stderr);
      const text = windowState(home);
      const state = JSON.parse(text);
      assert.deepEqual(Object.keys(state), ["main"]);
      assert.deepEqual(Object.keys(state.main), KEYS);
      assert.equal(state.main.width, 1280);
      assert.equal(state.main.height, 992);
      assert.equal(state.main.maximized, false);
      assert.equal(state.main.visible, true);
      assert.equal(text, JSON.stringify(state, null, 2));
    },
  },
  {
    name: "a saved geometry is restored, a broken state file is replaced, other labels are kept",
    async run(ctx) {
      const home = makeHome();
      mkdirSync(home.configDir, { recursive: true });
      const other = { width: 5, height: 6, x: 7, y: 8, prev_x: 0, prev_y: 0, maximized: true, visible: false, decorated: false, fullscreen: true };
      writeFileSync(
        join(home.configDir, ".window-state.json"),
        JSON.stringify({ other, main: { width: 1200, height: 900, x: 100, y: 60, prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: true, fullscreen: false } }),
      );
      const first = spawnApp(ctx, { home });
      const id = await findWindow();
      await sleep(500);
      const stdout = execFileSync("xdotool", ["getwindowgeometry", id], { encoding: "utf8" });
      assert.match(stdout, /Position: 100,60/);
      assert.match(stdout, /Geometry: 1200x900/);
      await requestClose(id);
      assert.equal((await first.exited).code, 0);
      const saved = JSON.parse(windowState(home));
      assert.deepEqual(saved.other, other);
      assert.equal(saved.main.width, 1200);
      assert.equal(saved.main.x, 100);

      // A syntax error: ignored at start (the configured size), rewritten at exit.
      writeFileSync(join(home.configDir, ".window-state.json"), '{"main": {"width": 12');
      const second = spawnApp(ctx, { home });
      const id2 = await findWindow();
      await sleep(500);
      await requestClose(id2);
      assert.equal((await second.exited).code, 0);
      const rewritten = JSON.parse(windowState(home));
      assert.deepEqual(Object.keys(rewritten), ["main"]);
      assert.equal(rewritten.main.width, 1280);
    },
  },
  {
    name: "closing through the WebDriver session takes the same path: state written, exit 0",
    async run(ctx) {
      const app = await startApp(ctx);
      await app.session.closeWindow().catch(() => {});
      assert.equal(await app.exitStatus(), 0);
      assert.equal(JSON.parse(windowState(app.home)).main.width, 1280);
      assert.ok(existsSync(join(app.home.dataDir, "assets")), "the start-up hook made the assets folder");
    },
  },
  {
    name: "local storage survives a restart and lives in the application's own folder",
    async run(ctx) {
      const home = makeHome();
      const first = await startApp(ctx, { home });
      await first.session.execute("localStorage.setItem('e2e', 'kept')");
      await first.session.closeWindow().catch(() => {});
      assert.equal(await first.exitStatus(), 0);
      await first.driver.stop();
      const second = await startApp(ctx, { home });
      assert.equal(await second.session.execute("return localStorage.getItem('e2e')"), "kept");
      assert.ok(existsSync(join(home.dataDir, "webview")));
    },
  },
  {
    name: "the window cannot be made smaller than 1080 x 800",
    async run(ctx) {
      const app = await startApp(ctx);
      assert.deepEqual(await app.session.windowRect(), { x: 0, y: 0, width: 1280, height: 992 });
      await app.session.setWindowRect({ width: 500, height: 400 });
      const rect = await app.session.windowRect();
      assert.deepEqual([rect.width, rect.height], [1080, 800]);
      assert.deepEqual(await app.session.execute("return [innerWidth, innerHeight]"), [1080, 800]);
    },
  },
  {
    name: "at a scale factor of 2 the state file holds physical pixels, and restores from them",
    async run(ctx) {
      const home = makeHome();
      const env = { GDK_SCALE: "2" };
      const first = spawnApp(ctx, { home, env });
      const id = await findWindow();
      await sleep(500);
      assert.match(execFileSync("xdotool", ["getwindowgeometry", id], { encoding: "utf8" }), /Geometry: 2560x1984/);
      await requestClose(id);
      assert.equal((await first.exited).code, 0);
      const saved = JSON.parse(windowState(home));
      assert.deepEqual([saved.main.width, saved.main.height], [2560, 1984]);

      saved.main = { ...saved.main, width: 2400, height: 1700, x: 40, y: 20 };
      writeFileSync(join(home.configDir, ".window-state.json"), JSON.stringify(saved));
      const second = spawnApp(ctx, { home, env });
      const id2 = await findWindow();
      await sleep(500);
      const geometry = execFileSync("xdotool", ["getwindowgeometry", id2], { encoding: "utf8" });
      assert.match(geometry, /Geometry: 2400x1700/);
      assert.match(geometry, /Position: 40,20/);
      await requestClose(id2);
      assert.equal((await second.exited).code, 0);
    },
  },
];
