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

describe("SplashScreen", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("counts 0 to 100 in steps of 2 and completes once, 300 ms after the stopping tick", () => {
    const onComplete = vi.fn();
    renderSplash(onComplete);
    expect(counterText()).toBe("Loading... 0%");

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

  it("stops when unmounted before it completes", () => {
    const onComplete = vi.fn();
    const { unmount } = renderSplash(onComplete);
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
