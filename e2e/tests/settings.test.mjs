// The Settings screen in the real window, driven with the real pointer.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { restartApp, screenshot, sleep, startApp, waitFor } from "../lib/harness.mjs";
import { pointer } from "../lib/pointer.mjs";

async function openSettings(app, ui) {
  await ui.click("nav a", { text: "Settings", exact: true });
  await waitFor(() => app.session.execute(`return document.querySelectorAll("[role=combobox]").length === 3`), {
    what: "the Settings screen",
  });
}

/** What the screen shows for each of the defaults, and what is stored. */
const READ_DEFAULTS = `
  const [preset, format, encoder] = [...document.querySelectorAll("[role=combobox]")].map((c) => c.textContent);
  const [mute, customQuality] = [...document.querySelectorAll("[role=switch]")].map((s) => s.getAttribute("aria-checked"));
  const quality = document.querySelector("[role=slider]").getAttribute("aria-valuenow");
  return { shown: { preset, format, encoder, mute, customQuality, quality },
           stored: JSON.parse(localStorage.getItem("vorthanex_defaults")) };
`;

/** Opens the select at `index` and picks the option labelled `label`; gives the options listed. */
async function choose(app, ui, index, label) {
  await ui.click("[role=combobox]", { index });
  const options = await waitFor(
    () => app.session.execute(`const o = [...document.querySelectorAll("[role=option]")].map((e) => e.textContent); return o.length && o;`),
    { what: "the options" },
  );
  await ui.click("[role=option]", { text: label, exact: true });
  await waitFor(() => app.session.execute(`return !document.querySelector("[role=option]")`), { what: "the list to close" });
  return options;
}

export const tests = [
  {
    name: "Settings: a template and single changes made with the pointer are stored at once and survive a restart",
    timeout: 120000,
    async run(ctx) {
      let app = await startApp(ctx);
      let ui = await pointer(app);
      await openSettings(app, ui);

      await ui.click("button", { text: "Web", exact: true });
      let state = await app.session.execute(READ_DEFAULTS);
      assert.deepEqual(state.shown, {
        preset: "Thunderbolt",
        format: "MP4",
        encoder: "Auto (Recommended)",
        mute: "false",
        customQuality: "true",
        quality: "45",
      });

      assert.deepEqual(await choose(app, ui, 1, "MKV"), ["MP4", "MOV", "MKV", "WEBM", "AVI"]);
      // This machine has no hardware encoder the detection accepts.
      assert.deepEqual(await choose(app, ui, 2, "CPU (libx264)"), ["Auto (Recommended)", "CPU (libx264)"]);
      await ui.click("[role=switch]", { index: 0 }); // mute
      await ui.click("[role=switch]", { index: 1 }); // custom quality off again

      // The slider stays usable with custom quality off, and every step of the drag is stored.
      const steps = [];
      await ui.drag("[role=slider]", {
        dx: 120,
        steps: 8,
        onStep: async () => {
          steps.push(
            await app.session.execute(
              `return [document.querySelector("[role=slider]").getAttribute("aria-valuenow"),
                       String(JSON.parse(localStorage.getItem("vorthanex_defaults")).quality)]`,
            ),
          );
        },
      });
      for (const [shownValue, storedValue] of steps) assert.equal(storedValue, shownValue, JSON.stringify(steps));
      const seen = steps.map(([value]) => Number(value));
      assert.ok(new Set(seen).size >= 5, `the drag went through several values: ${seen}`);
      assert.deepEqual([...seen].sort((a, b) => a - b), seen, "the values rise with the drag");
      assert.ok(seen.at(-1) > 45);

      state = await app.session.execute(READ_DEFAULTS);
      const expected = {
        preset: "Thunderbolt",
        format: "MKV",
        encoder: "CPU (libx264)",
        mute: "true",
        customQuality: "false",
        quality: state.shown.quality,
      };
      assert.deepEqual(state.shown, expected);
      assert.deepEqual(state.stored, {
        presetName: "thunderbolt",
        quality: Number(state.shown.quality),
        outputFormat: "mkv",
        shouldMuteVideo: true,
        preferredEncoder: "cpu",
        shouldEnableQuality: false,
        conflictPolicy: "rename",
      });
      const storedBefore = state.stored;

      app = await restartApp(ctx, app);
      ui = await pointer(app);
      await openSettings(app, ui);
      await waitFor(async () => (await app.session.execute(READ_DEFAULTS)).shown.encoder === "CPU (libx264)", {
        what: "the encoder list",
      });
      state = await app.session.execute(READ_DEFAULTS);
      assert.deepEqual(state.shown, expected);
      assert.deepEqual(state.stored, storedBefore);
    },
  },
  {
    name: "Settings: Clear Cache empties assets only on the second press, in both themes",
    timeout: 90000,
    async run(ctx) {
      const app = await startApp(ctx);
      const assets = join(app.home.dataDir, "assets");
      mkdirSync(assets, { recursive: true });
      for (const name of ["thumb.jpg", "job.mp4", "img-out.webp"]) writeFileSync(join(assets, name), "cached bytes");
      const ui = await pointer(app);
      await openSettings(app, ui);
      await sleep(800);
      ctx.artifact("settings-light.png", await screenshot(ui.windowId));

      await ui.click("button[aria-label='Clear cache']");
      await waitFor(() => app.session.execute(`return document.body.innerText.includes("Confirm")`), { what: "the armed button" });
      await sleep(1000);
      assert.deepEqual(readdirSync(assets).sort(), ["img-out.webp", "job.mp4", "thumb.jpg"]);

      // The theme switch of the Appearance section.
      await ui.click("main button[aria-label='Toggle theme']");
      await waitFor(() => app.session.execute(`return document.documentElement.classList.contains("dark")`), {
        what: "the dark theme",
      });
      await ui.moveTo(0, 0);
      await sleep(800);
      ctx.artifact("settings-dark-armed.png", await screenshot(ui.windowId));

      await ui.click("button[aria-label='Confirm clear cache']");
      await waitFor(() => app.session.execute(`return document.body.innerText.includes("All caches were cleared.")`), {
        what: "the success toast",
      });
      assert.deepEqual(readdirSync(assets), []);
      await ui.moveTo(0, 0);
      ctx.artifact("settings-dark-cleared.png", await screenshot(ui.windowId));
      assert.equal(await app.session.execute(`return !!document.querySelector("button[aria-label='Clear cache']")`), true);
    },
  },
];
