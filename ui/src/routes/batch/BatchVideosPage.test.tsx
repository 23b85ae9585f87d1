import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderBatchScreen } from "@/components/batch/render-batch-screen";
import { FakeFiles, folderOf, held, resetBatchState } from "@/lib/batch/test-support";
import { DEFAULTS_STORAGE_KEY } from "@/lib/defaults";
import { statsStore } from "@/lib/stores/stats";
import type { FakeBridge } from "@/test/fake-bridge";
import { fakeBridge } from "@/test/setup";
import { BatchVideosPage } from "./BatchVideosPage";

const FOLDER = "/media/clips";
const OUTPUT = `${FOLDER}/Vorthanex Output`;

type Outcome = number | "reject" | Promise<number>;

/** compress_video writes `assets/<videoId>.<ext>` with the size given for the source's name. */
function compressor(bridge: FakeBridge, files: FakeFiles, outcomes: Record<string, Outcome>) {
  const requestedAt: number[] = [];
  bridge.expect("compress_video", async ({ videoPath, videoId, convertToExtension }) => {
    requestedAt.push(Date.now());
    const name = String(videoPath).slice(FOLDER.length + 1);
    const outcome = await outcomes[name];
    if (outcome === "reject" || outcome === undefined) {
      throw "Video is corrupted.";
    }
    const filePath = `/data/assets/${String(videoId)}.${String(convertToExtension)}`;
    files.files.set(filePath, outcome);
    return {
      fileName: filePath.slice(13),
      filePath,
      actualEncoder: "cpu",
      actualEncoderLabel: "CPU (libx264)",
      didFallbackToCpu: true,
    };
  });
  return requestedAt;
}

function setUp(
  entries: ReadonlyArray<readonly [string, number | null]>,
  outcomes: Record<string, Outcome>,
  subfolders: string[] = [],
) {
  const bridge = fakeBridge();
  const files = new FakeFiles(bridge);
  bridge.expect("get_available_video_encoders", [{ id: "cpu", label: "CPU (libx264)", isHardware: false }]);
  folderOf(bridge, files, FOLDER, entries, subfolders);
  const requestedAt = compressor(bridge, files, outcomes);
  return { bridge, files, requestedAt };
}

type User = ReturnType<typeof userEvent.setup>;

async function chooseFolder(user: User) {
  await user.click(screen.getByText(/^(Select|Change) Folder$/).closest("button")!);
}

/** Chooses the folder and waits for its scan to find `count` videos. */
async function scan(user: User, count: number) {
  await chooseFolder(user);
  await screen.findByText(`Found ${count} video(s)`);
}

function rows() {
  return screen
    .getAllByRole("row")
    .slice(1)
    .map((row) => {
      const cells = within(row)
        .getAllByRole("cell")
        .map((cell) => cell.textContent ?? "");
      return {
        status: row.dataset.status,
        name: cells[1],
        original: cells[2],
        compressed: cells[3],
        encoder: cells[4],
        savings: cells[5],
      };
    });
}

/** The tooltip of each row's status icon. */
const statusTooltips = () =>
  [...document.querySelectorAll("tbody tr[data-status] [role=img]")].map((icon) => icon.getAttribute("title"));

// Found by text: role queries over the whole screen are slow in jsdom.
const startButton = () => screen.getByText("Start Batch").closest("button")!;

async function runToEnd(user: User) {
  await user.click(startButton());
  return screen.findByText(/^Batch compression completed!/, {}, { timeout: 4000 });
}

/** a.mp4 and b.mp4 scanned and a run started, with the reply for a.mp4 held back. */
async function startWithFirstRowHeld() {
  const user = userEvent.setup({ pointerEventsCheck: 0 });
  const first = held<number>();
  const { bridge, requestedAt } = setUp(
    [
      ["a.mp4", 1000],
      ["b.mp4", 1000],
    ],
    { "a.mp4": first.promise, "b.mp4": 400 },
  );
  const screenVisits = await renderBatchScreen(BatchVideosPage);
  await scan(user, 2);
  await user.click(startButton());
  await waitFor(() => expect(bridge.callsOf("compress_video")).toHaveLength(1));
  return { user, first, bridge, requestedAt, ...screenVisits };
}

