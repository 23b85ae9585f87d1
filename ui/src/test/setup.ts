import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, expect } from "vitest";
import { installFakeBridge, type FakeBridge } from "./fake-bridge";

// What jsdom lacks and the router and the component kit call.
window.scrollTo = () => {};
Element.prototype.scrollIntoView ??= () => {};
Element.prototype.hasPointerCapture ??= () => false;
Element.prototype.releasePointerCapture ??= () => {};
// Revoking a URL that is not an object URL does nothing, in jsdom as in the browser.
URL.revokeObjectURL ??= () => {};
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

// findBy… and waitFor give a busy machine more than the default second.
configure({ asyncUtilTimeout: 5000 });

let bridge: FakeBridge;

/** The fake bridge of the running test; it rejects every command the test did not expect. */
export function fakeBridge(): FakeBridge {
  return bridge;
}

beforeEach(() => {
  window.localStorage.clear();
  document.documentElement.className = "";
  bridge = installFakeBridge();
});

afterEach(() => {
  cleanup();
  // The toast service replays its open toasts to every new host: none may reach the next test.
  toast.dismiss();
  expect(
    bridge.unexpected.map((call) => `${call.cmd} ${call.json}`),
    "unexpected commands",
  ).toEqual([]);
});
