// The real save dialog: its default path, the question before replacing a file, and cancel.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { makeHome, sleep, startApp, waitFor } from "../lib/harness.mjs";
import { acceptDialog, cancelDialog, dialogAnswer, openDialogFromPage } from "../lib/access_support.mjs";

const run = promisify(execFile);

async function visibleWindowIds() {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--class", "."]);
  return stdout.trim().split("\n").filter(Boolean);
}

export const tests = [
  {
    name: "the save dialog proposes its default path, asks before replacing, and cancel gives null",
    timeout: 90000,
    async run(ctx) {
      const home = makeHome();
      const videos = join(home.path, "Videos");
      mkdirSync(videos);
      const existing = join(videos, "vorthanex-old.mp4");
      writeFileSync(existing, "old");
      const app = await startApp(ctx, { home });

      const fresh = join(videos, "vorthanex-clip.mp4");
      await openDialogFromPage(app, "plugin:dialog|save", { title: "Save video", defaultPath: fresh });
      await acceptDialog("Save video");
      assert.deepEqual(await dialogAnswer(app), { ok: true, value: fresh });
      // The chosen path is in the scopes at once, though nothing exists there yet.
      assert.deepEqual(await app.invoke("plugin:fs|exists", { path: fresh }), { ok: true, value: false });

      await openDialogFromPage(app, "plugin:dialog|save", { title: "Save video", defaultPath: existing });
      const before = await visibleWindowIds();
      await acceptDialog("Save video");
      const question = await waitFor(
        async () => (await visibleWindowIds()).find((id) => !before.includes(id)),
        { what: "the question before replacing" },
      );
      assert.equal(await app.session.execute("return window.__dialog"), null);
      await run("xdotool", ["windowfocus", "--sync", question]);
      await run("xdotool", ["key", "Return"]); // "Replace" is the default answer
      assert.deepEqual(await dialogAnswer(app), { ok: true, value: existing });

      await openDialogFromPage(app, "plugin:dialog|save", { title: "Save video", defaultPath: fresh });
      await sleep(300);
      await cancelDialog("Save video");
      assert.deepEqual(await dialogAnswer(app), { ok: true, value: null });
    },
  },
];
