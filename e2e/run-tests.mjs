// Runs the end-to-end tests one after another and prints "N passed, N failed".
//   node run-tests.mjs [filter: a regular expression matched against each test's name and file]
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { config, Skip } from "./lib/harness.mjs";

const filter = process.argv[2] ? new RegExp(process.argv[2]) : null;
const dir = new URL("./tests/", import.meta.url).pathname;
mkdirSync(config.out, { recursive: true });

const tests = [];
for (const file of readdirSync(dir).filter((f) => f.endsWith(".test.mjs")).sort()) {
  const module = await import(join(dir, file));
  for (const t of module.tests) tests.push({ ...t, file });
}

let passed = 0;
let failed = 0;
let skipped = 0;
for (const t of tests) {
  if (filter && !filter.test(t.name) && !filter.test(t.file)) continue;
  const cleanups = [];
  const ctx = {
    defer: (fn) => cleanups.push(fn),
    artifact: (name, data) => {
      const path = join(config.out, name);
      writeFileSync(path, data);
      return path;
    },
  };
  const started = Date.now();
  let timer;
  try {
    await Promise.race([
      t.run(ctx),
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`timed out after ${t.timeout ?? 60000} ms`)), t.timeout ?? 60000);
      }),
    ]);
    passed += 1;
    console.log(`ok   ${t.name} (${Date.now() - started} ms)`);
  } catch (error) {
    if (error instanceof Skip) {
      skipped += 1;
      console.log(`skip ${t.name}: ${error.message}`);
      continue;
    }
    failed += 1;
    console.log(`FAIL ${t.name} (${t.file})\n     ${String(error?.stack ?? error).split("\n").join("\n     ")}`);
  } finally {
    clearTimeout(timer);
    for (const fn of cleanups.reverse()) {
      try {
        await fn();
      } catch {
        // Clean-up is best effort.
      }
    }
  }
}
console.log(`${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ""));
process.exit(failed === 0 ? 0 : 1);
