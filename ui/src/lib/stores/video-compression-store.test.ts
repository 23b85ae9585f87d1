import { beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULTS_STORAGE_KEY, saveDefaults } from "@/lib/defaults";
import { BEFORE_COMPRESSION_STARTED, videoCompressionStore as store } from "./video-compression-store";

beforeEach(() => {
  store.resetProxy();
});

/** A state with nested records and lists filled in, as a configured job has them. */
function configure() {
  store.state.isFileSelected = true;
  store.state.dimensions = { width: 640, height: 360 };
  store.state.config.shouldTransformVideo = true;
  store.state.config.customDimensions = [640, 360];
  store.state.config.transformVideoConfig = {
    transforms: {
      crop: { top: 0, left: 10, width: 600, height: 360 },
      rotate: -90,
      flip: { horizontal: false, vertical: true },
    },
    previewUrl: "blob:preview",
    transformsHistory: [{ type: "rotate", value: -90 }],
  };
}

describe("the initial state", () => {
  it("has its fields in order, and the configuration of the defaults stored when the interface loaded", async () => {
    window.localStorage.setItem(
      DEFAULTS_STORAGE_KEY,
      JSON.stringify({
        presetName: "thunderbolt",
        quality: 80,
        outputFormat: "webm",
        shouldMuteVideo: true,
        preferredEncoder: "cpu",
        shouldEnableQuality: true,
      }),
    );
    vi.resetModules();
    const { videoCompressionStore: loaded } = await import("./video-compression-store");
    // A change saved later reaches the store only at the next load.
    saveDefaults({ quality: 10, shouldMuteVideo: false });
    loaded.state.config.quality = 33;
    loaded.resetProxy();

    expect(Object.keys(loaded.state)).toEqual([
      "id",
      "runId",
      "isFileSelected",
      "pathRaw",
      "path",
      "fileName",
      "mimeType",
      "sizeInBytes",
      "size",
      "extension",
      "thumbnailPathRaw",
      "thumbnailPath",
      "isThumbnailGenerating",
      "videoDurationMilliseconds",
      "videDurationRaw",
      "isCompressing",
      "isCompressionSuccessful",
      "compressedVideo",
      "compressionProgress",
      "config",
    ]);
    expect(loaded.state).toMatchObject({
      id: null,
      runId: null,
      isFileSelected: false,
      isThumbnailGenerating: false,
      compressedVideo: null,
      compressionProgress: 0,
    });
    expect(Object.entries(loaded.state.config)).toEqual([
      ["convertToExtension", "webm"],
      ["presetName", "thunderbolt"],
      ["shouldDisableCompression", false],
      ["shouldMuteVideo", true],
      ["preferredEncoder", "cpu"],
      ["quality", 80],
      ["shouldEnableQuality", true],
    ]);
    expect(loaded.snapshots[BEFORE_COMPRESSION_STARTED]).toEqual(loaded.state);
  });
});

describe("snapshots and time travel", () => {
  it("a snapshot keeps the state of its moment, whatever is changed afterwards", () => {
    configure();
    store.takeSnapshot(BEFORE_COMPRESSION_STARTED);
    const before = JSON.stringify(store.state);

    store.state.isCompressing = true;
    store.state.dimensions!.width = 1;
    store.state.config.customDimensions![0] = 2;
    store.state.config.transformVideoConfig!.transforms.crop.width = 3;
    store.state.config.transformVideoConfig!.transformsHistory.push({
      type: "flip",
      value: { horizontal: true, vertical: false },
    });
    store.state.config.transformVideoConfig!.previewUrl = "blob:later";

    store.timeTravel(BEFORE_COMPRESSION_STARTED);
    expect(JSON.stringify(store.state)).toBe(before);
  });

  it("the travelled-to state is a copy: changing it leaves the snapshot for a second travel", () => {
    configure();
    store.takeSnapshot(BEFORE_COMPRESSION_STARTED);
    const before = JSON.stringify(store.state);
    store.timeTravel(BEFORE_COMPRESSION_STARTED);
    store.state.config.transformVideoConfig!.transformsHistory.length = 0;
    store.state.config.customDimensions![1] = 7;
    store.timeTravel(BEFORE_COMPRESSION_STARTED);
    expect(JSON.stringify(store.state)).toBe(before);
  });

  it("an unknown name neither stores nor travels", () => {
    configure();
    const snapshots = JSON.stringify(store.snapshots);
    store.takeSnapshot("elsewhere");
    store.state.config.quality = 12;
    store.timeTravel("elsewhere");
    store.timeTravel("toString");
    expect(store.state.config.quality).toBe(12);
    expect(JSON.stringify(store.snapshots)).toBe(snapshots);
    expect(Object.keys(store.snapshots)).toEqual([BEFORE_COMPRESSION_STARTED]);
  });
});

describe("resetProxy", () => {
  it("returns the state and the snapshots to those of load, every time", () => {
    const initial = JSON.stringify(store.state);
    const initialSnapshots = JSON.stringify(store.snapshots);
    for (let round = 0; round < 2; round++) {
      configure();
      store.state.config.quality = 99;
      store.takeSnapshot(BEFORE_COMPRESSION_STARTED);
      // Changing what a reset gave must not reach the next reset.
      store.snapshots[BEFORE_COMPRESSION_STARTED].config.presetName = "changed";
      store.resetProxy();
      expect(JSON.stringify(store.state)).toBe(initial);
      expect(JSON.stringify(store.snapshots)).toBe(initialSnapshots);
      expect("dimensions" in store.state).toBe(false);
      store.state.config.convertToExtension = "avi";
      store.snapshots[BEFORE_COMPRESSION_STARTED].config.convertToExtension = "avi";
    }
  });

  it("revokes the crop previews of the state and the snapshot it drops, each once", () => {
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    configure(); // the state's preview is blob:preview
    store.takeSnapshot(BEFORE_COMPRESSION_STARTED);
    store.resetProxy();
    expect(revoke.mock.calls).toEqual([["blob:preview"]]);

    // A preview made after the snapshot: the snapshot still holds the one before it.
    configure();
    store.takeSnapshot(BEFORE_COMPRESSION_STARTED);
    store.state.config.transformVideoConfig!.previewUrl = "blob:later";
    revoke.mockClear();
    store.resetProxy();
    expect(revoke.mock.calls.flat().sort()).toEqual(["blob:later", "blob:preview"]);

    revoke.mockClear();
    store.resetProxy(); // nothing left to revoke
    expect(revoke).not.toHaveBeenCalled();
  });
});
