// The start page and the command bridge in the real window.
import assert from "node:assert/strict";
import { command, findWindow, screenshot, sleep, startApp, waitFor } from "../lib/harness.mjs";

export const tests = [
  {
    name: "the start page loads under its policy with no violation",
    async run(ctx) {
      const app = await startApp(ctx);
      assert.equal(await app.session.title(), "Vorthanex");
      assert.match(await app.session.url(), /^app:\/\/localhost\/(index\.html)?$/);
      await sleep(1000); // late reports: lazily loaded chunks, fonts, styles
      const violations = await app.session.execute("return window.__VORTHANEX_TEST__.violations");
      assert.deepEqual(violations, []);
      // The policy is in force: an inline script of our own making is refused and reported.
      const refused = await app.session.executeAsync(`
        const done = arguments[0];
        const s = document.createElement("script");
        s.textContent = "window.__inlineRan = true";
        document.head.appendChild(s);
        setTimeout(() => done({ ran: !!window.__inlineRan,
                                reported: window.__VORTHANEX_TEST__.violations.map((v) => v.directive) }), 200);`);
      assert.equal(refused.ran, false);
      assert.ok(refused.reported.some((d) => d.startsWith("script-src")), JSON.stringify(refused));
      ctx.artifact("start-page.png", await screenshot(await findWindow()));
    },
  },
  {
    name: "own commands answer through the bridge, unknown ones are rejected with the plain text",
    async run(ctx) {
      const app = await startApp(ctx);
      const unknown = await app.invoke("x");
      assert.deepEqual(unknown, { ok: false, error: "Command x not found", type: "string" });
      const cased = await app.invoke("Compress_video", {});
      assert.equal(cased.error, "Command Compress_video not found");
      // The command table's argument check answers from the real table.
      const missing = await app.invoke("get_video_info", {});
      assert.equal(missing.ok, false);
      assert.equal(missing.type, "string");
      assert.match(missing.error, /videoPath/);
      const encoders = await app.invoke("get_available_video_encoders");
      assert.equal(encoders.ok, true, JSON.stringify(encoders));
      assert.ok(encoders.value.some((e) => e.id === "cpu"), JSON.stringify(encoders.value));
    },
  },
  {
    name: "the framework's zoom hot keys are off: Ctrl with plus, minus and 0 reach the page, which keeps its scale",
    async run(ctx) {
      const app = await startApp(ctx);
      const id = await findWindow();
      // Listening before the page's own zoom guard, which stops the keys there, shows what reaches
      // the page.
      const width = await app.session.execute(`
        window.__zoomKeys = [];
        window.addEventListener("keydown", (e) => {
          if (e.ctrlKey && ["=", "+", "-", "0"].includes(e.key)) window.__zoomKeys.push(e.key);
        }, true);
        return window.innerWidth;`);
      await command("xdotool", ["windowfocus", "--sync", id]);
      for (const key of ["ctrl+equal", "ctrl+plus", "ctrl+minus", "ctrl+0", "ctrl+equal"]) {
        await command("xdotool", ["key", "--clearmodifiers", key]);
      }
      const keys = await waitFor(
        () => app.session.execute("return window.__zoomKeys.length >= 5 && window.__zoomKeys"),
        { what: "the keys in the page" },
      );
      assert.deepEqual(keys, ["=", "+", "-", "0", "="]);
      await sleep(300);
      assert.equal(await app.session.execute("return window.innerWidth"), width);
    },
  },
];
