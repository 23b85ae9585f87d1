// Bad input at the bridge and the protocol, and a page that tries to leave.
import assert from "node:assert/strict";
import { sleep, startApp } from "../lib/harness.mjs";

async function stillAnswers(app) {
  assert.deepEqual(await app.invoke("x"), { ok: false, error: "Command x not found", type: "string" });
}

export const tests = [
  {
    name: "oversized, deeply nested and unserialisable messages are refused and the window stays responsive",
    async run(ctx) {
      const app = await startApp(ctx);
      const big = await app.invoke("get_video_info", { videoPath: "x".repeat(2 * 1024 * 1024) });
      assert.equal(big.ok, false);
      assert.match(big.error, /^bridge message refused: it is \d+ bytes long, the limit is 1048576$/);

      const deep = await app.session.executeAsync(`
        const done = arguments[0];
        let v = 1;
        for (let i = 0; i < 200; i++) v = [v];
        window.__VORTHANEX_IPC__.invoke("get_video_info", { videoPath: v }).then(
          (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`);
      assert.deepEqual(deep, { ok: false, error: "bridge message refused: it nests deeper than 64 levels" });

      // Far deeper than the engine's own serialiser goes, and a value it cannot send at all.
      const hostile = await app.session.executeAsync(`
        const done = arguments[0];
        let v = 1;
        for (let i = 0; i < 200000; i++) v = [v];
        const out = [];
        const send = (args) => window.__VORTHANEX_IPC__.invoke("get_video_info", args).then(
          (value) => ({ ok: true, value }), (error) => ({ ok: false, error, type: typeof error }));
        Promise.all([send({ videoPath: v }), send({ videoPath: () => 1 })]).then(done);`);
      for (const r of hostile) {
        assert.equal(r.ok, false, JSON.stringify(r));
        assert.equal(r.type, "string");
      }
      await stillAnswers(app);
    },
  },
  {
    name: "a message without the secret is refused, and a sub-frame gets no bridge",
    async run(ctx) {
      const app = await startApp(ctx);
      const direct = await app.session.executeAsync(`
        const done = arguments[0];
        window.webkit.messageHandlers.__vorthanexIpc
          .postMessage({ cmd: "get_available_video_encoders", args: {} })
          .then((reply) => done(reply), (error) => done({ thrown: String(error) }));`);
      // Every answer travels as the text of a rejection, which only the injected script reads as
      // an envelope: a direct poster gets the refusal as its error.
      assert.equal(direct.thrown, `Error: ${JSON.stringify({ ok: false, error: "bridge message refused: it does not carry this window's bridge secret" })}`);

      const frame = await app.session.executeAsync(`
        const done = arguments[0];
        const f = document.createElement("iframe");
        f.src = "/index.html";
        f.onload = () => {
          const w = f.contentWindow;
          w.webkit.messageHandlers.__vorthanexIpc.postMessage({ cmd: "x", args: {} })
            .then((reply) => done({ bridge: typeof w.__VORTHANEX_IPC__, reply }),
                  (error) => done({ bridge: typeof w.__VORTHANEX_IPC__, thrown: String(error) }));
        };
        document.body.appendChild(f);`);
      assert.equal(frame.bridge, "undefined");
      assert.equal(frame.reply, undefined, JSON.stringify(frame));
      assert.match(frame.thrown, /^Error: \{"ok":false,"error":"bridge message refused: .*bridge secret/, JSON.stringify(frame));
      // The page's own object cannot be replaced.
      const kept = await app.session.execute(`
        try { window.__VORTHANEX_IPC__ = null; } catch (e) {}
        try { window.__VORTHANEX_IPC__.invoke = null; } catch (e) {}
        return typeof window.__VORTHANEX_IPC__.invoke;`);
      assert.equal(kept, "function");
      await stillAnswers(app);
    },
  },
  {
    name: "a missing asset is answered with the start page",
    async run(ctx) {
      const app = await startApp(ctx);
      const pages = await app.session.executeAsync(`
        const done = arguments[0];
        const get = (p) => fetch(p).then(async (r) => ({ status: r.status, type: r.headers.get("content-type"), text: await r.text() }));
        Promise.all(["/index.html", "/missing.js", "/Index.html", "/favicon.ico", "/a/b/"].map(get)).then(done);`);
      const [start, ...others] = pages;
      assert.equal(start.status, 200);
      assert.match(start.text, /<title>Vorthanex<\/title>/);
      for (const p of others) {
        assert.equal(p.status, 200);
        assert.equal(p.text, start.text);
      }
    },
  },
  {
    name: "a page that tries to navigate elsewhere stays put",
    async run(ctx) {
      const app = await startApp(ctx);
      const before = await app.session.url();
      await app.session.execute(`window.__stay = 1;`);
      for (const target of ["https://example.com/", "file:///etc/passwd", "data:text/html,<p>x</p>"]) {
        await app.session.execute(`location.href = arguments[0];`, target);
        await sleep(300);
        assert.equal(await app.session.url(), before, target);
        assert.equal(await app.session.execute("return window.__stay"), 1, target);
      }
      const opened = await app.session.execute(`return window.open("https://example.com/") === null;`);
      assert.equal(opened, true);
      await stillAnswers(app);
    },
  },
];
