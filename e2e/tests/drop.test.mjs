// Files dragged onto the real window from another program (e2e/tools/drop_source.c).
import assert from "node:assert/strict";
import { join } from "node:path";
import { makeHome, sleep, startApp, waitFor } from "../lib/harness.mjs";
import {
  dragTo,
  drops,
  makePicture,
  pictureLoads,
  readDir,
  recordDrops,
  release,
  startDropSource,
} from "../lib/access_support.mjs";

async function fixtures(home) {
  const folder = join(home.path, "Drop");
  return {
    folder,
    deep: await makePicture(join(folder, "a/b/deep.png")),
    single: await makePicture(join(home.path, "Loose/single.png"), "blue"),
  };
}

export const tests = [
  {
    name: "a drop reaches the page with its paths, after the scopes opened to them",
    timeout: 90000,
    async run(ctx) {
      const home = makeHome();
      const f = await fixtures(home);
      const app = await startApp(ctx, { home });
      await recordDrops(app);
      assert.equal((await pictureLoads(app, f.deep)).loaded, false);

      const source = await startDropSource(ctx, [f.folder, f.single]);
      await dragTo(source, 600, 500);
      const entered = await waitFor(async () => (await drops(app)).length > 0 && drops(app), { what: "drag-enter" });
      assert.equal(entered[0].event, "vorthanex://drag-enter");
      assert.deepEqual(entered[0].payload.paths, [f.folder, f.single]);
      await release();
      const events = await waitFor(async () => (await drops(app)).length > 1 && drops(app), { what: "drag-drop" });
      await sleep(300); // a late leave would show up here
      assert.deepEqual((await drops(app)).map((e) => e.event), ["vorthanex://drag-enter", "vorthanex://drag-drop"]);
      assert.deepEqual(events[1].payload, { paths: [f.folder, f.single], position: { x: 600, y: 500 } });

      // A dropped folder opens with everything below it; WebKit did not navigate to the drop.
      assert.deepEqual(await pictureLoads(app, f.deep), { loaded: true, width: 8 });
      assert.deepEqual(await pictureLoads(app, f.single), { loaded: true, width: 8 });
      assert.equal((await readDir(app, join(f.folder, "a/b"))).ok, true);
      assert.match(await app.session.url(), /^app:\/\/localhost\//);
    },
  },
  {
    name: "a drag that leaves the window without a drop widens nothing",
    timeout: 90000,
    async run(ctx) {
      const home = makeHome();
      const f = await fixtures(home);
      const app = await startApp(ctx, { home });
      await recordDrops(app);

      const source = await startDropSource(ctx, [f.folder, f.single]);
      await dragTo(source, 600, 500);
      await waitFor(async () => (await drops(app)).length > 0, { what: "drag-enter" });
      await dragTo({ x: 600, y: 500 }, source.x, source.y);
      await release();
      await waitFor(async () => (await drops(app)).length > 1, { what: "drag-leave" });
      await sleep(300);
      const events = await drops(app);
      assert.deepEqual(events.map((e) => e.event), ["vorthanex://drag-enter", "vorthanex://drag-leave"]);
      assert.equal(events[1].payload, null);

      assert.equal((await pictureLoads(app, f.single)).loaded, false);
      assert.equal((await pictureLoads(app, f.deep)).loaded, false);
      assert.deepEqual(await readDir(app, f.folder), { ok: false, error: `forbidden path: ${f.folder}`, type: "string" });
    },
  },
];
