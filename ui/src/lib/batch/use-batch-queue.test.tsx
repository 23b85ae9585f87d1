// The queue of a mounted batch screen: leaving the screen (unmounting) ends what it started.
import { act, renderHook, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "@/test/setup";
import { runningBatches } from "./run-batch";
import { FakeFiles, held, resetBatchState, webpBatch, webpCompressor } from "./test-support";
import { useBatchQueue } from "./use-batch-queue";

const FOLDER = "/home/me/Shots";

/** FOLDER with a.png and b.png; the first compression waits for `first`. */
function setUp(first: Promise<number>) {
  const bridge = fakeBridge();
  const files = new FakeFiles(bridge);
  files.add(`${FOLDER}/a.png`, 1000).add(`${FOLDER}/b.png`, 1000);
  webpCompressor(bridge, files, [first, 300]);
  return { bridge, files };
}

beforeEach(() => {
  resetBatchState();
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("useBatchQueue: leaving the screen", () => {
  it("ends its run after the row under way, with no further request", async () => {
    const first = held<number>();
    const { bridge, files } = setUp(first.promise);
    bridge.expect("plugin:dialog|open", FOLDER);
    const { result, unmount } = renderHook(() => useBatchQueue(webpBatch));
    await act(() => result.current.chooseFolder());
    expect(result.current.queue.items).toHaveLength(2);
    let run!: Promise<void>;
    act(() => {
      run = result.current.start({ conflictPolicy: "rename" });
    });
    await waitFor(() => expect(bridge.callsOf("compress_image")).toHaveLength(1));

    unmount();
    first.resolve(500);
    await run;
    expect(bridge.callsOf("compress_image")).toHaveLength(1);
    expect(files.in(`${FOLDER}/Vorthanex Output`)).toEqual([`${FOLDER}/Vorthanex Output/a.webp`]);
    expect(toast.success).not.toHaveBeenCalledWith(expect.stringMatching(/^Batch compression completed/));
    expect(runningBatches[webpBatch.activityPrefix]).toBe(false);
  });

  it("scans no folder whose dialog answered after the screen was left", async () => {
    const { bridge } = setUp(Promise.resolve(500));
    const dialog = held<string>();
    bridge.expect("plugin:dialog|open", () => dialog.promise);
    const { result, unmount } = renderHook(() => useBatchQueue(webpBatch));
    const choosing = result.current.chooseFolder();
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(1));

    unmount();
    dialog.resolve(FOLDER);
    await choosing;
    expect(bridge.calls.map((call) => call.cmd)).toEqual(["plugin:dialog|open"]);
    expect(toast.success).not.toHaveBeenCalled();
  });

  it("keeps a screen shown again from starting while the left run finishes its row", async () => {
    const first = held<number>();
    const { bridge } = setUp(first.promise);
    bridge.expect("plugin:dialog|open", FOLDER);
    const left = renderHook(() => useBatchQueue(webpBatch));
    await act(() => left.result.current.chooseFolder());
    act(() => void left.result.current.start({ conflictPolicy: "rename" }));
    await waitFor(() => expect(bridge.callsOf("compress_image")).toHaveLength(1));
    left.unmount();

    const shown = renderHook(() => useBatchQueue(webpBatch));
    await act(() => shown.result.current.chooseFolder());
    expect(shown.result.current).toMatchObject({ earlierRunFinishing: true, canStart: false });
    await act(async () => first.resolve(500));
    await waitFor(() => expect(shown.result.current).toMatchObject({ earlierRunFinishing: false, canStart: true }));
  });
});
