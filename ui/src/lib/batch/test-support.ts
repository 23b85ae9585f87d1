// Test support for the batch screens and their loop: a small file system behind the fake bridge's
// file commands, and a small batch kind.

import { statsStore } from "@/lib/stores/stats";
import type { FakeBridge } from "@/test/fake-bridge";
import type { DirEntry } from "@/platform";
import { compressImage } from "@/lib/commands";
import type { BatchKind } from "./batch-kind";
import { runningBatches } from "./run-batch";

export { held } from "@/test/held";

/** The back end's answers, word for word (get_file_metadata's own, and the system's texts). */
export const FILE_TEXTS = {
  missing: "File does not exist in the given path.",
  noExtension: "The file name has no extension.",
  noFileName: "The path has no file name.",
  noSuchFile: "No such file or directory",
  isFolder: "Is a directory",
  notFolder: "Not a directory",
  denied: "Permission denied",
  exists: "File exists",
  loop: "Too many levels of symbolic links",
};

const parentOf = (path: string) => path.slice(0, path.lastIndexOf("/"));
const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/**
 * A small file system behind get_file_metadata, move_file, delete_file, create_directory and the
 * folder listing, answering each the way the back end does: the same checks in the same order,
 * the same texts. `files` holds regular files by path with their sizes, `folders` the folders,
 * `links` symbolic links with their targets (which may be missing), `unreadable` files that
 * cannot be opened. Paths are absolute and plain (no "." or ".." parts, no trailing "/").
 */
export class FakeFiles {
  readonly files = new Map<string, number>();
  readonly folders = new Set<string>(["/"]);
  readonly links = new Map<string, string>();
  readonly unreadable = new Set<string>();

  constructor(bridge: FakeBridge) {
    bridge.expect("get_file_metadata", ({ filePath }) => this.metadata(String(filePath)));
    bridge.expect("move_file", ({ from, to }) => this.move(String(from), String(to)));
    bridge.expect("delete_file", ({ path }) => this.delete(String(path)));
    bridge.expect("create_directory", ({ path }) => this.createDirectory(String(path)));
    bridge.expect("plugin:fs|read_dir", ({ path }) => this.list(String(path)));
  }

  /** A regular file at `path`, with its folder and the folder's parents. */
  add(path: string, size: number): this {
    this.createDirectory(parentOf(path));
    this.files.set(path, size);
    return this;
  }

  /** The file that `path` reaches once its links are followed, or null for a loop. */
  private follow(path: string): string | null {
    for (let hops = 0; hops < 40; hops++) {
      const target = this.links.get(path);
      if (target === undefined) {
        return path;
      }
      path = target.startsWith("/") ? target : `${parentOf(path)}/${target}`;
    }
    return null;
  }

  /** What stat(2) finds at `path`, following links. */
  private kind(path: string): "file" | "folder" | null {
    const resolved = this.follow(path);
    if (resolved === null) return null;
    if (this.folders.has(resolved)) return "folder";
    return this.files.has(resolved) ? "file" : null;
  }

  /** get_file_metadata: stat, then the sniffer's open and read, then the name and extension. */
  metadata(path: string) {
    const kind = this.kind(path);
    if (kind === null) throw FILE_TEXTS.missing;
    if (kind === "folder") throw FILE_TEXTS.isFolder;
    const resolved = this.follow(path)!;
    if (this.unreadable.has(resolved)) throw FILE_TEXTS.denied;
    const fileName = path
      .split("/")
      .filter((part) => part !== "" && part !== ".")
      .at(-1);
    if (fileName === undefined || fileName === "..") throw FILE_TEXTS.noFileName;
    const dot = fileName.lastIndexOf(".");
    if (dot <= 0) throw FILE_TEXTS.noExtension;
    return { path, fileName, mimeType: "", extension: fileName.slice(dot + 1), size: this.files.get(resolved)! };
  }

  /**
   * move_file: nothing when both name one file; else a copy that writes through links at `to`
   * and replaces the file there in one step, and then the removal of `from` itself.
   */
  move(from: string, to: string) {
    const source = this.follow(from);
    const target = this.follow(to);
    if (source !== null && source === target && this.kind(from) === "file") {
      return null;
    }
    const kind = this.kind(from);
    if (source === null || kind === null) throw FILE_TEXTS.noSuchFile;
    if (kind === "folder") throw FILE_TEXTS.isFolder;
    if (this.unreadable.has(source)) throw FILE_TEXTS.denied;
    if (target === null) throw FILE_TEXTS.loop;
    if (this.folders.has(target)) throw FILE_TEXTS.isFolder;
    const folder = parentOf(target);
    if (this.files.has(folder)) throw FILE_TEXTS.notFolder;
    if (!this.folders.has(folder || "/")) throw FILE_TEXTS.noSuchFile;
    this.files.set(target, this.files.get(source)!);
    this.unreadable.delete(target);
    this.delete(from);
    return null;
  }

