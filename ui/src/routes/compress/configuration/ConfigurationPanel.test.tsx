import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { StrictMode } from "react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BEFORE_COMPRESSION_STARTED, videoCompressionStore } from "@/lib/stores/video-compression-store";
import { compressionRequest } from "../start-compression";
import { ConfigurationPanel } from "./ConfigurationPanel";
import { encoders, expectEncoders, selectClip } from "./test-job";

const config = () => videoCompressionStore.state.config;
const quality = () => screen.getByRole("slider", { name: "Quality" });
const readOut = () => screen.getByRole("status").textContent;
const flush = () => act(async () => {});

async function renderPanel() {
  const view = render(<ConfigurationPanel />);
  await flush();
  return view;
}

function press(slider: HTMLElement, key: string, times: number) {
  for (let i = 0; i < times; i++) {
    fireEvent.keyDown(slider, { key });
  }
}

afterEach(() => {
  vi.useRealTimers();
});

describe("ConfigurationPanel", () => {
  it("offers Auto and the back end's encoders, and keeps a stored one the list lacks", async () => {
    const user = userEvent.setup();
    expectEncoders();
    selectClip();
    config().preferredEncoder = "h264_videotoolbox";
    await renderPanel();
    const select = screen.getByRole("combobox", { name: "Encoder" });
    expect(select).not.toHaveTextContent(/Auto|CPU|VA-API/);
    await user.click(select);
    const options = await screen.findAllByRole("option");
    expect(options.map((option) => option.textContent)).toEqual([
      "Auto (Recommended)",
      ...encoders.map((e) => e.label),
    ]);
    await user.click(screen.getByRole("option", { name: "VA-API (H.264)" }));
    expect(config().preferredEncoder).toBe("h264_vaapi");
  });

  it("lists an encoder that the back end names twice once", async () => {
    const user = userEvent.setup();
    expectEncoders([...encoders, { id: "cpu", label: "CPU again", isHardware: false }]);
    selectClip();
    await renderPanel();
    await user.click(screen.getByRole("combobox", { name: "Encoder" }));
    expect((await screen.findAllByRole("option")).map((option) => option.textContent)).toEqual([
      "Auto (Recommended)",
      "CPU (libx264)",
      "VA-API (H.264)",
    ]);
  });

  // React itself drops a state update of a panel that has gone; what the panel must drop is the
  // reply to a request of an effect that has ended while the panel lives on, as the interface's
  // strict mode does to every effect once.
  it("drops the encoder reply of an ended request, and shows Auto alone when the call fails", async () => {
    const user = userEvent.setup();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const answers: ((list: unknown) => void)[] = [];
    expectEncoders(() => new Promise((resolve) => answers.push(resolve)));
    selectClip();
    render(
      <StrictMode>
        <ConfigurationPanel />
      </StrictMode>,
    );
    await flush();
    expect(answers).toHaveLength(2);
    await act(async () => answers[1]!([encoders[1]]));
    await act(async () => answers[0]!(encoders));
    await user.click(screen.getByRole("combobox", { name: "Encoder" }));
    expect((await screen.findAllByRole("option")).map((option) => option.textContent)).toEqual([
      "Auto (Recommended)",
      "VA-API (H.264)",
    ]);
    cleanup();

    expectEncoders(() => Promise.reject("no FFmpeg"));
    await renderPanel();
    await user.click(screen.getByRole("combobox", { name: "Encoder" }));
    expect((await screen.findAllByRole("option")).map((option) => option.textContent)).toEqual(["Auto (Recommended)"]);
    expect(errors).toHaveBeenCalledExactlyOnceWith("Failed to list video encoders", "no FFmpeg");
  });

  it.each([
    ["while compressing", { isCompressing: true }],
    ["after success", { isCompressionSuccessful: true }],
  ])("disables every control %s", async (_name, patch) => {
    expectEncoders();
    selectClip(patch);
    Object.assign(config(), {
      shouldEnableQuality: true,
      shouldEnableCustomDimensions: true,
      shouldEnableCustomFPS: true,
    });
    await renderPanel();
    const panel = screen.getByRole("region", { name: "Configuration" });
    const controls = [
      ...within(panel).getAllByRole("switch"),
      ...within(panel).getAllByRole("combobox"),
      ...within(panel).getAllByRole("spinbutton"),
    ];
    // Compress, Mute, Quality, Dimensions, Transform, FPS; preset, encoder, rate, format; width, height.
    expect(controls).toHaveLength(12);
    for (const control of controls) {
      expect(control).toBeDisabled();
    }
    expect(quality()).toHaveAttribute("data-disabled");
  });

  it("shows the size and transform section only with a frame size, and the FPS control only with a rate", async () => {
    expectEncoders();
    selectClip({ dimensions: undefined, fps: undefined });
    await renderPanel();
    expect(screen.queryByRole("switch", { name: "Dimensions" })).toBeNull();
    expect(screen.queryByRole("switch", { name: "Transform" })).toBeNull();
    expect(screen.queryByRole("switch", { name: "FPS" })).toBeNull();
    for (const name of ["Compress", "Quality"]) {
      expect(screen.getByRole("switch", { name })).toBeEnabled();
    }
  });

  // The job's rate is the source's rounded up: 29.97 is stored as 30, and a request without a
  // rate keeps 29.97, so the select may show only what it sends.
  it.each([
    ["30 for a 29.97 source", 30, "30"],
    ["a rate other than the source's", 30, "25"],
    ["a rate for a source outside the five", 48, "60"],
  ])("shows no rate until one is chosen, then sends the one it shows: %s", async (_name, fps, chosen) => {
    const user = userEvent.setup();
    expectEncoders();
    selectClip({ fps });
    await renderPanel();
    await user.click(screen.getByRole("switch", { name: "FPS" }));
    const select = screen.getByRole("combobox", { name: "Frames Per Second:" });
    expect(select.textContent).toBe("");
    expect(config().customFPS).toBeUndefined();
    await user.click(select);
    await user.click(await screen.findByRole("option", { name: chosen }));
    expect(config().customFPS).toBe(Number(chosen));
    expect(select.textContent).toBe(chosen);
    expect(compressionRequest(videoCompressionStore.state).fps).toBe(chosen);
  });
});

