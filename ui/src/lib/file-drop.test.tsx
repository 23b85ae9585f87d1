import { act, renderHook } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DRAG_DROP_EVENT, DRAG_ENTER_EVENT, DRAG_LEAVE_EVENT } from "@/platform";
import { fakeBridge } from "@/test/setup";
import { DROP_GUARD_MS, extensionOf, useFileDrop } from "./file-drop";

/** Lets the listen calls and their replies go through. */
async function settle() {
  for (let i = 0; i < 5; i++) {
    await act(() => Promise.resolve());
  }
}

function drop(...paths: string[]) {
  act(() => fakeBridge().deliver(DRAG_DROP_EVENT, { paths, position: { x: 1, y: 1 } }));
}

describe("useFileDrop", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("listens only while active and ends its listeners when it turns inactive or unmounts", async () => {
    fakeBridge().expectListening();
    const { rerender, unmount } = renderHook((active: boolean) => useFileDrop({ active, onDropPath: () => {} }), {
      initialProps: false,
    });
    await settle();
    expect(fakeBridge().listenedEvents()).toEqual([]);
    rerender(true);
    await settle();
    expect(fakeBridge().listenedEvents()).toEqual([DRAG_ENTER_EVENT, DRAG_LEAVE_EVENT, DRAG_DROP_EVENT]);
    rerender(false);
    await settle();
    expect(fakeBridge().listenedEvents()).toEqual([]);
    rerender(true);
    await settle();
    unmount();
    await settle();
    expect(fakeBridge().listenedEvents()).toEqual([]);
  });

  it("hands on the first path of a drop, dismisses the toasts, and ignores drops for 1000 ms after", async () => {
    vi.useFakeTimers();
    fakeBridge().expectListening();
    const dismiss = vi.spyOn(toast, "dismiss");
    const onDropPath = vi.fn();
    const onDrop = vi.fn();
    renderHook(() => useFileDrop({ active: true, onDropPath, onDrop }));
    await settle();

    drop("/in/a.png", "/in/b.png");
    expect(onDropPath.mock.calls).toEqual([["/in/a.png"]]);
    expect(dismiss).toHaveBeenCalledTimes(1);

    act(() => vi.advanceTimersByTime(DROP_GUARD_MS - 1));
    drop("/in/c.png");
    expect(onDropPath).toHaveBeenCalledTimes(1);
    expect(dismiss).toHaveBeenCalledTimes(1);

    act(() => vi.advanceTimersByTime(1));
    drop(); // an empty list arms the guard and selects nothing
    drop("/in/d.png");
    expect(onDropPath).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(DROP_GUARD_MS));
    drop("/in/e.png");
    expect(onDropPath.mock.calls.at(-1)).toEqual(["/in/e.png"]);
    expect(onDrop).toHaveBeenCalledTimes(5);
  });

  it.each([
    ["/in/photo.JPEG", "jpeg"],
    ["/in/archive.tar.gz", "gz"],
    ["/in/no-dot", "/in/no-dot"],
  ])("reads the extension of %s as %s", (path, extension) => {
    expect(extensionOf(path)).toBe(extension);
  });
});
