import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { statsStore } from "@/lib/stores/stats";
import type { FileMetadata, VideoCompressionResult } from "@/lib/types";
import { selectVideo } from "./select-video";
import { startCompression } from "./start-compression";
import {
  OUTPUT,
  SOURCE,
  fakeBridge,
  held,
  metadataOf,
  renderScreen,
  resetScreen,
  result,
  selectJob,
  sourceInfo,
} from "./test-support";
import {
  BEFORE_COMPRESSION_STARTED,
  videoCompressionStore as store,
  type VideoJobConfig,
} from "@/lib/stores/video-compression-store";

beforeEach(() => {
  resetScreen();
  statsStore.totalSavedBytes = 0;
  statsStore.filesProcessed = 0;
  statsStore.recentActivities = [];
});

const outputMetadata = (size = 1_000_000) => metadataOf(OUTPUT, size);
const crop = { top: 0, left: 20, width: 600.4, height: 359.5 };

/** The back end finishing the run with `reply` and the output's metadata. */
function finishing(reply: VideoCompressionResult | null = result, metadata: FileMetadata | null = outputMetadata()) {
  return fakeBridge().expect("compress_video", reply).expect("get_file_metadata", metadata);
}

const request = (overrides: string) =>
  `{"videoPath":"${SOURCE}","convertToExtension":"mp4","presetName":"ironclad","videoId":"<run>","preferredEncoder":"auto","shouldMuteVideo":false,${overrides}}`;

/** A run's `videoId`: fresh at each Start, made of the symbols the back end names a file with. */
const RUN_ID = /^[A-Za-z0-9_-]{21}$/;
/** The `videoId` of every `compress_video` request so far. */
const sentVideoIds = () =>
  fakeBridge()
    .callsOf("compress_video")
    .map((call) => String(call.args.videoId));
/** A progress event of the run `videoId`, as the back end emits it. */
const progress = (videoId: string, currentDuration: string) =>
  act(async () =>
    fakeBridge().deliver("VideoCompressionProgress", { videoId, fileName: `${videoId}.mp4`, currentDuration }),
  );
const listenersOfProgress = () =>
  fakeBridge()
    .listenedEvents()
    .filter((event) => event === "VideoCompressionProgress").length;
/** The two presses that cancel the run on the screen. */
async function cancelOnScreen() {
  await userEvent.click(screen.getByRole("button", { name: "Cancel Compression" }));
  await userEvent.click(screen.getByRole("button", { name: "Confirm Cancel" }));
}
/** A state's JSON text as it reads once `runId` is set. */
const withRun = (json: string, runId: string | undefined) => JSON.stringify({ ...JSON.parse(json), runId });

