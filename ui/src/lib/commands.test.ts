import { describe, expect, it } from "vitest";
import { fakeBridge } from "@/test/setup";
import {
  compressImage,
  compressVideo,
  createDirectory,
  deleteCache,
  deleteFile,
  generateVideoThumbnail,
  getAvailableVideoEncoders,
  getFileMetadata,
  getVideoInfo,
  moveFile,
  showItemInFileManager,
} from "./commands";

describe("command wrappers send the exact JSON", () => {
  it.each<[string, () => Promise<unknown>, string, string]>([
    [
      "compressVideo with only a path fills the defaults",
      () => compressVideo({ videoPath: "/v/a.mov" }),
      "compress_video",
      '{"videoPath":"/v/a.mov","convertToExtension":"mp4","shouldMuteVideo":false,"quality":101}',
    ],
    [
      "compressVideo keeps the key order whatever order the caller used",
      () =>
        compressVideo({
          transformsHistory: [{ type: "rotate", value: -90 }],
          fps: "30",
          dimensions: [1279.5, 719.4],
          quality: 0,
          shouldMuteVideo: true,
          preferredEncoder: "cpu",
          videoId: "abc",
          presetName: "thunderbolt",
          convertToExtension: "webm",
          videoPath: "/v/a.mov",
        }),
      "compress_video",
      '{"videoPath":"/v/a.mov","convertToExtension":"webm","presetName":"thunderbolt","videoId":"abc",' +
        '"preferredEncoder":"cpu","shouldMuteVideo":true,"quality":0,"fps":"30","dimensions":[1280,719],' +
        '"transformsHistory":[{"type":"rotate","value":-90}]}',
    ],
    [
      "compressVideo sends a null preset (convert only) and an empty history as given",
      () => compressVideo({ videoPath: "/v/a.mp4", presetName: null, videoId: "id1", transformsHistory: [] }),
      "compress_video",
      '{"videoPath":"/v/a.mp4","convertToExtension":"mp4","presetName":null,"videoId":"id1",' +
        '"shouldMuteVideo":false,"quality":101,"transformsHistory":[]}',
    ],
    [
      "compressImage without quality or dimensions",
      () => compressImage({ imagePath: "/i/a.png", convertToExtension: "webp" }),
      "compress_image",
      '{"imagePath":"/i/a.png","convertToExtension":"webp"}',
    ],
    [
      "compressImage rounds its dimensions halves upwards",
      () => compressImage({ imagePath: "/i/a.png", convertToExtension: "png", quality: 100, dimensions: [0.5, 2.49] }),
      "compress_image",
      '{"imagePath":"/i/a.png","convertToExtension":"png","quality":100,"dimensions":[1,2]}',
    ],
    [
      "generateVideoThumbnail",
      () => generateVideoThumbnail("/v/a.mp4"),
      "generate_video_thumbnail",
      '{"videoPath":"/v/a.mp4"}',
    ],
    ["getVideoInfo", () => getVideoInfo("/v/a.mp4"), "get_video_info", '{"videoPath":"/v/a.mp4"}'],
    ["getAvailableVideoEncoders", () => getAvailableVideoEncoders(), "get_available_video_encoders", "{}"],
    ["getFileMetadata", () => getFileMetadata("/v/a.mp4"), "get_file_metadata", '{"filePath":"/v/a.mp4"}'],
    ["moveFile", () => moveFile("/a", "/b"), "move_file", '{"from":"/a","to":"/b"}'],
    ["deleteFile", () => deleteFile("/a"), "delete_file", '{"path":"/a"}'],
    ["showItemInFileManager", () => showItemInFileManager("/a"), "show_item_in_file_manager", '{"path":"/a"}'],
    ["deleteCache", () => deleteCache(), "delete_cache", "{}"],
    [
      "createDirectory",
      () => createDirectory("/a/Vorthanex Output"),
      "create_directory",
      '{"path":"/a/Vorthanex Output"}',
    ],
  ])("%s", async (_name, call, cmd, json) => {
    const bridge = fakeBridge().expect(cmd, { ok: true });
    await expect(call()).resolves.toEqual({ ok: true });
    expect(bridge.calls.map((c) => [c.cmd, c.json])).toEqual([[cmd, json]]);
  });

  it("passes the back end's failure text through unchanged", async () => {
    fakeBridge().expect("compress_video", () => Promise.reject("CANCELLED"));
    await expect(compressVideo({ videoPath: "/v/a.mp4" })).rejects.toBe("CANCELLED");
  });
});
