// Test support for the batch screens: the screen under a router of its own with the toast host,
// and a small file system behind the fake bridge's file commands.

import {
  Outlet,
  RouterProvider,
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
} from "@tanstack/react-router";
import { act, render } from "@testing-library/react";
import type { ReactNode } from "react";
import { toast } from "sonner";
import { RootToaster } from "@/components/RootToaster";
import { statsStore } from "@/lib/stats";
import type { FakeBridge } from "@/test/fake-bridge";
import type { DirEntry } from "@/platform";
import { runningBatches } from "./run-batch";

/**
 * Renders `Screen` at "/screen" beside the toast host, with a second route to leave it for. `leave` shows another route, which
 * unmounts the screen; `comeBack` mounts it afresh.
 */
export async function renderBatchScreen(Screen: () => ReactNode) {
  const root = createRootRoute({
    component: () => (
      <>
        <Outlet />
        <RootToaster />
      </>
    ),
  });
  const screenRoute = createRoute({ getParentRoute: () => root, path: "/screen", component: Screen });
  const elsewhere = createRoute({ getParentRoute: () => root, path: "/elsewhere", component: () => <p>Elsewhere</p> });
  const router = createRouter({
    routeTree: root.addChildren([screenRoute, elsewhere]),
    history: createMemoryHistory({ initialEntries: ["/screen"] }),
  });
  await router.load();
  // The toast service replays the toasts still open to a new host: none of an earlier test.
  toast.dismiss();
  render(<RouterProvider router={router} />);
  const go = async (path: string) => {
    await act(async () => {
      router.history.push(path);
      await router.load();
    });
  };
  return {
    leave: () => {
      toast.dismiss();
      return go("/elsewhere");
    },
    comeBack: () => go("/screen"),
  };
}

export { held } from "@/test/held";

const NO_SUCH_FILE = "No such file or directory (os error 2)";

/**
 * Files by path with their sizes, served through get_file_metadata, move_file, delete_file and
 * create_directory the way the back end answers them, and one folder listing.
 */
export class FakeFiles {
  readonly files = new Map<string, number>();
  readonly folders = new Set<string>();

  constructor(bridge: FakeBridge) {
    bridge.expect("get_file_metadata", ({ filePath }) => {
      const path = String(filePath);
      const size = this.files.get(path);
      if (size === undefined) {
        throw NO_SUCH_FILE;
      }
      const fileName = path.slice(path.lastIndexOf("/") + 1);
      return { path, fileName, mimeType: "", extension: fileName.split(".").pop() ?? "", size };
    });
    bridge.expect("move_file", ({ from, to }) => {
      const size = this.files.get(String(from));
      const folder = String(to).slice(0, String(to).lastIndexOf("/"));
      if (size === undefined || !this.folders.has(folder)) {
        throw NO_SUCH_FILE;
      }
      this.files.delete(String(from));
      this.files.set(String(to), size);
      return null;
    });
    bridge.expect("delete_file", ({ path }) => {
      if (!this.files.delete(String(path))) {
        throw NO_SUCH_FILE;
      }
      return null;
    });
    bridge.expect("create_directory", ({ path }) => {
      this.folders.add(String(path));
      return null;
    });
  }

  /** The paths under `folder`, sorted. */
  in(folder: string): string[] {
    return [...this.files.keys()].filter((path) => path.startsWith(`${folder}/`)).sort();
  }
}

/**
 * The folder dialog answers `folder`, whose listing holds `files` (name and size; a size of
 * null is a file whose metadata cannot be read) and the folders `subfolders`.
 */
export function folderOf(
  bridge: FakeBridge,
  files: FakeFiles,
  folder: string,
  entries: ReadonlyArray<readonly [string, number | null]>,
  subfolders: readonly string[] = [],
): void {
  bridge.expect("plugin:dialog|open", folder);
  const listing: DirEntry[] = [
    ...subfolders.map((name) => ({ name, isDirectory: true, isFile: false, isSymlink: false })),
    ...entries.map(([name]) => ({ name, isDirectory: false, isFile: true, isSymlink: false })),
  ];
  bridge.expect("plugin:fs|read_dir", listing);
  for (const [name, size] of entries) {
    if (size !== null) {
      files.files.set(`${folder}/${name}`, size);
    }
  }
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