/** The files of the output folder by name, with their sizes. */
function outputsIn(files: FakeFiles) {
  return Object.fromEntries(files.in(OUTPUT).map((path) => [path.slice(OUTPUT.length + 1), files.files.get(path)]));
}

const activity = (id: string) => statsStore.recentActivities.find((entry) => entry.id === id);

// A screen in jsdom is slow to query; the runs themselves take milliseconds.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(resetBatchState);

describe("Batch Videos: choosing a folder", () => {
  it("lists the videos of the folder itself with their sizes, extensions compared in lower case", async () => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge } = setUp(
      [
        ["a.mp4", 1_500_000],
        ["notes.txt", 10],
        ["Movie.MKV", 2_000_000],
        ["unreadable.webm", null],
      ],
      {},
      ["sub", "Vorthanex Output"],
    );
    await renderBatchScreen(BatchVideosPage);
    expect(screen.getByText("No videos selected. Choose a folder to begin.")).toBeInTheDocument();
    await chooseFolder(user);
    expect(await screen.findByText("Found 3 video(s)")).toBeInTheDocument();
    expect(bridge.callsOf("plugin:dialog|open")[0]!.args).toEqual({
      options: { title: "Select folder containing videos", multiple: false, directory: true },
    });
    expect(rows().map(({ status, name, original }) => [status, name, original])).toEqual([
      ["pending", "a.mp4", "1.5 MB"],
      ["pending", "Movie.MKV", "2 MB"],
      ["pending", "unreadable.webm", ""],
    ]);
    expect(screen.getByText("Total Items: 3")).toBeInTheDocument();
    expect(screen.getByText("Completed: 0")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Change Folder" })).toBeEnabled();
    expect(startButton()).toBeEnabled();
  });

  it.each<[string, { dialog?: () => unknown; listing?: () => unknown }, string]>([
    ["the dialog fails", { dialog: () => Promise.reject("dialog failed") }, "Failed to select folder"],
    ["the listing fails", { listing: () => Promise.reject("forbidden path: /media/clips") }, "Failed to scan folder"],
    [
      "no video is listed",
      { listing: () => [{ name: "notes.txt", isDirectory: false, isFile: true, isSymlink: false }] },
      "No video files found in the selected folder",
    ],
  ])("when %s it says so and keeps the queue", async (_case, { dialog, listing }, message) => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge } = setUp([["a.mp4", 1000]], {});
    await renderBatchScreen(BatchVideosPage);
    await scan(user, 1);
    if (dialog) bridge.expect("plugin:dialog|open", dialog);
    if (listing) bridge.expect("plugin:fs|read_dir", listing);
    await chooseFolder(user);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(rows().map((row) => row.name)).toEqual(["a.mp4"]);
  });

  it("does nothing when the dialog is dismissed", async () => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge } = setUp([], {});
    bridge.expect("plugin:dialog|open", null);
    await renderBatchScreen(BatchVideosPage);
    await chooseFolder(user);
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|open")).toHaveLength(1));
    expect(bridge.callsOf("plugin:fs|read_dir")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "Select Folder" })).toBeInTheDocument();
  });
});

