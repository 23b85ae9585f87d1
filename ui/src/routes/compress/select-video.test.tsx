import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { VideoInfo } from "@/lib/types";
import { DROP_GUARD_MS } from "@/lib/file-drop";
import { DRAG_DROP_EVENT, DRAG_ENTER_EVENT, DRAG_LEAVE_EVENT } from "@/platform";
import { selectVideo } from "./select-video";
import {
  SOURCE,
  THUMBNAIL,
  fakeBridge,
  metadataOf,
  renderScreen,
  resetScreen,
  sourceInfo,
  thumbnail,
  held,
} from "./test-support";
import { videoCompressionStore as store } from "@/lib/stores/video-compression-store";

beforeEach(resetScreen);

/** The back end's answers for one source file. */
function backEndFor({ size = 2_000_000, info = sourceInfo }: { size?: number; info?: VideoInfo } = {}) {
  return fakeBridge()
    .expect("get_file_metadata", (args) => metadataOf(String(args.filePath), size))
    .expect("get_video_info", info)
    .expect("generate_video_thumbnail", thumbnail);
}

const flush = () => act(async () => {});
const cardText = (label: string) => document.querySelector(`[data-info="${label}"]`)?.textContent;
const initialState = () => JSON.stringify(store.state);

describe("selectVideo", () => {
  it("reads the metadata and the information together, then makes the thumbnail, and fills the job", async () => {
    const bridge = backEndFor({ size: 1001 });
    const metadata = held();
    const info = held();
    bridge.expect("get_file_metadata", () => metadata.promise).expect("get_video_info", () => info.promise);
    const selection = selectVideo(SOURCE);
    await flush();
    // Both asked before either has answered; the thumbnail waits for both answers.
    expect(bridge.calls.map((call) => call.cmd)).toEqual(["get_file_metadata", "get_video_info"]);
    info.resolve(sourceInfo);
    await flush();
    expect(bridge.callsOf("generate_video_thumbnail")).toHaveLength(0);
    metadata.resolve(metadataOf(SOURCE, 1001));
    await selection;
    expect(bridge.calls.map((call) => call.json)).toEqual([
      JSON.stringify({ filePath: SOURCE }),
      JSON.stringify({ videoPath: SOURCE }),
      JSON.stringify({ videoPath: SOURCE }),
    ]);
    expect(bridge.calls.map((call) => call.cmd)).toEqual([
      "get_file_metadata",
      "get_video_info",
      "generate_video_thumbnail",
    ]);
    expect(store.state).toMatchObject({
      id: "job-1",
      isFileSelected: true,
      pathRaw: SOURCE,
      path: bridge.convertFileSrc(SOURCE),
      fileName: "holiday.mov",
      sizeInBytes: 1001,
      size: "1 kB",
      extension: "mov",
      thumbnailPathRaw: THUMBNAIL,
      thumbnailPath: bridge.convertFileSrc(THUMBNAIL),
      isThumbnailGenerating: false,
      videoDurationMilliseconds: 40_000,
      videDurationRaw: "00:00:40.00",
      dimensions: { width: 640, height: 360 },
      fps: 30,
    });
    expect(store.state.config.convertToExtension).toBe("mov");
  });

  it.each([
    ["clip.MKV", "mkv", "mkv"],
    ["clip.m4v", "m4v", "mp4"],
    ["clip.MPG", "mpg", "mp4"],
    ["clip.ts", "ts", "mp4"],
  ])("makes the output format that of %s only when it is one of the five", async (fileName, extension, output) => {
    const path = `/home/user/Videos/${fileName}`;
    backEndFor();
    renderScreen();
    await act(() => selectVideo(path));
    expect(store.state).toMatchObject({ pathRaw: path, extension });
    expect(store.state.config.convertToExtension).toBe(output);
    expect(screen.getByRole("combobox", { name: "Output Format" })).toHaveTextContent(output.toUpperCase());
  });

  it("shows the spinner while the thumbnail is made, then the preview with its cards", async () => {
    let finish: (value: unknown) => void = () => {};
    fakeBridge()
      .expect("get_file_metadata", metadataOf(SOURCE, 52_428_800))
      .expect("get_video_info", { duration: "00:01:02.50", dimensions: [1920, 1080], fps: 59.94 })
      .expect("generate_video_thumbnail", () => new Promise((resolve) => (finish = resolve)));
    renderScreen();
    act(() => void selectVideo(SOURCE));
    expect(await screen.findByRole("status", { name: "Preparing video" })).toBeInTheDocument();
    expect(screen.queryByText("Start New Compression")).not.toBeInTheDocument();
    await act(async () => finish(thumbnail));
    expect(await screen.findByAltText("video to compress")).toHaveAttribute(
      "src",
      fakeBridge().convertFileSrc(THUMBNAIL),
    );
    expect(["Size", "Format", "Duration", "Resolution", "FPS"].map(cardText)).toEqual([
      "52.4 MB",
      "MOV",
      "00:01:02.50",
      "1920 × 1080",
      "60",
    ]);
  });

  it.each<[string, VideoInfo, string | undefined, string | undefined, string | undefined]>([
    ["no frame size", { duration: "00:00:05.00", dimensions: null, fps: 25 }, "00:00:05.00", undefined, "25"],
    ["no duration", { duration: null, dimensions: [640, 360], fps: 23.976 }, "-", "640 × 360", "24"],
    [
      "an unreadable duration and no frame rate",
      { duration: "N/A", dimensions: [640, 360], fps: null },
      "-",
      "640 × 360",
      undefined,
    ],
  ])("accepts a video with %s and shows only the cards it has", async (_name, info, duration, resolution, fps) => {
    backEndFor({ info });
    renderScreen();
    await act(() => selectVideo(SOURCE));
    expect([cardText("Duration"), cardText("Resolution"), cardText("FPS")]).toEqual([duration, resolution, fps]);
    expect("dimensions" in store.state).toBe(info.dimensions !== null);
    expect(store.state.videoDurationMilliseconds).toBe(duration === "-" ? null : 5000);
  });

  it.each([
    ["1000 bytes", () => backEndFor({ size: 1000 }), "Invalid file."],
    ["no metadata", () => backEndFor().expect("get_file_metadata", null), "Invalid file."],
    [
      "a size given as a numeric text",
      () => backEndFor().expect("get_file_metadata", { ...metadataOf(SOURCE, 0), size: "2000000" }),
      "Invalid file.",
    ],
  ])("refuses a file with %s and leaves the store untouched", async (_name, arrange, message) => {
    const bridge = arrange();
    const before = initialState();
    renderScreen();
    await act(() => selectVideo(SOURCE));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(initialState()).toBe(before);
    expect(bridge.callsOf("generate_video_thumbnail")).toHaveLength(0);
    expect(screen.getByText("Start New Compression")).toBeInTheDocument();
  });

  it("refuses an empty path without calling the back end", async () => {
    renderScreen();
    await act(() => selectVideo(""));
    expect(await screen.findByText("Invalid file selected.")).toBeInTheDocument();
    expect(fakeBridge().calls.filter((call) => !call.cmd.startsWith("plugin:"))).toEqual([]);
  });

  it.each(["get_file_metadata", "get_video_info", "generate_video_thumbnail"])(
    "resets the job and shows the pick card when %s is rejected",
    async (failing) => {
      backEndFor().expect(failing, () => {
        throw "Video file is corrupted";
      });
      vi.spyOn(console, "error").mockImplementation(() => {});
      store.state.config.quality = 77; // a reset also drops what was set before
      renderScreen();
      await act(() => selectVideo(SOURCE));
      expect(await screen.findByText("File seems to be corrupted.")).toBeInTheDocument();
      expect(screen.queryByText("Video file is corrupted")).not.toBeInTheDocument();
      expect(store.state.isFileSelected).toBe(false);
      expect(store.state.config.quality).toBe(50);
      expect(screen.getByText("Start New Compression")).toBeInTheDocument();
    },
  );
});

