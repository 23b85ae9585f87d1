// The shared run loop on its own, behind the fake bridge and the small file system that answers
// as the back end does: the pause, a run whose screen was left, and names already taken.
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ConflictPolicy } from "@/lib/defaults";
import { statsStore } from "@/lib/stores/stats";
import type { FakeBridge } from "@/test/fake-bridge";
import { fakeBridge } from "@/test/setup";
import { createBatchQueue, type BatchQueue } from "./batch-queue";
import { abandonQueue, PAUSE_POLL_MS, runBatch, runningBatches } from "./run-batch";
import { scanFolder } from "./scan-folder";
import { FakeFiles, held, resetBatchState, webpBatch, webpCompressor } from "./test-support";

const FOLDER = "/home/me/Shots";
const OUTPUT = `${FOLDER}/Vorthanex Output`;
const ASSETS = "/data/assets";
const policies: ConflictPolicy[] = ["rename", "overwrite", "skip"];

/** A queue scanned from FOLDER holding `sources` (1000 bytes each), and its compressor. */
async function scanned(sources: readonly string[], sizes: ReadonlyArray<number | Promise<number>>) {
  const bridge = fakeBridge();
  const files = new FakeFiles(bridge);
  for (const name of sources) {
    files.add(`${FOLDER}/${name}`, 1000);
  }
  webpCompressor(bridge, files, sizes);
  const queue = createBatchQueue();
  await scanFolder(queue, FOLDER, webpBatch.extensions, webpBatch.noun);
  vi.mocked(toast.success).mockClear();
  return { bridge, files, queue };
}

const statuses = (queue: BatchQueue) => queue.items.map((item) => item.status);
const requests = (bridge: FakeBridge) => bridge.callsOf("compress_image").length;
const activityStatus = (id: string) => statsStore.recentActivities.find((entry) => entry.id === id)?.status;

/** The regular files of `folder` by name, with their sizes. */
function filesIn(files: FakeFiles, folder: string) {
  return Object.fromEntries(files.in(folder).map((path) => [path.slice(folder.length + 1), files.files.get(path)]));
}

/** Whether `promise` has settled once every task due by now has run. */
async function settled(promise: Promise<unknown>) {
  let done = false;
  void promise.then(() => (done = true));
  await vi.advanceTimersByTimeAsync(0);
  return done;
}

