// Answers that come long after their call, in the real window: the test build's
// `test_reply_after` answers from the async pool after the delay the test asks for, and a real
// `compress_image` of a large picture runs for minutes beside them.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { startApp } from "../lib/harness.mjs";

const run = promisify(execFile);

// The UI process turns each script message into a value of a script context that it shares
// between messages and releases once it has gone unused for about ten seconds. The calls
// therefore go out in waves further apart than that: each wave's messages get a context of their
// own, which WebKit lets go of while that wave's long calls are still pending, and a wave's
// half-minute answers come when no other context is in use. Every wave mixes at once-answered,
// one-second and half-minute calls; the first also has minute-and-a-half ones.
const waveGapMs = 16000;
const waves = 5;

function plan() {
  const calls = [];
  for (let w = 0; w < waves; w++) {
    const atMs = w * waveGapMs;
    const delays = [0, 0, 1000, 30000, 0, 1000, 30000, 0];
    if (w === 0) delays.push(90000, 90000, 90000);
    for (const delayMs of delays) calls.push({ atMs, delayMs });
  }
  return calls;
}

/**
 * What call `i` asks to get back: shaped like a command's reply, with a deep path in it. Texts
 * of this length in a reply are what made a script engine torn down at the wrong moment fault.
 */
function echo(i, delayMs) {
  const fileName = `img_${String(i).padStart(10, "0")}.gif`;
  const folders = Array.from({ length: 40 }, (_, k) => `folder-${String(k).padStart(20, "0")}`).join("/");
  return { call: i, delayMs, fileName, filePath: `/home/someone/${folders}/${fileName}` };
}

/**
 * A 16000 × 16000 JPEG, converted to WebP: within the pixel limit, and the encoder needs
 * a few minutes on it.
 */
async function makeLongPicture(path) {
  await run("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", "testsrc2=size=16000x16000:rate=1", "-frames:v", "1", "-q:v", "3", path]);
  return path;
}

export const tests = [
  {
    name: "replies after 1, 30 and 90 s, in waves and beside a compress_image of minutes, each settle once and the window lives",
    timeout: 600000,
    async run(ctx) {
      const app = await startApp(ctx);
      mkdirSync(app.home.dataDir, { recursive: true });
      const picture = await makeLongPicture(join(app.home.dataDir, "long-picture.jpg"));
      const calls = plan();
      await app.session.setTimeouts({ script: 570000 });
      let outcome;
      try {
        outcome = await app.session.executeAsync(
          `const [calls, picture, done] = arguments;
           const ipc = window.__VORTHANEX_IPC__;
           ${echo.toString()}
           const started = performance.now();
           const settle = (record) => (ok, value) => {
             record.settled += 1;
             record.ok = ok;
             record.value = value;
             record.tookMs = performance.now() - record.sentMs;
           };
           const send = (record, cmd, args) =>
             setTimeout(() => {
               record.sentMs = performance.now();
               const answer = settle(record);
               ipc.invoke(cmd, args).then((v) => answer(true, v), (e) => answer(false, e));
             }, record.atMs);
           const records = calls.map((call, i) => {
             const record = { ...call, settled: 0 };
             send(record, "test_reply_after", { delayMs: call.delayMs, echo: echo(i, call.delayMs) });
             return record;
           });
           const compress = { atMs: 0, settled: 0 };
           send(compress, "compress_image", { imagePath: picture, convertToExtension: "webp", quality: 75 });
           const all = [...records, compress];
           // A second answer to any call would show in its count during the grace period.
           const check = () => all.every((r) => r.settled > 0)
             ? setTimeout(() => done({ records, compress, totalMs: performance.now() - started }), 2000)
             : setTimeout(check, 500);
           check();`,
          calls,
          picture,
        );
      } catch (error) {
        throw new Error(`the window went away while answers were pending: ${error.message}\n` +
          app.output().split("\n").slice(-20).join("\n"));
      }

      for (const [i, r] of outcome.records.entries()) {
        const what = `call ${i} (sent at ${r.atMs} ms, ${r.delayMs} ms delay): ${JSON.stringify(r)}`;
        assert.equal(r.settled, 1, what);
        assert.equal(r.ok, true, what);
        assert.deepEqual(r.value, echo(i, r.delayMs), what);
        assert.ok(r.tookMs >= r.delayMs, what);
      }

      const c = outcome.compress;
      assert.equal(c.settled, 1, JSON.stringify(c));
      assert.equal(c.ok, true, JSON.stringify(c));
      // What the test is about: the answer came after WebKit had let go of the call's context.
      assert.ok(c.tookMs > 15000, `compress_image answered within ${c.tookMs} ms`);
      assert.equal(c.value.originalSize, statSync(picture).size);
      assert.equal(c.value.compressedSize, statSync(c.value.filePath).size);
      assert.equal(c.value.filePath, join(app.home.dataDir, "assets", c.value.fileName));

      // Still the same live window, answering at once.
      assert.deepEqual(await app.invoke("test_reply_after", { delayMs: 0, echo: "after" }), { ok: true, value: "after" });
      assert.equal(await app.session.title(), "Vorthanex");
      console.log(`     compress_image took ${Math.round(c.tookMs / 1000)} s; all answers in ${Math.round(outcome.totalMs / 1000)} s`);
    },
  },
];
