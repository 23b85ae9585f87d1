// A batch in the real window in which one file cannot be compressed: real FFmpeg on a generated
// clip and on a file of random bytes, the folder chosen in the real folder dialog.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeClip, makeHome, startApp, waitFor } from "../lib/harness.mjs";
import { chooseInDialog } from "../lib/access_support.mjs";
import { bothThemes, listing, openScreen, pageShows } from "../lib/batch_support.mjs";

/** Each row's status, name and the tooltip of its status icon. */
const rows = (app) =>
  app.session.execute(`
    return [...document.querySelectorAll("tbody tr[data-status]")].map((row) => ({
      status: row.dataset.status,
      name: row.querySelectorAll("td")[1].innerText.trim(),
      tooltip: row.querySelector("[role=img]").getAttribute("title"),
    }));`);

export const tests = [
  {
    name: "batch videos: one corrupt file ends the run on the error toast, with the back end's reason in its row's tooltip",
    timeout: 180000,
    async run(ctx) {
      const home = makeHome();
      const folder = join(home.path, "Mixed");
      mkdirSync(folder, { recursive: true });
      await makeClip(join(folder, "good.mp4"), { seconds: 2, size: "320x240" });
      writeFileSync(join(folder, "broken.mp4"), randomBytes(64 * 1024));

      const app = await startApp(ctx, { home });
      const ui = await openScreen(app, "Batch Videos");
      await ui.click("button", { text: "Select Folder", exact: true });
      await chooseInDialog("Select folder containing videos", folder, { folder: true });
      await pageShows(app, "Found 2 video(s)");
      await ui.click("button", { text: "Start Batch", exact: true });

      const ended = "Batch compression completed! 1/2 videos processed.";
      const kind = await waitFor(
        () =>
          app.session.execute(
            `return [...document.querySelectorAll("[data-sonner-toast]")]
               .find((t) => t.textContent.includes(arguments[0]))?.dataset.type;`,
            ended,
          ),
        { timeout: 120000, what: "the completion toast" },
      );
      assert.equal(kind, "error");
      const shown = Object.fromEntries((await rows(app)).map((row) => [row.name, row]));
      assert.deepEqual(shown["good.mp4"], { status: "completed", name: "good.mp4", tooltip: "completed" });
      // FFmpeg refuses the random bytes; the back end says so in these words.
      assert.deepEqual(shown["broken.mp4"], { status: "error", name: "broken.mp4", tooltip: "Video is corrupted." });
      assert.deepEqual(Object.keys(listing(join(folder, "Vorthanex Output"))), ["good.mp4"]);
      await bothThemes(ctx, ui, "batch-videos-one-failed");
    },
  },
];
