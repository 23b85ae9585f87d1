// The application's memory over passes of the picture corpus through its window: each picture
// goes to compress_image from the page, one after another as Batch Images sends them (to WebP
// at quality 75), and each output is taken away at once. After each pass and some idle
// seconds it prints the USS (private clean + private dirty) and the anonymous memory of the
// application's process and, beside it, of its web process.
//   node bench/memory/window.mjs [passes (default 4)] [idle seconds (default 10)] picture-or-folder...
// Run through bench/memory/run-window.sh, which provides the display and the environment.
import { existsSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync } from "node:fs";
import { extname, join } from "node:path";
import { sleep, startApp } from "../../e2e/lib/harness.mjs";

const [passesText = "4", idleText = "10", ...roots] = process.argv.slice(2);
const passes = Number(passesText);
const idle = Number(idleText) * 1000;
const kinds = new Set([".png", ".jpg", ".jpeg", ".webp", ".gif", ".tif", ".tiff"]);

function collect(path) {
  if (statSync(path).isDirectory()) return readdirSync(path).sort().flatMap((name) => collect(join(path, name)));
  return kinds.has(extname(path).toLowerCase()) ? [path] : [];
}
const pictures = roots.flatMap(collect);

// USS and anonymous memory of one process, in MiB, from /proc/<pid>/smaps_rollup.
function usage(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? 0) / 1024;
  return { uss: field("Private_Clean") + field("Private_Dirty"), anon: field("Anonymous") };
}

// The application's process and its web process, found by their home (the harness gives each
// run one of its own) and their executables.
function processes(home) {
  const found = {};
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (!environ.includes(`HOME=${home}`)) continue;
      const exe = readlinkSync(`/proc/${pid}/exe`);
      if (exe.endsWith("/app")) found.app = pid;
      if (exe.endsWith("WebKitWebProcess")) found.web = pid;
    } catch {
      // gone, or not ours
    }
  }
  return found;
}

const cleanups = [];
const ctx = { defer: (fn) => cleanups.push(fn) };
try {
  const app = await startApp(ctx);
  const pids = processes(app.home.path);
  if (!pids.app) throw new Error("the application's process was not found");
  const report = (label) => {
    const a = usage(pids.app);
    const w = pids.web && existsSync(`/proc/${pids.web}`) ? usage(pids.web) : null;
    console.log(
      `${label}: application USS ${a.uss.toFixed(1).padStart(7)} MiB, anonymous ${a.anon.toFixed(1).padStart(7)} MiB` +
        (w ? `; web process USS ${w.uss.toFixed(1).padStart(7)} MiB, anonymous ${w.anon.toFixed(1).padStart(7)} MiB` : ""),
    );
    return a.uss;
  };
  console.log(`${pictures.length} pictures a pass through the window`);
  report("start ");
  const uss = [];
  for (let pass = 1; pass <= passes; pass += 1) {
    const began = Date.now();
    let failed = 0;
    for (const imagePath of pictures) {
      const reply = await app.invoke("compress_image", { imagePath, convertToExtension: "webp", quality: 75 });
      if (!reply.ok) {
        failed += 1;
        continue;
      }
      rmSync(reply.value.filePath, { force: true });
    }
    const seconds = ((Date.now() - began) / 1000).toFixed(1);
    await sleep(idle);
    uss.push(report(`pass ${pass}`));
    console.log(`        (${seconds} s${failed ? `, ${failed} failed` : ""})`);
  }
  if (uss.length >= 2) {
    console.log(`growth of the application's USS after the first pass: ${((100 * (uss.at(-1) - uss[0])) / uss[0]).toFixed(1)} %`);
  }
} finally {
  for (const fn of cleanups.reverse()) await Promise.resolve(fn()).catch(() => {});
}
