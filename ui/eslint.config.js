import { readdirSync } from "node:fs";
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";
import { defineConfig } from "eslint/config";

// Every folder under src/routes/ is one screen. A screen imports shared code (src/lib/,
// src/components/, src/hooks/, src/platform/) and its own files, never another screen; only
// src/router.tsx and src/main.tsx import screens.
const screens = readdirSync(new URL("./src/routes/", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const deepestScreenFolder = 4;

// One block per screen and per folder depth inside it: a relative path that climbs out of the
// screen's folder lands in src/routes/ and so in another screen.
const screenBoundaries = screens.flatMap((screen) =>
  Array.from({ length: deepestScreenFolder }, (_, depth) => {
    const message = `A screen imports shared code, never another screen: move what "${screen}" needs to src/lib/ or src/components/.`;
    return {
      files: [`src/routes/${screen}/${"*/".repeat(depth)}*.{ts,tsx}`],
      rules: {
        "no-restricted-imports": [
          "error",
          {
            patterns: [
              { regex: `^@/routes/(?!${escape(screen)}(/|$))`, message, caseSensitive: true },
              { regex: `^(\\.\\./){${depth + 1}}(?!\\.\\./)`, message, caseSensitive: true },
              { regex: `^(\\.\\./){${depth + 2}}routes(/|$)`, message, caseSensitive: true },
            ],
          },
        ],
      },
    };
  }),
);

// Shared code imports only downwards: lib → hooks → components → routes. One rule option
// replaces another of the same rule, so each folder's block lists every pattern it keeps.
const noScreen = { regex: "^@/routes(/|$)", message: "Shared code never imports a screen.", caseSensitive: true };
const componentMessage =
  "src/lib/ and src/hooks/ never import a component: move what both need (a type, a function) to src/lib/.";
const noComponent = [
  { regex: "^@/components(/|$)", message: componentMessage, caseSensitive: true },
  // lib/ and hooks/ hold no folder of that name, so a relative path to one climbs to src/.
  { regex: "^(\\.\\./)+components(/|$)", message: componentMessage, caseSensitive: true },
];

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
    files: ["src/lib/**", "src/components/**", "src/hooks/**", "src/platform/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [noScreen] }] },
  },
  {
    files: ["src/lib/**", "src/hooks/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [noScreen, ...noComponent] }] },
  },
  ...screenBoundaries,
  {
    files: ["public/scripts/*.js"],
    languageOptions: { sourceType: "script", globals: globals.browser },
  },
  {
    files: ["tools/*.mjs", "eslint.config.js", "vite.config.ts"],
    languageOptions: { globals: globals.node },
  },
);
