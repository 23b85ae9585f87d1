import { getFileMetadata } from "@/lib/commands";
import { readDir } from "@/platform";

export const OUTPUT_FOLDER_NAME = "Vorthanex Output";

/**
 * The back end's answer for a path with nothing at it. get_file_metadata also rejects paths that
 * do exist (a folder, an unreadable file, a name without an extension such as ".mp4"), with
 * other texts.
 */
export const MISSING_FILE_TEXT = "File does not exist in the given path.";

/** The folder part of `path`: everything before its last "/" ("\" is a file-name character). */
function folderPart(path: string): string {
  return path.slice(0, path.lastIndexOf("/"));
}

/** "Vorthanex Output" in the folder of `path`. */
export function outputFolderOf(path: string): string {
  return `${folderPart(path)}/${OUTPUT_FOLDER_NAME}`;
}

/** `name` with its final extension replaced by `extension`; a name without one is kept. */
export function targetName(name: string, extension: string): string {
  return name.replace(/\.[^/.]+$/, `.${extension}`);
}

/** Whether something exists at `path`: anything but the back end's missing-file answer. */
export function pathExists(path: string): Promise<boolean> {
  return getFileMetadata(path).then(
    () => true,
    (error: unknown) => error !== MISSING_FILE_TEXT,
  );
}

/**
 * The symbolic links in `folder`, as paths. get_file_metadata follows a link (a dangling one
 * reads as missing) and move_file writes through one, so only the listing shows them.
 */
export async function linksIn(folder: string): Promise<Set<string>> {
  const entries = await readDir(folder);
  return new Set(entries.filter((entry) => entry.isSymlink).map((entry) => `${folder}/${entry.name}`));
}

/**
 * The first of `path`, "{base} (1){ext}", "{base} (2){ext}", ... at which nothing exists and
 * which is not in `taken`. The extension is taken from the file name only (a dot in a folder
 * name is not one), and a name that starts with its only dot has none.
 */
export async function findFreeName(path: string, taken: ReadonlySet<string> = new Set()): Promise<string> {
  const dot = path.lastIndexOf(".");
  const nameStart = path.lastIndexOf("/") + 1;
  const [base, ext] = dot > nameStart ? [path.slice(0, dot), path.slice(dot)] : [path, ""];
  const free = async (candidate: string) => !taken.has(candidate) && !(await pathExists(candidate));
  if (await free(path)) {
    return path;
  }
  for (let k = 1; ; k++) {
    const candidate = `${base} (${k})${ext}`;
    if (await free(candidate)) {
      return candidate;
    }
  }
}

/**
 * Where a run puts an output planned at `planned`, or null when the policy skips it.
 * - An output this run made already (`made`) is never replaced, whatever the policy: two sources
 *   such as clip.mp4 and clip.MOV both map to clip.mp4, and the later one gets the next free name.
 * - A symbolic link is taken and never replaced: move_file would write through it, into a file
 *   that may lie outside the output folder. "overwrite" gives it the next free name as well.
 * - Anything else that exists is an earlier file: "skip" keeps it, "overwrite" replaces it (the
 *   move replaces a file in one step, so no moment leaves neither), and "rename" (the default)
 *   finds the next free name.
 */
export async function placeOutput(planned: string, policy: string, made: ReadonlySet<string>): Promise<string | null> {
  const links = await linksIn(folderPart(planned));
  const taken = new Set([...made, ...links]);
  if (made.has(planned)) {
    return findFreeName(planned, taken);
  }
  const isLink = links.has(planned);
  if (!isLink && !(await pathExists(planned))) {
    return planned;
  }
  if (policy === "skip") {
    return null;
  }
  if (policy === "overwrite" && !isLink) {
    return planned;
  }
  return findFreeName(planned, taken);
}
