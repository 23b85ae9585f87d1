import { beforeEach, describe, expect, it, vi } from "vitest";
import { STATS_STORAGE_KEY, addActivity, completeActivity, failActivity, statsStore, type Activity } from "./stats";

function activity(id: string, overrides: Partial<Activity> = {}): Activity {
  return {
    id,
    fileName: `${id}.mp4`,
    originalSize: 1000,
    compressedSize: null,
    status: "processing",
    timestamp: 1,
    savedBytes: 0,
    ...overrides,
  };
}

/** Lets valtio deliver the notifications of the current turn. */
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(async () => {
  statsStore.totalSavedBytes = 0;
  statsStore.filesProcessed = 0;
  statsStore.recentActivities = [];
  await nextTurn();
});

describe("addActivity", () => {
  it("puts the newest first and drops the oldest beyond 50", () => {
    for (let i = 0; i < 51; i++) {
      addActivity(activity(`job-${i}`));
    }
    expect(statsStore.recentActivities).toHaveLength(50);
    expect(statsStore.recentActivities[0]?.id).toBe("job-50");
    expect(statsStore.recentActivities.at(-1)?.id).toBe("job-1");
  });
});

describe("completeActivity", () => {
  it("completes the newest activity of the id and counts it once", () => {
    addActivity(activity("batch-0", { timestamp: 1 }));
    addActivity(activity("batch-0", { timestamp: 2 }));
    completeActivity("batch-0", 1000, 400);
    completeActivity("batch-0", 1000, 400);
    expect(statsStore.recentActivities.map((a) => [a.timestamp, a.status, a.compressedSize, a.savedBytes])).toEqual([
      [2, "completed", 400, 600],
      [1, "processing", null, 0],
    ]);
    expect([statsStore.totalSavedBytes, statsStore.filesProcessed]).toEqual([600, 1]);
  });

  it("saves nothing when the output is larger than its source", () => {
    statsStore.totalSavedBytes = 500;
    addActivity(activity("a"));
    completeActivity("a", 1000, 1500);
    expect(statsStore.recentActivities[0]).toMatchObject({ status: "completed", compressedSize: 1500, savedBytes: 0 });
    expect([statsStore.totalSavedBytes, statsStore.filesProcessed]).toEqual([500, 1]);
  });

  it("records an unknown id as a completed Unknown File and keeps at most 50", () => {
    vi.spyOn(Date, "now").mockReturnValue(1234);
    for (let i = 0; i < 50; i++) {
      addActivity(activity(`job-${i}`));
    }
    completeActivity("single-9", 2000, 500);
    expect(statsStore.recentActivities).toHaveLength(50);
    expect(statsStore.recentActivities[0]).toEqual({
      id: "single-9",
      fileName: "Unknown File",
      originalSize: 2000,
      compressedSize: 500,
      status: "completed",
      timestamp: 1234,
      savedBytes: 1500,
    });
    expect(statsStore.recentActivities.at(-1)?.id).toBe("job-1");
    expect([statsStore.totalSavedBytes, statsStore.filesProcessed]).toEqual([1500, 1]);
  });
});

describe("failActivity", () => {
  it("fails only the run's own activity, only while it runs, and counts nothing", () => {
    addActivity(activity("batch-0", { timestamp: 1, status: "completed", compressedSize: 400, savedBytes: 600 }));
    addActivity(activity("batch-0", { timestamp: 2 }));
    addActivity(activity("batch-0", { timestamp: 3 }));
    statsStore.totalSavedBytes = 600;
    statsStore.filesProcessed = 1;
    failActivity("batch-0", 2);
    failActivity("batch-0", 1);
    failActivity("batch-0", 99);
    expect(statsStore.recentActivities.map((a) => [a.timestamp, a.status, a.compressedSize, a.savedBytes])).toEqual([
      [3, "processing", null, 0],
      [2, "failed", null, 0],
      [1, "completed", 400, 600],
    ]);
    expect([statsStore.totalSavedBytes, statsStore.filesProcessed]).toEqual([600, 1]);
  });

  it("leaves a failed run that finished after all to be completed", () => {
    addActivity(activity("clip", { timestamp: 5 }));
    failActivity("clip", 5);
    completeActivity("clip", 1000, 300);
    expect(statsStore.recentActivities[0]).toMatchObject({ status: "completed", compressedSize: 300, savedBytes: 700 });
    expect([statsStore.totalSavedBytes, statsStore.filesProcessed]).toEqual([700, 1]);
  });
});