describe("the compress_video request", () => {
  it.each<[string, Partial<VideoJobConfig>, string]>([
    ["Quality off", {}, request(`"quality":101`)],
    ["Quality on at 0", { shouldEnableQuality: true, quality: 0 }, request(`"quality":0`)],
    ["Compress off", { shouldDisableCompression: true }, request(`"quality":101`).replace(`"ironclad"`, "null")],
    ["FPS on, no rate chosen", { shouldEnableCustomFPS: true }, request(`"quality":101`)],
    ["FPS on at 25", { shouldEnableCustomFPS: true, customFPS: 25 }, request(`"quality":101,"fps":"25"`)],
    ["FPS chosen, then switched off", { shouldEnableCustomFPS: false, customFPS: 25 }, request(`"quality":101`)],
    [
      "Dimensions of a crop, with its history",
      {
        shouldEnableCustomDimensions: true,
        customDimensions: [600.4, 359.5],
        shouldTransformVideo: true,
        transformVideoConfig: {
          transforms: { crop, rotate: -90, flip: { horizontal: false, vertical: false } },
          transformsHistory: [
            { type: "rotate", value: -90 },
            { type: "crop", value: crop },
          ],
        },
      },
      request(
        `"quality":101,"dimensions":[600,360],"transformsHistory":[{"type":"rotate","value":-90},{"type":"crop","value":{"top":0,"left":20,"width":600.4,"height":359.5}}]`,
      ),
    ],
    [
      "Dimensions switched off",
      { shouldEnableCustomDimensions: false, customDimensions: [320, 180] },
      request(`"quality":101`),
    ],
    ["Transform on, nothing recorded", { shouldTransformVideo: true }, request(`"quality":101,"transformsHistory":[]`)],
    [
      "Transform off",
      {
        shouldTransformVideo: false,
        transformVideoConfig: {
          transforms: { crop, rotate: 0, flip: { horizontal: false, vertical: false } },
          transformsHistory: [{ type: "rotate", value: -90 }],
        },
      },
      request(`"quality":101`),
    ],
    [
      "other options as stored",
      {
        convertToExtension: "webm",
        presetName: "thunderbolt",
        preferredEncoder: "cpu",
        shouldMuteVideo: true,
        shouldEnableQuality: true,
        quality: 80,
      },
      request(`"quality":80`)
        .replace(`"mp4"`, `"webm"`)
        .replace(`"ironclad"`, `"thunderbolt"`)
        .replace(`"auto"`, `"cpu"`)
        .replace(`"shouldMuteVideo":false`, `"shouldMuteVideo":true`),
    ],
  ])("%s", async (_name, config, json) => {
    selectJob();
    Object.assign(store.state.config, config);
    const bridge = finishing();
    await startCompression();
    const [videoId] = sentVideoIds();
    expect(videoId).toMatch(RUN_ID);
    expect(bridge.callsOf("compress_video").map((call) => call.json)).toEqual([json.replace("<run>", videoId!)]);
    expect(store.state.isCompressionSuccessful).toBe(true);
  });

  it("carries the stored quality when Start comes within 500 ms of a slider move, which is then dropped", async () => {
    selectJob();
    Object.assign(store.state.config, { shouldEnableQuality: true, quality: 50 });
    const bridge = fakeBridge().expect("compress_video", () => new Promise(() => {}));
    renderScreen();
    const slider = await screen.findByRole("slider", { name: "Quality" });
    for (let i = 0; i < 3; i++) {
      fireEvent.keyDown(slider, { key: "PageUp" });
    }
    expect(slider).toHaveAttribute("aria-valuenow", "80");
    // A plain click: the pointer simulation can take longer than the 500 ms on a busy machine.
    fireEvent.click(screen.getByRole("button", { name: "Start Compression" }));
    await new Promise((resolve) => setTimeout(resolve, 600));
    expect(JSON.parse(bridge.callsOf("compress_video")[0]!.json).quality).toBe(50);
    expect(store.state.config.quality).toBe(50);
    expect(store.snapshots.beforeCompressionStarted.config.quality).toBe(50);
  });

  it("starts nothing while the output size is above what the encoders take", async () => {
    selectJob();
    Object.assign(store.state.config, { shouldEnableCustomDimensions: true });
    renderScreen();
    const width = await screen.findByRole("spinbutton", { name: "Width" });
    fireEvent.change(width, { target: { value: "1920960" } });
    expect(await screen.findByText("Width and height can be at most 8192 pixels.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Start Compression" })).toBeDisabled();
    await act(() => startCompression());
    expect(fakeBridge().callsOf("compress_video")).toHaveLength(0);
    expect(store.state.isCompressing).toBe(false);

    finishing();
    fireEvent.change(width, { target: { value: "1280" } });
    await userEvent.click(screen.getByRole("button", { name: "Start Compression" }));
    await waitFor(() => expect(fakeBridge().callsOf("compress_video")).toHaveLength(1));
    expect(fakeBridge().callsOf("compress_video")[0]?.args.dimensions).toEqual([1280, 720]);
  });

  it("starts only one run at a time", async () => {
    selectJob();
    const reply = held<VideoCompressionResult>();
    const bridge = finishing().expect("compress_video", () => reply.promise);
    const first = startCompression();
    await startCompression();
    reply.resolve(result);
    await first;
    expect(bridge.callsOf("compress_video")).toHaveLength(1);
    expect(statsStore.recentActivities).toHaveLength(1);
  });
});

