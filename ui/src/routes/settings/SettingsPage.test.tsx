import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RootToaster } from "@/components/shell/RootToaster";
import { runningBatches } from "@/lib/batch";
import { resetBatchState } from "@/lib/batch/test-support";
import { DEFAULTS_STORAGE_KEY, builtInDefaults, type CompressionDefaults } from "@/lib/defaults";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";
import { held } from "@/test/held";
import type { EncoderOption } from "@/lib/types";
import { renderScreen } from "@/test/render-screen";
import { fakeBridge } from "@/test/setup";
import { SettingsPage } from "./SettingsPage";

const cpu: EncoderOption = { id: "cpu", label: "CPU (libx264)", isHardware: false };
const appleGpu: EncoderOption = { id: "h264_videotoolbox", label: "Apple VideoToolbox (GPU)", isHardware: true };

function store(defaults: Partial<CompressionDefaults>) {
  window.localStorage.setItem(DEFAULTS_STORAGE_KEY, JSON.stringify({ ...builtInDefaults, ...defaults }));
}

function stored(): CompressionDefaults {
  return JSON.parse(window.localStorage.getItem(DEFAULTS_STORAGE_KEY) ?? "null") as CompressionDefaults;
}

async function showSettings(encoders: unknown = [cpu, appleGpu]) {
  if (typeof encoders !== "function") {
    fakeBridge().expect("get_available_video_encoders", encoders);
  }
  const view = await renderScreen(() => (
    <>
      <SettingsPage />
      <RootToaster />
    </>
  ));
  await screen.findByText("Manage your application preferences");
  return view;
}

const combobox = (name: string) => screen.getByRole("combobox", { name });
const quality = () => screen.getByRole("slider", { name: "Quality" });

/** What the screen shows for each of the defaults. */
function shown() {
  return {
    preset: combobox("Preset").textContent,
    format: combobox("Output Format").textContent,
    encoder: combobox("Encoder").textContent,
    mute: screen.getByRole("switch", { name: "Mute Audio by default" }).getAttribute("aria-checked"),
    customQuality: screen.getByRole("switch", { name: "Use custom quality" }).getAttribute("aria-checked"),
    quality: quality().getAttribute("aria-valuenow"),
  };
}

async function choose(user: ReturnType<typeof userEvent.setup>, field: string, option: string) {
  await user.click(combobox(field));
  await user.click(await screen.findByRole("option", { name: option }));
}

// Each test opens selects and presses several controls, which jsdom runs slowly on a busy machine.
vi.setConfig({ testTimeout: 15_000 });

// Toasts live in the toast service beyond one test's window.
afterEach(() => {
  toast.dismiss();
});

describe("SettingsPage compression defaults", () => {
  it("shows the stored record, and a template replaces every field of it", async () => {
    store({
      presetName: "ironclad",
      outputFormat: "mov",
      shouldMuteVideo: true,
      preferredEncoder: "cpu",
      quality: 80,
      conflictPolicy: "skip",
    });
    await showSettings();
    await waitFor(() => expect(combobox("Encoder")).toHaveTextContent("CPU (libx264)"));
    expect(shown()).toEqual({
      preset: "Ironclad",
      format: "MOV",
      encoder: "CPU (libx264)",
      mute: "true",
      customQuality: "false",
      quality: "80",
    });

    await userEvent.click(screen.getByRole("button", { name: "Web" }));
    expect(shown()).toEqual({
      preset: "Thunderbolt",
      format: "MP4",
      encoder: "Auto (Recommended)",
      mute: "false",
      customQuality: "true",
      quality: "45",
    });
    expect(stored()).toEqual({ ...builtInDefaults, presetName: "thunderbolt", quality: 45, shouldEnableQuality: true });
    expect(
      screen
        .getAllByRole("button")
        .map((b) => b.textContent)
        .filter((t) => t && /^[A-Z]/.test(t)),
    ).toEqual(["Balanced", "YouTube", "Email", "Web", "WhatsApp", "Max Compression", "Fast Draft", "Archive"]);
  });

  // Each change stores only its own field over what is stored now, so a change that another
  // screen stored after this one was opened survives.
  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, Partial<CompressionDefaults>]>([
    ["Preset", (user) => choose(user, "Preset", "Thunderbolt"), { presetName: "thunderbolt" }],
    ["Output Format", (user) => choose(user, "Output Format", "WEBM"), { outputFormat: "webm" }],
    [
      "Encoder",
      (user) => choose(user, "Encoder", "Apple VideoToolbox (GPU)"),
      { preferredEncoder: "h264_videotoolbox" },
    ],
    [
      "Mute Audio",
      (user) => user.click(screen.getByRole("switch", { name: "Mute Audio by default" })),
      { shouldMuteVideo: true },
    ],
    [
      "Use custom quality",
      (user) => user.click(screen.getByRole("switch", { name: "Use custom quality" })),
      { shouldEnableQuality: true },
    ],
  ])("%s saves just that field at once", async (_name, change, patch) => {
    await showSettings();
    await waitFor(() => expect(fakeBridge().callsOf("get_available_video_encoders")).toHaveLength(1));
    store({ conflictPolicy: "overwrite" });
    await change(userEvent.setup());
    expect(stored()).toEqual({ ...builtInDefaults, conflictPolicy: "overwrite", ...patch });
  });

  it("saves the slider at every step while custom quality is off", async () => {
    await showSettings();
    expect(shown().customQuality).toBe("false");
    const seen: number[] = [];
    for (let step = 0; step < 3; step++) {
      fireEvent.keyDown(quality(), { key: "ArrowRight" });
      seen.push(stored().quality);
    }
    expect(seen).toEqual([51, 52, 53]);
    expect(quality()).toHaveAttribute("aria-valuenow", "53");
    expect(stored().shouldEnableQuality).toBe(false);
  });

  it("keeps the previous values, stored and shown, when storage refuses the write", async () => {
    store({ quality: 60 });
    const before = window.localStorage.getItem(DEFAULTS_STORAGE_KEY);
    await showSettings();
    const user = userEvent.setup();
    const shownBefore = shown();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});

    await user.click(screen.getByRole("switch", { name: "Mute Audio by default" }));
    fireEvent.keyDown(quality(), { key: "ArrowRight" });
    await choose(user, "Output Format", "AVI");
    await user.click(screen.getByRole("button", { name: "Web" }));

    expect(setItem).toHaveBeenCalledTimes(4);
    expect(shown()).toEqual(shownBefore);
    expect(window.localStorage.getItem(DEFAULTS_STORAGE_KEY)).toBe(before);
    expect(consoleError).toHaveBeenCalledWith("Failed to save defaults", expect.any(DOMException));
  });
});

