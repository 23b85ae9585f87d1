// The import zones of eslint.config.js, on sources that each try one way around them: every
// import is judged by the file it resolves to, whatever its spelling.
import { join } from "node:path";
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

const ui = join(__dirname, "..");
const eslint = new ESLint({ cwd: ui });

/** The rules that `code`, linted as the file `file`, breaks. */
async function rulesBrokenBy(file: string, code: string): Promise<(string | null)[]> {
  const [result] = await eslint.lintText(code, { filePath: join(ui, file) });
  return [...new Set((result?.messages ?? []).map((message) => message.ruleId))];
}

const zones = "import-x/no-restricted-paths";
const syntax = "no-restricted-syntax";

describe("the import zones", () => {
  // [file, source, the rules it breaks]
  it.each([
    ["src/lib/probe.ts", 'export * from "../routes/compress/start-compression";', [zones]],
    ["src/components/kit/probe.ts", 'export * from "../../routes/dashboard/DashboardPage";', [zones]],
    ["src/hooks/probe.ts", 'export * from "./../components/page/Figure";', [zones]],
    ["src/lib/probe.ts", 'export const load = () => import("@/components/kit/Spinner");', [zones]],
    ["src/lib/probe.ts", 'export * from "@/hooks/use-theme";', [zones]],
    ["src/platform/probe.ts", 'export * from "@/lib/format";', [zones]],
    ["src/platform/probe.ts", 'export * from "src/lib/format";', [zones]],
    ["src/routes/dashboard/probe.ts", 'export * from "@/router";', [zones]],
    ["src/routes/dashboard/probe.ts", 'export * from "../compress/select-video";', [zones]],
    ["src/routes/dashboard/probe.ts", 'export * from "@/routes/settings/SettingsPage";', [zones]],
    ["src/routes/dashboard/probe.ts", 'export * from "@/test/held";', [zones]],
    ["src/routes/dashboard/probe.ts", 'export * from "../../components/batch/render-batch-screen";', [zones]],
    ["src/lib/probe.ts", 'export * from "./format.test";', [zones]],
    ["src/lib/probe.ts", 'export * from "@/lib/no-such-module";', ["import-x/no-unresolved"]],
    ["src/lib/probe.ts", 'const at = "kit/Spinner"; export const load = () => import(`@/components/${at}`);', [syntax]],
    ["src/lib/probe.ts", 'export type Probe = typeof import("@/routes/compress/start-compression");', [syntax]],
    ["src/routes/dashboard/probe.ts", 'import { invoke } from "@/platform"; export { invoke };', [syntax]],
    ["src/routes/dashboard/probe.ts", 'import * as p from "@/platform"; export const probe = p.invoke;', [syntax]],
    ["src/lib/probe.ts", 'export const probe = async () => (await import("@/platform")).invoke;', [syntax]],
    ["src/routes/dashboard/probe.ts", "export const probe = () => window.__VORTHANEX_IPC__;", [syntax]],
    ["src/lib/probe.ts", 'export const probe = () => Reflect.get(window, "__VORTHANEX_IPC__");', [syntax]],
    // What the zones allow.
    ["src/lib/probe.ts", 'export * from "@/platform"; export * from "./format";', []],
    ["src/routes/dashboard/probe.ts", 'export * from "./StatCard"; export * from "@/components/page/Card";', []],
    ["src/lib/probe.test.ts", 'export * from "@/test/held"; export * from "@/router";', []],
    ["src/lib/commands.ts", 'import { invoke } from "@/platform"; export { invoke };', []],
    ["src/platform/probe.ts", "export const probe = () => window.__VORTHANEX_IPC__;", []],
  ])(
    "%s: %s",
    async (file, code, rules) => {
      expect(await rulesBrokenBy(file, code)).toEqual(rules);
      // The first case loads ESLint and its resolver.
    },
    60_000,
  );
});
