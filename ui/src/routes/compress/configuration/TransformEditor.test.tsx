import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CropperState } from "react-advanced-cropper";
import type { TransformEntry } from "@/lib/types";
import { videoCompressionStore, type TransformState } from "@/lib/stores/video-compression-store";
import { cropper, pictureStateOf, resetCropper } from "./test-cropper";
import { selectClip } from "./test-job";
import { TransformEditor } from "./TransformEditor";
import { TransformSwitch } from "./TransformSwitch";

vi.mock("react-advanced-cropper", async (importOriginal) => {
  const real = await importOriginal<typeof import("react-advanced-cropper")>();
  const { CropperStandInComponent } = await import("./test-cropper");
  return { ...real, Cropper: CropperStandInComponent };
});

const config = () => videoCompressionStore.state.config;
const history = () => config().transformVideoConfig?.transformsHistory;
const rotate: TransformEntry = { type: "rotate", value: -90 };
const flipV: TransformEntry = { type: "flip", value: { horizontal: false, vertical: true } };
const flipH: TransformEntry = { type: "flip", value: { horizontal: true, vertical: false } };
const RESET_ZOOM = { factor: 0, center: { left: 0, top: 0 } };

let urls: string[];
let revoked: string[];

beforeEach(() => {
  resetCropper();
  // First, so that the previews the reset revokes are those of the test before.
  selectClip();
  urls = [];
  revoked = [];
  URL.createObjectURL = (blob: Blob) => {
    expect(blob.type).toBe("image/png");
    urls.push(`blob:preview-${urls.length + 1}`);
    return urls[urls.length - 1]!;
  };
  URL.revokeObjectURL = (url: string) => void revoked.push(url);
  config().shouldTransformVideo = true;
});

afterEach(() => {
  vi.useRealTimers();
});

async function renderEditor() {
  const view = render(<TransformEditor />);
  await act(async () => {});
  return view;
}

const press = (name: string) => act(async () => fireEvent.click(screen.getByRole("button", { name })));

describe("TransformEditor toolbar", () => {
  it.each([
    [
      "Rotate Left",
      // The box turns with the picture: 640 × 360 becomes 360 × 640.
      [
        ["rotateImage", -90],
        ["setCoordinates", { top: 140, left: 20, width: 300, height: 400 }],
        ["zoomImage", RESET_ZOOM],
      ],
      [rotate],
    ],
    ["Flip Vertical", [["flipImage", false, true]], [flipV]],
    ["Flip Horizontal", [["flipImage", true, false]], [flipH]],
    ["Reset Zoom", [["zoomImage", RESET_ZOOM]], undefined],
    ["Expand", [["setCoordinates", { top: 0, left: 0, width: 640, height: 360 }]], undefined],
  ])(
    "%s makes its cropper calls, and appends an entry of its own only for a rotation or a flip",
    async (name, calls, entries) => {
      cropper.state.coordinates = { left: 100, top: 20, width: 400, height: 300 };
      await renderEditor();
      await press(name);
      expect(cropper.calls).toEqual(calls);
      expect(history()).toEqual(entries);
      if (entries) {
        // The first entry creates the record, with no preview yet.
        expect(config().transformVideoConfig).toEqual({
          transforms: {
            crop: { width: 0, height: 0, top: 0, left: 0 },
            flip: { horizontal: false, vertical: false },
            rotate: 0,
          },
          transformsHistory: entries,
        });
      }
    },
  );

  it("appends every press in order after what was recorded, and does nothing before the picture is ready", async () => {
    cropper.readyOnMount = false;
    const first = await renderEditor();
    await press("Rotate Left");
    expect(cropper.calls).toEqual([]);
    expect(config().transformVideoConfig).toBeUndefined();
    first.unmount();

    cropper.readyOnMount = true;
    const crop: TransformEntry = { type: "crop", value: { top: 0, left: 0, width: 640, height: 360 } };
    config().transformVideoConfig = {
      transforms: { crop: crop.value, rotate: 0, flip: { horizontal: false, vertical: false } },
      previewUrl: "blob:kept",
      transformsHistory: [crop],
    };
    await renderEditor();
    await press("Rotate Left");
    await press("Flip Horizontal");
    await press("Rotate Left");
    expect(history()).toEqual([crop, rotate, flipH, rotate]);
    expect(config().transformVideoConfig?.previewUrl).toBe("blob:kept");
  });
});

