// The sidebar in the real window, pressed with the real pointer.
import { startApp, waitFor } from "../lib/harness.mjs";
import { pointer } from "../lib/pointer.mjs";

const screens = [
  ["Compress Video", "/compress"],
  ["Batch Videos", "/batch"],
  ["Compress Image", "/image-compress"],
  ["Batch Images", "/image-batch"],
  ["Settings", "/settings"],
  ["Dashboard", "/"],
];

export const tests = [
  {
    name: "each sidebar link pressed with the pointer shows its screen and is marked current",
    timeout: 90000,
    async run(ctx) {
      const app = await startApp(ctx);
      const ui = await pointer(app);
      for (const [label, path] of screens) {
        await ui.click("nav a", { text: label, exact: true });
        await waitFor(
          () =>
            app.session.execute(
              `const [label, path] = arguments;
               const link = [...document.querySelectorAll("nav a")].find((a) => a.textContent.trim() === label);
               return link && link.getAttribute("aria-current") === "page" && link.getAttribute("href") === path;`,
              label,
              path,
            ),
          { what: `the ${label} screen` },
        );
      }
    },
  },
];
