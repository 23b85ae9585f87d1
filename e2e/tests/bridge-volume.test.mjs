// Many ordinary replies in one window, in sequence: small and large echoes of the test build's
// `test_reply_after`, large texts and folder listings of the real file service, and a Batch
// Images run over 150 pictures started through the interface. After every part each call has
// settled once with its own value, and the same window still answers.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { makeHome, sleep, startApp } from "../lib/harness.mjs";
import { chooseInDialog } from "../lib/access_support.mjs";
import { openScreen, pageShows } from "../lib/batch_support.mjs";

const run = promisify(execFile);

/** The text that call `i` of a part gets back: `length` characters, none shared by two calls. */
function textOf(i, length) {
  const unit = `call ${i};`;
  return (`#${i}#` + unit.repeat(Math.ceil(length / unit.length))).slice(0, length);
}

/** What call `i` asks to get back: records like a command's reply, about `bytes` of JSON. */
function recordsOf(i, bytes) {
  return Array.from({ length: Math.max(1, Math.round(bytes / 118)) }, (_, k) => ({
    call: i,
    entry: k,
    name: `picture-${k}.png`,
    path: `/home/someone/Pictures/batch-${i}/picture-${k}.png`,
    done: k % 2 === 0,
  }));
}

/**
 * Runs `count` calls one after another in the page: call i is `cmd` with `argsOf(i)` and must
 * settle with `expectedOf(i)`, both seen through `view`, compared in the page. The functions
 * become part of the page script, where they see `textOf`, `recordsOf` and `context`. Every
 * call's settlements are counted, with a grace period at the end for a second answer. Large
 * values stay in the page: only a summary comes back. The calls go out in chunks, so that a
 * window that goes away tells how many calls it answered.
 */
async function sequence(app, { count, cmd, argsOf, expectedOf, view = (v) => v, context = null }) {
  const chunk = 50;
  let answered = 0;
  const started = Date.now();
  try {
    await app.session.execute("window.__sequence = { settled: [], wrong: [] };");
    for (let from = 0; from < count; from += chunk) {
      await app.session.executeAsync(
        `const [from, to, cmd, context, done] = arguments;
         ${textOf.toString()}
         ${recordsOf.toString()}
         const argsOf = ${argsOf.toString()};
         const expectedOf = ${expectedOf.toString()};
         const view = ${view.toString()};
         const ipc = window.__VORTHANEX_IPC__;
         const { settled, wrong } = window.__sequence;
         (async () => {
           for (let i = from; i < to; i++) {
             const want = JSON.stringify(view(expectedOf(i)));
             settled[i] = 0;
             await ipc.invoke(cmd, argsOf(i)).then(
               (value) => {
                 settled[i] += 1;
                 const got = JSON.stringify(view(value));
                 if (got !== want) wrong.push({ i, got: String(got).slice(0, 200) });
               },
               (error) => {
                 settled[i] += 1;
                 wrong.push({ i, error: String(error).slice(0, 200) });
               });
           }
           done();
         })();`,
        from,
        Math.min(count, from + chunk),
        cmd,
        context,
      );
      answered = Math.min(count, from + chunk);
    }
    return await app.session.executeAsync(
      `const done = arguments[0];
       const { settled, wrong } = window.__sequence;
       setTimeout(() => done({
         notOnce: settled.flatMap((n, i) => (n === 1 ? [] : [{ i, n }])).slice(0, 10),
         wrong: wrong.slice(0, 10),
         wrongCount: wrong.length,
       }), 1000);`,
    ).then((outcome) => ({ ...outcome, ms: Date.now() - started }));
  } catch (error) {
    throw new Error(`the window went away during ${count} × ${cmd}, after ${answered} answers: ${error.message}\n` +
      app.output().split("\n").slice(-15).join("\n"));
  }
}

async function assertLives(app, what) {
  const answer = await app.invoke("test_reply_after", { delayMs: 0, echo: what });
  assert.deepEqual(answer, { ok: true, value: what }, `the window after ${what}`);
  assert.equal(await app.session.title(), "Vorthanex");
}

function assertAllOnce(outcome, what) {
  assert.deepEqual(outcome.notOnce, [], `${what}: calls not settled exactly once`);
  assert.equal(outcome.wrongCount, 0, `${what}: ${JSON.stringify(outcome.wrong)}`);
  console.log(`     ${what}: ${Math.round(outcome.ms)} ms`);
}