describe("a finished run", () => {
  it.each([
    ["half the size", 1_000_000, "50%"],
    ["a third smaller", 1_333_334, "33.33%"],
    ["as large as its source", 2_000_000, null],
    ["larger than its source", 2_500_000, null],
  ])("shows the sizes and, for an output %s, the saving %s", async (_name, size, savings) => {
    selectJob();
    finishing(result, outputMetadata(size));
    renderScreen();
    await act(() => startCompression());
    expect(screen.getByText("Compression Successful!")).toBeInTheDocument();
    expect(document.querySelector('[data-figure="Original Size"]')).toHaveTextContent("2 MB");
    expect(screen.queryByTestId("savings")?.textContent ?? null).toBe(savings);
    expect(screen.queryByText("Smaller") !== null).toBe(savings !== null);
    expect(screen.getByText("Encoder Used: CPU (libx264)")).toBeInTheDocument();
    expect(statsStore.recentActivities[0]).toMatchObject({
      id: sentVideoIds()[0],
      status: "completed",
      compressedSize: size,
    });
    expect(statsStore.filesProcessed).toBe(1);
  });

  it("names the output after its source, plays both files, and warns of a CPU fallback", async () => {
    selectJob({ fileName: "clip.MOV", extension: "mov" });
    finishing({ ...result, didFallbackToCpu: true, actualEncoderLabel: "" });
    renderScreen();
    await act(() => startCompression());
    expect(store.state.compressedVideo).toMatchObject({
      fileName: "job-1.mp4",
      fileNameToDisplay: "clip.mp4",
      pathRaw: OUTPUT,
      size: "1 MB",
    });
    expect(
      await screen.findByText("Selected GPU encoder was unavailable. Compression continued on CPU."),
    ).toBeInTheDocument();
    expect(screen.getByText("Fallback applied: GPU unavailable, used CPU.")).toBeInTheDocument();
    expect(screen.getByText("Encoder Used: Unknown")).toBeInTheDocument();
    expect(document.querySelector('[data-player="Before"]')).toHaveAttribute(
      "src",
      fakeBridge().convertFileSrc(SOURCE),
    );
    expect(document.querySelector('[data-player="After"]')).toHaveAttribute("src", fakeBridge().convertFileSrc(OUTPUT));
  });
});