describe("Batch Videos: a run", () => {
  it("sends the stored defaults read at this visit, moves every output beside the sources and records it", async () => {
    window.localStorage.setItem(
      DEFAULTS_STORAGE_KEY,
      JSON.stringify({
        presetName: "thunderbolt",
        quality: 30,
        outputFormat: "mkv",
        shouldMuteVideo: true,
        preferredEncoder: "cpu",
      }),
    );
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge, files } = setUp(
      [
        ["a.mp4", 2_000_000],
        ["b.mov", 1_000_000],
      ],
      { "a.mp4": 850_000, "b.mov": 1_100_000 },
    );
    await renderBatchScreen(BatchVideosPage);
    await scan(user, 2);
    const ended = await runToEnd(user);
    expect(ended).toHaveTextContent("Batch compression completed! 2/2 videos processed.");
    expect(ended.closest("[data-sonner-toast]")).toHaveAttribute("data-type", "success");

    expect(bridge.callsOf("create_directory").map((call) => call.args.path)).toEqual([OUTPUT]);
    expect(bridge.callsOf("compress_video").map((call) => call.json)).toEqual([
      '{"videoPath":"/media/clips/a.mp4","convertToExtension":"mkv","presetName":"thunderbolt","videoId":"batch-0","preferredEncoder":"cpu","shouldMuteVideo":true,"quality":30}',
      '{"videoPath":"/media/clips/b.mov","convertToExtension":"mkv","presetName":"thunderbolt","videoId":"batch-1","preferredEncoder":"cpu","shouldMuteVideo":true,"quality":30}',
    ]);
    expect(files.in(OUTPUT)).toEqual([`${OUTPUT}/a.mkv`, `${OUTPUT}/b.mkv`]);
    expect(files.in("/data/assets")).toEqual([]);
    expect(rows()).toEqual([
      {
        status: "completed",
        name: "a.mp4",
        original: "2 MB",
        compressed: "850 kB",
        encoder: "CPU (libx264) (Fallback CPU)",
        savings: "-57.5%",
      },
      {
        status: "completed",
        name: "b.mov",
        original: "1 MB",
        compressed: "1.1 MB",
        encoder: "CPU (libx264) (Fallback CPU)",
        savings: "+10.0%",
      },
    ]);
    expect(screen.getByText("+10.0%")).toHaveAttribute("data-tone", "grew");
    expect(screen.getByText("-57.5%")).toHaveAttribute("data-tone", "saved");
    expect(screen.getByText("Completed: 2")).toBeInTheDocument();
    expect(
      statsStore.recentActivities.map(({ id, fileName, status, compressedSize, savedBytes }) => [
        id,
        fileName,
        status,
        compressedSize,
        savedBytes,
      ]),
    ).toEqual([
      ["batch-1", "b.mov", "completed", 1_100_000, 0],
      ["batch-0", "a.mp4", "completed", 850_000, 1_150_000],
    ]);
    expect([statsStore.filesProcessed, statsStore.totalSavedBytes]).toEqual([2, 1_150_000]);
    // Nothing is left to do until a row is pending again.
    expect(startButton()).toBeDisabled();
  });

  it.each([
    ["rename", { "clip (1).mp4": 7, "clip (2).mp4": 400, "clip.mp4": 7 }, "completed", []],
    ["overwrite", { "clip (1).mp4": 7, "clip.mp4": 400 }, "completed", []],
    ["skip", { "clip (1).mp4": 7, "clip.mp4": 7 }, "skipped", ["/data/assets/batch-0.mp4"]],
  ])("an existing output with the policy %s", async (policy, outputs, status, leftInAssets) => {
    window.localStorage.setItem(DEFAULTS_STORAGE_KEY, JSON.stringify({ conflictPolicy: policy }));
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge, files } = setUp([["clip.mp4", 1000]], { "clip.mp4": 400 });
    files.add(`${OUTPUT}/clip.mp4`, 7).add(`${OUTPUT}/clip (1).mp4`, 7);
    await renderBatchScreen(BatchVideosPage);
    await scan(user, 1);
    await runToEnd(user);

    expect(outputsIn(files)).toEqual(outputs);
    expect(files.in("/data/assets")).toEqual(leftInAssets);
    expect(rows()[0]!.status).toBe(status);
    // "overwrite" moves the new output onto the old one, which the move replaces in one step.
    expect(bridge.callsOf("delete_file")).toEqual([]);
    // A row skipped because of its output fails its activity, and counts nothing.
    expect(activity("batch-0")?.status).toBe(status === "skipped" ? "failed" : "completed");
    expect(statsStore.filesProcessed).toBe(status === "skipped" ? 0 : 1);
  });

  it.each(["rename", "overwrite", "skip"])(
    "never replaces an output of the same run: clip.mp4 and clip.MOV under %s",
    async (policy) => {
      window.localStorage.setItem(DEFAULTS_STORAGE_KEY, JSON.stringify({ conflictPolicy: policy }));
      const user = userEvent.setup({ pointerEventsCheck: 0 });
      const { files } = setUp(
        [
          ["clip.mp4", 1000],
          ["clip.MOV", 2000],
        ],
        { "clip.mp4": 400, "clip.MOV": 900 },
      );
      await renderBatchScreen(BatchVideosPage);
      await scan(user, 2);
      expect(await runToEnd(user)).toHaveTextContent("Batch compression completed! 2/2 videos processed.");
      expect(outputsIn(files)).toEqual({ "clip (1).mp4": 900, "clip.mp4": 400 });
      expect(rows().map((row) => row.status)).toEqual(["completed", "completed"]);
    },
  );

  it("keeps the earlier output when the move onto it fails under overwrite", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    window.localStorage.setItem(DEFAULTS_STORAGE_KEY, JSON.stringify({ conflictPolicy: "overwrite" }));
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge, files } = setUp([["clip.mp4", 1000]], { "clip.mp4": 400 });
    files.add(`${OUTPUT}/clip.mp4`, 7);
    // The back end's move leaves both files as they were when the copy fails.
    bridge.expect("move_file", () => Promise.reject("No space left on device"));
    await renderBatchScreen(BatchVideosPage);
    await scan(user, 1);
    expect(await runToEnd(user)).toHaveTextContent("0/1 videos processed.");
    expect(outputsIn(files)).toEqual({ "clip.mp4": 7 });
    expect(files.in("/data/assets")).toEqual(["/data/assets/batch-0.mp4"]);
    expect(rows()[0]!.status).toBe("error");
    expect(error).toHaveBeenCalledWith("Failed to move file:", "No space left on device");
  });

  it.each(["overwrite", "rename"])(
    "writes nothing through a symbolic link at the output's name under %s",
    async (policy) => {
      window.localStorage.setItem(DEFAULTS_STORAGE_KEY, JSON.stringify({ conflictPolicy: policy }));
      const user = userEvent.setup({ pointerEventsCheck: 0 });
      const { files } = setUp(
        [
          ["clip.mp4", 1000],
          ["other.mp4", 1000],
        ],
        { "clip.mp4": 400, "other.mp4": 300 },
      );
      files.add("/home/me/keep.mp4", 99);
      files.createDirectory(OUTPUT);
      files.links.set(`${OUTPUT}/clip.mp4`, "/home/me/keep.mp4");
      // Dangling: get_file_metadata answers as for a missing file.
      files.links.set(`${OUTPUT}/other.mp4`, "/home/me/gone.mp4");
      await renderBatchScreen(BatchVideosPage);
      await scan(user, 2);
      expect(await runToEnd(user)).toHaveTextContent("2/2 videos processed.");
      expect(outputsIn(files)).toEqual({ "clip (1).mp4": 400, "other (1).mp4": 300 });
      expect(files.files.get("/home/me/keep.mp4")).toBe(99);
      expect(files.files.has("/home/me/gone.mp4")).toBe(false);
      expect([...files.links.keys()]).toEqual([`${OUTPUT}/clip.mp4`, `${OUTPUT}/other.mp4`]);
    },
  );

  it("ends a row whose request or move fails as an error with a failed activity, and counts only the others", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge, files } = setUp(
      [
        ["a.mp4", 1000],
        ["b.mp4", 1000],
        ["c.mp4", 1000],
        ["d.mp4", 1000],
        ["e.mp4", 1000],
      ],
      { "a.mp4": 500, "b.mp4": "reject", "c.mp4": 500, "d.mp4": 500, "e.mp4": 500 },
    );
    // The move of c.mp4's output fails.
    bridge.expect("move_file", ({ from, to }) => {
      if (String(from).includes("batch-2")) throw "Permission denied";
      return files.move(String(from), String(to));
    });
    await renderBatchScreen(BatchVideosPage);
    await scan(user, 5);
    const ended = await runToEnd(user);
    expect(ended).toHaveTextContent("Batch compression completed! 3/5 videos processed.");
    expect(ended.closest("[data-sonner-toast]")).toHaveAttribute("data-type", "error");

    expect(rows().map((row) => row.status)).toEqual(["completed", "error", "error", "completed", "completed"]);
    // The table shows why a row failed only in its status tooltip, in the back end's words.
    expect(screen.queryByText("Compression failed")).not.toBeInTheDocument();
    expect(screen.queryByText("Could not move the output")).not.toBeInTheDocument();
    expect(statusTooltips()).toEqual([
      "completed",
      "Video is corrupted.",
      "Permission denied",
      "completed",
      "completed",
    ]);
    expect(error).toHaveBeenCalledWith("Compression error:", "Video is corrupted.");
    expect(error).toHaveBeenCalledWith("Failed to move file:", "Permission denied");
    expect(files.in("/data/assets")).toEqual(["/data/assets/batch-2.mp4"]);
    expect(["batch-1", "batch-2"].map((id) => activity(id)?.status)).toEqual(["failed", "failed"]);
    expect([statsStore.filesProcessed, statsStore.totalSavedBytes]).toEqual([3, 1500]);
    expect(bridge.callsOf("compress_video")).toHaveLength(5);
  });

  it("completes a row whose output size cannot be read without counting its source as saved", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge, files } = setUp(
      [
        ["a.mp4", 1000],
        ["b.mp4", null],
      ],
      { "a.mp4": 500, "b.mp4": 500 },
    );
    await renderBatchScreen(BatchVideosPage);
    await scan(user, 2);
    // The back end cannot read a's output.
    bridge.expect("get_file_metadata", ({ filePath }) => {
      if (filePath === "/data/assets/batch-0.mp4") throw "Permission denied";
      return files.metadata(String(filePath));
    });
    expect(await runToEnd(user)).toHaveTextContent("2/2 videos processed.");
    expect(error).toHaveBeenCalledWith("Failed to get compressed file metadata:", "Permission denied");
    expect(rows().map(({ status, compressed, savings }) => [status, compressed, savings])).toEqual([
      ["completed", "-", "-"],
      ["completed", "500 B", "-"],
    ]);
    expect(files.in(OUTPUT)).toEqual([`${OUTPUT}/a.mp4`, `${OUTPUT}/b.mp4`]);
    expect(statsStore.recentActivities.map(({ id, status, savedBytes }) => [id, status, savedBytes])).toEqual([
      ["batch-1", "completed", 0],
      ["batch-0", "completed", 0],
    ]);
    expect([statsStore.filesProcessed, statsStore.totalSavedBytes]).toEqual([2, 0]);
  });
});