describe("one selection at a time", () => {
  const OTHER = "/home/user/Videos/other.mp4";
  const drop = (path: string) =>
    act(() => fakeBridge().deliver(DRAG_DROP_EVENT, { paths: [path], position: { x: 10, y: 10 } }));

  it("ignores a pick or a drop while a selection awaits its replies, and takes a new one once it has failed", async () => {
    const bridge = backEndFor();
    const metadata = held();
    bridge.expect("get_file_metadata", () => metadata.promise);
    renderScreen();
    await waitFor(() => expect(bridge.listenedEvents()).toHaveLength(3));
    const first = selectVideo(SOURCE);
    await flush();
    // The drop guard has run out, and the pick card still shows.
    await new Promise((resolve) => setTimeout(resolve, DROP_GUARD_MS));
    drop(OTHER);
    await act(() => selectVideo(OTHER));
    expect(bridge.callsOf("get_file_metadata").map((call) => call.args.filePath)).toEqual([SOURCE]);

    vi.spyOn(console, "error").mockImplementation(() => {});
    metadata.reject("No such file");
    await act(() => first);
    expect(await screen.findByText("File seems to be corrupted.")).toBeInTheDocument();
    backEndFor();
    await act(() => selectVideo(OTHER));
    expect(store.state).toMatchObject({ pathRaw: OTHER, fileName: "other.mp4", id: "job-1" });
  });

  it("keeps a selected job when a dialog opened before it was selected answers afterwards", async () => {
    const dialog = held<string | null>();
    const bridge = backEndFor().expect("plugin:dialog|open", () => dialog.promise);
    renderScreen();
    await waitFor(() => expect(bridge.listenedEvents()).toHaveLength(3));
    await userEvent.click(screen.getByRole("button", { name: /Start New Compression/ }));
    drop(SOURCE);
    expect(await screen.findByText("holiday.mov")).toBeInTheDocument();
    const selected = JSON.stringify(store.state);
    await act(async () => dialog.resolve(OTHER));
    expect(JSON.stringify(store.state)).toBe(selected);
    expect(bridge.callsOf("get_file_metadata")).toHaveLength(1);
  });
});