describe("a run that ends without a result", () => {
  const previewUrl = "blob:app://localhost/crop-preview";

  it.each<[string, () => void, string | null]>([
    ["rejected as cancelled", () => fakeBridge().expect("compress_video", () => Promise.reject("CANCELLED")), null],
    [
      "rejected with another text",
      () => fakeBridge().expect("compress_video", () => Promise.reject("Video is corrupted.")),
      "Something went wrong during compression.",
    ],
    ["with an empty reply", () => finishing(null), "Something went wrong during compression."],
    ["without output metadata", () => finishing(result, null), "Something went wrong during compression."],
    [
      "with rejected output metadata",
      () => finishing().expect("get_file_metadata", () => Promise.reject("No such file")),
      "Something went wrong during compression.",
    ],
  ])("%s", async (_name, arrange, message) => {
    statsStore.totalSavedBytes = 500;
    statsStore.filesProcessed = 3;
    selectJob();
    store.state.config.shouldMuteVideo = true;
    store.state.config.shouldTransformVideo = true;
    store.state.config.transformVideoConfig = {
      transforms: { crop, rotate: 0, flip: { horizontal: false, vertical: false } },
      previewUrl,
      transformsHistory: [{ type: "crop", value: crop }],
    };
    renderScreen();
    await act(async () => {}); // the panel has set its sizes, as it has by the time Start is pressed
    const atStart = JSON.stringify(store.state);
    arrange();
    vi.spyOn(console, "error").mockImplementation(() => {});
    await act(() => startCompression());

    if (message === null) {
      // The cancel has restored the job already; the run's own reply changes nothing.
      expect(store.state.thumbnailPath).toBe(previewUrl);
      expect(document.querySelector("[data-sonner-toast]")).toBeNull();
    } else {
      expect(await screen.findByText(message)).toBeInTheDocument();
      expect(JSON.stringify(store.state)).toBe(withRun(atStart, sentVideoIds()[0]));
      expect(screen.getByRole("button", { name: "Start Compression" })).toBeInTheDocument();
      // The editor is back, on the selection's thumbnail.
      const thumbnail = fakeBridge().convertFileSrc("/data/assets/thumb-1.jpg");
      expect(screen.getByRole("toolbar", { name: "Transform" })).toBeInTheDocument();
      expect([...document.querySelectorAll("img")].map((img) => img.getAttribute("src"))).toContain(thumbnail);
    }
    expect(statsStore.recentActivities.map((a) => [a.id, a.status, a.compressedSize, a.savedBytes])).toEqual([
      [sentVideoIds()[0], "failed", null, 0],
    ]);
    expect([statsStore.totalSavedBytes, statsStore.filesProcessed]).toEqual([500, 3]);
  });

  it("shows the crop preview while running and records the run under its own videoId and start time", async () => {
    selectJob({ id: null });
    store.state.config.shouldTransformVideo = true;
    store.state.config.transformVideoConfig = {
      transforms: { crop, rotate: 0, flip: { horizontal: false, vertical: false } },
      previewUrl,
      transformsHistory: [],
    };
    const reply = held<VideoCompressionResult>();
    fakeBridge().expect("compress_video", () => reply.promise);
    vi.spyOn(Date, "now").mockReturnValue(1234);
    renderScreen();
    act(() => void startCompression());
    expect(await screen.findByText("Initializing...")).toBeInTheDocument();
    expect(screen.getByAltText("video to compress")).toHaveAttribute("src", previewUrl);
    expect(sentVideoIds()[0]).toMatch(RUN_ID);
    expect(statsStore.recentActivities[0]).toMatchObject({
      id: sentVideoIds()[0],
      timestamp: 1234,
      status: "processing",
      originalSize: 2_000_000,
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await act(async () => reply.reject("boom"));
    expect(statsStore.recentActivities[0]?.status).toBe("failed");
  });
});

describe("progress and cancel", () => {
  async function running(overrides: Parameters<typeof selectJob>[0] = {}, config: Partial<VideoJobConfig> = {}) {
    selectJob(overrides);
    Object.assign(store.state.config, config);
    const reply = held<VideoCompressionResult>();
    const bridge = fakeBridge().expect("compress_video", () => reply.promise);
    const view = renderScreen();
    await userEvent.click(screen.getByRole("button", { name: "Start Compression" }));
    await screen.findByTestId("compression-progress");
    return { bridge, reply, view };
  }
  /** The `videoId` of the run that the store holds. */
  const run = () => store.state.runId!;

  it("follows the events of its own run within the duration", async () => {
    const { bridge } = await running();
    await waitFor(() => expect(bridge.listenedEvents()).toContain("VideoCompressionProgress"));
    expect(screen.getByText("Initializing...")).toBeInTheDocument();
    expect(screen.getByText("Compressing Video")).toBeInTheDocument();
    expect(screen.getByText("Please wait while we process your video...")).toBeInTheDocument();
    await progress(run(), "00:00:10.000000");
    expect(screen.getByText("25.0%")).toBeInTheDocument();
    await progress("job-2", "00:00:30.000000");
    await progress("job-1", "00:00:30.000000"); // the selection's id is not the run's
    await progress(run(), "00:00:40.500000");
    await progress(run(), "N/A");
    expect(screen.getByText("25.0%")).toBeInTheDocument();
    await progress(run(), "00:00:40.000000");
    expect(screen.getByText("100.0%")).toBeInTheDocument();
  });

  it("runs without end and never subscribes while the duration is unknown; Compress off converts", async () => {
    const { bridge } = await running(
      { videoDurationMilliseconds: null, videDurationRaw: null },
      { shouldDisableCompression: true, convertToExtension: "webm" },
    );
    expect(screen.getByText("Converting Video")).toBeInTheDocument();
    expect(screen.getByText("⚠️ WebM conversion may take longer than other formats")).toBeInTheDocument();
    expect(document.querySelector("[data-ring]")).toHaveAttribute("data-ring", "endless");
    expect(document.querySelector("[data-bar]")).toHaveAttribute("data-bar", "endless");
    expect(bridge.callsOf("plugin:event|listen").map((call) => call.args.event)).not.toContain(
      "VideoCompressionProgress",
    );
    expect(screen.getByText("Initializing...")).toBeInTheDocument();
  });

  it("arms on the first press, cancels on the second and returns to the job as at Start", async () => {
    const { bridge, reply } = await running({}, { shouldMuteVideo: true });
    const atStart = JSON.stringify(store.snapshots.beforeCompressionStarted);
    bridge.expect("plugin:event|emit_to", null);
    await progress(run(), "00:00:20.000000");
    await userEvent.click(screen.getByRole("button", { name: "Cancel Compression" }));
    expect(screen.getByRole("button", { name: "Confirm Cancel" })).toBeEnabled();
    expect(bridge.callsOf("plugin:event|emit_to")).toHaveLength(0);
    await userEvent.click(screen.getByRole("button", { name: "Confirm Cancel" }));
    expect(await screen.findByRole("button", { name: "Start Compression" })).toBeInTheDocument();
    expect(bridge.callsOf("plugin:event|emit_to")[0]?.json).toBe(
      JSON.stringify({
        target: { kind: "Window", label: "main" },
        event: "CancelInProgressCompression",
        payload: { videoId: sentVideoIds()[0] },
      }),
    );
    expect(JSON.stringify(store.state)).toBe(atStart);
    expect(bridge.listenedEvents()).not.toContain("VideoCompressionProgress");

    await act(async () => reply.reject("CANCELLED"));
    expect(document.querySelector("[data-sonner-toast]")).toBeNull();
    expect(statsStore.recentActivities[0]?.status).toBe("failed");
  });

  it("a success that arrives after the cancel still shows the result and completes the activity", async () => {
    const { bridge, reply } = await running();
    bridge.expect("plugin:event|emit_to", null).expect("get_file_metadata", outputMetadata());
    await userEvent.click(screen.getByRole("button", { name: "Cancel Compression" }));
    await userEvent.click(screen.getByRole("button", { name: "Confirm Cancel" }));
    await screen.findByRole("button", { name: "Start Compression" });
    await act(async () => reply.resolve(result));
    expect(await screen.findByText("Compression Successful!")).toBeInTheDocument();
    expect(statsStore.recentActivities[0]).toMatchObject({ status: "completed", compressedSize: 1_000_000 });
    expect(statsStore.filesProcessed).toBe(1);
  });

  it("stays busy, with the percentage frozen, when the cancel cannot be sent", async () => {
    const { bridge, reply } = await running();
    bridge.expect("plugin:event|emit_to", () => Promise.reject("window main not found"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    await progress(run(), "00:00:10.000000");
    await userEvent.click(screen.getByRole("button", { name: "Cancel Compression" }));
    await userEvent.click(screen.getByRole("button", { name: "Confirm Cancel" }));
    expect(await screen.findByText("Cannot cancel compression at this point.")).toBeInTheDocument();
    const button = screen.getByRole("button", { name: /Cancelling\.\.\./ });
    expect(button).toBeDisabled();
    await progress(run(), "00:00:30.000000");
    expect(screen.getByText("25.0%")).toBeInTheDocument();
    expect(store.state.isCompressing).toBe(true);

    bridge.expect("get_file_metadata", outputMetadata());
    await act(async () => reply.resolve(result));
    expect(await screen.findByText("Compression Successful!")).toBeInTheDocument();
  });
  it("subscribes again when the screen comes back during a run, and records nothing while it is away", async () => {
    const { view } = await running();
    await waitFor(() => expect(listenersOfProgress()).toBe(1));
    await progress(run(), "00:00:10.000000");
    view.unmount();
    await waitFor(() => expect(listenersOfProgress()).toBe(0));
    await progress(run(), "00:00:20.000000");
    expect(store.state.compressionProgress).toBe(25);

    renderScreen();
    expect(await screen.findByText("25.0%")).toBeInTheDocument();
    await waitFor(() => expect(listenersOfProgress()).toBe(1));
    await progress(run(), "00:00:30.000000");
    expect(screen.getByText("75.0%")).toBeInTheDocument();
  });

  it("an event that comes after the travel back, before the subscription has ended, leaves the preview", async () => {
    const { bridge } = await running();
    await waitFor(() => expect(listenersOfProgress()).toBe(1));
    // As a cancel does; the screen has not drawn the preview yet, so the listener is still there.
    store.timeTravel(BEFORE_COMPRESSION_STARTED);
    bridge.deliver("VideoCompressionProgress", { videoId: run(), fileName: "", currentDuration: "00:00:10.000000" });
    expect(store.state.compressionProgress).toBe(0);
    await screen.findByRole("button", { name: "Start Compression" });
  });
});

describe("a run's identity", () => {
  const OTHER = "/home/user/Videos/other.mp4";
  type HeldReply = ReturnType<typeof held<VideoCompressionResult>>;

  /**
   * The back end for runs started from the screen, each reply held, and for selecting OTHER. Its
   * output is 700 kB.
   */
  function backEnd() {
    const replies: HeldReply[] = [];
    const bridge = fakeBridge()
      .expect("compress_video", () => {
        const reply = held<VideoCompressionResult>();
        replies.push(reply);
        return reply.promise;
      })
      .expect("plugin:event|emit_to", null)
      .expect("get_file_metadata", (args) =>
        args.filePath === OUTPUT ? outputMetadata(700_000) : metadataOf(String(args.filePath), 3_000_000),
      )
      .expect("get_video_info", sourceInfo)
      .expect("generate_video_thumbnail", {
        id: "job-2",
        fileName: "thumb-2.jpg",
        filePath: "/data/assets/thumb-2.jpg",
      });
    return { bridge, replies };
  }

  async function start() {
    await userEvent.click(screen.getByRole("button", { name: "Start Compression" }));
    await screen.findByTestId("compression-progress");
  }

  /**
   * A run started and cancelled with two presses, while the back end goes on with it (a cancel
   * that reaches it during its sweep or its encoder probe has no effect).
   */
  async function cancelledRun() {
    selectJob();
    renderScreen();
    const backend = backEnd();
    await start();
    await cancelOnScreen();
    await screen.findByRole("button", { name: "Start Compression" });
    return backend;
  }

  async function selectOther() {
    await userEvent.click(screen.getByRole("button", { name: "Select New Video" }));
    await act(() => selectVideo(OTHER));
    await screen.findByText("other.mp4");
  }

  const outcomes: [string, (reply: HeldReply) => void][] = [
    ["a success", (reply) => reply.resolve(result)],
    ['"CANCELLED"', (reply) => reply.reject("CANCELLED")],
    ["another failure", (reply) => reply.reject("Video is corrupted.")],
  ];
  const laterSteps: [string, () => Promise<void>][] = [
    ["a new selection", selectOther],
    ["a second Start", start],
  ];

  it.each(
    laterSteps.flatMap(([later, step]) => outcomes.map(([outcome, settle]) => [outcome, later, step, settle] as const)),
  )(
    "%s of the first run after %s changes nothing on the screen and settles only its own activity",
    async (outcome, later, step, settle) => {
      const { replies } = await cancelledRun();
      await step();
      const [first, second] = sentVideoIds();
      const shown = JSON.stringify(store.state);
      const snapshots = JSON.stringify(store.snapshots);
      const toastError = vi.spyOn(toast, "error");
      vi.spyOn(console, "error").mockImplementation(() => {});

      await act(async () => settle(replies[0]!));
      await act(async () => {}); // the output's metadata

      expect(JSON.stringify(store.state)).toBe(shown);
      expect(JSON.stringify(store.snapshots)).toBe(snapshots);
      expect(toastError).not.toHaveBeenCalled();
      const activity = (id: string | undefined) => statsStore.recentActivities.find((entry) => entry.id === id);
      expect(activity(first)).toMatchObject(
        outcome === "a success" ? { status: "completed", compressedSize: 700_000 } : { status: "failed" },
      );
      expect(statsStore.filesProcessed).toBe(outcome === "a success" ? 1 : 0);
      if (later === "a second Start") {
        expect(second).not.toBe(first);
        expect(activity(second)).toMatchObject({ status: "processing", compressedSize: null });
        expect(screen.getByTestId("compression-progress")).toBeInTheDocument();
        expect(screen.getByRole("button", { name: "Cancel Compression" })).toBeEnabled();
      } else {
        expect(store.state).toMatchObject({ id: "job-2", pathRaw: OTHER, isCompressionSuccessful: false });
      }
    },
  );

  it("gives each Start a fresh videoId, which its progress filter and its cancel use", async () => {
    const { bridge } = await cancelledRun();
    await start();
    await waitFor(() => expect(listenersOfProgress()).toBe(1));
    const [first, second] = sentVideoIds();
    expect([first, second]).toEqual([expect.stringMatching(RUN_ID), expect.stringMatching(RUN_ID)]);
    expect(second).not.toBe(first);
    await progress(first!, "00:00:30.000000");
    expect(screen.getByText("Initializing...")).toBeInTheDocument();
    await progress(second!, "00:00:10.000000");
    expect(screen.getByText("25.0%")).toBeInTheDocument();
    await cancelOnScreen();
    await screen.findByRole("button", { name: "Start Compression" });
    expect(bridge.callsOf("plugin:event|emit_to").map((call) => call.args.payload)).toEqual([
      { videoId: first },
      { videoId: second },
    ]);
  });

  it("a failure after its own cancel shows its toast and keeps what was changed in the preview since", async () => {
    const { replies } = await cancelledRun();
    const mute = screen.getByRole("switch", { name: "Mute Audio" });
    await userEvent.click(mute);
    expect(store.state.config.shouldMuteVideo).toBe(true);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await act(async () => replies[0]!.reject("Video is corrupted."));
    expect(await screen.findByText("Something went wrong during compression.")).toBeInTheDocument();
    expect(store.state.config.shouldMuteVideo).toBe(true);
    expect(screen.getByRole("button", { name: "Start Compression" })).toBeInTheDocument();
  });

  it("a cancel whose emit is answered after the job was replaced leaves the new job alone", async () => {
    selectJob();
    renderScreen();
    const { bridge, replies } = backEnd();
    const emitted = held<null>();
    bridge.expect("plugin:event|emit_to", () => emitted.promise);
    await start();
    await cancelOnScreen();
    // The run ends before the cancel reaches the back end.
    await act(async () => replies[0]!.resolve(result));
    expect(await screen.findByText("Compression Successful!")).toBeInTheDocument();
    await selectOther();
    const shown = JSON.stringify(store.state);
    await act(async () => emitted.resolve(null));
    expect(JSON.stringify(store.state)).toBe(shown);
    expect(screen.getByText("other.mp4")).toBeInTheDocument();
  });
});

describe("saving", () => {
  async function succeeded() {
    selectJob({ fileName: "clip.MOV", extension: "mov" });
    finishing();
    renderScreen();
    await act(() => startCompression());
    return fakeBridge();
  }
  const saveButton = () => screen.getByRole("button", { name: /Save Video|Saved/ });

  it("moves the output to the chosen path and then offers to reveal it", async () => {
    const bridge = (await succeeded())
      .expect("plugin:dialog|save", "/home/user/out.mp4")
      .expect("move_file", null)
      .expect("show_item_in_file_manager", () => Promise.reject("no file manager"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    await userEvent.click(saveButton());
    expect(await screen.findByRole("button", { name: "Saved" })).toBeDisabled();
    expect(bridge.callsOf("plugin:dialog|save")[0]?.json).toBe(
      JSON.stringify({
        options: { title: "Choose location to save the compressed video.", defaultPath: "vorthanex-clip.mp4" },
      }),
    );
    expect(bridge.callsOf("move_file")[0]?.json).toBe(JSON.stringify({ from: OUTPUT, to: "/home/user/out.mp4" }));
    expect(store.state.compressedVideo).toMatchObject({
      isSaving: false,
      isSaved: true,
      savedPath: "/home/user/out.mp4",
    });

    await userEvent.click(screen.getByRole("button", { name: "Show in File Explorer" }));
    expect(bridge.callsOf("show_item_in_file_manager")[0]?.args).toEqual({ path: "/home/user/out.mp4" });
    expect(screen.getByRole("button", { name: "Saved" })).toBeInTheDocument();
  });

  it("leaves Save usable after a failed move, and does nothing when the dialog is dismissed", async () => {
    let answer: string | null = null;
    const bridge = (await succeeded())
      .expect("plugin:dialog|save", () => answer)
      .expect("move_file", () => Promise.reject("Permission denied"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    await userEvent.click(saveButton());
    expect(bridge.callsOf("move_file")).toHaveLength(0);

    answer = "/readonly/out.mp4";
    await userEvent.click(saveButton());
    expect(await screen.findByText("Could not save video to the given path.")).toBeInTheDocument();
    expect(saveButton()).toBeEnabled();
    expect(store.state.compressedVideo).toMatchObject({ isSaving: false, isSaved: false });
    expect(screen.queryByRole("button", { name: "Show in File Explorer" })).not.toBeInTheDocument();

    bridge.expect("move_file", null);
    answer = "/home/user/out.mp4";
    await userEvent.click(saveButton());
    expect(await screen.findByRole("button", { name: "Saved" })).toBeInTheDocument();
  });

  it("opens one dialog for presses made while a save is under way, so a second move cannot undo the first", async () => {
    const dialog = held<string | null>();
    let moved = false;
    const bridge = (await succeeded())
      .expect("plugin:dialog|save", () => dialog.promise)
      // The back end's move of a file that has left the assets folder fails.
      .expect("move_file", () => {
        if (moved) throw "No such file or directory (os error 2)";
        moved = true;
        return null;
      });
    const button = saveButton();
    await userEvent.click(button);
    expect(store.state.compressedVideo).toMatchObject({ isSaving: true });
    await userEvent.click(button);
    await userEvent.click(button);
    await act(async () => dialog.resolve("/home/user/out.mp4"));
    expect(await screen.findByRole("button", { name: "Saved" })).toBeDisabled();
    expect(bridge.callsOf("plugin:dialog|save")).toHaveLength(1);
    expect(bridge.callsOf("move_file")).toHaveLength(1);
    expect(store.state.compressedVideo).toMatchObject({ isSaving: false, isSaved: true });
  });

  it("a move that ends after the job was given up leaves the next job's result unsaved", async () => {
    const moved = held<null>();
    const bridge = (await succeeded())
      .expect("plugin:dialog|save", "/home/user/out.mp4")
      .expect("move_file", () => moved.promise);
    await userEvent.click(saveButton());
    await waitFor(() => expect(bridge.callsOf("move_file")).toHaveLength(1));
    await userEvent.click(screen.getByRole("button", { name: "Select New Video" }));
    const next = "/data/assets/next-run.mp4";
    selectJob();
    finishing({ ...result, filePath: next }, metadataOf(next, 900_000));
    await act(() => startCompression());
    expect(store.state.compressedVideo?.pathRaw).toBe(next);

    await act(async () => moved.resolve(null));
    expect(store.state.compressedVideo?.pathRaw).toBe(next);
    expect(store.state.compressedVideo).not.toHaveProperty("isSaved");
    expect(store.state.compressedVideo).not.toHaveProperty("savedPath");
    expect(saveButton()).toHaveTextContent("Save Video");
    expect(saveButton()).toBeEnabled();
  });

  it("Select New Video returns to the pick card without asking or deleting", async () => {
    await succeeded();
    await userEvent.click(screen.getByRole("button", { name: "Select New Video" }));
    expect(screen.getByText("Start New Compression")).toBeInTheDocument();
    expect(store.state.compressedVideo).toBeNull();
  });
});
