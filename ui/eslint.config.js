import { readdirSync } from "node:fs";
import js from "@eslint/js";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import importX from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";
import { defineConfig } from "eslint/config";

const root = new URL("./", import.meta.url);

// The interface's zones, bottom first. A file imports from its own zone and the zones below it,
// never from one above. The rule checks the file that each import (static, dynamic or a
// re-export) resolves to through tsconfig.json, so no spelling — "@/…", "../…", "./../…" — gets
// around it.
const zones = [
  { name: "platform", paths: ["src/platform"] },
  { name: "lib", paths: ["src/lib"] },
  { name: "hooks", paths: ["src/hooks"] },
  { name: "components", paths: ["src/components"] },
  // Each folder is one screen, which never imports another screen.
  { name: "routes", paths: ["src/routes"] },
  { name: "router/mount/main", paths: ["src/router.tsx", "src/mount.tsx", "src/main.tsx"] },
];

// Tests and test helpers stand outside the order: they import from any zone (a test of the
// frame renders the router), and only they import a test helper or a test.
const tests = ["src/**/*.test.{ts,tsx}"];
const testHelpers = [
  "src/test",
  // Test helpers that still sit in shipped folders, next to the code they exercise.
  "src/lib/batch/test-support.ts",
  "src/components/batch/render-batch-screen.tsx",
  "src/routes/compress/test-support.tsx",
  "src/routes/compress/configuration/test-job.ts",
  "src/routes/compress/configuration/test-cropper.tsx",
];
// Folders that import no project code.
const leaves = ["src/assets", "src/styles"];

// A new folder or file at the top of src/ has to take its place in the table above.
const placed = new Set([...zones.flatMap((zone) => zone.paths), ...testHelpers, ...leaves]);
for (const entry of readdirSync(new URL("src/", root))) {
  if (!placed.has(`src/${entry}`)) {
    throw new Error(`eslint.config.js: src/${entry} is in no zone: add it to the zone table`);
  }
}

const screens = readdirSync(new URL("src/routes/", root), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const order = zones.map((zone) => zone.name).join(" < ");
// One restriction for each zone and each zone above it.
const layerRestrictions = zones.flatMap((zone, index) =>
  zones.slice(index + 1).map((above) => ({
    target: zone.paths,
    from: above.paths,
    message: `"${zone.name}" never imports from "${above.name}" (${order}).`,
  })),
);
const screenRestrictions = screens.map((screen) => ({
  target: `src/routes/${screen}`,
  from: "src/routes",
  except: [`./${screen}`],
  message: `A screen imports shared code, never another screen: move what "${screen}" needs down to lib/ or components/.`,
}));
const testRestrictions = [
  { target: "src", from: testHelpers, message: "Only tests import test helpers." },
  { target: "src", from: tests, message: "Only the test runner loads a test." },
];
const restrictedPaths = (restrictions) => ["error", { basePath: new URL(".", root).pathname, zones: restrictions }];

// Syntax the resolved check cannot see, and the two names that stay in their files: the native
// bridge's global in platform/, its `invoke` in platform/ and lib/commands.ts.
const literalImportOnly = [
  {
    selector: "ImportExpression[source.type!='Literal']",
    message: "import() takes a string literal, so the zones can check what it loads.",
  },
  {
    selector: "TSImportType[argument.literal.value=/^(\\.|\\/|@\\/|src\\/)/]",
    message: "Write a project type as an `import type` declaration, so the zones can check it.",
  },
];
const bridgeMessage = "Only src/platform/ touches the native bridge's global: call the functions of @/platform.";
const bridgeGlobal = [
  "Identifier[name='__VORTHANEX_IPC__']",
  "Literal[value='__VORTHANEX_IPC__']",
  "TemplateElement[value.raw=/__VORTHANEX_IPC__/]",
].map((selector) => ({ selector, message: bridgeMessage }));
const invokeMessage = "Only src/lib/commands.ts calls `invoke`: add a typed command wrapper there.";
const invokeName = [
  "ImportSpecifier[imported.name='invoke']",
  "ExportSpecifier[local.name='invoke']",
  "MemberExpression[property.name='invoke']",
  "ObjectPattern > Property[key.name='invoke']",
].map((selector) => ({ selector, message: invokeMessage }));
const restrictedSyntax = (...bans) => ["error", ...bans.flat()];

export default defineConfig(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    languageOptions: { globals: globals.browser },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "import-x": importX },
    settings: {
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: new URL("tsconfig.json", root).pathname })],
    },
    rules: {
      // An import that does not resolve would pass the zones unchecked.
      "import-x/no-unresolved": "error",
      "import-x/no-restricted-paths": restrictedPaths([
        ...layerRestrictions,
        ...screenRestrictions,
        ...testRestrictions,
      ]),
      "no-restricted-syntax": restrictedSyntax(literalImportOnly, bridgeGlobal, invokeName),
    },
  },
  {
    files: [...tests, ...testHelpers.map((helper) => (helper.includes(".") ? helper : `${helper}/**`))],
    rules: { "import-x/no-restricted-paths": "off" },
  },
  { files: ["src/platform/**"], rules: { "no-restricted-syntax": restrictedSyntax(literalImportOnly) } },
  {
    files: ["src/lib/commands.ts"],
    rules: { "no-restricted-syntax": restrictedSyntax(literalImportOnly, bridgeGlobal) },
  },
  // The fake bridge stands in for the native side, so it installs the global.
  {
    files: ["src/test/fake-bridge.ts"],
    rules: { "no-restricted-syntax": restrictedSyntax(literalImportOnly, invokeName) },
  },
  {
    files: ["public/scripts/*.js"],
    languageOptions: { sourceType: "script", globals: globals.browser },
  },
  {
    files: ["tools/*.mjs", "eslint.config.js", "vite.config.ts"],
    languageOptions: { globals: globals.node },
  },
);
