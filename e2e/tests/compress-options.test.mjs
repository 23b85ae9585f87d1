// The Compress Video options in the real window: every control pressed and dragged with the
// real pointer, the crop box turned and cut in the transform editor, and the output read back
// with ffprobe.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { screenshot, sleep, waitFor } from "../lib/harness.mjs";
import { chooseInDialog } from "../lib/access_support.mjs";
import { clipIn, openScreen, probe, shoot } from "../lib/compress_support.mjs";

/** Past the 500 ms after which a slider value or a crop change is stored. */
const SETTLE_MS = 900;

const pageText = (app) => app.session.execute("return document.body.innerText");

/** Chooses `option` in the select labelled `label`. */
async function choose(ui, label, option) {
  await ui.click("[role=combobox]", { text: label, exact: true });
  await ui.click("[role=option]", { text: option, exact: true });
}

/** The crop box as fractions of the picture shown (turned, as the picture is). */
function cropOnPicture(app) {
  return app.session.execute(`
    const box = document.querySelector(".advanced-cropper-rectangle-stencil").getBoundingClientRect();
    const picture = document.querySelector(".advanced-cropper__background").getBoundingClientRect();
    return { left: (box.left - picture.left) / picture.width, top: (box.top - picture.top) / picture.height,
             width: box.width / picture.width, height: box.height / picture.height };`);
}

