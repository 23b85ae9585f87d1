import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderBatchScreen } from "@/components/batch/render-batch-screen";
import { FakeFiles, folderOf, held, resetBatchState } from "@/lib/batch/test-support";
import { statsStore } from "@/lib/stores/stats";
import type { FakeBridge } from "@/test/fake-bridge";
import { fakeBridge } from "@/test/setup";
import { BatchImagesPage } from "./BatchImagesPage";

const FOLDER = "/home/me/Pictures";
const OUTPUT = `${FOLDER}/Vorthanex Output`;

type Outcome = number | "reject" | Promise<number>;

/** compress_image writes `assets/img_<n>.<format>` with the size given for the source's name. */
function compressor(bridge: FakeBridge, files: FakeFiles, outcomes: Record<string, Outcome>) {
  let next = 0;
  bridge.expect("compress_image", async ({ imagePath, convertToExtension }) => {
    const name = String(imagePath).slice(FOLDER.length + 1);
    const outcome = await outcomes[name];
    if (outcome === "reject" || outcome === undefined) {
      throw "Compression failed: Not a PNG file [12]";
    }
    const filePath = `/data/assets/img_${next++}.${String(convertToExtension)}`;
    files.files.set(filePath, outcome);
    const originalSize = files.files.get(String(imagePath)) ?? 0;
    return { fileName: filePath.slice(13), filePath, originalSize, compressedSize: outcome };
  });
}

function setUp(entries: ReadonlyArray<readonly [string, number | null]>, outcomes: Record<string, Outcome>) {
  const bridge = fakeBridge();
  const files = new FakeFiles(bridge);
  folderOf(bridge, files, FOLDER, entries, ["raw"]);
  compressor(bridge, files, outcomes);
  return { bridge, files };
}

const button = (text: string | RegExp) => screen.getByText(text).closest("button")!;

const imageLines = () => within(screen.getByRole("list", { name: "Images" })).getAllByRole("listitem");

function lines() {
  return imageLines().map((line) => ({
    status: line.dataset.status,
    text: line.textContent?.replace(/\s+/g, " ").trim(),
    actions: [...line.querySelectorAll("button")].map((action) => action.title),
  }));
}

async function scanned(user: ReturnType<typeof userEvent.setup>, count: number) {
  await user.click(button("Select a folder to get started"));
  await screen.findByText(`Found ${count} image(s)`);
}

async function runToEnd(user: ReturnType<typeof userEvent.setup>) {
  await user.click(button("Start Batch"));
  return screen.findByText(/^Batch compression completed!/, {}, { timeout: 4000 });
}

async function choose(user: ReturnType<typeof userEvent.setup>, label: string, option: string) {
  await user.click(screen.getByRole("combobox", { name: label }));
  await user.click(await screen.findByRole("option", { name: option }));
}

vi.setConfig({ testTimeout: 20_000 });

beforeEach(resetBatchState);

