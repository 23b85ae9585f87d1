import { act, render, screen } from "@testing-library/react";
import { LazyMotion, domAnimation } from "motion/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SplashScreen } from "./SplashScreen";

function renderSplash(onComplete: () => void) {
  return render(
    <LazyMotion features={domAnimation}>
      <SplashScreen onComplete={onComplete} />
    </LazyMotion>,
  );
}

const counterText = () => screen.getByText(/^Loading\.\.\. \d+%$/).textContent;
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

// Frames come only when a test draws one, as late as a slow renderer may give them.
let pendingFrames: FrameRequestCallback[] = [];
const runFrame = () =>
  act(() => {
    const callbacks = pendingFrames;
    pendingFrames = [];
    for (const callback of callbacks) callback(performance.now());
  });
// The first frame drawn: its own frame callbacks, then the start of the next one.
const drawFirstFrame = () => {
  runFrame();
  runFrame();
};

describe("SplashScreen", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    pendingFrames = [];
    vi.spyOn(globalThis, "requestAnimationFrame").mockImplementation((callback) => pendingFrames.push(callback));
    vi.spyOn(globalThis, "cancelAnimationFrame").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("counts 0 to 100 in steps of 2 from its first frame and completes once, 1320 ms after it", () => {
    const onComplete = vi.fn();
    renderSplash(onComplete);
    expect(counterText()).toBe("Loading... 0%");
    // The first frame is drawn 300 ms after the mount; the ticks before it count nothing.
    runFrame();
    advance(300);
    expect(counterText()).toBe("Loading... 0%");
    runFrame();

    advance(20);
    expect(counterText()).toBe("Loading... 2%");
    advance(480);
    expect(counterText()).toBe("Loading... 50%");
    advance(500);
    expect(counterText()).toBe("Loading... 100%");

    // The 51st tick (1020 ms) stops the timer; completion follows at 1320 ms.
    advance(319);
    expect(onComplete).not.toHaveBeenCalled();
    advance(1);
    expect(onComplete).toHaveBeenCalledTimes(1);

    advance(5000);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(counterText()).toBe("Loading... 100%");
  });

  // A page that draws in software may serve a 20 ms timer only once a frame, every 100 ms or
  // more; the splash must keep its length all the same.
  it.each([
    { period: 100, at800: "80%" },
    { period: 130, at800: "78%" },
    { period: 400, at800: "80%" },
  ])("keeps its length when ticks are served only every $period ms", ({ period, at800 }) => {
    const fakeInterval = globalThis.setInterval;
    vi.spyOn(globalThis, "setInterval").mockImplementation(((handler: () => void) =>
      fakeInterval(handler, period)) as typeof setInterval);
    const onComplete = vi.fn();
    renderSplash(onComplete);
    drawFirstFrame();

    // The counter shows the time passed at the last tick served, not the number of ticks.
    advance(800);
    expect(counterText()).toBe(`Loading... ${at800}`);
    advance(519);
    expect(onComplete).not.toHaveBeenCalled();
    advance(1);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(counterText()).toBe("Loading... 100%");
    advance(5000);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("stops when unmounted before it completes", () => {
    const onComplete = vi.fn();
    const { unmount } = renderSplash(onComplete);
    drawFirstFrame();
    advance(1100);
    unmount();
    advance(5000);
    expect(onComplete).not.toHaveBeenCalled();
  });

  it("shows the version from the window global, or 1.0.0 without it", () => {
    window.__appVersion = "9.9.9";
    const { unmount } = renderSplash(() => {});
    expect(screen.getByText("v9.9.9")).toBeInTheDocument();
    unmount();
    delete window.__appVersion;
    renderSplash(() => {});
    expect(screen.getByText("v1.0.0")).toBeInTheDocument();
  });
});