describe("Batch Videos: pause, row actions and a second run", () => {
  it("a pause lets the row finish and holds the next one; Resume is taken up at the next look, 250 ms apart", async () => {
    const { user, first, bridge } = await startWithFirstRowHeld();
    expect(startButton()).toBeDisabled();
    expect(screen.getByRole("button", { name: "Change Folder" })).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Pause" }));
    // A change during the run is for the next run.
    screen.getByRole("slider", { name: "Quality" }).focus();
    await user.keyboard("{ArrowRight}");
    expect(screen.getByText("51%")).toBeInTheDocument();

    // The clock is the test's from here: the loop's first look is set when the row has finished,
    // before any time passes.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await act(async () => first.resolve(500));
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(rows()[0]!.status).toBe("completed");
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(bridge.callsOf("compress_video")).toHaveLength(1);
      expect(rows()[1]!.status).toBe("pending");

      // Looks at 1000 ms and then at 1250 ms.
      fireEvent.click(screen.getByRole("button", { name: "Resume" }));
      await act(() => vi.advanceTimersByTimeAsync(249));
      expect(bridge.callsOf("compress_video")).toHaveLength(1);
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(bridge.callsOf("compress_video")).toHaveLength(2);
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(rows()[1]!.status).toBe("completed");
    } finally {
      vi.useRealTimers();
    }
    expect(bridge.callsOf("compress_video")[1]!.args.quality).toBe(50);
    expect(screen.queryByRole("button", { name: /Pause|Resume/ })).not.toBeInTheDocument();
  });

  it("Skip, Retry and Remove edit the queue between runs; a second run does only the pending rows", async () => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge } = setUp(
      [
        ["a.mp4", 1000],
        ["b.mp4", 1000],
        ["c.mp4", 1000],
        ["d.mp4", 1000],
      ],
      {
        "a.mp4": 500,
        "b.mp4": 500,
        "c.mp4": "reject",
        "d.mp4": 500,
      },
    );
    vi.spyOn(console, "error").mockImplementation(() => {});
    await renderBatchScreen(BatchVideosPage);
    await scan(user, 4);
    const rowOf = (name: string) => screen.getByText(name).closest("tr")!;
    await user.click(within(rowOf("b.mp4")).getByRole("button", { name: "Skip" }));
    await user.click(within(rowOf("d.mp4")).getByRole("button", { name: "Remove" }));
    expect(rows().map((row) => [row.name, row.status])).toEqual([
      ["a.mp4", "pending"],
      ["b.mp4", "skipped"],
      ["c.mp4", "pending"],
    ]);
    await runToEnd(user);
    expect(rows().map((row) => row.status)).toEqual(["completed", "skipped", "error"]);
    // A row skipped by hand never had an activity.
    expect(statsStore.recentActivities.map((entry) => [entry.id, entry.status])).toEqual([
      ["batch-2", "failed"],
      ["batch-0", "completed"],
    ]);
    expect(startButton()).toBeDisabled();

    await user.click(within(rowOf("b.mp4")).getByRole("button", { name: "Retry" }));
    expect(startButton()).toBeEnabled();
    expect(await runToEnd(user)).toHaveTextContent("Batch compression completed! 2/3 videos processed.");
    expect(bridge.callsOf("compress_video").map((call) => call.args.videoId)).toEqual([
      "batch-0",
      "batch-2",
      "batch-1",
    ]);
    expect(rows().map((row) => row.status)).toEqual(["completed", "completed", "error"]);
  });

  it("keeps the row actions in view but inert during a run", async () => {
    const { user, first } = await startWithFirstRowHeld();
    const second = screen.getByText("b.mp4").closest("tr")!;
    for (const name of ["Skip", "Remove"]) {
      const button = within(second).getByRole("button", { name });
      expect(button).toBeDisabled();
      await user.click(button);
    }
    expect(rows().map((row) => row.status)).toEqual(["processing", "pending"]);
    await act(async () => first.resolve(500));
    await screen.findByText(/^Batch compression completed! 2\/2/);
  });

  it("does not start when the output folder cannot be made", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge } = setUp([["a.mp4", 1000]], { "a.mp4": 500 });
    bridge.expect("create_directory", () => {
      throw "Read-only file system";
    });
    await renderBatchScreen(BatchVideosPage);
    await scan(user, 1);
    await user.click(startButton());
    expect(await screen.findByText("Failed to create output folder")).toBeInTheDocument();
    expect(error).toHaveBeenCalledWith("Failed to create output folder:", "Read-only file system");
    expect(bridge.callsOf("compress_video")).toHaveLength(0);
    expect(rows()[0]!.status).toBe("pending");
    expect(startButton()).toBeEnabled();
    expect(statsStore.recentActivities).toEqual([]);
  });
});