const echoes = [
  { count: 2000, length: 2000 },
  { count: 100, length: 200000 },
];
const bigTexts = { count: 10, length: 5000000 };
const folderEntries = 120;

export const tests = [
  {
    name: "bridge volume: 2,000 × 2 KB, 100 × 200 KB, 10 × 5 MB, 600 folder listings and a 150-picture batch in one window",
    timeout: 900000,
    async run(ctx) {
      const home = makeHome();
      const texts = join(home.dataDir, "texts");
      const listed = join(home.dataDir, "listed");
      mkdirSync(texts, { recursive: true });
      mkdirSync(listed, { recursive: true });
      for (let i = 0; i < bigTexts.count; i++) writeFileSync(join(texts, `${i}.txt`), textOf(i, bigTexts.length));
      const names = [];
      for (let k = 0; k < folderEntries; k++) {
        const name = `entry-${String(k).padStart(3, "0")}-${"n".repeat(40)}.png`;
        writeFileSync(join(listed, name), "");
        names.push(name);
      }
      const pictures = join(home.path, "Pictures");
      mkdirSync(pictures, { recursive: true });
      await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "testsrc2=size=64x48:rate=25", "-frames:v", "150", join(pictures, "picture-%03d.png")]);

      const app = await startApp(ctx, { home });
      await app.session.setTimeouts({ script: 600000 });

      for (const { count, length } of echoes) {
        const outcome = await sequence(app, {
          count,
          cmd: "test_reply_after",
          context: length,
          argsOf: (i) => ({ delayMs: 0, echo: recordsOf(i, context) }),
          expectedOf: (i) => recordsOf(i, context),
          view: (records) => records.map((r) => [r.call, r.entry, r.name, r.path, r.done]),
        });
        assertAllOnce(outcome, `${count} × ${length} bytes`);
        await assertLives(app, `${count} × ${length}`);
      }

      const big = await sequence(app, {
        count: bigTexts.count,
        cmd: "plugin:fs|read_text_file",
        context: { folder: texts, length: bigTexts.length },
        argsOf: (i) => ({ path: `${context.folder}/${i}.txt` }),
        expectedOf: (i) => textOf(i, context.length),
      });
      assertAllOnce(big, `${bigTexts.count} × ${bigTexts.length} characters`);
      await assertLives(app, "the large texts");

      const listings = await sequence(app, {
        count: 600,
        cmd: "plugin:fs|read_dir",
        context: { folder: listed, names },
        argsOf: () => ({ path: context.folder }),
        expectedOf: () => context.names.map((name) => ({ name, isDirectory: false, isFile: true, isSymlink: false })),
        view: (entries) => entries.map((e) => [e.name, e.isDirectory, e.isFile, e.isSymlink]).sort(),
      });
      assertAllOnce(listings, `600 listings of ${folderEntries} entries`);
      await assertLives(app, "the listings");

      const ui = await openScreen(app, "Batch Images");
      await ui.click("button", { text: "Select a folder to get started" });
      await chooseInDialog("Select folder containing images", pictures, { folder: true });
      await pageShows(app, "Found 150 image(s)");
      await ui.click("button", { text: "Start Batch", exact: true });
      // Polled here rather than with waitFor, which would wait out its time on a window that
      // has gone; the last rows seen tell how far the run came.
      const rows = () => app.session.execute(
        `return [...document.querySelectorAll("ul[aria-label=Images] li")].map((line) => line.dataset.status);`);
      let statuses = [];
      const deadline = Date.now() + 480000;
      for (;;) {
        try {
          statuses = await rows();
        } catch (error) {
          throw new Error(`the window went away after ${statuses.filter((s) => s === "completed").length} rows: ` +
            `${error.message}\n${app.output().split("\n").slice(-15).join("\n")}`);
        }
        if (await app.session.execute("return document.body.innerText.includes(arguments[0])",
          "Batch compression completed! 150/150 images processed.")) break;
        assert.ok(Date.now() < deadline, `the batch did not end: ${JSON.stringify(statuses)}`);
        await sleep(1000);
      }
      statuses = await rows();
      assert.equal(statuses.length, 150);
      assert.deepEqual(statuses.filter((s) => s !== "completed"), []);
      await sleep(500);
      await assertLives(app, "the batch");
    },
  },
];
