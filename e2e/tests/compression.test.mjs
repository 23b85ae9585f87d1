// A running video compression and the window: a cancel from the page, and closing the window.
import assert from "node:assert/strict";
import { join } from "node:path";
import { findWindow, makeClip, processesWith, requestClose, startApp, waitFor } from "../lib/harness.mjs";

// Starts compress_video from the page and answers once its first progress event arrived; the
// call's outcome is kept in window.__job.
const START_JOB = `
  const [path, cancelOnProgress, done] = arguments;
  const ipc = window.__VORTHANEX_IPC__;
  window.__job = { progress: 0, outcome: null };
  const handler = ipc.transformCallback(() => {
    window.__job.progress += 1;
    if (window.__job.progress !== 1) return;
    if (cancelOnProgress) {
      ipc.invoke("plugin:event|emit_to", {
        target: { kind: "Window", label: "main" },
        event: "CancelInProgressCompression",
        payload: { videoId: "e2e-job" },
      });
    }
    done({ started: true });
  });
  ipc.invoke("plugin:event|listen", { event: "VideoCompressionProgress", target: { kind: "Any" }, handler })
    .then(() => ipc.invoke("compress_video", {
      videoPath: path, convertToExtension: "mp4", presetName: "ironclad", videoId: "e2e-job",
      shouldMuteVideo: false, quality: 50,
    }))
    .then((value) => { window.__job.outcome = { ok: true, value }; },
          (error) => { window.__job.outcome = { ok: false, error }; })
    .finally(() => { if (window.__job.progress === 0) done({ started: false, outcome: window.__job.outcome }); });`;

async function longClip(app) {
  return makeClip(join(app.home.path, "long-input.mp4"), { seconds: 40, size: "1280x720" });
}

export const tests = [
  {
    name: "a cancel emitted by the page ends a running compression with CANCELLED",
    timeout: 120000,
    async run(ctx) {
      const app = await startApp(ctx);
      const clip = await longClip(app);
      const started = await app.session.executeAsync(START_JOB, clip, true);
      assert.equal(started.started, true, JSON.stringify(started));
      const outcome = await waitFor(() => app.session.execute("return window.__job.outcome"), {
        timeout: 20000,
        what: "the compression to end",
      });
      assert.deepEqual(outcome, { ok: false, error: "CANCELLED" });
      await waitFor(() => processesWith(clip).length === 0, { what: "FFmpeg to be gone" });
    },
  },
  {
    name: "closing the window during a compression kills FFmpeg and exits 0",
    timeout: 120000,
    async run(ctx) {
      const app = await startApp(ctx);
      const clip = await longClip(app);
      const started = await app.session.executeAsync(START_JOB, clip, false);
      assert.equal(started.started, true, JSON.stringify(started));
      assert.ok(processesWith(clip).length > 0, "FFmpeg runs");
      await requestClose(await findWindow());
      const before = Date.now();
      assert.equal(await app.exitStatus(5000), 0);
      assert.ok(Date.now() - before < 5000);
      await waitFor(() => processesWith(clip).length === 0, { timeout: 3000, what: "FFmpeg to be gone" });
    },
  },
];
