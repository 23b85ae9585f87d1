// The Dashboard in the real window: statistics stored by an earlier run, read after a restart.
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { chooseInDialog } from "../lib/access_support.mjs";
import { makeClip, makeHome, restartApp, screenshot, sleep, startApp, waitFor } from "../lib/harness.mjs";
import { pointer } from "../lib/pointer.mjs";

/** Today at the given local time, in milliseconds since the epoch. */
function today(hours, minutes, seconds) {
  const d = new Date();
  d.setHours(hours, minutes, seconds, 0);
  return d.getTime();
}

const stored = {
  totalSavedBytes: 40_428_800,
  filesProcessed: 1,
  recentActivities: [
    // Written while a job ran, so that run ended with the application.
    { id: "batch-1", fileName: "running.mov", originalSize: 7_340_032, compressedSize: null, status: "processing", timestamp: today(14, 5, 9), savedBytes: 0 },
    { id: "batch-0", fileName: "broken.mkv", originalSize: 1_500, compressedSize: null, status: "failed", timestamp: today(13, 0, 41), savedBytes: 0 },
    { id: "single-1", fileName: "holiday.mp4", originalSize: 52_428_800, compressedSize: 12_000_000, status: "completed", timestamp: today(9, 30, 5), savedBytes: 40_428_800 },
  ],
};

/** A byte count in decimal units with three significant digits, as the screens write it. */
function decimalBytes(n) {
  const unit = Math.min(Math.floor(Math.log10(n) / 3), 3);
  return `${Number((n / 1000 ** unit).toPrecision(3))} ${["B", "kB", "MB", "GB"][unit]}`;
}

/** The cards and rows as the page shows them, with the status colours as drawn. */
const READ_DASHBOARD = `
  const cards = [...document.querySelectorAll("section[aria-label]")]
    .filter((s) => s.querySelector("[data-stat=value]"))
    .map((s) => [s.getAttribute("aria-label"), s.querySelector("[data-stat=value]").textContent]);
  const rows = [...document.querySelectorAll("[data-activity-id]")].map((row) => {
    const status = row.querySelector("[data-activity=status]");
    return {
      name: row.querySelector("[data-activity=name]").textContent,
      detail: row.querySelector("[data-activity=detail]").textContent,
      status: status.textContent,
      colour: getComputedStyle(status).color,
    };
  });
  return { cards, rows, dark: document.documentElement.classList.contains("dark") };
`;

async function showsDashboard(app) {
  await waitFor(() => app.session.execute(`return document.querySelectorAll("[data-stat=value]").length === 3`), {
    what: "the Dashboard",
    timeout: 15000,
  });
}

/** The time of day as the web view writes it; the test checks it against its own clock too. */
function timeOfDay(app, timestamp) {
  return app.session.execute("return new Date(arguments[0]).toLocaleTimeString()", timestamp);
}