describe("QualityControl", () => {
  async function renderWithQuality(stored: number) {
    expectEncoders();
    selectClip();
    Object.assign(config(), { shouldEnableQuality: true, quality: stored });
    await renderPanel();
  }

  it("stores the slider's value only after it has rested for 500 ms, and names the level", async () => {
    vi.useFakeTimers();
    await renderWithQuality(50);
    expect(readOut()).toBe("Medium");
    press(quality(), "ArrowRight", 20);
    await act(async () => vi.advanceTimersByTime(400));
    press(quality(), "ArrowRight", 30);
    expect(readOut()).toBe("High");
    await act(async () => vi.advanceTimersByTime(499));
    expect(config().quality).toBe(50);
    await act(async () => vi.advanceTimersByTime(1));
    expect(config().quality).toBe(100);
    press(quality(), "ArrowLeft", 1);
    expect(readOut()).toBe("Medium"); // 99
    press(quality(), "ArrowLeft", 50);
    expect(readOut()).toBe("Low"); // 49
  });

  it("drops a pending write when the panel goes", async () => {
    vi.useFakeTimers();
    await renderWithQuality(50);
    press(quality(), "ArrowRight", 30);
    cleanup();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(config().quality).toBe(50);
  });

  it("keeps the stored value when a run starts within 500 ms of the last move", async () => {
    vi.useFakeTimers();
    await renderWithQuality(50);
    press(quality(), "ArrowRight", 30);
    videoCompressionStore.takeSnapshot(BEFORE_COMPRESSION_STARTED);
    videoCompressionStore.state.isCompressing = true;
    await act(async () => vi.advanceTimersByTime(1000));
    expect(config().quality).toBe(50);
    expect(quality()).toHaveAttribute("aria-valuenow", "50");
  });

  it.each([
    ["timeTravel", () => videoCompressionStore.timeTravel(BEFORE_COMPRESSION_STARTED), "30", "Low"],
    ["resetProxy", () => videoCompressionStore.resetProxy(), "50", "Medium"],
  ])("takes the stored value after %s", async (_name, restore, value, word) => {
    vi.useFakeTimers();
    await renderWithQuality(30);
    videoCompressionStore.takeSnapshot(BEFORE_COMPRESSION_STARTED);
    press(quality(), "ArrowRight", 50);
    await act(async () => vi.advanceTimersByTime(500));
    expect(config().quality).toBe(80);
    await act(async () => restore());
    // resetProxy leaves Quality off; the slider is shown again to read it.
    config().shouldEnableQuality = true;
    await flush();
    expect(quality()).toHaveAttribute("aria-valuenow", value);
    expect(readOut()).toBe(word);
  });
});