beforeEach(() => {
  resetBatchState();
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("runBatch: pause", () => {
  it("lets the row under way finish, holds the next one, and goes on at the first look after Resume", async () => {
    const first = held<number>();
    const { bridge, files, queue } = await scanned(["a.png", "b.png"], [first.promise, 300]);
    const run = runBatch(queue, webpBatch, { conflictPolicy: "rename" });
    await vi.waitFor(() => expect(requests(bridge)).toBe(1));
    queue.isPaused = true;

    // From here the clock is the test's: the first look is set as the row ends.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    first.resolve(500);
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses(queue)).toEqual(["completed", "pending"]);
    expect(filesIn(files, OUTPUT)).toEqual({ "a.webp": 500 });
    await vi.advanceTimersByTimeAsync(10 * PAUSE_POLL_MS);
    expect(requests(bridge)).toBe(1);
    expect(queue.isProcessing).toBe(true);

    queue.isPaused = false;
    await vi.advanceTimersByTimeAsync(PAUSE_POLL_MS - 1);
    expect(requests(bridge)).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(requests(bridge)).toBe(2);
    expect(await settled(run)).toBe(true);
    expect(statuses(queue)).toEqual(["completed", "completed"]);
    expect(toast.success).toHaveBeenCalledWith("Batch compression completed! 2/2 images processed.");
  });

  it("ends as usual when paused during the last row, and clears the pause", async () => {
    const only = held<number>();
    const { bridge, queue } = await scanned(["a.png"], [only.promise]);
    const run = runBatch(queue, webpBatch, { conflictPolicy: "rename" });
    await vi.waitFor(() => expect(requests(bridge)).toBe(1));
    queue.isPaused = true;
    only.resolve(500);
    await run;
    expect([queue.isProcessing, queue.isPaused]).toEqual([false, false]);
    expect(toast.success).toHaveBeenCalledWith("Batch compression completed! 1/1 images processed.");
  });
});

describe("runBatch: the screen left", () => {
  it.each([
    ["before another row", ["a.png", "b.png"], ["completed", "pending"]],
    ["during the last row", ["a.png"], ["completed"]],
  ])(
    "finishes the row under way when left %s, then sends nothing more and says nothing",
    async (_case, sources, rows) => {
      const first = held<number>();
      const { bridge, files, queue } = await scanned(sources, [first.promise, 300]);
      const run = runBatch(queue, webpBatch, { conflictPolicy: "rename" });
      await vi.waitFor(() => expect(requests(bridge)).toBe(1));
      expect(runningBatches[webpBatch.activityPrefix]).toBe(true);

      abandonQueue(queue);
      first.resolve(500);
      await run;
      expect(statuses(queue)).toEqual(rows);
      expect(filesIn(files, OUTPUT)).toEqual({ "a.webp": 500 });
      expect(requests(bridge)).toBe(1);
      expect(toast.success).not.toHaveBeenCalled();
      // A screen shown again may start its own run now.
      expect(runningBatches[webpBatch.activityPrefix]).toBe(false);
    },
  );

  it("ends a paused run at once, without waiting for its next look", async () => {
    const { bridge, files, queue } = await scanned(["a.png", "b.png"], [500, 300]);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const run = runBatch(queue, webpBatch, { conflictPolicy: "rename" });
    queue.isPaused = true;
    expect(await settled(run)).toBe(false);
    expect(bridge.calls.map((call) => call.cmd).at(-1)).toBe("create_directory");

    abandonQueue(queue);
    expect(await settled(run)).toBe(true);
    expect(requests(bridge)).toBe(0);
    expect(filesIn(files, OUTPUT)).toEqual({});
    expect(toast.success).not.toHaveBeenCalled();
    expect([queue.isProcessing, queue.isPaused, runningBatches[webpBatch.activityPrefix]]).toEqual([
      false,
      false,
      false,
    ]);
  });

  it("starts no second run of the same kind while a left one is finishing its row", async () => {
    const first = held<number>();
    const { bridge, files, queue } = await scanned(["a.png"], [first.promise, 300]);
    const run = runBatch(queue, webpBatch, { conflictPolicy: "rename" });
    await vi.waitFor(() => expect(requests(bridge)).toBe(1));
    abandonQueue(queue);

    const again = createBatchQueue();
    await scanFolder(again, FOLDER, webpBatch.extensions, webpBatch.noun);
    await runBatch(again, webpBatch, { conflictPolicy: "rename" });
    expect(statuses(again)).toEqual(["pending"]);
    expect(again.isProcessing).toBe(false);

    first.resolve(500);
    await run;
    await runBatch(again, webpBatch, { conflictPolicy: "rename" });
    expect(statuses(again)).toEqual(["completed"]);
    expect(filesIn(files, OUTPUT)).toEqual({ "a (1).webp": 300, "a.webp": 500 });
  });
});

describe("runBatch: an output name already taken", () => {
  /**
   * The output folder holds an earlier a.webp; at b.webp a symbolic link to a file outside the
   * folder, and at c.webp a dangling one, which get_file_metadata reads as missing. d.webp is free.
   */
  async function withEarlierOutputs() {
    const setUp = await scanned(["a.png", "b.png", "c.png", "d.png"], [400, 300, 200, 100]);
    setUp.files.add(`${OUTPUT}/a.webp`, 7);
    setUp.files.add("/home/me/keep.webp", 99);
    setUp.files.links.set(`${OUTPUT}/b.webp`, "/home/me/keep.webp");
    setUp.files.links.set(`${OUTPUT}/c.webp`, "/home/me/gone.webp");
    return setUp;
  }

  const done = ["completed", "completed", "completed", "completed"];
  const skipped = ["skipped", "skipped", "skipped", "completed"];

  it.each<[ConflictPolicy, Record<string, number>, string[], string[]]>([
    ["rename", { "a (1).webp": 400, "a.webp": 7, "b (1).webp": 300, "c (1).webp": 200, "d.webp": 100 }, done, []],
    // A link is never written through: overwrite gives it the next free name.
    ["overwrite", { "a.webp": 400, "b (1).webp": 300, "c (1).webp": 200, "d.webp": 100 }, done, []],
    // The skipped outputs stay in the back end's assets folder.
    ["skip", { "a.webp": 7, "d.webp": 100 }, skipped, ["img_0.webp", "img_1.webp", "img_2.webp"]],
  ])("under %s", async (policy, outputs, rows, leftInAssets) => {
    const { bridge, files, queue } = await withEarlierOutputs();
    await runBatch(queue, webpBatch, { conflictPolicy: policy });

    expect(filesIn(files, OUTPUT)).toEqual(outputs);
    expect(Object.keys(filesIn(files, ASSETS))).toEqual(leftInAssets);
    expect(files.files.get("/home/me/keep.webp")).toBe(99);
    expect(files.files.has("/home/me/gone.webp")).toBe(false);
    expect(Object.fromEntries(files.links)).toEqual({
      [`${OUTPUT}/b.webp`]: "/home/me/keep.webp",
      [`${OUTPUT}/c.webp`]: "/home/me/gone.webp",
    });
    // The move replaces a file in one step: nothing is deleted first.
    expect(bridge.callsOf("delete_file")).toEqual([]);

    expect(statuses(queue)).toEqual(rows);
    for (const item of queue.items.filter((row) => row.status === "skipped")) {
      expect(item.error).toBe("Skipped: output file already exists");
    }
    const activities = queue.items.map((_item, index) => activityStatus(`shot-${index}`));
    expect(activities).toEqual(rows.map((status) => (status === "skipped" ? "failed" : "completed")));
    const completed = rows.filter((status) => status === "completed").length;
    // Skipped rows were set aside by the policy: the run still succeeded.
    expect(toast.success).toHaveBeenCalledWith(`Batch compression completed! ${completed}/4 images processed.`);
    expect(toast.error).not.toHaveBeenCalled();
  });

  it.each(policies)("never replaces an output placed earlier in the same run, under %s", async (policy) => {
    const { files, queue } = await scanned(["shot.png", "shot.jpg"], [400, 300]);
    await runBatch(queue, webpBatch, { conflictPolicy: policy });
    expect(filesIn(files, OUTPUT)).toEqual({ "shot (1).webp": 300, "shot.webp": 400 });
    expect(statuses(queue)).toEqual(["completed", "completed"]);
  });

  it("keeps the earlier output when the move onto it fails under overwrite", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge, files, queue } = await scanned(["a.png"], [400]);
    files.add(`${OUTPUT}/a.webp`, 7);
    // The back end's move leaves both files as they were when its copy fails.
    bridge.expect("move_file", () => Promise.reject("No space left on device"));
    await runBatch(queue, webpBatch, { conflictPolicy: "overwrite" });

    expect(filesIn(files, OUTPUT)).toEqual({ "a.webp": 7 });
    expect(filesIn(files, ASSETS)).toEqual({ "img_0.webp": 400 });
    expect(queue.items[0]).toMatchObject({
      status: "error",
      error: "Could not move the output",
      reason: "No space left on device",
    });
    expect(activityStatus("shot-0")).toBe("failed");
    expect(error).toHaveBeenCalledWith("Failed to move file:", "No space left on device");
    expect(toast.error).toHaveBeenCalledWith("Batch compression completed! 0/1 images processed.");
    expect(toast.success).not.toHaveBeenCalled();
  });
});