export const tests = [
  {
    name: "the Dashboard shows stored statistics after a restart, a stored running job as failed, in both themes",
    timeout: 120000,
    async run(ctx) {
      let app = await startApp(ctx);
      await showsDashboard(app);
      await app.session.execute(`localStorage.setItem("vorthanex_stats", arguments[0])`, JSON.stringify(stored));
      app = await restartApp(ctx, app);
      await showsDashboard(app);
      const ui = await pointer(app);

      const times = [];
      for (const activity of stored.recentActivities) {
        const text = await timeOfDay(app, activity.timestamp);
        const d = new Date(activity.timestamp);
        const mmss = `${String(d.getMinutes()).padStart(2, "0")}:${String(d.getSeconds()).padStart(2, "0")}`;
        assert.ok(text.includes(mmss), `${text} is the local time of ${d}`);
        times.push(text);
      }
      const green = "rgb(18, 161, 80)";
      const red = "rgb(194, 14, 77)";
      const light = await app.session.execute(READ_DASHBOARD);
      assert.deepEqual(light.cards, [
        ["Total Space Saved", "40.4 MB"],
        ["Files Processed", "1"],
        ["Recent Activity", "3"],
      ]);
      assert.deepEqual(light.rows, [
        { name: "running.mov", detail: `${times[0]} • 7.34 MB`, status: "Failed", colour: red },
        { name: "broken.mkv", detail: `${times[1]} • 1.5 kB`, status: "Failed", colour: red },
        { name: "holiday.mp4", detail: `${times[2]} • 52.4 MB -> 12 MB`, status: "Completed", colour: green },
      ]);
      await sleep(800);
      ctx.artifact("dashboard-light.png", await screenshot(ui.windowId));

      await ui.click("header button[aria-label='Toggle theme']");
      await ui.moveTo(0, 0); // no tooltip in the picture
      const dark = await waitFor(async () => {
        const state = await app.session.execute(READ_DASHBOARD);
        return state.dark && state;
      }, { what: "the dark theme" });
      assert.deepEqual(
        dark.rows.map((row) => [row.status, row.colour]),
        [
          ["Failed", "rgb(245, 65, 128)"],
          ["Failed", "rgb(245, 65, 128)"],
          ["Completed", "rgb(69, 212, 131)"],
        ],
      );
      await sleep(800);
      ctx.artifact("dashboard-dark.png", await screenshot(ui.windowId));

      // A quick action leads to its screen.
      await ui.click("main a", { text: "Configure Settings" });
      await waitFor(() => app.session.execute(`return document.body.innerText.includes("Manage your application preferences")`), {
        what: "the Settings screen",
      });
    },
  },
  {
    name: "the Dashboard shows a batch job live while it runs, then completed with its sizes, also after a restart",
    timeout: 180000,
    async run(ctx) {
      const home = makeHome();
      const folder = join(home.path, "Videos");
      mkdirSync(folder);
      const clip = await makeClip(join(folder, "clip.mp4"), { seconds: 15, size: "1280x720" });
      const originalSize = statSync(clip).size;
      let app = await startApp(ctx, { home });
      await showsDashboard(app);
      const ui = await pointer(app);

      await ui.click("nav a", { text: "Batch Videos", exact: true });
      await ui.click("button", { text: "Select Folder" });
      await chooseInDialog("Select folder containing videos", folder, { folder: true });
      await waitFor(() => app.session.execute(`return document.body.innerText.includes("clip.mp4")`), {
        what: "the clip in the queue",
      });
      await ui.click("button", { text: "Start Batch" });
      await ui.click("nav a", { text: "Dashboard", exact: true });
      await showsDashboard(app);

      // The run goes on after its screen was left, until its current row is done.
      const running = await app.session.execute(READ_DASHBOARD);
      assert.deepEqual(
        running.rows.map(({ name, detail, status, colour }) => [name, detail.replace(/^.* •/, "•"), status, colour]),
        [["clip.mp4", "• Processing...", "Processing", "rgb(0, 91, 196)"]],
      );
      assert.deepEqual(running.cards, [
        ["Total Space Saved", ""],
        ["Files Processed", "0"],
        ["Recent Activity", "1"],
      ]);
      ctx.artifact("dashboard-live-job.png", await screenshot(ui.windowId));

      const done = await waitFor(
        async () => {
          const state = await app.session.execute(READ_DASHBOARD);
          return state.rows[0]?.status !== "Processing" && state;
        },
        { timeout: 60000, interval: 250, what: "the job to end" },
      );
      const compressedSize = statSync(join(folder, "Vorthanex Output", "clip.mp4")).size;
      assert.ok(compressedSize < originalSize, `${compressedSize} < ${originalSize}`);
      const sizes = [originalSize, compressedSize, originalSize - compressedSize].map(decimalBytes);
      const expectedRow = { name: "clip.mp4", detail: `• ${sizes[0]} -> ${sizes[1]}`, status: "Completed" };
      const expectedCards = [
        ["Total Space Saved", sizes[2]],
        ["Files Processed", "1"],
        ["Recent Activity", "1"],
      ];
      const read = (state) => ({
        cards: state.cards,
        rows: state.rows.map(({ name, detail, status }) => ({ name, detail: detail.replace(/^.* •/, "•"), status })),
      });
      assert.deepEqual(read(done), { cards: expectedCards, rows: [expectedRow] });

      app = await restartApp(ctx, app);
      await showsDashboard(app);
      assert.deepEqual(read(await app.session.execute(READ_DASHBOARD)), { cards: expectedCards, rows: [expectedRow] });
    },
  },
];