  /** delete_file: unlink(2), so a link goes itself and a folder stays. */
  delete(path: string) {
    if (this.links.delete(path)) return null;
    if (this.folders.has(path)) throw FILE_TEXTS.isFolder;
    if (!this.files.delete(path)) throw FILE_TEXTS.noSuchFile;
    this.unreadable.delete(path);
    return null;
  }

  /** create_directory: the folder and its missing parents; an existing folder is fine. */
  createDirectory(path: string) {
    const parts = path.split("/").filter(Boolean);
    for (let i = 1; i <= parts.length; i++) {
      const folder = `/${parts.slice(0, i).join("/")}`;
      if (this.folders.has(this.follow(folder) ?? folder)) continue;
      if (this.files.has(folder) || this.links.has(folder))
        throw i === parts.length ? FILE_TEXTS.exists : FILE_TEXTS.notFolder;
      this.folders.add(folder);
    }
    return null;
  }

  /** The folder listing: each entry's kind as its link's target has it, and whether it is a link. */
  list(folder: string): DirEntry[] {
    const resolved = this.follow(folder);
    if (resolved === null || !this.folders.has(resolved)) {
      throw this.kind(folder) === "file" ? FILE_TEXTS.notFolder : FILE_TEXTS.noSuchFile;
    }
    const names = [...this.folders, ...this.files.keys(), ...this.links.keys()]
      .filter((path) => path !== "/" && parentOf(path) === (resolved === "/" ? "" : resolved))
      .map(nameOf);
    return names.map((name) => {
      const path = `${resolved === "/" ? "" : resolved}/${name}`;
      const kind = this.kind(path);
      return { name, isDirectory: kind === "folder", isFile: kind === "file", isSymlink: this.links.has(path) };
    });
  }

  /** The paths of regular files under `folder`, sorted. */
  in(folder: string): string[] {
    return [...this.files.keys()].filter((path) => path.startsWith(`${folder}/`)).sort();
  }
}

/**
 * The folder dialog answers `folder`, which holds `entries` (name and size, in listing order; a
 * size of null is a file that cannot be read) and the folders `subfolders`.
 */
export function folderOf(
  bridge: FakeBridge,
  files: FakeFiles,
  folder: string,
  entries: ReadonlyArray<readonly [string, number | null]>,
  subfolders: readonly string[] = [],
): void {
  bridge.expect("plugin:dialog|open", folder);
  files.createDirectory(folder);
  for (const name of subfolders) {
    files.createDirectory(`${folder}/${name}`);
  }
  for (const [name, size] of entries) {
    files.add(`${folder}/${name}`, size ?? 0);
    if (size === null) {
      files.unreadable.add(`${folder}/${name}`);
    }
  }
}

/** A batch as small as the loop needs: every PNG or JPG source to WebP through compress_image. */
export const webpBatch: BatchKind<{ conflictPolicy: string }> = {
  noun: "image",
  extensions: ["png", "jpg"],
  activityPrefix: "shot-",
  logsFailures: false,
  async request(item) {
    const reply = await compressImage({ imagePath: item.path, convertToExtension: "webp", quality: 75 });
    return { filePath: reply.filePath, size: reply.compressedSize };
  },
  outputExtension: () => "webp",
};

/**
 * compress_image writes its n-th output to `assets/img_<n>.webp` with the n-th of `sizes` (which
 * may be held back) and answers with the record the back end gives.
 */
export function webpCompressor(bridge: FakeBridge, files: FakeFiles, sizes: ReadonlyArray<number | Promise<number>>) {
  let next = 0;
  bridge.expect("compress_image", async ({ imagePath }) => {
    const index = next++;
    const size = await sizes[index]!;
    const fileName = `img_${index}.webp`;
    const filePath = `/data/assets/${fileName}`;
    files.add(filePath, size);
    return { fileName, filePath, originalSize: files.files.get(String(imagePath)) ?? 0, compressedSize: size };
  });
}

/** Empty statistics and no run loop left over from an earlier test. */
export function resetBatchState(): void {
  for (const key of Object.keys(runningBatches)) {
    delete runningBatches[key];
  }
  statsStore.recentActivities = [];
  statsStore.filesProcessed = 0;
  statsStore.totalSavedBytes = 0;
}
