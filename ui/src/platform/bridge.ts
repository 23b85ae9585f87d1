// The page side of the native bridge. This module is the only code that touches
// `window.__VORTHANEX_IPC__`; everything else calls the functions exported from `@/platform`.

/** A delivered event, as the native side hands it to a handler. */
export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

/** The object that the native side injects at document start. */
export interface VorthanexIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  convertFileSrc(path: string): string;
  transformCallback(fn: (event: BridgeEvent) => void): number;
  dispatch(id: number, event: BridgeEvent): void;
}

declare global {
  interface Window {
    __VORTHANEX_IPC__?: VorthanexIpc;
  }
}

/** The text a call rejects with when the page runs outside the application window. */
export const BRIDGE_MISSING = "The native bridge is not available";

function ipc(): VorthanexIpc | undefined {
  return typeof window === "undefined" ? undefined : window.__VORTHANEX_IPC__;
}

/**
 * Calls a command by name with one JSON argument object. Resolves with the reply and rejects
 * with the bridge's failure value unchanged (a plain message text for command failures).
 */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = ipc();
  if (!bridge) {
    return Promise.reject(BRIDGE_MISSING);
  }
  return bridge.invoke(cmd, args) as Promise<T>;
}

/** The URL under which the web view can load the local file at `path`. */
export function convertFileSrc(path: string): string {
  const bridge = ipc();
  if (!bridge) {
    return `asset://localhost/${encodeURIComponent(path)}`;
  }
  return bridge.convertFileSrc(path);
}

export type UnlistenFn = () => void;

/**
 * Subscribes `handler` to the event `event` from any source. The returned function ends the
 * subscription; calling it more than once does nothing.
 */
export async function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<UnlistenFn> {
  const bridge = ipc();
  if (!bridge) {
    throw BRIDGE_MISSING;
  }
  // The callback table of the bridge has no removal, so an ended subscription leaves a stub
  // there for good. The stub lets go of the handler (and of all that the handler holds) when
  // the subscription ends, and ignores late deliveries (an event already queued on the native
  // side).
  let live: ((event: BridgeEvent<T>) => void) | null = handler;
  const handlerId = bridge.transformCallback((delivered) => {
    live?.(delivered as BridgeEvent<T>);
  });
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, target: { kind: "Any" }, handler: handlerId });
  } catch (error) {
    live = null; // a subscription that was never made
    throw error;
  }
  return () => {
    if (!live) {
      return;
    }
    live = null;
    invoke("plugin:event|unlisten", { event, eventId }).catch((error: unknown) => {
      console.error("Failed to stop listening to", event, error);
    });
  };
}

/** Sends `event` with `payload` to the window labelled `label`, where back-end listeners run. */
export function emitTo(label: string, event: string, payload: unknown): Promise<void> {
  return invoke<null>("plugin:event|emit_to", {
    target: { kind: "Window", label },
    event,
    payload,
  }).then(() => undefined);
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  recursive?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

/**
 * The native open dialog. Gives the chosen path (a list with `multiple`), or null when the user
 * cancels. A chosen path joins the access scopes for the rest of the run.
 */
export function openDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openDialog(options?: OpenDialogOptions): Promise<string | null>;
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The native save dialog: the chosen path, or null when the user cancels. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

/** The entries of one folder, not recursive. */
export function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>("plugin:fs|read_dir", { path });
}

export const DRAG_ENTER_EVENT = "vorthanex://drag-enter";
export const DRAG_LEAVE_EVENT = "vorthanex://drag-leave";
export const DRAG_DROP_EVENT = "vorthanex://drag-drop";

export interface DragDropPayload {
  paths: string[];
  position: { x: number; y: number };
}

export interface FileDropHandlers {
  onEnter?: (payload: DragDropPayload) => void;
  onLeave?: () => void;
  onDrop?: (payload: DragDropPayload) => void;
}

/**
 * Listens to the window's file-drop events. The returned function removes all three listeners.
 * When one subscription fails, the ones already made are ended before the failure is passed on.
 */
export async function listenFileDrop(handlers: FileDropHandlers): Promise<UnlistenFn> {
  const unlisteners: UnlistenFn[] = [];
  const stopAll = () => {
    for (const unlisten of unlisteners.splice(0)) {
      unlisten();
    }
  };
  try {
    // One at a time, so that a failure finds the earlier ones recorded.
    unlisteners.push(await listen<DragDropPayload>(DRAG_ENTER_EVENT, (e) => handlers.onEnter?.(e.payload)));
    unlisteners.push(await listen<null>(DRAG_LEAVE_EVENT, () => handlers.onLeave?.()));
    unlisteners.push(await listen<DragDropPayload>(DRAG_DROP_EVENT, (e) => handlers.onDrop?.(e.payload)));
  } catch (error) {
    stopAll();
    throw error;
  }
  return stopAll;
}