describe("Batch Videos: options", () => {
  const encoderItems = async (user: User) => {
    await user.click(screen.getByRole("combobox", { name: "Encoder" }));
    const items = (await screen.findAllByRole("option")).map((option) => option.textContent);
    await user.keyboard("{Escape}");
    return items;
  };

  it("lists the encoders of the back end after Auto, and only Auto when the list fails", async () => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const bridge = fakeBridge();
    bridge.expect("get_available_video_encoders", [
      { id: "cpu", label: "CPU (libx264)", isHardware: false },
      { id: "h264_nvenc", label: "NVIDIA NVENC", isHardware: true },
    ]);
    const { leave, comeBack } = await renderBatchScreen(BatchVideosPage);
    await act(async () => {});
    expect(await encoderItems(user)).toEqual(["Auto (Recommended)", "CPU (libx264)", "NVIDIA NVENC"]);

    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.expect("get_available_video_encoders", () => Promise.reject("Could not find the sidecar"));
    await leave();
    await comeBack();
    await act(async () => {});
    expect(bridge.callsOf("get_available_video_encoders")).toHaveLength(2);
    expect(await encoderItems(user)).toEqual(["Auto (Recommended)"]);
    expect(errors).toHaveBeenCalledWith("Failed to get available encoders:", "Could not find the sidecar");
  });

  it("reads the stored defaults again at every visit", async () => {
    const bridge = fakeBridge();
    bridge.expect("get_available_video_encoders", []);
    const { leave, comeBack } = await renderBatchScreen(BatchVideosPage);
    const shown = () =>
      ["Preset", "Format", "If Output Exists"].map((name) => screen.getByRole("combobox", { name }).textContent);
    expect(shown()).toEqual(["Ironclad (High)", "MP4", "Rename (Recommended)"]);
    expect(screen.getByText("50%")).toBeInTheDocument();
    expect(screen.getByRole("switch", { name: "Mute Audio" })).not.toBeChecked();

    window.localStorage.setItem(
      DEFAULTS_STORAGE_KEY,
      JSON.stringify({
        presetName: "thunderbolt",
        quality: 45,
        outputFormat: "webm",
        shouldMuteVideo: true,
        conflictPolicy: "skip",
      }),
    );
    await leave();
    await comeBack();
    expect(shown()).toEqual(["Thunderbolt (Fast)", "WEBM", "Skip"]);
    expect(screen.getByText("45%")).toBeInTheDocument();
    expect(screen.getByRole("switch", { name: "Mute Audio" })).toBeChecked();
  });
});

