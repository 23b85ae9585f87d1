// Geometry that needs a window manager: a maximized window and the position from before.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { command, findWindow, makeHome, requestClose, sleep, spawnApp, startDesktop, waitFor } from "../lib/harness.mjs";

function state(home) {
  return JSON.parse(readFileSync(join(home.configDir, ".window-state.json"), "utf8")).main;
}

async function geometry(id, env) {
  const text = await command("xdotool", ["getwindowgeometry", id], env);
  const [, x, y] = text.match(/Position: (-?\d+),(-?\d+)/);
  const [, w, h] = text.match(/Geometry: (\d+)x(\d+)/);
  return { x: Number(x), y: Number(y), width: Number(w), height: Number(h) };
}

export const tests = [
  {
    name: "a window maximized at exit opens maximized, and unmaximizes to its position from before",
    timeout: 90000,
    async run(ctx) {
      const { env } = await startDesktop(ctx);
      const home = makeHome();
      const first = spawnApp(ctx, { home, env });
      const id = await findWindow(10000, env);
      await sleep(500);
      await command("xdotool", ["windowmove", id, "200", "150"], env);
      await sleep(300);
      const placed = await geometry(id, env);
      await command("wmctrl", ["-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"], env);
      await waitFor(async () => (await geometry(id, env)).width > 1280, { what: "the maximize" });
      await sleep(300);
      await requestClose(id, env);
      assert.equal((await first.exited).code, 0);
      const saved = state(home);
      assert.equal(saved.maximized, true);
      // The outer frame's corner before maximizing; the size from before, too.
      assert.deepEqual([saved.prev_x, saved.prev_y, saved.width, saved.height], [200, 150, 1280, 992]);

      const second = spawnApp(ctx, { home, env });
      const id2 = await findWindow(10000, env);
      await waitFor(async () => (await command("xprop", ["-id", id2, "_NET_WM_STATE"], env)).includes("MAXIMIZED_HORZ"), {
        what: "the window to open maximized",
      });
      await command("wmctrl", ["-i", "-r", id2, "-b", "remove,maximized_vert,maximized_horz"], env);
      await waitFor(async () => (await geometry(id2, env)).width === 1280, { what: "the unmaximize" });
      const restored = await geometry(id2, env);
      assert.deepEqual(restored, placed);
      await requestClose(id2, env);
      assert.equal((await second.exited).code, 0);
      assert.equal(state(home).maximized, false);
    },
  },
];
