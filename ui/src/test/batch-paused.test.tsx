// What both batch screens show while a run is paused: no spinner for work that is not going on,
// and a notice beside the progress, which first says the current file is still being finished.
import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderBatchScreen } from "@/components/batch/render-batch-screen";
import { FakeFiles, folderOf, held, resetBatchState } from "@/lib/batch/test-support";
import { BatchImagesPage } from "@/routes/image-batch/BatchImagesPage";
import { BatchVideosPage } from "@/routes/batch/BatchVideosPage";
import type { FakeBridge } from "./fake-bridge";
import { fakeBridge } from "./setup";

const FOLDER = "/home/me/Media";

interface Screen {
  name: string;
  Page: () => ReactNode;
  files: [string, string];
  noun: string;
  /** Answers the screen's compress command: the first reply waits for `first`. */
  compressor: (bridge: FakeBridge, files: FakeFiles, first: Promise<number>) => void;
}

const screens: Screen[] = [
  {
    name: "Batch Videos",
    Page: BatchVideosPage,
    files: ["a.mp4", "b.mp4"],
    noun: "video",
    compressor: (bridge, files, first) => {
      bridge.expect("get_available_video_encoders", []);
      bridge.expect("compress_video", async ({ videoId }) => {
        const size = videoId === "batch-0" ? await first : 400;
        const filePath = `/data/assets/${String(videoId)}.mp4`;
        files.files.set(filePath, size);
        return {
          fileName: `${String(videoId)}.mp4`,
          filePath,
          actualEncoder: "cpu",
          actualEncoderLabel: "CPU",
          didFallbackToCpu: false,
        };
      });
    },
  },
  {
    name: "Batch Images",
    Page: BatchImagesPage,
    files: ["a.png", "b.png"],
    noun: "image",
    compressor: (bridge, files, first) => {
      let next = 0;
      bridge.expect("compress_image", async ({ imagePath }) => {
        const index = next++;
        const size = index === 0 ? await first : 400;
        const filePath = `/data/assets/img_${index}.webp`;
        files.files.set(filePath, size);
        return { fileName: `img_${index}.webp`, filePath, originalSize: 1000, compressedSize: size, imagePath };
      });
    },
  },
];

const buttonReading = (text: string) => screen.getByText(text).closest("button")!;
const spinners = () => document.querySelectorAll(".animate-spin");

vi.setConfig({ testTimeout: 20_000 });

beforeEach(resetBatchState);

describe.each(screens)("$name, paused", ({ Page, files: names, noun, compressor }) => {
  it("stops the spinners, says the batch is pausing and then paused, and drops the notice on Resume", async () => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const bridge = fakeBridge();
    const files = new FakeFiles(bridge);
    folderOf(bridge, files, FOLDER, [
      [names[0], 1000],
      [names[1], 1000],
    ]);
    const first = held<number>();
    compressor(bridge, files, first.promise);
    await renderBatchScreen(Page);
    await user.click(screen.getAllByText(/^(Select Folder|Select a folder to get started)$/)[0]!.closest("button")!);
    await screen.findByText(`Found 2 ${noun}(s)`);
    await user.click(buttonReading("Start Batch"));
    await waitFor(() => expect(bridge.calls.filter((call) => call.cmd.startsWith("compress_"))).toHaveLength(1));
    expect(screen.queryByText(/^Paus(ed|ing)/)).not.toBeInTheDocument();

    await user.click(buttonReading("Pause"));
    // The first file is still being compressed: its row keeps its spinner, nothing else spins.
    await screen.findByText("Pausing after the current file");
    expect([...spinners()]).toHaveLength(1);
    expect(spinners()[0]!.closest("[data-status]")).toHaveAttribute("data-status", "processing");

    await act(async () => first.resolve(500));
    await screen.findByText("Paused");
    expect(spinners()).toHaveLength(0);

    await user.click(buttonReading("Resume"));
    await screen.findByText(/^Batch compression completed!/);
    expect(screen.queryByText(/^Paus(ed|ing)/)).not.toBeInTheDocument();
  });
});
