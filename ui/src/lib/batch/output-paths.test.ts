import { describe, expect, it } from "vitest";
import { fakeBridge } from "@/test/setup";
import { findFreeName, outputFolderOf, pathExists, placeOutput, targetName } from "./output-paths";
import { FakeFiles } from "./test-support";

const OUT = "/clips/Vorthanex Output";

/**
 * An output folder holding, besides plain files, one of each thing get_file_metadata rejects
 * although it exists, and links that lead out of the folder.
 */
function outputFolder() {
  const files = new FakeFiles(fakeBridge());
  files.createDirectory(OUT);
  files.add(`${OUT}/clip.mp4`, 7).add(`${OUT}/.mp4`, 7).add(`${OUT}/mp4`, 7).add(`${OUT}/locked.mp4`, 7);
  files.unreadable.add(`${OUT}/locked.mp4`);
  files.createDirectory(`${OUT}/album.mp4`);
  files.add("/home/me/keep.mp4", 99);
  files.links.set(`${OUT}/linked.mp4`, "/home/me/keep.mp4");
  files.links.set(`${OUT}/dangling.mp4`, "/home/me/gone.mp4");
  return files;
}

describe("output paths", () => {
  it.each([
    ["/Users/a/Movies/clip.mov", "/Users/a/Movies/Vorthanex Output"],
    // "\" is an ordinary character of a Linux file name.
    ["/media/a\\b/clip.mov", "/media/a\\b/Vorthanex Output"],
    ["/media/clips/x\\y.mp4", "/media/clips/Vorthanex Output"],
  ])("the output folder of %s is %s", (path, folder) => {
    expect(outputFolderOf(path)).toBe(folder);
  });

  it.each([
    ["photo.png", "jpeg", "photo.jpeg"],
    ["photo.png", "png", "photo.png"],
    ["holiday.2024.MOV", "mp4", "holiday.2024.mp4"],
    ["png", "webp", "png"],
    [".mp4", "mp4", ".mp4"],
  ])("%s with the extension %s is written as %s", (name, extension, target) => {
    expect(targetName(name, extension)).toBe(target);
  });
});

describe("pathExists", () => {
  // What get_file_metadata answers for each; only its missing-file answer means nothing is there.
  it.each([
    ["a file", "clip.mp4", true],
    ["nothing", "other.mp4", false],
    ["a name that is all extension", ".mp4", true],
    ["a name without a dot", "mp4", true],
    ["an unreadable file", "locked.mp4", true],
    ["a folder", "album.mp4", true],
    ["a link to a file", "linked.mp4", true],
    // The back end reads it as missing: only the folder listing shows it (see placeOutput).
    ["a dangling link", "dangling.mp4", false],
  ])("%s: %s", async (_case, name, exists) => {
    outputFolder();
    expect(await pathExists(`${OUT}/${name}`)).toBe(exists);
  });

  it("counts an answer it does not know as taken", async () => {
    fakeBridge().expect("get_file_metadata", () => Promise.reject("Input/output error"));
    expect(await pathExists(`${OUT}/clip.mp4`)).toBe(true);
  });
});

describe("findFreeName", () => {
  it.each([
    ["a free name is kept", "/out/clip.mp4", [], "/out/clip.mp4"],
    ["clip.mp4 and clip (1).mp4 taken", "/out/clip.mp4", ["/out/clip.mp4", "/out/clip (1).mp4"], "/out/clip (2).mp4"],
    ["a name without an extension", "/out/clip", ["/out/clip"], "/out/clip (1)"],
    ["a dot in a folder name is no extension", "/my.videos/out/mp4", ["/my.videos/out/mp4"], "/my.videos/out/mp4 (1)"],
    ["a name starting with its only dot", "/out/.mp4", ["/out/.mp4", "/out/.mp4 (1)"], "/out/.mp4 (2)"],
    // "\" is a character of the name, so the extension runs from the dot to the end.
    ["a \\ after the dot", "/out/x.y\\z", ["/out/x.y\\z"], "/out/x (1).y\\z"],
  ])("%s", async (_case, path, taken, free) => {
    const files = new FakeFiles(fakeBridge());
    for (const name of taken) {
      files.add(name, 1);
    }
    expect(await findFreeName(path)).toBe(free);
  });

  it("passes over folders, unreadable files and the names it is told are taken", async () => {
    const files = outputFolder();
    files.createDirectory(`${OUT}/clip (1).mp4`);
    files.add(`${OUT}/clip (2).mp4`, 1);
    files.unreadable.add(`${OUT}/clip (2).mp4`);
    expect(await findFreeName(`${OUT}/clip.mp4`, new Set([`${OUT}/clip (3).mp4`]))).toBe(`${OUT}/clip (4).mp4`);
  });
});

describe("placeOutput", () => {
  const policies = ["rename", "overwrite", "skip"] as const;
  type Placed = Record<(typeof policies)[number], string | null>;

  it.each<[string, string, Placed]>([
    ["a free name", "new.mp4", { rename: "new.mp4", overwrite: "new.mp4", skip: "new.mp4" }],
    ["an earlier file", "clip.mp4", { rename: "clip (1).mp4", overwrite: "clip.mp4", skip: null }],
    ["an earlier file named .mp4", ".mp4", { rename: ".mp4 (1)", overwrite: ".mp4", skip: null }],
    ["an earlier file named mp4", "mp4", { rename: "mp4 (1)", overwrite: "mp4", skip: null }],
    ["an unreadable earlier file", "locked.mp4", { rename: "locked (1).mp4", overwrite: "locked.mp4", skip: null }],
    // The move refuses a folder; "rename" passes it by.
    ["a folder", "album.mp4", { rename: "album (1).mp4", overwrite: "album.mp4", skip: null }],
    // Never written through, to the file it points to outside the folder.
    ["a link", "linked.mp4", { rename: "linked (1).mp4", overwrite: "linked (1).mp4", skip: null }],
    ["a dangling link", "dangling.mp4", { rename: "dangling (1).mp4", overwrite: "dangling (1).mp4", skip: null }],
  ])("%s", async (_case, name, placed) => {
    outputFolder();
    for (const policy of policies) {
      const at = await placeOutput(`${OUT}/${name}`, policy, new Set());
      expect([policy, at]).toEqual([policy, placed[policy] === null ? null : `${OUT}/${placed[policy]}`]);
    }
  });

  it.each(policies)("gives an output of this run the next free name under %s", async (policy) => {
    const files = outputFolder();
    files.add(`${OUT}/fresh.mp4`, 5).add(`${OUT}/fresh (1).mp4`, 7);
    files.links.set(`${OUT}/fresh (2).mp4`, "/home/me/gone.mp4");
    const made = new Set([`${OUT}/fresh.mp4`, `${OUT}/new.mp4`]);
    expect(await placeOutput(`${OUT}/fresh.mp4`, policy, made)).toBe(`${OUT}/fresh (3).mp4`);
    // Made by this run, though not there any more (moved away meanwhile): still not reused.
    expect(await placeOutput(`${OUT}/new.mp4`, policy, made)).toBe(`${OUT}/new (1).mp4`);
  });

  it("fails when the output folder cannot be listed", async () => {
    new FakeFiles(fakeBridge());
    await expect(placeOutput(`${OUT}/clip.mp4`, "rename", new Set())).rejects.toBe("No such file or directory");
  });
});