describe("TransformEditor changes", () => {
  const moved = (left: number, width: number): Partial<CropperState> => ({
    coordinates: { left, top: 20, width, height: 300 },
  });

  it("records a change after 500 ms of quiet, with a crop entry only when the box changed", async () => {
    vi.useFakeTimers();
    await renderEditor();
    // A drag: many changes, each less than 500 ms after the last.
    for (let left = 0; left <= 100; left += 10) {
      act(() => cropper.change(moved(left, 400)));
      await act(async () => vi.advanceTimersByTime(200));
    }
    expect(config().transformVideoConfig).toBeUndefined();
    await act(async () => vi.advanceTimersByTime(300));
    const box = { top: 20, left: 100, width: 400, height: 300 };
    expect(config().transformVideoConfig).toEqual({
      transforms: { crop: box, rotate: 0, flip: { horizontal: false, vertical: false } },
      previewUrl: "blob:preview-1",
      transformsHistory: [{ type: "crop", value: box }],
    });
    expect(JSON.stringify(history())).toBe('[{"type":"crop","value":{"top":20,"left":100,"width":400,"height":300}}]');

    // Same box, turned: a new state and preview, no entry; the old preview is revoked.
    act(() => cropper.change({ transforms: { rotate: -90, flip: { horizontal: false, vertical: false } } }));
    await act(async () => vi.advanceTimersByTime(500));
    expect(config().transformVideoConfig?.transforms.rotate).toBe(-90);
    expect(config().transformVideoConfig?.previewUrl).toBe("blob:preview-2");
    expect(history()).toHaveLength(1);
    expect(revoked).toEqual(["blob:preview-1"]);

    act(() => cropper.change(moved(100, 399.5)));
    await act(async () => vi.advanceTimersByTime(500));
    expect(history()).toEqual([
      { type: "crop", value: box },
      { type: "crop", value: { ...box, width: 399.5 } },
    ]);
  });

  it("drops a change still waiting for its quiet time when the editor goes", async () => {
    vi.useFakeTimers();
    const view = await renderEditor();
    act(() => cropper.change(moved(50, 400)));
    view.unmount();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(config().transformVideoConfig).toBeUndefined();
  });

  it("drops a change whose preview is still being drawn when the editor goes", async () => {
    vi.useFakeTimers();
    cropper.holdPngs = true;
    const view = await renderEditor();
    act(() => cropper.change(moved(50, 400)));
    await act(async () => vi.advanceTimersByTime(500));
    view.unmount(); // Transform off, or a run started
    await act(async () => cropper.finishPngs());
    expect(config().transformVideoConfig).toBeUndefined();
    expect(urls).toEqual([]);
  });

  it("starts from the stored picture state on mount, and from the whole picture without one", async () => {
    const stored: TransformState = {
      crop: { top: 12, left: 34, width: 200, height: 300 },
      rotate: -90,
      flip: { horizontal: true, vertical: false },
    };
    config().transformVideoConfig = { transforms: stored, transformsHistory: [] };
    const first = await renderEditor();
    const state = pictureStateOf(640, 360);
    const props = () => cropper.props!;
    expect(props().src).toBe("asset://localhost/thumb-1.jpg");
    expect(props().stencilProps).toMatchObject({ grid: true });
    const settings = {} as never;
    const call = (fn: unknown) => (fn as (s: CropperState, settings: never) => unknown)(state, settings);
    expect(call(props().defaultTransforms)).toEqual({ rotate: -90, flip: { horizontal: true, vertical: false } });
    expect(call(props().defaultSize)).toEqual({ width: 200, height: 300 });
    expect(call(props().defaultPosition)).toEqual({ left: 34, top: 12 });
    first.unmount();

    delete config().transformVideoConfig;
    await renderEditor();
    const turned = { ...state, transforms: { rotate: -90, flip: { horizontal: false, vertical: false } } };
    expect(call(props().defaultTransforms)).toEqual({ rotate: 0, flip: { horizontal: false, vertical: false } });
    const size = (props().defaultSize as (s: CropperState) => { width: number; height: number })(turned);
    expect([size.width, size.height].map(Math.round)).toEqual([360, 640]);
    expect(call(props().defaultPosition)).toEqual({ left: 0, top: 0 });
  });

  it("is discarded with its history when Transform is turned off, and starts afresh when turned on", async () => {
    render(<TransformSwitch />);
    const view = await renderEditor();
    await press("Flip Vertical");
    config().transformVideoConfig!.previewUrl = "blob:old";
    view.unmount();
    await act(async () => fireEvent.click(screen.getByRole("switch", { name: "Transform" })));
    expect(config().shouldTransformVideo).toBe(false);
    expect(config().transformVideoConfig).toBeUndefined();
    expect(revoked).toEqual(["blob:old"]);

    await act(async () => fireEvent.click(screen.getByRole("switch", { name: "Transform" })));
    await renderEditor();
    await press("Rotate Left");
    expect(history()).toEqual([rotate]);
  });
});