describe("SettingsPage encoder list", () => {
  async function encoderOptions() {
    await userEvent.click(combobox("Encoder"));
    const options = (await screen.findAllByRole("option")).map((option) => option.textContent);
    await userEvent.keyboard("{Escape}");
    return options;
  }

  it("offers Auto first and each reported encoder once", async () => {
    await showSettings([cpu, appleGpu]);
    await waitFor(() => expect(fakeBridge().callsOf("get_available_video_encoders")).toHaveLength(1));
    await waitFor(async () => expect(await encoderOptions()).toHaveLength(3));
    expect(await encoderOptions()).toEqual(["Auto (Recommended)", "CPU (libx264)", "Apple VideoToolbox (GPU)"]);
    expect(fakeBridge().callsOf("get_available_video_encoders")).toHaveLength(1);
  });

  it.each([
    ["a failed request", () => Promise.reject("detection failed")],
    ["an absent reply", () => null],
  ])("offers only Auto after %s, and a stored encoder that is not listed shows no selection", async (_name, reply) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    store({ preferredEncoder: "h264_videotoolbox" });
    fakeBridge().expect("get_available_video_encoders", reply);
    await showSettings(reply);
    await waitFor(() => expect(fakeBridge().callsOf("get_available_video_encoders")).toHaveLength(1));
    expect(combobox("Encoder")).not.toHaveTextContent(/\S/);
    expect(await encoderOptions()).toEqual(["Auto (Recommended)"]);
  });
});

