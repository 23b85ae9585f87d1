// A phone clip in the real window: coded landscape with a quarter-turn display matrix, as phones
// record portrait video. The screen shows its size as the picture stands, the width halved with
// the aspect lock gives a portrait output with square pixels.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { waitFor } from "../lib/harness.mjs";
import { chooseInDialog } from "../lib/access_support.mjs";
import { clipIn, openScreen, pageHas } from "../lib/compress_support.mjs";

const run = promisify(execFile);

export const tests = [
  {
    name: "compress video: a rotated phone clip halved in width stays portrait with square pixels",
    timeout: 180000,
    async run(ctx) {
      const { app, ui } = await openScreen(ctx);
      const coded = await clipIn(app, "coded.mp4", { seconds: 3, size: "640x360", rate: 25 });
      const clip = join(app.home.path, "Clips", "phone.mp4");
      await run("ffmpeg", ["-v", "error", "-y", "-i", coded, "-c", "copy", "-metadata:s:v:0", "rotate=90", clip]);

      await ui.click("button", { text: "Start New Compression" });
      await chooseInDialog("Select video to compress", clip);
      await waitFor(() => pageHas(app, "Fine-tune your output parameters"), {
        timeout: 20000,
        what: "the configuration panel",
      });
      assert.ok(await pageHas(app, "360 × 640"), "the Resolution card shows the picture as it stands");

      await ui.click("[role=switch]", { text: "Dimensions", exact: true });
      const sizes = () =>
        app.session.execute("return [...document.querySelectorAll('input[type=number]')].map((e) => e.value).join('x')");
      await waitFor(async () => (await sizes()) === "360x640", { what: "the inputs at the picture's size" });
      await ui.click("input[type=number]", { index: 0 });
      // A number input takes no select-all here: the caret goes to the end and the digits go.
      await ui.key("End", "BackSpace", "BackSpace", "BackSpace");
      await ui.type("180");
      let last = "";
      await waitFor(async () => (last = await sizes()) === "180x320", {
        what: "the aspect lock to set the height",
      }).catch((error) => assert.fail(`${error.message}: the inputs read ${last}`));

      await ui.click("button", { text: "Start Compression", exact: true });
      await waitFor(() => pageHas(app, "Compression Successful!"), {
        timeout: 150000,
        what: "the compression to finish",
      });
      assert.match(app.output(), /Final vf filter scale=180:320,/);

      const assets = join(app.home.dataDir, "assets");
      const output = readdirSync(assets).find((name) => name.endsWith(".mp4"));
      assert.ok(output, `an mp4 in ${readdirSync(assets)}`);
      const { stdout } = await run("ffprobe", [
        "-v", "error", "-select_streams", "v:0", "-show_entries",
        "stream=width,height,sample_aspect_ratio:stream_side_data=rotation", "-of", "json",
        join(assets, output),
      ]);
      const [video] = JSON.parse(stdout).streams;
      assert.deepEqual([video.width, video.height], [180, 320]);
      assert.equal(video.sample_aspect_ratio, "1:1");
      assert.equal(video.side_data_list, undefined, "no display matrix turns it again");
    },
  },
];