describe("persistence", () => {
  it("writes the whole record once for all the changes of one turn", async () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    addActivity(activity("a"));
    addActivity(activity("b"));
    completeActivity("a", 1000, 250);
    await nextTurn();
    const writes = setItem.mock.calls.filter(([key]) => key === STATS_STORAGE_KEY);
    expect(writes).toHaveLength(1);
    expect(JSON.parse(writes[0]![1])).toMatchObject({
      totalSavedBytes: 750,
      filesProcessed: 1,
      recentActivities: [{ id: "b" }, { id: "a", status: "completed" }],
    });
  });

  it("keeps the record in memory and logs when the write fails", async () => {
    const failure = new Error("full");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw failure;
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    addActivity(activity("a"));
    await nextTurn();
    expect(error).toHaveBeenCalledWith("Failed to save stats", failure);
    expect(statsStore.recentActivities).toHaveLength(1);
  });
});

describe("statistics at start", () => {
  async function startWith(stored: string | null) {
    if (stored !== null) {
      window.localStorage.setItem(STATS_STORAGE_KEY, stored);
    }
    vi.resetModules();
    const module = await import("./stats");
    return JSON.parse(JSON.stringify(module.statsStore)) as unknown;
  }

  it("uses the stored record", async () => {
    const stored = { totalSavedBytes: 10, filesProcessed: 2, recentActivities: [activity("x", { status: "failed" })] };
    expect(await startWith(JSON.stringify(stored))).toEqual(stored);
  });

  it.each([
    ["nothing stored", null],
    ["an empty text", ""],
  ])("starts empty with %s, without a message", async (_name, stored) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await startWith(stored)).toEqual({ totalSavedBytes: 0, filesProcessed: 0, recentActivities: [] });
    expect(error).not.toHaveBeenCalled();
  });

  it.each([
    ["text that is not JSON", "{oops"],
    ["JSON that is not an object", "42"],
  ])("starts empty and logs with %s", async (_name, stored) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await startWith(stored)).toEqual({ totalSavedBytes: 0, filesProcessed: 0, recentActivities: [] });
    expect(error).toHaveBeenCalledWith("Failed to load stats", expect.anything());
  });

  it("marks a job stored while running as failed, since no job outlives the application", async () => {
    const stored = {
      totalSavedBytes: 600,
      filesProcessed: 1,
      recentActivities: [
        activity("a", { status: "processing" }),
        activity("b", { status: "completed", compressedSize: 400, savedBytes: 600 }),
        activity("c", { status: "failed" }),
      ],
    };
    expect(await startWith(JSON.stringify(stored))).toEqual({
      ...stored,
      recentActivities: [{ ...stored.recentActivities[0], status: "failed" }, ...stored.recentActivities.slice(1)],
    });
  });

  it.each<[string, unknown]>([
    ["null", null],
    ["a text", "batch-0"],
    ["a number", 7],
    ["a list", ["batch-0", "completed"]],
    ["an empty object", {}],
    ["no id", { status: "completed", fileName: "a.mp4" }],
    ["a numeric id", { id: 3, status: "completed" }],
    ["no status", { id: "batch-0", fileName: "a.mp4" }],
    ["a status that is not a text", { id: "batch-0", fileName: "a.mp4", status: { text: "completed" } }],
    ["an unknown status", { id: "batch-0", fileName: "a.mp4", status: "done" }],
    // Members that every object has, which a plain lookup of the status finds.
    ["the status constructor", { id: "batch-0", fileName: "a.mp4", status: "constructor" }],
    ["the status toString", { id: "batch-0", fileName: "a.mp4", status: "toString" }],
    ["no file name", { id: "batch-0", status: "completed" }],
    ["a file name that is an object", { id: "batch-0", fileName: { name: "a.mp4" }, status: "completed" }],
    ["a numeric file name", { id: "batch-0", fileName: 12, status: "failed" }],
  ])("leaves out a damaged activity (%s) and keeps the rest as stored", async (_case, damaged) => {
    const kept = [
      activity("a", { status: "completed", compressedSize: 400, savedBytes: 600 }),
      // Only the id, file name and status are needed; the rest is taken as it is.
      { id: "b", status: "failed", fileName: "b.mp4", originalSize: "big" },
    ];
    const stored = { totalSavedBytes: 600, filesProcessed: 1, recentActivities: [kept[0], damaged, kept[1]] };
    expect(await startWith(JSON.stringify(stored))).toEqual({ ...stored, recentActivities: kept });
  });

  it("replaces members of the wrong type so that the readers keep working", async () => {
    expect(await startWith('{"totalSavedBytes":"x","recentActivities":{}}')).toEqual({
      totalSavedBytes: 0,
      filesProcessed: 0,
      recentActivities: [],
    });
  });
});