export const tests = [
  {
    name: "compress video options: mkv, muted, low quality, 25 fps, turned left and cut, read back with ffprobe",
    timeout: 240000,
    async run(ctx) {
      const { app, ui } = await openScreen(ctx);
      const clip = await clipIn(app, "options.mp4", { seconds: 40, size: "640x360", rate: 30 });
      assert.equal((await probe(clip)).audioStreams, 1);

      await ui.click("button", { text: "Start New Compression" });
      await chooseInDialog("Select video to compress", clip);
      await waitFor(async () => (await pageText(app)).includes("Fine-tune your output parameters"), {
        timeout: 20000,
        what: "the configuration panel",
      });

      // The preset list, with the star of the recommended preset and its tooltip.
      await ui.click("[role=combobox]", { text: "Compression Preset:", exact: true });
      const star = await ui.rect("[role=option] [data-icon=star]");
      await ui.moveTo(star.at().x, star.at().y);
      await waitFor(
        () => app.session.execute("return [...document.querySelectorAll('[role=tooltip]')].some((e) => e.textContent === 'Recommended')"),
        { what: "the star's tooltip" },
      );
      ctx.artifact("compress-preset-list.png", await screenshot(ui.windowId));
      // The first Escape closes the tooltip, the next one the list.
      await waitFor(
        async () => {
          await ui.key("Escape");
          return app.session.execute("return !document.querySelector('[role=listbox]')");
        },
        { what: "the preset list to close" },
      );

      await choose(ui, "Output Format", "MKV");
      await ui.click("[role=switch]", { text: "Mute Audio", exact: true });

      await ui.click("[role=switch]", { text: "Quality", exact: true });
      const thumb = await ui.rect("[role=slider]", { text: "Quality" });
      const track = await ui.rect("span[data-orientation=horizontal]:has(> span > [role=slider])");
      await ui.dragPoints(thumb.at(), track.at(0.1, 0.5));
      const level = await app.session.execute(
        "return [document.querySelector('[role=slider][aria-label=Quality]').getAttribute('aria-valuenow'), " +
          "document.querySelector('[role=slider][aria-label=Quality]').closest('.flex-col').querySelector('output').textContent]",
      );
      assert.ok(Number(level[0]) <= 20, `quality ${level[0]}`);
      assert.equal(level[1], "Low");
      await sleep(SETTLE_MS);

      await ui.click("[role=switch]", { text: "FPS", exact: true });
      await choose(ui, "Frames Per Second:", "25");

      await ui.click("[role=switch]", { text: "Transform", exact: true });
      await waitFor(
        () => app.session.execute("return document.querySelector('.advanced-cropper img')?.naturalWidth === 640"),
        { what: "the thumbnail in the cropper" },
      );
      await sleep(SETTLE_MS);
      await ui.click("button[aria-label='Rotate Left']");
      await sleep(SETTLE_MS);
      const stencil = await ui.rect(".advanced-cropper-rectangle-stencil");
      assert.ok(stencil.height > stencil.width * 1.5, "the crop box turned with the picture");
      const edge = await ui.rect(".advanced-cropper-line-wrapper--east");
      await ui.dragPoints(edge.at(), { x: edge.at().x - stencil.width * 0.3, y: edge.at().y });
      await sleep(SETTLE_MS);
      await shoot(ctx, app, ui, "options");

      // Away and back: the editor starts again from the stored crop and turn.
      const cut = await cropOnPicture(app);
      await ui.click("nav a", { text: "Dashboard", exact: true });
      await ui.click("nav a", { text: "Compress Video", exact: true });
      await waitFor(
        () => app.session.execute("return document.querySelector('.advanced-cropper img')?.naturalWidth === 640"),
        { what: "the cropper again" },
      );
      await sleep(SETTLE_MS);
      const restored = await cropOnPicture(app);
      assert.ok(cut.height > 0.95 && cut.width < 0.9, `cut ${JSON.stringify(cut)}`);
      for (const side of ["left", "top", "width", "height"]) {
        assert.ok(Math.abs(restored[side] - cut[side]) < 0.01, `${side}: ${restored[side]} after ${cut[side]}`);
      }

      await ui.click("button", { text: "Start Compression", exact: true });
      // The percentage rises at least twice.
      const seen = [];
      await waitFor(
        async () => {
          const match = /(\d+(?:\.\d)?)%/.exec(await pageText(app));
          const value = match ? Number(match[1]) : null;
          if (value !== null && value !== seen[seen.length - 1]) seen.push(value);
          return seen.length >= 3 || (await pageText(app)).includes("Compression Successful!");
        },
        { timeout: 120000, interval: 50, what: "the percentage to rise" },
      );
      assert.ok(seen.length >= 3, `percentages seen: ${seen}`);
      const locked = await app.session.execute(
        `const panel = document.querySelector("section[aria-label=Configuration]");
         return [...panel.querySelectorAll("[role=switch], [role=combobox]")].map((e) => e.disabled);`,
      );
      assert.ok(locked.length >= 8 && locked.every(Boolean), `disabled: ${locked}`);
      ctx.artifact("compress-options-running.png", await screenshot(ui.windowId));
      assert.deepEqual([...seen].sort((a, b) => a - b), seen, `percentages seen: ${seen}`);
      // The crop preview, drawn from the thumbnail on a canvas and loaded back as a blob: URL.
      const preview = await app.session.execute(
        "const img = document.querySelector('img[alt=\"video to compress\"]'); return img && [img.src.slice(0, 5), img.naturalWidth, img.naturalHeight];",
      );
      assert.equal(preview?.[0], "blob:");
      assert.ok(preview[2] > preview[1] && preview[1] > 0, `preview ${preview}`);

      await waitFor(async () => (await pageText(app)).includes("Compression Successful!"), {
        timeout: 150000,
        what: "the compression to finish",
      });
      const filter = /Final vf filter (\S+)/.exec(app.output())?.[1];
      assert.ok(filter, "the back end printed its filter line");
      const crop = /^transpose=2,crop=(\d+):(\d+):(\d+):(\d+),/.exec(filter);
      assert.ok(crop, filter);
      const [cropWidth, cropHeight] = [Number(crop[1]), Number(crop[2])];
      assert.ok(cropWidth < 360 && cropHeight > 360, filter);

      const assets = join(app.home.dataDir, "assets");
      const output = readdirSync(assets).find((name) => name.endsWith(".mkv"));
      assert.ok(output, `an mkv in ${readdirSync(assets)}`);
      const result = await probe(join(assets, output));
      assert.match(result.format, /matroska/);
      assert.equal(result.audioStreams, 0);
      assert.equal(result.fps, 25);
      const even = (n) => n + (n % 2);
      assert.deepEqual([result.width, result.height], [even(cropWidth), even(cropHeight)]);
      assert.ok(result.height > 360);
    },
  },
];