describe("the pick card", () => {
  it("opens the dialog for one video and selects the chosen file", async () => {
    const bridge = backEndFor().expect("plugin:dialog|open", SOURCE);
    renderScreen();
    await userEvent.click(screen.getByRole("button", { name: /Start New Compression/ }));
    expect(await screen.findByText("holiday.mov")).toBeInTheDocument();
    expect(bridge.callsOf("plugin:dialog|open")[0]?.json).toBe(
      JSON.stringify({
        options: {
          title: "Select video to compress",
          multiple: false,
          directory: false,
          filters: [{ name: "video", extensions: ["mp4", "mov", "mkv", "webm", "avi"] }],
        },
      }),
    );
  });

  it.each<[string, () => unknown, "warn" | "error"]>([
    ["dismissed", () => null, "warn"],
    ["failing", () => Promise.reject("dialog failed"), "error"],
  ])("changes nothing when the dialog is %s", async (_name, answer, level) => {
    fakeBridge().expect("plugin:dialog|open", answer);
    const log = vi.spyOn(console, level).mockImplementation(() => {});
    renderScreen();
    await userEvent.click(screen.getByRole("button", { name: /Start New Compression/ }));
    await waitFor(() => expect(log).toHaveBeenCalled());
    if (level === "warn") {
      expect(log).toHaveBeenCalledWith("File selection config is invalid.");
    }
    expect(screen.getByText("Start New Compression")).toBeInTheDocument();
    expect(store.state.isFileSelected).toBe(false);
  });
});

describe("the drop zone", () => {
  const drop = (...paths: string[]) =>
    act(() => fakeBridge().deliver(DRAG_DROP_EVENT, { paths, position: { x: 10, y: 10 } }));
  const listening = () => waitFor(() => expect(fakeBridge().listenedEvents()).toHaveLength(3));

  it("shows the overlay while files are dragged over the window", async () => {
    renderScreen();
    await listening();
    act(() => fakeBridge().deliver(DRAG_ENTER_EVENT, { paths: ["/a.mp4"], position: { x: 1, y: 1 } }));
    expect(document.getElementById("portal")).toHaveTextContent("Drop your video here");
    expect(screen.getByText("Release to start compression")).toBeInTheDocument();
    act(() => fakeBridge().deliver(DRAG_LEAVE_EVENT, null));
    await waitFor(() => expect(screen.queryByText("Drop your video here")).not.toBeInTheDocument());
  });

  it("takes the first of several paths, lower-casing its extension, and stops listening once a file is selected", async () => {
    const upper = "/clips/clip.MOV";
    const bridge = backEndFor();
    renderScreen();
    await listening();
    drop(upper, "/clips/other.mp4");
    expect(await screen.findByText("clip.MOV")).toBeInTheDocument();
    expect(store.state.extension).toBe("mov");
    expect(store.state.config.convertToExtension).toBe("mov");
    expect(bridge.callsOf("get_file_metadata").map((call) => call.args.filePath)).toEqual([upper]);

    await waitFor(() => expect(bridge.listenedEvents()).toEqual([]));
    await new Promise((resolve) => setTimeout(resolve, DROP_GUARD_MS));
    drop("/clips/third.mp4");
    expect(bridge.callsOf("get_file_metadata")).toHaveLength(1);
  });

  it("refuses another extension with a toast, once for a burst of drops", async () => {
    const bridge = fakeBridge();
    const error = vi.spyOn(toast, "error");
    renderScreen();
    await listening();
    drop("/notes/report.txt");
    drop("/clips/b.mp4");
    drop("/notes/README");
    expect(error.mock.calls).toEqual([["Invalid video file."]]);
    expect(bridge.callsOf("get_file_metadata")).toHaveLength(0);
    expect(screen.getByText("Start New Compression")).toBeInTheDocument();
  });
});

describe("the file header", () => {
  it.each([
    ["a name of 50 characters whole", `${"a".repeat(46)}.mp4`, `${"a".repeat(46)}.mp4`],
    ["a longer one shortened", `${"b".repeat(20)}${"c".repeat(30)}0123456789`, `${"b".repeat(20)}...0123456789`],
  ])("shows %s", async (_name, fileName, shown) => {
    backEndFor().expect("get_file_metadata", metadataOf(`/v/${fileName}`, 5000, { fileName }));
    renderScreen();
    await act(() => selectVideo(SOURCE));
    expect(await screen.findByText(shown)).toBeInTheDocument();
  });

  it("gives up the job at once with its close button and deletes nothing", async () => {
    backEndFor();
    renderScreen();
    await act(() => selectVideo(SOURCE));
    await userEvent.click(screen.getByRole("button", { name: "Cancel compression" }));
    expect(screen.getByText("Start New Compression")).toBeInTheDocument();
    expect(store.state.isFileSelected).toBe(false);
    // The fake bridge rejects (and the set-up reports) any delete command.
  });
});