describe("Batch Images", () => {
  it.each([
    ["WebP", "webp", 75, "photo.webp"],
    ["JPG", "jpeg", 75, "photo.jpeg"],
    ["PNG (Lossless)", "png", 100, "photo.png"],
    ["TIFF", "tiff", 75, "photo.tiff"],
  ])("with %s sends %s at quality %s and writes %s", async (label, format, quality, written) => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge, files } = setUp(
      [
        ["photo.png", 4000],
        ["notes.txt", 5],
      ],
      { "photo.png": 1000 },
    );
    await renderBatchScreen(BatchImagesPage);
    await scanned(user, 1);
    expect(bridge.callsOf("plugin:dialog|open")[0]!.args).toEqual({
      options: { title: "Select folder containing images", multiple: false, directory: true },
    });
    if (label !== "WebP") {
      await choose(user, "Output Format", label);
    }
    await runToEnd(user);
    expect(bridge.callsOf("compress_image").map((call) => call.json)).toEqual([
      `{"imagePath":"${FOLDER}/photo.png","convertToExtension":"${format}","quality":${quality}}`,
    ]);
    expect(files.in(OUTPUT)).toEqual([`${OUTPUT}/${written}`]);
    expect(statsStore.recentActivities.map(({ id, status, savedBytes }) => [id, status, savedBytes])).toEqual([
      ["img-batch-0", "completed", 3000],
    ]);
  });

  it("takes .tif files as TIFF images", async () => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    setUp(
      [
        ["scan.tif", 4000],
        ["Fax.TIF", 3000],
        ["notes.txt", 5],
      ],
      {},
    );
    await renderBatchScreen(BatchImagesPage);
    await scanned(user, 2);
    expect(lines().map((line) => line.text)).toEqual(["scan.tif4 kB", "Fax.TIF3 kB"]);
  });

  it("shows each row's outcome, the figures and the footer, with the sizes the back end reports", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { bridge, files } = setUp(
      [
        ["a.png", 4000],
        ["b.jpg", 2000],
        ["broken.gif", 3000],
        ["c.webp", 1000],
        ["d.TIFF", 500],
      ],
      { "a.png": 1000, "b.jpg": 2000, "c.webp": 500, "d.TIFF": 500 },
    );
    // d.TIFF's output cannot be moved.
    bridge.expect("move_file", ({ from, to }) => {
      if (String(from).endsWith("img_3.webp")) throw "Permission denied";
      return files.move(String(from), String(to));
    });
    await renderBatchScreen(BatchImagesPage);
    await scanned(user, 5);
    expect(screen.getByTestId("figure-Total")).toHaveTextContent("5");
    expect(screen.getByText("5 files · 5 pending")).toBeInTheDocument();
    const ended = await runToEnd(user);
    expect(ended).toHaveTextContent("Batch compression completed! 3/5 images processed.");
    expect(ended.closest("[data-sonner-toast]")).toHaveAttribute("data-type", "error");

    expect(lines()).toEqual([
      { status: "completed", text: "a.png4 kB → 1 kB-75%", actions: ["Remove"] },
      { status: "completed", text: "b.jpg2 kB → 2 kB+0%", actions: ["Remove"] },
      { status: "error", text: "broken.gif3 kBCompression failed", actions: ["Retry", "Remove"] },
      { status: "completed", text: "c.webp1 kB → 500 B-50%", actions: ["Remove"] },
      { status: "error", text: "d.TIFF500 BCould not move the output", actions: ["Retry", "Remove"] },
    ]);
    // The status tooltip carries the back end's words, the line the screen's own.
    expect(imageLines().map((line) => line.querySelector("[role=img]")?.getAttribute("title"))).toEqual([
      "completed",
      "completed",
      "Compression failed: Not a PNG file [12]",
      "completed",
      "Permission denied",
    ]);
    expect(screen.getByText("+0%")).toHaveClass("text-amber-600");
    expect(screen.getByText("-75%")).toHaveClass("text-green-600");
    expect(screen.getByTestId("figure-Completed")).toHaveTextContent("3");
    expect(screen.getByTestId("figure-Errors")).toHaveTextContent("2");
    expect(screen.getByTestId("figure-Errors")).toHaveClass("text-red-600");
    // 3.5 kB saved of 7 kB.
    expect(screen.getByTestId("figure-Avg. Saved")).toHaveTextContent("50.0%");
    expect(screen.getByText("5 files · 3 done")).toBeInTheDocument();
    expect(screen.getByText("Saved 3.5 kB total")).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith("Failed to move file:", "Permission denied");
    expect(console.error).toHaveBeenCalledTimes(1);
    expect(statsStore.recentActivities.map(({ id, status }) => [id, status])).toEqual([
      ["img-batch-4", "failed"],
      ["img-batch-3", "completed"],
      ["img-batch-2", "failed"],
      ["img-batch-1", "completed"],
      ["img-batch-0", "completed"],
    ]);
    expect([statsStore.filesProcessed, statsStore.totalSavedBytes]).toEqual([3, 3500]);
  });

  it.each(["Rename", "Overwrite", "Skip"])(
    "never replaces an output of the same run: photo.png and photo.jpg under %s",
    async (policy) => {
      const user = userEvent.setup({ pointerEventsCheck: 0 });
      const { files } = setUp(
        [
          ["photo.png", 4000],
          ["photo.jpg", 3000],
        ],
        { "photo.png": 1000, "photo.jpg": 900 },
      );
      await renderBatchScreen(BatchImagesPage);
      await scanned(user, 2);
      await choose(user, "If Output Exists", policy);
      expect(await runToEnd(user)).toHaveTextContent("Batch compression completed! 2/2 images processed.");
      expect(files.in(OUTPUT).map((path) => [path.slice(OUTPUT.length + 1), files.files.get(path)])).toEqual([
        ["photo (1).webp", 900],
        ["photo.webp", 1000],
      ]);
    },
  );

  it("hides the row actions during a run, shows its progress and keeps the folder", async () => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const first = held<number>();
    setUp(
      [
        ["a.png", 4000],
        ["b.png", 4000],
      ],
      { "a.png": first.promise, "b.png": 1000 },
    );
    await renderBatchScreen(BatchImagesPage);
    await scanned(user, 2);
    expect(within(imageLines()[0]!).getByTitle("Skip")).toBeInTheDocument();
    await user.click(button("Start Batch"));

    expect(button("Processing...")).toBeDisabled();
    expect(button("Change Folder")).toBeDisabled();
    expect(screen.queryByTitle("Skip")).not.toBeInTheDocument();
    expect(screen.queryByTitle("Remove")).not.toBeInTheDocument();
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "0");
    expect(lines()[0]).toEqual({ status: "processing", text: "a.png4 kB...", actions: [] });
    expect(imageLines()[0]).toHaveClass("bg-green-50");

    await act(async () => first.resolve(1000));
    await screen.findByText(/^Batch compression completed! 2\/2/);
    expect(screen.queryByRole("progressbar")).not.toBeInTheDocument();
    expect(screen.getAllByTitle("Remove")).toHaveLength(2);
    expect(button("Start Batch")).toBeDisabled();
  });

  it("starts from WebP, 75 and Rename at every visit", async () => {
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const { leave, comeBack } = await renderBatchScreen(BatchImagesPage);
    const shown = () =>
      ["Output Format", "If Output Exists"].map((name) => screen.getByRole("combobox", { name }).textContent);
    expect(shown()).toEqual(["WebP", "Rename"]);
    await choose(user, "Output Format", "GIF");
    expect(shown()).toEqual(["GIF", "Rename"]);
    await leave();
    await comeBack();
    expect(shown()).toEqual(["WebP", "Rename"]);
    expect(screen.getByText("75%")).toBeInTheDocument();
    await waitFor(() => expect(screen.getByText("Select a folder to get started")).toBeInTheDocument());
  });
});
