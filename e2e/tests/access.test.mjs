// The asset protocol and the scopes in the real window: what the page can show and list before
// and after the user picks something in the real open dialog.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { makeClip, makeHome, startApp, waitFor } from "../lib/harness.mjs";
import {
  cancelDialog,
  chooseInDialog,
  dialogAnswer,
  makePicture,
  openDialogFromPage,
  pictureLoads,
  pictureOnCanvas,
  readDir,
  videoPlays,
} from "../lib/access_support.mjs";

export const tests = [
  {
    name: "a picture in the data folder loads; one outside loads only once picked, and only itself",
    timeout: 90000,
    async run(ctx) {
      const home = makeHome();
      const thumb = await makePicture(join(home.dataDir, "assets/thumb.png"));
      const picked = await makePicture(join(home.path, "Pictures/img[1].png"), "blue");
      const neighbour = await makePicture(join(home.path, "Pictures/img1.png"), "green");
      const app = await startApp(ctx, { home });

      assert.deepEqual(await pictureLoads(app, thumb), { loaded: true, width: 8 });
      // The crop preview reads the thumbnail back from a canvas: the answer's CORS header allows it.
      const pixel = await pictureOnCanvas(app, thumb);
      assert.ok(Array.isArray(pixel) && pixel[0] > 200 && pixel[1] < 50 && pixel[3] === 255, JSON.stringify(pixel));
      assert.deepEqual(await pictureLoads(app, picked), { loaded: false, width: 0 });

      const options = { title: "Select an image", filters: [{ name: "Images", extensions: ["png", "jpg"] }] };
      await openDialogFromPage(app, "plugin:dialog|open", options);
      await cancelDialog("Select an image");
      assert.deepEqual(await dialogAnswer(app), { ok: true, value: null });
      assert.equal((await pictureLoads(app, picked)).loaded, false);

      await openDialogFromPage(app, "plugin:dialog|open", options);
      await chooseInDialog("Select an image", picked);
      assert.deepEqual(await dialogAnswer(app), { ok: true, value: picked });
      assert.deepEqual(await pictureLoads(app, picked), { loaded: true, width: 8 });
      // The picked name is taken literally: "[1]" is no pattern that admits img1.png.
      assert.equal((await pictureLoads(app, neighbour)).loaded, false);
    },
  },
  {
    name: "a picked folder shows pictures deep below it, lists itself and its direct entries only",
    timeout: 90000,
    async run(ctx) {
      const home = makeHome();
      const shots = join(home.path, "Shots");
      const deep = await makePicture(join(shots, "a/b/deep.png"));
      await makePicture(join(shots, "top.png"));
      const app = await startApp(ctx, { home });

      const before = await readDir(app, shots);
      assert.deepEqual(before, { ok: false, error: `forbidden path: ${shots}`, type: "string" });
      const data = await readDir(app, home.dataDir);
      assert.equal(data.ok, true, JSON.stringify(data));
      assert.ok(data.value.some((e) => e.name === "assets" && e.isDirectory), JSON.stringify(data.value));

      await openDialogFromPage(app, "plugin:dialog|open", { title: "Select folder containing images", directory: true });
      await chooseInDialog("Select folder containing images", shots, { folder: true });
      assert.deepEqual(await dialogAnswer(app), { ok: true, value: shots });

      assert.deepEqual(await pictureLoads(app, deep), { loaded: true, width: 8 });
      const listed = await readDir(app, shots);
      assert.equal(listed.ok, true, JSON.stringify(listed));
      assert.deepEqual(listed.value.map((e) => [e.name, e.isDirectory, e.isFile]).sort(), [
        ["a", true, false],
        ["top.png", false, true],
      ]);
      const direct = await readDir(app, join(shots, "a"));
      assert.equal(direct.ok, true, JSON.stringify(direct));
      assert.deepEqual(await readDir(app, join(shots, "a/b")), {
        ok: false,
        error: `forbidden path: ${join(shots, "a/b")}`,
        type: "string",
      });
    },
  },
  {
    name: "a video picked in the dialog plays from the loopback origin",
    timeout: 120000,
    async run(ctx) {
      const home = makeHome();
      mkdirSync(join(home.path, "Videos"));
      const clip = await makeClip(join(home.path, "Videos/clip.mp4"), { seconds: 3 });
      const app = await startApp(ctx, { home });

      const refused = await videoPlays(app, clip);
      assert.equal(refused.playing, false, JSON.stringify(refused));
      assert.match(refused.url, /^http:\/\/127\.0\.0\.1:\d+\/[0-9A-Za-z]{32}\/%2F/);

      await openDialogFromPage(app, "plugin:dialog|open", {
        title: "Select a video",
        filters: [{ name: "Video", extensions: ["mp4", "mov", "mkv", "webm", "avi"] }],
      });
      await chooseInDialog("Select a video", clip);
      assert.deepEqual(await dialogAnswer(app), { ok: true, value: clip });
      const played = await videoPlays(app, clip);
      assert.equal(played.playing, true, JSON.stringify(played));
      assert.equal(played.videoWidth, 320);
      const violations = await app.session.execute("return window.__VORTHANEX_TEST__.violations");
      assert.deepEqual(violations, []);
    },
  },
  {
    name: "service commands are granted to the application's own pages only",
    async run(ctx) {
      const app = await startApp(ctx);
      assert.equal((await readDir(app, app.home.dataDir)).ok, true);
      // about:blank is a page the view may show, and it gets the bridge, but the application
      // did not serve it.
      await app.session.execute("location.href = 'about:blank'");
      await waitFor(async () => (await app.session.url()) === "about:blank", { what: "about:blank" });
      assert.deepEqual(await readDir(app, app.home.dataDir), {
        ok: false,
        error: "Command plugin:fs|read_dir not allowed by ACL",
        type: "string",
      });
      assert.deepEqual(await app.invoke("no_such_command"), {
        ok: false,
        error: "Command no_such_command not found",
        type: "string",
      });
    },
  },
];
