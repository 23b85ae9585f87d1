// A stand-in for the native bridge. It answers only the commands a test told it to expect and
// rejects every other one, recording it, so that a test fails on any call it did not plan for.

import type { BridgeEvent, VorthanexIpc } from "@/platform";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
  /** The arguments as JSON text, in the key order the page built them. */
  json: string;
}

export class FakeBridge implements VorthanexIpc {
  readonly calls: RecordedCall[] = [];
  readonly unexpected: RecordedCall[] = [];
  private readonly handlers = new Map<string, CommandHandler>();
  private readonly callbacks = new Map<number, (event: BridgeEvent) => void>();
  private readonly listeners = new Map<number, { event: string; handler: number }>();
  private nextCallbackId = 1;
  private nextEventId = 1;

  /**
   * Answers `cmd` with `reply`: a value, or a function of the arguments. A function that throws
   * (or returns a rejected promise) makes the call reject with what it threw, as the real bridge
   * rejects with the back end's plain message text.
   */
  expect(cmd: string, handler: CommandHandler): this;
  expect(cmd: string, reply?: unknown): this;
  expect(cmd: string, reply: unknown = null): this {
    this.handlers.set(cmd, typeof reply === "function" ? (reply as CommandHandler) : () => reply);
    return this;
  }

  /** Answers the event service's listen and unlisten, so that `deliver` reaches listeners. */
  expectListening(): this {
    this.expect("plugin:event|listen", (args) => {
      const eventId = this.nextEventId++;
      this.listeners.set(eventId, { event: String(args.event), handler: Number(args.handler) });
      return eventId;
    });
    this.expect("plugin:event|unlisten", (args) => {
      this.listeners.delete(Number(args.eventId));
      return null;
    });
    return this;
  }

  /** The events that have a live listener. */
  listenedEvents(): string[] {
    return [...this.listeners.values()].map((listener) => listener.event);
  }

  /** Delivers `event` to every live listener, the way the native side dispatches it. */
  deliver(event: string, payload: unknown): void {
    for (const [eventId, listener] of this.listeners) {
      if (listener.event === event) {
        this.dispatch(listener.handler, { event, id: eventId, payload });
      }
    }
  }

  callsOf(cmd: string): RecordedCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const call = { cmd, args, json: JSON.stringify(args) };
    this.calls.push(call);
    const handler = this.handlers.get(cmd);
    if (!handler) {
      this.unexpected.push(call);
      return Promise.reject(`unexpected command ${cmd} ${call.json}`);
    }
    try {
      return Promise.resolve(handler(args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  convertFileSrc(path: string): string {
    const media = /\.(mp4|mov|mkv|webm|avi)$/i.test(path);
    const encoded = encodeURIComponent(path);
    return media ? `http://127.0.0.1:4000/token/${encoded}` : `asset://localhost/${encoded}`;
  }

  transformCallback(fn: (event: BridgeEvent) => void): number {
    const id = this.nextCallbackId++;
    this.callbacks.set(id, fn);
    return id;
  }

  dispatch(id: number, event: BridgeEvent): void {
    this.callbacks.get(id)?.(event);
  }
}

/** Puts a fresh fake bridge where the native side puts the real one. */
export function installFakeBridge(): FakeBridge {
  const bridge = new FakeBridge();
  window.__VORTHANEX_IPC__ = bridge;
  return bridge;
}
