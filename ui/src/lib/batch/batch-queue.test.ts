import { describe, expect, it } from "vitest";
import {
  createBatchQueue,
  hasPendingWork,
  removeItem,
  retryItem,
  skipItem,
  summarize,
  type BatchItem,
  type BatchStatus,
} from "./batch-queue";

const row = (name: string, status: BatchStatus, extra: Partial<BatchItem> = {}): BatchItem => ({
  path: `/in/${name}`,
  name,
  status,
  progress: status === "completed" ? 100 : 0,
  ...extra,
});

/** One row of each status, the skipped and failed ones with their reasons. */
function queueOfEachStatus(isProcessing: boolean) {
  const queue = createBatchQueue();
  queue.items = [
    row("p", "pending"),
    row("w", "processing"),
    row("c", "completed"),
    row("s", "skipped", { error: "Skipped: output file already exists" }),
    row("e", "error", { error: "Compression failed", progress: 40 }),
  ];
  queue.isProcessing = isProcessing;
  return queue;
}

const shown = (items: readonly BatchItem[]) => items.map((item) => [item.name, item.status, item.error ?? null]);

describe("row actions", () => {
  it.each<[string, (queue: ReturnType<typeof createBatchQueue>) => void, (string | null)[][]]>([
    [
      "Skip sets only a pending row aside",
      (queue) => [0, 1, 2, 3, 4].forEach((i) => skipItem(queue, i)),
      [
        ["p", "skipped", null],
        ["w", "processing", null],
        ["c", "completed", null],
        ["s", "skipped", "Skipped: output file already exists"],
        ["e", "error", "Compression failed"],
      ],
    ],
    [
      "Retry makes a skipped or failed row pending again",
      (queue) => [0, 1, 2, 3, 4].forEach((i) => retryItem(queue, i)),
      [
        ["p", "pending", null],
        ["w", "processing", null],
        ["c", "completed", null],
        ["s", "pending", null],
        ["e", "pending", null],
      ],
    ],
    [
      "Remove takes out any row, and a position outside the queue is nothing",
      (queue) => [-1, 5, 3, 0].forEach((i) => removeItem(queue, i)),
      [
        ["w", "processing", null],
        ["c", "completed", null],
        ["e", "error", "Compression failed"],
      ],
    ],
  ])("%s", (_case, act, after) => {
    const queue = queueOfEachStatus(false);
    act(queue);
    expect(shown(queue.items)).toEqual(after);
    expect(queue.items.every((item) => item.status !== "pending" || item.progress === 0)).toBe(true);
  });

  it("none of them acts during a run, whose loop goes by position", () => {
    const queue = queueOfEachStatus(true);
    const before = shown(queue.items);
    for (const index of [0, 1, 2, 3, 4]) {
      skipItem(queue, index);
      retryItem(queue, index);
      removeItem(queue, index);
    }
    expect(shown(queue.items)).toEqual(before);
  });
});

describe("hasPendingWork", () => {
  it.each<[string, BatchStatus[], boolean, boolean]>([
    ["an empty queue", [], false, false],
    ["only finished rows", ["completed", "skipped", "error"], false, false],
    ["a pending row", ["completed", "pending"], false, true],
    ["a pending row during a run", ["processing", "pending"], true, false],
  ])("%s", (_case, statuses, isProcessing, expected) => {
    const items = statuses.map((status, i) => row(`${i}`, status));
    expect(hasPendingWork({ items, isProcessing })).toBe(expected);
  });
});

describe("summarize", () => {
  it("counts the rows, and the bytes saved over the completed ones whose two sizes are known", () => {
    const summary = summarize([
      row("a", "completed", { originalSize: 4000, compressedSize: 1000 }),
      row("b", "completed", { originalSize: 2000, compressedSize: 2500 }),
      // Its source could not be sized at the scan: it counts as completed, not in the bytes.
      row("c", "completed", { compressedSize: 500 }),
      // Its output could not be sized (a video's metadata failed): the same.
      row("g", "completed", { originalSize: 3000, compressedSize: 0 }),
      row("d", "error", { originalSize: 9000 }),
      row("e", "pending", { originalSize: 9000 }),
      row("f", "skipped", { originalSize: 9000 }),
    ]);
    expect(summary).toEqual({
      total: 7,
      completed: 4,
      errors: 1,
      pending: 1,
      totalSaved: 2500,
      avgSavings: (2500 / 6000) * 100,
    });
  });

  it("gives no bytes and no average when no completed row has both sizes", () => {
    expect(summarize([row("a", "completed", { compressedSize: 500 }), row("b", "pending")])).toMatchObject({
      totalSaved: 0,
      avgSavings: 0,
    });
  });
});
