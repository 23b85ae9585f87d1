import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "@/test/fake-bridge";
import { fakeBridge } from "@/test/setup";
import {
  BRIDGE_MISSING,
  DRAG_DROP_EVENT,
  DRAG_ENTER_EVENT,
  DRAG_LEAVE_EVENT,
  convertFileSrc,
  emitTo,
  invoke,
  listen,
  listenFileDrop,
  openDialog,
  readDir,
  saveDialog,
  type UnlistenFn,
} from "./bridge";

describe("listen", () => {
  it("subscribes from any source, delivers events, and ends the subscription once", async () => {
    const bridge = fakeBridge().expectListening();
    const received: unknown[] = [];
    const unlisten = await listen<{ videoId: string }>("VideoCompressionProgress", (event) => received.push(event));

    const listenCall = bridge.callsOf("plugin:event|listen")[0];
    expect(listenCall?.json).toMatch(
      /^\{"event":"VideoCompressionProgress","target":\{"kind":"Any"\},"handler":\d+\}$/,
    );

    bridge.deliver("VideoCompressionProgress", { videoId: "a" });
    bridge.deliver("SomethingElse", { videoId: "b" });
    expect(received).toEqual([{ event: "VideoCompressionProgress", id: 1, payload: { videoId: "a" } }]);

    unlisten();
    unlisten();
    expect(bridge.callsOf("plugin:event|unlisten").map((c) => c.json)).toEqual([
      '{"event":"VideoCompressionProgress","eventId":1}',
    ]);
  });

  it("ignores an event the native side still delivers after the end", async () => {
    const bridge = fakeBridge().expectListening();
    const handler = vi.fn();
    const unlisten = await listen("E", handler);
    const handlerId = Number(bridge.callsOf("plugin:event|listen")[0]?.args.handler);
    unlisten();
    bridge.dispatch(handlerId, { event: "E", id: 1, payload: null });
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("listen's stub in the bridge's callback table", () => {
  // The table keeps every stub for good; a stub must not keep its handler, nor what the handler
  // holds (a screen's state, say), alive with it.
  setFlagsFromString("--expose-gc");
  const collectGarbage = runInNewContext("gc") as () => void;

  /** Subscribes a fresh handler and gives back only a weak reference to it. */
  function subscribeWeakly(): { handler: WeakRef<object>; ended: Promise<UnlistenFn | null> } {
    const handler = () => {};
    const ended = listen("E", handler).catch(() => null);
    return { handler: new WeakRef(handler), ended };
  }

  it.each<[string, (bridge: FakeBridge) => void]>([
    ["has ended", (bridge) => bridge.expectListening()],
    [
      "was never made (the listen was refused)",
      (bridge) =>
        bridge.expect("plugin:event|listen", () => {
          throw "listen refused";
        }),
    ],
  ])("lets go of the handler of a subscription that %s", async (_name, arrange) => {
    arrange(fakeBridge().expectListening());
    const { handler, ended } = subscribeWeakly();
    (await ended)?.();
    // A weak reference holds its target until the current task has ended.
    await new Promise((resolve) => setTimeout(resolve, 0));
    collectGarbage();
    expect(handler.deref()).toBeUndefined();
  });
});

describe("listenFileDrop", () => {
  it("routes the three drop events and removes all three listeners", async () => {
    const bridge = fakeBridge().expectListening();
    const seen: string[] = [];
    const stop = await listenFileDrop({
      onEnter: (p) => seen.push(`enter ${p.paths.join(",")}`),
      onLeave: () => seen.push("leave"),
      onDrop: (p) => seen.push(`drop ${p.paths.join(",")}`),
    });
    expect(bridge.listenedEvents().sort()).toEqual([DRAG_DROP_EVENT, DRAG_ENTER_EVENT, DRAG_LEAVE_EVENT].sort());

    bridge.deliver(DRAG_ENTER_EVENT, { paths: ["/a.mp4"], position: { x: 1, y: 2 } });
    bridge.deliver(DRAG_LEAVE_EVENT, null);
    bridge.deliver(DRAG_DROP_EVENT, { paths: ["/a.mp4", "/b.mov"], position: { x: 1, y: 2 } });
    expect(seen).toEqual(["enter /a.mp4", "leave", "drop /a.mp4,/b.mov"]);

    stop();
    expect(bridge.listenedEvents()).toEqual([]);
  });

  it("ends the listeners already made when a later one fails", async () => {
    const bridge = fakeBridge().expectListening();
    let listens = 0;
    bridge.expect("plugin:event|listen", () => {
      listens += 1;
      if (listens === 2) {
        throw "listen refused";
      }
      return listens;
    });
    await expect(listenFileDrop({})).rejects.toBe("listen refused");
    expect(bridge.callsOf("plugin:event|unlisten").map((c) => c.json)).toEqual([
      `{"event":"${DRAG_ENTER_EVENT}","eventId":1}`,
    ]);
  });
});

describe("service commands", () => {
  it.each<[string, () => Promise<unknown>, string, string]>([
    [
      "emitTo addresses a window",
      () => emitTo("main", "CancelInProgressCompression", { videoId: "v1" }),
      "plugin:event|emit_to",
      '{"target":{"kind":"Window","label":"main"},"event":"CancelInProgressCompression","payload":{"videoId":"v1"}}',
    ],
    [
      "openDialog passes its options",
      () =>
        openDialog({
          title: "Select video to compress",
          multiple: false,
          directory: false,
          filters: [{ name: "video", extensions: ["mp4", "mov"] }],
        }),
      "plugin:dialog|open",
      '{"options":{"title":"Select video to compress","multiple":false,"directory":false,' +
        '"filters":[{"name":"video","extensions":["mp4","mov"]}]}}',
    ],
    [
      "saveDialog passes its options",
      () => saveDialog({ title: "Save", defaultPath: "vorthanex-clip.mp4" }),
      "plugin:dialog|save",
      '{"options":{"title":"Save","defaultPath":"vorthanex-clip.mp4"}}',
    ],
    ["readDir lists one folder", () => readDir("/videos"), "plugin:fs|read_dir", '{"path":"/videos"}'],
  ])("%s", async (_name, call, cmd, json) => {
    const bridge = fakeBridge().expect(cmd, null);
    await call();
    expect(bridge.calls.map((c) => [c.cmd, c.json])).toEqual([[cmd, json]]);
  });

  it("emitTo passes a failure on to its caller", async () => {
    fakeBridge().expect("plugin:event|emit_to", () => Promise.reject("window main not found"));
    await expect(emitTo("main", "E", null)).rejects.toBe("window main not found");
  });
});

describe("outside the application window", () => {
  it("rejects calls with a clear text and still builds file URLs", async () => {
    delete window.__VORTHANEX_IPC__;
    await expect(invoke("get_video_info", {})).rejects.toBe(BRIDGE_MISSING);
    await expect(listen("E", () => {})).rejects.toBe(BRIDGE_MISSING);
    expect(convertFileSrc("/home/u/My Pictures/a.png")).toBe("asset://localhost/%2Fhome%2Fu%2FMy%20Pictures%2Fa.png");
  });
});
