import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "@/test/setup";
import { createBatchQueue } from "./batch-queue";
import { scanFolder } from "./scan-folder";
import { FakeFiles, held } from "./test-support";

const FOLDER = "/home/me/Pictures";
const extensions = ["png", "jpg"];

beforeEach(() => {
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** A queue already holding one row of an earlier scan. */
function queueWithEarlierRow() {
  const queue = createBatchQueue();
  queue.items = [{ path: "/old/x.png", name: "x.png", status: "pending", progress: 0 }];
  return queue;
}

describe("scanFolder", () => {
  it("makes a pending row of each file of the folder itself whose lower-cased extension is listed", async () => {
    const files = new FakeFiles(fakeBridge());
    files.add(`${FOLDER}/Photo.PNG`, 1500).add(`${FOLDER}/notes.txt`, 10).add(`${FOLDER}/locked.jpg`, 2000);
    // A name without a dot is all extension.
    files.add(`${FOLDER}/png`, 3);
    files.add(`${FOLDER}/raw.png/inner.png`, 5);
    files.unreadable.add(`${FOLDER}/locked.jpg`);
    const queue = queueWithEarlierRow();
    await scanFolder(queue, FOLDER, extensions, "image");

    expect(queue.items).toEqual([
      {
        path: `${FOLDER}/Photo.PNG`,
        name: "Photo.PNG",
        status: "pending",
        progress: 0,
        originalSize: 1500,
        originalSizeFormatted: "1.5 kB",
      },
      // The back end cannot read it: the row has no sizes and still runs.
      { path: `${FOLDER}/locked.jpg`, name: "locked.jpg", status: "pending", progress: 0 },
      // get_file_metadata refuses a name without an extension, so it has no sizes either.
      { path: `${FOLDER}/png`, name: "png", status: "pending", progress: 0 },
    ]);
    expect(toast.success).toHaveBeenCalledWith("Found 3 image(s)");
  });

  it.each<[string, (files: FakeFiles) => void, string]>([
    ["nothing matches", (files) => files.add(`${FOLDER}/notes.txt`, 10), "No image files found in the selected folder"],
    // The folder is not there: the listing fails.
    ["the listing fails", () => {}, "Failed to scan folder"],
  ])("keeps the queue and says so when %s", async (_case, fill, message) => {
    const files = new FakeFiles(fakeBridge());
    fill(files);
    const queue = queueWithEarlierRow();
    await scanFolder(queue, FOLDER, extensions, "image");
    expect(queue.items.map((item) => item.name)).toEqual(["x.png"]);
    expect(toast.error).toHaveBeenCalledWith(message);
    expect(toast.success).not.toHaveBeenCalled();
  });

  type Queue = ReturnType<typeof createBatchQueue>;
  const runBegan = (queue: Queue) => (queue.isProcessing = true);
  const screenLeft = (queue: Queue) => (queue.abandoned = true);

  // A run that began is told of a failed listing; a screen that was left is not there to be told.
  it.each<[string, "entries" | "failure", (queue: Queue) => void, string[]]>([
    ["a run of the queue began", "entries", runBegan, []],
    ["a run of the queue began", "failure", runBegan, ["Failed to scan folder"]],
    ["its screen was left", "entries", screenLeft, []],
    ["its screen was left", "failure", screenLeft, []],
  ])("leaves the queue alone when %s before the listing came (%s)", async (_case, answer, meanwhile, errors) => {
    const bridge = fakeBridge();
    const files = new FakeFiles(bridge);
    files.add(`${FOLDER}/a.png`, 1000);
    const listing = held<unknown>();
    bridge.expect("plugin:fs|read_dir", () => listing.promise);
    const queue = queueWithEarlierRow();
    const scan = scanFolder(queue, FOLDER, extensions, "image");
    meanwhile(queue);
    if (answer === "entries") {
      listing.resolve(files.list(FOLDER));
    } else {
      listing.reject("Permission denied");
    }
    await scan;
    expect(queue.items.map((item) => item.name)).toEqual(["x.png"]);
    expect(toast.success).not.toHaveBeenCalled();
    expect(vi.mocked(toast.error).mock.calls.map(([message]) => message)).toEqual(errors);
  });
});
