import { toast } from "sonner";
import { formatBytes } from "@/lib/format";
import { getFileMetadata } from "@/lib/commands";
import { readDir } from "@/platform";
import type { BatchItem, BatchQueue } from "./batch-queue";

/** The text after the last "." of a name, lower-cased; the whole name when it has no ".". */
function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

async function rowFor(folder: string, name: string): Promise<BatchItem> {
  const item: BatchItem = { path: `${folder}/${name}`, name, status: "pending", progress: 0 };
  try {
    const { size } = await getFileMetadata(item.path);
    item.originalSize = size;
    item.originalSizeFormatted = formatBytes(size);
  } catch {
    // The row has no sizes: it still runs, with its savings counted as 0.
  }
  return item;
}

/**
 * Lists the files of `folder` itself (not of its sub-folders) with one of `extensions` and makes
 * them the queue, each row pending. With nothing found, the queue stays as it was.
 */
export async function scanFolder(
  queue: BatchQueue,
  folder: string,
  extensions: readonly string[],
  noun: "video" | "image",
): Promise<void> {
  let rows: BatchItem[];
  try {
    const entries = await readDir(folder);
    const kept = entries.filter(
      (entry) => !entry.isDirectory && entry.name && extensions.includes(extensionOf(entry.name)),
    );
    rows = await Promise.all(kept.map((entry) => rowFor(folder, entry.name)));
  } catch {
    if (!queue.abandoned) {
      toast.error("Failed to scan folder");
    }
    return;
  }
  // A scan that began before a run of this queue started must not swap the rows under it.
  if (queue.abandoned || queue.isProcessing) {
    return;
  }
  if (rows.length === 0) {
    toast.error(`No ${noun} files found in the selected folder`);
    return;
  }
  queue.items = rows;
  toast.success(`Found ${rows.length} ${noun}(s)`);
}
