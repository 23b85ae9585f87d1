import type { ConflictPolicy } from "@/lib/defaults";
import type { BatchItem } from "./batch-queue";

/** What a finished request gives the run: the output in `assets` and its size. */
export interface BatchOutput {
  filePath: string;
  /** Bytes; 0 when the size could not be learnt. */
  size: number;
  /** Row fields of this kind of batch (the encoder of a video). */
  extras?: Partial<Pick<BatchItem, "actualEncoderLabel" | "didFallbackToCpu">>;
}

export interface BatchRunOptions {
  conflictPolicy: ConflictPolicy | string;
}

/** Everything in which one batch screen differs from the other. */
export interface BatchKind<Options extends BatchRunOptions> {
  /** "video" or "image", for the texts. */
  noun: "video" | "image";
  /** Lower-case extensions that the scan keeps. */
  extensions: readonly string[];
  /** Activity ids are this prefix and the row position. It also names the screen's run. */
  activityPrefix: string;
  /** Whether a failed output folder and a rejected request are written to the console. */
  logsFailures: boolean;
  /**
   * Compresses one row. Rejects as the command does; a reply without an output path rejects
   * with "Compression failed".
   */
  request(item: Readonly<BatchItem>, index: number, options: Options): Promise<BatchOutput>;
  /** The extension of the outputs. */
  outputExtension(options: Options): string;
}
