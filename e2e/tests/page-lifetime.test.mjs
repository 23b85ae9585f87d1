// The page's lifetime in the real window: a web process that dies is replaced and the start page
// drawn again, and a document that has been replaced gets no answers and runs no commands.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { command, config, findWindow, screenshot, sleep, startApp, waitFor } from "../lib/harness.mjs";
import { openScreen, pageShows } from "../lib/batch_support.mjs";

const run = promisify(execFile);

/** The share of the pixels of two screenshots that differ by more than a little. */
async function differingShare(a, b) {
  let text;
  try {
    text = (await run("compare", ["-metric", "AE", "-fuzz", "8%", a, b, "null:"])).stderr;
  } catch (error) {
    text = error.stderr; // differing pictures end with status 1
  }
  const { stdout } = await run("identify", ["-format", "%w %h", a]);
  const [w, h] = stdout.split(" ").map(Number);
  return Number.parseFloat(text) / (w * h);
}

/** The pid of this run's WebKitWebProcess: the child of the application started in `home`. */
function webProcessOf(home) {
  const read = (pid, what) => {
    try {
      return readFileSync(`/proc/${pid}/${what}`, "utf8");
    } catch {
      return "";
    }
  };
  const pids = readdirSync("/proc").filter((p) => /^\d+$/.test(p));
  const apps = pids.filter((pid) => read(pid, "cmdline").split("\0")[0] === config.app &&
    read(pid, "environ").split("\0").includes(`HOME=${home.path}`));
  assert.equal(apps.length, 1, `the application's process: ${apps}`);
  const parentOf = (pid) => read(pid, "stat").replace(/^.*\) /, "").split(" ")[1];
  const found = pids.filter((pid) => parentOf(pid) === apps[0] && read(pid, "cmdline").includes("WebKitWebProcess"));
  assert.equal(found.length, 1, `the web process: ${found}`);
  return Number(found[0]);
}

/** Waits for a fresh document: the marker `name` set in the old one is gone. */
function freshDocument(app, name, timeout = 30000) {
  return waitFor(
    () => app.session.execute(
      `return !window[arguments[0]] && document.readyState === "complete" && !!window.__VORTHANEX_IPC__ &&
              !!document.querySelector("nav a")`,
      name,
    ),
    { timeout, what: "a new document" },
  );
}

export const tests = [
  {
    name: "a killed web process: the reason is logged, and the start page is drawn again and takes input",
    timeout: 180000,
    async run(ctx) {
      const app = await startApp(ctx);
      const ui = await openScreen(app, "Dashboard");
      const windowId = ui.windowId ?? (await findWindow());
      const batchLink = (await ui.rect("nav a", { text: "Batch Images", exact: true })).at();
      const picture = async (name) => {
        await ui.moveTo(ui.parked.x, ui.parked.y);
        await sleep(1500);
        const path = ctx.artifact(`${name}.png`, await screenshot(windowId));
        return path;
      };
      const startPage = await picture("crash-start-page");
      await ui.click("nav a", { text: "Batch Images", exact: true });
      await pageShows(app, "Select a folder to get started");
      const batchPage = await picture("crash-batch-page");
      assert.ok(await differingShare(startPage, batchPage) > 0.05, "the two screens look alike");

      // A long call of the page that dies: the back end finishes it, and its answer goes nowhere.
      await app.session.execute(`window.__VORTHANEX_IPC__.invoke("test_reply_after", { delayMs: 3000, echo: "lost" });`);
      const before = webProcessOf(app.home);
      process.kill(before, "SIGKILL");
      await waitFor(() => app.output().includes("the page's web process ended (it crashed); loading the start page again"),
        { what: "the logged reason" });
      // WebKit ends the automation session with the process, so the window is watched from outside.
      const looksLike = (expected, what) => waitFor(async () => {
        await ui.moveTo(ui.parked.x, ui.parked.y);
        const now = ctx.artifact(`crash-${what}.png`, await screenshot(windowId));
        const share = await differingShare(expected, now);
        return share < 0.02 || Promise.reject(new Error(`${(share * 100).toFixed(1)} % of the pixels differ`));
      }, { timeout: 40000, interval: 1000, what: what });
      await looksLike(startPage, "start-page-again");
      assert.notEqual(webProcessOf(app.home), before);
      // The new frame takes the pointer: the sidebar link opens its screen.
      await ui.moveTo(batchLink.x, batchLink.y);
      await sleep(100);
      await command("xdotool", ["click", "1"]);
      await looksLike(batchPage, "batch-page-again");
      await sleep(3000);
      assert.equal(await findWindow(), windowId);
    },
  },
  {
    name: "a document replaced during a long call, by a reload or by a navigation and back: its callbacks never run",
    timeout: 90000,
    async run(ctx) {
      const app = await startApp(ctx);
      const cases = [
        { how: "reload", elsewhere: null },
        // The way back would find the old document in the page cache, pending calls and all.
        { how: "navigation and back", elsewhere: "app://localhost/index.html?elsewhere" },
      ];
      for (const c of cases) {
        const mark = `old-callback-${c.how}`;
        const folder = join(app.home.dataDir, `old-callback-${c.how.replace(/ /g, "-")}`);
        await app.session.execute(
          `const [mark, folder, elsewhere] = arguments;
           const ipc = window.__VORTHANEX_IPC__;
           window.__old = true;
           // Were a callback to run, it would leave a mark in the storage that the next document
           // shares, and a folder made by a command.
           const ran = (how) => () => {
             localStorage.setItem(mark, how);
             ipc.invoke("plugin:fs|mkdir", { path: folder });
           };
           ipc.invoke("test_reply_after", { delayMs: 2500, echo: "old" }).then(ran("resolved"), ran("rejected"));
           setTimeout(() => (elsewhere ? location.assign(elsewhere) : location.reload()), 0);`,
          mark,
          folder,
          c.elsewhere,
        );
        if (c.elsewhere) {
          await waitFor(async () => (await app.session.url()).endsWith("?elsewhere") &&
            app.session.execute("return !window.__old && document.readyState === 'complete'"), { what: "the other page" });
          await app.session.execute("history.back()");
          await waitFor(async () => !(await app.session.url()).endsWith("?elsewhere"), { what: "the way back" });
        }
        await freshDocument(app, "__old");
        assert.deepEqual(await app.invoke("test_reply_after", { delayMs: 0, echo: "new" }), { ok: true, value: "new" }, c.how);
        await sleep(4000);
        assert.equal(await app.session.execute("return window.__old ?? null"), null, c.how);
        assert.equal(await app.session.execute("return localStorage.getItem(arguments[0])", mark), null, c.how);
        assert.equal(existsSync(folder), false, c.how);
        // The shown document's calls, long and short, are answered.
        assert.deepEqual(await app.invoke("test_reply_after", { delayMs: 1500, echo: "later" }), { ok: true, value: "later" }, c.how);
      }
    },
  },
];