describe("Batch Videos: leaving during a run", () => {
  it("lets the running row finish unseen and keeps a new run from starting beside it", async () => {
    const { user, first, bridge, leave, comeBack } = await startWithFirstRowHeld();

    await leave();
    await comeBack();
    expect(screen.getByText("No videos selected. Choose a folder to begin.")).toBeInTheDocument();
    await scan(user, 2);
    expect(rows().map((row) => row.status)).toEqual(["pending", "pending"]);
    expect(startButton()).toBeDisabled();
    expect(screen.getByText(/The earlier batch is finishing its current video/)).toBeInTheDocument();

    await act(async () => first.resolve(500));
    await waitFor(() => expect(startButton()).toBeEnabled());
    expect(screen.queryByText(/The earlier batch/)).not.toBeInTheDocument();
    // The left run did its row to the end, and no further one; nobody saw it finish.
    expect(activity("batch-0")?.status).toBe("completed");
    expect(bridge.callsOf("compress_video")).toHaveLength(1);
    expect(screen.queryByText(/^Batch compression completed!/)).not.toBeInTheDocument();

    expect(await runToEnd(user)).toHaveTextContent("2/2 videos processed.");
  });

  it("ends a paused run when the screen is left, without waiting for its next look", async () => {
    const { user, first, bridge, leave, comeBack } = await startWithFirstRowHeld();
    await user.click(screen.getByRole("button", { name: "Pause" }));
    // No time passes from here until the run is seen to have ended.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await act(async () => first.resolve(500));
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(screen.getByRole("button", { name: "Resume" })).toBeInTheDocument();

      await leave();
      await comeBack();
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(screen.getByText("No videos selected. Choose a folder to begin.")).toBeInTheDocument();
      expect(screen.queryByText(/The earlier batch is finishing/)).not.toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
    await scan(user, 2);
    expect(startButton()).toBeEnabled();
    expect(bridge.callsOf("compress_video")).toHaveLength(1);
  });
});