describe("SettingsPage Clear Cache", () => {
  const clearButton = () => within(screen.getByRole("region", { name: "System" })).getByRole("button");
  const job = () => videoCompressionStore.state;
  const OUTPUT = "/data/assets/r1.mp4";

  beforeEach(() => {
    resetBatchState();
    videoCompressionStore.resetProxy();
  });

  /** A selected video in Compress Video, with its thumbnail in the cache folder. */
  function selectVideo() {
    Object.assign(videoCompressionStore.state, {
      id: "thumb-1",
      isFileSelected: true,
      pathRaw: "/home/user/holiday.mov",
      fileName: "holiday.mov",
      thumbnailPathRaw: "/data/assets/thumb-1.jpg",
    });
  }

  /** A finished run whose output waits in the cache folder. */
  function finishRun(saved: boolean) {
    selectVideo();
    Object.assign(videoCompressionStore.state, {
      runId: "r1",
      isCompressionSuccessful: true,
      compressedVideo: { fileName: "r1.mp4", pathRaw: OUTPUT, isSaving: false, isSaved: saved },
    });
  }

  it.each<[string, () => void, string]>([
    ["a video is compressed", () => Object.assign(job(), { isFileSelected: true, isCompressing: true }), "video job"],
    [
      "a video's thumbnail is made",
      () => Object.assign(job(), { isFileSelected: true, isThumbnailGenerating: true }),
      "video job",
    ],
    ["a batch runs", () => (runningBatches["batch-"] = true), "batch"],
    ["a left batch screen's run finishes its row", () => (runningBatches["img-batch-"] = true), "batch"],
  ])("refuses while %s, saying why, and stays armed", async (_name, arrange, what) => {
    arrange();
    await showSettings();
    const user = userEvent.setup();
    await user.click(clearButton());
    await user.click(clearButton());
    expect(await screen.findByText(`Cannot clear the cache while a ${what} is running.`)).toBeInTheDocument();
    expect(document.querySelector("[data-sonner-toast]")).toHaveAttribute("data-type", "error");
    expect(fakeBridge().callsOf("delete_cache")).toHaveLength(0);
    expect(clearButton()).toHaveAttribute("data-armed");
  });

  it.each<[string, () => void, string | null]>([
    [
      "an unsaved result waits",
      () => finishRun(false),
      "The compressed video that has not been saved will be deleted too.",
    ],
    ["a saved result is shown", () => finishRun(true), "The video open in Compress Video will be closed."],
    ["a video is selected", selectVideo, "The video open in Compress Video will be closed."],
    ["no video is selected", () => {}, null],
  ])(
    "says on the confirming press what goes when %s, and closes the job after clearing",
    async (_name, arrange, loss) => {
      arrange();
      await showSettings();
      const user = userEvent.setup();
      expect(screen.queryByText(/will be (deleted too|closed)\.$/)).toBeNull();
      await user.click(clearButton());
      if (loss === null) {
        expect(screen.queryByText(/will be (deleted too|closed)\.$/)).toBeNull();
      } else {
        expect(clearButton()).toHaveAccessibleDescription(loss);
      }

      fakeBridge().expect("delete_cache", null);
      await user.click(clearButton());
      expect(await screen.findByText("All caches were cleared.")).toBeInTheDocument();
      expect(videoCompressionStore.state).toMatchObject({ isFileSelected: false, compressedVideo: null, id: null });
      expect(screen.queryByText(/will be (deleted too|closed)\.$/)).toBeNull();
    },
  );

  it("leaves a job alone that was selected or started while the cache was cleared", async () => {
    finishRun(false);
    await showSettings();
    const user = userEvent.setup();
    const cleared = held<null>();
    fakeBridge().expect("delete_cache", () => cleared.promise);
    await user.click(clearButton());
    await user.click(clearButton());
    await act(async () => {
      videoCompressionStore.resetProxy();
      Object.assign(videoCompressionStore.state, {
        id: "thumb-2",
        isFileSelected: true,
        runId: "r2",
        isCompressing: true,
      });
    });
    await act(async () => cleared.resolve(null));
    expect(await screen.findByText("All caches were cleared.")).toBeInTheDocument();
    expect(videoCompressionStore.state).toMatchObject({ id: "thumb-2", runId: "r2", isCompressing: true });
  });

  it("clears only on the confirming press, then disarms", async () => {
    await showSettings();
    const user = userEvent.setup();
    await user.click(clearButton());
    expect(clearButton()).toHaveAttribute("data-armed");
    expect(clearButton()).toHaveTextContent("Confirm");
    expect(fakeBridge().callsOf("delete_cache")).toHaveLength(0);

    fakeBridge().expect("delete_cache", null);
    await user.click(clearButton());
    expect(await screen.findByText("All caches were cleared.")).toBeInTheDocument();
    expect(fakeBridge().callsOf("delete_cache")).toHaveLength(1);
    expect(clearButton()).not.toHaveAttribute("data-armed");
  });

  it("stays armed after a failure, so the next press tries again at once", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await showSettings();
    const user = userEvent.setup();
    fakeBridge().expect("delete_cache", () => Promise.reject("Permission denied (os error 13)"));
    await user.click(clearButton());
    await user.click(clearButton());
    expect(await screen.findByText("Could not clear cache at the moment.")).toBeInTheDocument();
    await waitFor(() => expect(clearButton()).toBeEnabled());
    expect(clearButton()).toHaveAttribute("data-armed");

    fakeBridge().expect("delete_cache", null);
    await user.click(clearButton());
    expect(await screen.findByText("All caches were cleared.")).toBeInTheDocument();
    expect(fakeBridge().callsOf("delete_cache")).toHaveLength(2);
  });
});

describe("SettingsPage", () => {
  it("switches the theme and shows the product and version", async () => {
    await showSettings();
    const appearance = within(screen.getByRole("region", { name: "Appearance" }));
    await userEvent.click(appearance.getByRole("button", { name: "Toggle theme" }));
    expect(document.documentElement).toHaveClass("dark");
    expect(window.localStorage.getItem("theme")).toBe("dark");
    const about = within(screen.getByRole("region", { name: "About" }));
    expect(about.getByText("Vorthanex")).toBeInTheDocument();
    expect(about.getByText("Version 1.0.0")).toBeInTheDocument();
  });
});
