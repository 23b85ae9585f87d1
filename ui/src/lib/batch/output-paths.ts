import { getFileMetadata } from "@/lib/commands";

export const OUTPUT_FOLDER_NAME = "Vorthanex Output";

/** "Vorthanex Output" in the folder of `path` (split at "/" and "\", joined with "/"). */
export function outputFolderOf(path: string): string {
  return `${path.split(/[/\\]/).slice(0, -1).join("/")}/${OUTPUT_FOLDER_NAME}`;
}

/** `name` with its final extension replaced by `extension`; a name without one is kept. */
export function targetName(name: string, extension: string): string {
  return name.replace(/\.[^/.]+$/, `.${extension}`);
}

/** Whether something exists at `path`: its metadata can be read. */
export function pathExists(path: string): Promise<boolean> {
  return getFileMetadata(path).then(
    () => true,
    () => false,
  );
}

/**
 * The first of `path`, "{base} (1){ext}", "{base} (2){ext}", ... at which nothing exists. The
 * extension is taken from the file name only (a dot in a folder name is not one), and a name
 * that starts with its only dot has none.
 */
export async function findFreeName(path: string): Promise<string> {
  const dot = path.lastIndexOf(".");
  const nameStart = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1;
  const [base, ext] = dot > nameStart ? [path.slice(0, dot), path.slice(dot)] : [path, ""];
  if (!(await pathExists(path))) {
    return path;
  }
  for (let k = 1; ; k++) {
    const candidate = `${base} (${k})${ext}`;
    if (!(await pathExists(candidate))) {
      return candidate;
    }
  }
}
