import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { BEFORE_COMPRESSION_STARTED, videoCompressionStore, type CropBox } from "@/lib/stores/video-compression-store";
import { DimensionsControl } from "./DimensionsControl";
import { selectClip } from "./test-job";

const config = () => videoCompressionStore.state.config;
const flush = () => act(async () => {});
const width = () => screen.getByRole("spinbutton", { name: "Width" });
const height = () => screen.getByRole("spinbutton", { name: "Height" });
const shown = () => [width().getAttribute("value"), height().getAttribute("value")];

async function type(field: HTMLElement, value: string) {
  fireEvent.change(field, { target: { value } });
  await flush();
}

function cropTo(crop: CropBox, previewUrl?: string) {
  config().transformVideoConfig = {
    transforms: { crop, rotate: 0, flip: { horizontal: false, vertical: false } },
    ...(previewUrl ? { previewUrl } : {}),
    transformsHistory: [{ type: "crop", value: crop }],
  };
}

async function renderControl({ transform = false } = {}) {
  selectClip();
  Object.assign(config(), { shouldEnableCustomDimensions: true, shouldTransformVideo: transform });
  render(<DimensionsControl />);
  await flush();
}

describe("DimensionsControl", () => {
  it("starts at the source size and keeps its aspect ratio for a typed side", async () => {
    await renderControl();
    expect(config().customDimensions).toEqual([640, 360]);
    expect(shown()).toEqual(["640", "360"]);

    await type(width(), "1280");
    expect(config().customDimensions).toEqual([1280, 720]);
    expect(shown()).toEqual(["1280", "720"]);
    // 101 × 360 / 640 = 56.8125; 1001 / (640 / 360) = 563.06…
    await type(height(), "101");
    expect(config().customDimensions).toEqual([180, 101]);
    await type(width(), "1001");
    expect(config().customDimensions).toEqual([1001, 563]);

    for (const ignored of ["", "0", "-20"]) {
      await type(width(), ignored);
      expect(config().customDimensions).toEqual([1001, 563]);
    }
  });

  // The back end takes at most 8192 on a side; the request rounds halves upwards.
  it.each<[string, "width" | "height", string, [number, number], boolean]>([
    ["a width at the bound", "width", "8192", [8192, 4608], false],
    ["a width above it", "width", "8193", [8193, 4609], true],
    ["a height whose width goes above it", "height", "4609", [8194, 4609], true],
    ["a width that the request rounds above it", "width", "8192.5", [8192.5, 4608], true],
  ])("refuses %s at the inputs, with a message", async (_name, side, typed, pair, refused) => {
    await renderControl();
    await type(side === "width" ? width() : height(), typed);
    expect(config().customDimensions).toEqual(pair);
    expect(shown()).toEqual(pair.map(String));
    const message = screen.queryByText("Width and height can be at most 8192 pixels.");
    expect(message !== null).toBe(refused);
    expect(width()).toHaveAccessibleDescription(refused ? "Width and height can be at most 8192 pixels." : "");
    expect(height().getAttribute("aria-invalid")).toBe(refused ? "true" : null);

    await type(width(), "1280");
    expect(screen.queryByText("Width and height can be at most 8192 pixels.")).toBeNull();
    expect(width()).not.toHaveAttribute("aria-invalid");
  });

  // The options of a started run belong to it: the screen shown again during the run, or after
  // its success, must show the size it was started with and write nothing.
  it.each([
    ["during a run", { isCompressing: true }],
    ["after a success", { isCompressionSuccessful: true }],
  ])("shows the stored size and writes nothing while locked, %s", async (_name, lock) => {
    selectClip(lock);
    Object.assign(config(), { shouldEnableCustomDimensions: true, customDimensions: [1280, 720] });
    render(<DimensionsControl />);
    await flush();
    expect(shown()).toEqual(["1280", "720"]);
    expect(width()).toBeDisabled();
    await act(async () => (config().shouldTransformVideo = true));
    expect(config().customDimensions).toEqual([1280, 720]);
  });

  it("measures against the crop box, and a new crop size replaces a typed size", async () => {
    await renderControl({ transform: true });
    await act(async () => cropTo({ top: 0, left: 0, width: 640, height: 360 }));
    await type(width(), "1280");
    expect(config().customDimensions).toEqual([1280, 720]);

    await act(async () => cropTo({ top: 10, left: 20, width: 300, height: 200 }));
    expect(config().customDimensions).toEqual([300, 200]);
    expect(shown()).toEqual(["300", "200"]);
    await type(height(), "100");
    expect(config().customDimensions).toEqual([150, 100]);
  });

  it("keeps a typed size when only the crop's place or preview changes", async () => {
    await renderControl({ transform: true });
    await act(async () => cropTo({ top: 0, left: 0, width: 640, height: 360 }));
    await type(width(), "1280");
    await act(async () => cropTo({ top: 40, left: 30, width: 640, height: 360 }, "blob:preview-2"));
    expect(config().customDimensions).toEqual([1280, 720]);
    expect(shown()).toEqual(["1280", "720"]);
  });

  it("falls back to the source frame per side while the crop has no size", async () => {
    await renderControl({ transform: true });
    await act(async () => cropTo({ top: 0, left: 0, width: 0, height: 0 }));
    expect(config().customDimensions).toEqual([640, 360]);
    await act(async () => cropTo({ top: 0, left: 0, width: 200, height: 0 }));
    expect(config().customDimensions).toEqual([200, 360]);
  });

  it.each([
    [
      "a cancelled run travels back",
      async () => {
        videoCompressionStore.takeSnapshot(BEFORE_COMPRESSION_STARTED);
        await act(async () => {
          videoCompressionStore.state.isCompressing = true;
        });
        await act(async () => videoCompressionStore.timeTravel(BEFORE_COMPRESSION_STARTED));
      },
      [320, 240],
    ],
    ["Transform is turned off", () => act(async () => (config().shouldTransformVideo = false)), [640, 360]],
  ])("goes back to the base size when %s", async (_name, change, base) => {
    await renderControl({ transform: true });
    await act(async () => cropTo({ top: 0, left: 0, width: 320, height: 240 }));
    await type(width(), "640");
    expect(config().customDimensions).toEqual([640, 480]);
    await change();
    expect(config().customDimensions).toEqual(base);
    expect(shown()).toEqual(base.map(String));
  });
});
