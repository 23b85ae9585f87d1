import { describe, expect, it } from "vitest";
import { fakeBridge } from "@/test/setup";
import { findFreeName, outputFolderOf, targetName } from "./output-paths";
import { FakeFiles } from "./test-support";

describe("output paths", () => {
  it.each([
    ["/Users/a/Movies/clip.mov", "/Users/a/Movies/Vorthanex Output"],
    ["C:\\Users\\a\\Movies\\clip.mov", "C:/Users/a/Movies/Vorthanex Output"],
  ])("the output folder of %s is %s", (path, folder) => {
    expect(outputFolderOf(path)).toBe(folder);
  });

  it.each([
    ["photo.png", "jpeg", "photo.jpeg"],
    ["photo.png", "png", "photo.png"],
    ["holiday.2024.MOV", "mp4", "holiday.2024.mp4"],
    ["png", "webp", "png"],
  ])("%s with the extension %s is written as %s", (name, extension, target) => {
    expect(targetName(name, extension)).toBe(target);
  });
});

describe("findFreeName", () => {
  it.each([
    ["a free name is kept", [], "/out/clip.mp4", "/out/clip.mp4"],
    ["clip.mp4 and clip (1).mp4 taken", ["/out/clip.mp4", "/out/clip (1).mp4"], "/out/clip.mp4", "/out/clip (2).mp4"],
    ["a name without an extension", ["/out/clip"], "/out/clip", "/out/clip (1)"],
    ["a dot in a folder name is no extension", ["/my.videos/out/mp4"], "/my.videos/out/mp4", "/my.videos/out/mp4 (1)"],
    ["a name starting with its only dot", ["/out/.mp4"], "/out/.mp4", "/out/.mp4 (1)"],
  ])("%s", async (_case, taken, path, free) => {
    const files = new FakeFiles(fakeBridge());
    for (const name of taken) {
      files.files.set(name, 1);
    }
    expect(await findFreeName(path)).toBe(free);
  });
});
