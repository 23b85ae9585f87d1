import { RouterProvider, createMemoryHistory, createRootRoute, createRouter } from "@tanstack/react-router";
import { act, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { LazyMotion, MotionGlobalConfig, domAnimation } from "motion/react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { RootToaster } from "@/components/shell/RootToaster";
import type { FileMetadata, ImageCompressionResult } from "@/lib/types";
import { DRAG_DROP_EVENT } from "@/platform";
import { fakeBridge } from "@/test/setup";
import { ImageCompressPage } from "./ImageCompressPage";
import { useImageCompressor } from "./use-image-compressor";

const ORIGINAL = 200_000;

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});

/** The screen with the toast host, or without it for a test that mounts its own. */
async function renderPage({ toaster = true } = {}): Promise<UserEvent & { leave: () => void }> {
  fakeBridge().expectListening();
  const router = createRouter({
    routeTree: createRootRoute({
      component: () => (
        <LazyMotion features={domAnimation} strict>
          <ImageCompressPage />
          {toaster && <RootToaster />}
        </LazyMotion>
      ),
    }),
    history: createMemoryHistory({ initialEntries: ["/image-compress"] }),
  });
  await router.load();
  const { unmount } = render(<RouterProvider router={router} />);
  await screen.findByText("Select an Image");
  return Object.assign(userEvent.setup({ delay: null }), { leave: unmount });
}

function metadata(name: string, size = ORIGINAL): FileMetadata {
  return {
    path: `/pics/${name}`,
    fileName: name,
    mimeType: "",
    extension: name.slice(name.lastIndexOf(".") + 1),
    size,
  };
}

function result(compressedSize: number, fileName = "img_abc.webp"): ImageCompressionResult {
  return { fileName, filePath: `/data/assets/${fileName}`, originalSize: ORIGINAL, compressedSize };
}

/** Picks `name` through the open dialog, from the empty face or with Change. */
async function choose(user: UserEvent, name: string, size = ORIGINAL) {
  fakeBridge().expect("plugin:dialog|open", `/pics/${name}`).expect("get_file_metadata", metadata(name, size));
  const change = screen.queryByRole("button", { name: "Change" });
  await user.click(change ?? screen.getByRole("button", { name: "Select an Image" }));
  await screen.findByText(`${metadata(name, size).fileName}`, { selector: "p" });
}

function section(name: string) {
  return within(screen.getByRole("region", { name }));
}

async function press(user: UserEvent, group: "Output Format" | "Quality Level", label: string) {
  const button = section(group).getByText(label, { exact: true, selector: "span" }).closest("button");
  if (!button) {
    throw new Error(`no ${group} button ${label}`);
  }
  await user.click(button);
}

const groupLabels = {
  "Output Format": ["WebP", "JPG", "PNG", "PNG Lossless", "GIF", "TIFF"],
  "Quality Level": ["Low", "Medium", "High"],
};

function pressedLabels(group: "Output Format" | "Quality Level"): string[] {
  return section(group)
    .queryAllByRole("button", { pressed: true })
    .flatMap((button) => groupLabels[group].filter((label) => within(button).queryByText(label, { exact: true })));
}

/** Moves the Fine-tune slider with the keyboard: a number of steps up, or "Home" to its lowest. */
async function fineTune(user: UserEvent, move: number | "Home") {
  const thumb = screen.getByRole("slider");
  act(() => thumb.focus());
  await user.keyboard(move === "Home" ? "{Home}" : `{ArrowRight>${move}/}`);
}

async function compress(user: UserEvent, reply: ImageCompressionResult | (() => unknown)) {
  fakeBridge().expect("compress_image", typeof reply === "function" ? reply : () => reply);
  await user.click(screen.getByRole("button", { name: "Compress Image" }));
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

describe("choosing an image", () => {
  it.each([
    ["photo.JPEG", "JPG", "JPEG"],
    ["scan.tiff", "TIFF", "TIFF"],
    ["scan.TIF", "TIFF", "TIF"],
    ["anim.GIF", "GIF", "GIF"],
    ["shot.png", "PNG", "PNG"],
    ["pic.webp", "WebP", "WEBP"],
  ])("%s through the dialog shows its file bar and preselects %s", async (name, format, shownExtension) => {
    const user = await renderPage();
    await choose(user, name);
    expect(
      fakeBridge()
        .callsOf("plugin:dialog|open")
        .map((call) => call.json),
    ).toEqual([
      JSON.stringify({
        options: {
          multiple: false,
          title: "Select an image to compress",
          filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp", "gif", "tiff", "tif"] }],
        },
      }),
    ]);
    expect(
      fakeBridge()
        .callsOf("get_file_metadata")
        .map((call) => call.args),
    ).toEqual([{ filePath: `/pics/${name}` }]);
    expect(screen.getByText(`200 kB • ${shownExtension}`)).toBeInTheDocument();
    expect(pressedLabels("Output Format")).toEqual([format]);
    expect(pressedLabels("Quality Level")).toEqual(["Medium"]);
  });

  it("keeps the image and its result when the dialog is cancelled or the choice fails", async () => {
    const user = await renderPage();
    await choose(user, "photo.jpg");
    await compress(user, result(150_000));
    await screen.findByRole("region", { name: "Compression Complete" });

    fakeBridge().expect("plugin:dialog|open", null);
    await user.click(screen.getByRole("button", { name: "Change" }));
    fakeBridge()
      .expect("plugin:dialog|open", "/pics/broken.png")
      .expect("get_file_metadata", () => {
        throw "File does not exist in the given path.";
      });
    await user.click(screen.getByRole("button", { name: "Change" }));
    expect(await screen.findByText("Failed to select image")).toBeInTheDocument();
    fakeBridge().expect("plugin:dialog|open", () => {
      throw "dialog failed";
    });
    await user.click(screen.getByRole("button", { name: "Change" }));
    await waitFor(() => expect(screen.getAllByText("Failed to select image")).toHaveLength(2));

    expect(screen.getByText("photo.jpg", { selector: "p" })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Compression Complete" })).toBeInTheDocument();
    expect(pressedLabels("Output Format")).toEqual(["JPG"]);
  });

  it("removing returns to the empty face and keeps the options for the next image", async () => {
    const user = await renderPage();
    await choose(user, "shot.png");
    await press(user, "Quality Level", "High");
    await press(user, "Output Format", "TIFF");
    await user.click(screen.getByRole("button", { name: "Remove image" }));
    await screen.findByText("Select an Image");

    await choose(user, "pic.webp");
    expect(pressedLabels("Output Format")).toEqual(["WebP"]);
    expect(pressedLabels("Quality Level")).toEqual(["High"]);
    expect(screen.getByText("90%", { selector: "output" })).toBeInTheDocument();
  });
});

describe("compressing", () => {
  it.each<{
    name: string;
    choice: string;
    steps: (user: UserEvent) => Promise<void>;
    extension: string;
    quality: number;
  }>([
    {
      name: "photo.JPEG",
      choice: "the preselected JPG at the default quality",
      steps: async () => {},
      extension: "jpeg",
      quality: 75,
    },
    {
      name: "shot.png",
      choice: "WebP at High",
      steps: async (u) => (await press(u, "Output Format", "WebP"), press(u, "Quality Level", "High")),
      extension: "webp",
      quality: 90,
    },
    {
      name: "photo.jpg",
      choice: "JPG at Low",
      steps: (u) => press(u, "Quality Level", "Low"),
      extension: "jpeg",
      quality: 60,
    },
    { name: "pic.webp", choice: "PNG", steps: (u) => press(u, "Output Format", "PNG"), extension: "png", quality: 75 },
    {
      name: "shot.png",
      choice: "PNG Lossless after the slider moved down",
      steps: async (u) => (await fineTune(u, "Home"), press(u, "Output Format", "PNG Lossless")),
      extension: "png",
      quality: 100,
    },
    {
      name: "shot.png",
      choice: "GIF fine-tuned one step up",
      steps: async (u) => (await press(u, "Output Format", "GIF"), fineTune(u, 1)),
      extension: "gif",
      quality: 76,
    },
    {
      name: "shot.png",
      choice: "TIFF",
      steps: (u) => press(u, "Output Format", "TIFF"),
      extension: "tiff",
      quality: 75,
    },
  ])(
    "$name with $choice sends $extension at $quality, and never dimensions",
    async ({ name, steps, extension, quality }) => {
      const user = await renderPage();
      await choose(user, name);
      await steps(user);
      await compress(user, result(150_000));
      await screen.findByRole("region", { name: "Compression Complete" });
      expect(
        fakeBridge()
          .callsOf("compress_image")
          .map((call) => call.json),
      ).toEqual([JSON.stringify({ imagePath: `/pics/${name}`, convertToExtension: extension, quality })]);
    },
  );

  it("marks no preset once the slider moved, and shows its value", async () => {
    const user = await renderPage();
    await choose(user, "shot.png");
    await fineTune(user, "Home");
    expect(pressedLabels("Quality Level")).toEqual([]);
    expect(screen.getByText("10%", { selector: "output" })).toBeInTheDocument();
    await press(user, "Output Format", "PNG Lossless");
    expect(screen.getByText("10%", { selector: "output" })).toBeInTheDocument();
  });

  it("locks Change and the cross while it runs, then shows the result", async () => {
    const user = await renderPage();
    await choose(user, "photo.jpg");
    const reply = deferred<ImageCompressionResult>();
    await compress(user, () => reply.promise);

    const running = screen.getByRole("button", { name: "Compressing..." });
    expect(running).toBeDisabled();
    expect(screen.getByRole("button", { name: "Change" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Remove image" })).toBeDisabled();

    await act(async () => reply.resolve(result(151_000)));
    expect(await screen.findByText("Image compressed successfully!")).toBeInTheDocument();
    const card = within(screen.getByRole("region", { name: "Compression Complete" }));
    expect(card.getByText("Original").nextSibling).toHaveTextContent("200 kB");
    expect(card.getByText("Compressed").nextSibling).toHaveTextContent("151 kB");
    expect(screen.getByRole("button", { name: "Change" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Remove image" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Compress Image" })).toBeEnabled();
  });

  it("drops a choice whose metadata arrives while a compression runs", async () => {
    const user = await renderPage();
    await choose(user, "photo.jpg");
    const later = deferred<FileMetadata>();
    fakeBridge()
      .expect("plugin:dialog|open", "/pics/other.png")
      .expect("get_file_metadata", () => later.promise);
    await user.click(screen.getByRole("button", { name: "Change" }));
    await waitFor(() => expect(fakeBridge().callsOf("get_file_metadata")).toHaveLength(2));
    const reply = deferred<ImageCompressionResult>();
    await compress(user, () => reply.promise);

    await act(async () => later.resolve(metadata("other.png", 90_000)));
    await act(async () => reply.resolve(result(151_000)));
    const card = within(await screen.findByRole("region", { name: "Compression Complete" }));
    // The result stays beside the image it was made from.
    expect(screen.getByText("photo.jpg", { selector: "p" })).toBeInTheDocument();
    expect(screen.queryByText("other.png")).not.toBeInTheDocument();
    expect(card.getByText("Original").nextSibling).toHaveTextContent("200 kB");
    expect(pressedLabels("Output Format")).toEqual(["JPG"]);
    expect(fakeBridge().callsOf("compress_image")[0]?.args.imagePath).toBe("/pics/photo.jpg");
  });

  it("an answer that arrives after the screen has gone shows nothing", async () => {
    render(<RootToaster />);
    const user = await renderPage({ toaster: false });
    await choose(user, "photo.jpg");
    const reply = deferred<ImageCompressionResult>();
    await compress(user, () => reply.promise);
    user.leave();
    await act(async () => reply.resolve(result(151_000)));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(screen.queryByText("Image compressed successfully!")).not.toBeInTheDocument();
  });

  it.each([
    [151_000, "24.5%", "text-emerald-600"],
    [206_400, "+3.2%", "text-amber-500"],
    [ORIGINAL, "+0.0%", "text-amber-500"],
  ])("a result of %i bytes from 200 kB shows %s saved", async (compressedSize, text, colour) => {
    const user = await renderPage();
    await choose(user, "photo.jpg");
    await press(user, "Output Format", "WebP");
    await compress(user, result(compressedSize));
    const card = within(await screen.findByRole("region", { name: "Compression Complete" }));
    const saved = card.getByText("Saved").nextSibling;
    expect(saved).toHaveTextContent(new RegExp(`^${text.replace("+", "\\+")}$`));
    expect(saved).toHaveClass(colour);
  });

  it.each([
    ["the back end's message text", "Compression failed: Invalid JPEG quality value [10001]", "Compression failed"],
    ["a script error", new Error("Out of memory"), "Out of memory"],
  ])("a failure with %s clears the previous result", async (_kind, rejection, message) => {
    const user = await renderPage();
    await choose(user, "photo.jpg");
    await compress(user, result(150_000));
    await screen.findByRole("region", { name: "Compression Complete" });

    await compress(user, () => Promise.reject(rejection));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Compression Complete" })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Save/ })).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Compress Image" })).toBeEnabled();
  });
});

describe("the conversion warning", () => {
  const ending = "is a lossless format — use WebP or JPG for smaller files.";
  it.each([
    ["photo.JPEG", "TIFF", `Converting JPG to TIFF will likely increase file size. TIFF ${ending}`],
    ["pic.webp", "PNG", `Converting WEBP to PNG will likely increase file size. PNG ${ending}`],
    [
      "anim.gif",
      "PNG Lossless",
      `Converting GIF to PNG Lossless will likely increase file size. PNG Lossless ${ending}`,
    ],
    ["shot.png", "WebP", null],
    ["shot.png", "TIFF", null],
    ["photo.jpg", "JPG", null],
  ])("%s to %s", async (name, format, warning) => {
    const user = await renderPage();
    await choose(user, name);
    await press(user, "Output Format", format);
    const alert = section("Output Format").queryByRole("alert");
    if (warning === null) {
      expect(alert).not.toBeInTheDocument();
    } else {
      expect(alert).toHaveTextContent(warning);
    }
  });
});

describe("saving", () => {
  const folderDialog = JSON.stringify({ options: { directory: true, multiple: false, title: "Select save location" } });

  it("moves the result into the chosen folder under its own name; a new compression can be saved again", async () => {
    const user = await renderPage();
    await choose(user, "photo.jpg");
    await compress(user, result(150_000, "img_first.jpeg"));
    fakeBridge().expect("plugin:dialog|open", "/home/me/Pictures").expect("move_file", null);
    await user.click(await screen.findByRole("button", { name: "Save Compressed Image" }));

    expect(await screen.findByText("Image saved!")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Saved" })).toBeDisabled();
    expect(fakeBridge().callsOf("plugin:dialog|open").at(-1)?.json).toBe(folderDialog);
    expect(
      fakeBridge()
        .callsOf("move_file")
        .map((call) => call.json),
    ).toEqual([JSON.stringify({ from: "/data/assets/img_first.jpeg", to: "/home/me/Pictures/img_first.jpeg" })]);

    await compress(user, result(140_000, "img_second.jpeg"));
    await user.click(await screen.findByRole("button", { name: "Save Compressed Image" }));
    await screen.findByRole("button", { name: "Saved" });
    expect(fakeBridge().callsOf("move_file").at(-1)?.args).toEqual({
      from: "/data/assets/img_second.jpeg",
      to: "/home/me/Pictures/img_second.jpeg",
    });
  });

  it("a cancelled folder dialog moves nothing; a failed move leaves Save usable", async () => {
    const user = await renderPage();
    await choose(user, "photo.jpg");
    await compress(user, result(150_000));
    fakeBridge().expect("plugin:dialog|open", null);
    await user.click(await screen.findByRole("button", { name: "Save Compressed Image" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Save Compressed Image" })).toBeEnabled());
    expect(fakeBridge().callsOf("move_file")).toEqual([]);

    fakeBridge()
      .expect("plugin:dialog|open", "/home/me")
      .expect("move_file", () => {
        throw "Permission denied (os error 13)";
      });
    await user.click(screen.getByRole("button", { name: "Save Compressed Image" }));
    expect(await screen.findByText("Failed to save image")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Save Compressed Image" })).toBeEnabled();
    expect(screen.queryByText("Image saved!")).not.toBeInTheDocument();
  });
  // A compression during a save would replace the result that is being moved.
  it("refuses to compress while a save is under way, at the button and in the action", async () => {
    const user = await renderPage();
    await choose(user, "photo.jpg");
    await compress(user, result(150_000, "img_first.jpeg"));
    const folder = deferred<string>();
    fakeBridge()
      .expect("plugin:dialog|open", () => folder.promise)
      .expect("move_file", null);
    await user.click(await screen.findByRole("button", { name: "Save Compressed Image" }));
    expect(screen.getByRole("button", { name: "Compress Image" })).toBeDisabled();
    await act(async () => {
      folder.resolve("/home/me/Pictures");
    });
    expect(await screen.findByText("Image saved!")).toBeInTheDocument();
    expect(fakeBridge().callsOf("compress_image")).toHaveLength(1);
  });

  it("the compress action does nothing while a save is under way", async () => {
    fakeBridge().expect("get_file_metadata", metadata("photo.jpg")).expect("compress_image", result(150_000));
    const { result: hook } = renderHook(() => useImageCompressor());
    await act(() => hook.current.selectPath("/pics/photo.jpg"));
    await act(() => hook.current.compress());
    const folder = deferred<string>();
    fakeBridge()
      .expect("plugin:dialog|open", () => folder.promise)
      .expect("move_file", null);
    let saving!: Promise<void>;
    act(() => {
      saving = hook.current.save();
    });
    await act(() => hook.current.compress());
    expect(fakeBridge().callsOf("compress_image")).toHaveLength(1);
    await act(async () => {
      folder.resolve("/home/me/Pictures");
      await saving;
    });
    expect(
      fakeBridge()
        .callsOf("move_file")
        .map((call) => call.args),
    ).toEqual([{ from: "/data/assets/img_abc.webp", to: "/home/me/Pictures/img_abc.webp" }]);
  });

  it("marks only the result that was moved as saved", async () => {
    fakeBridge().expect("get_file_metadata", metadata("photo.jpg")).expect("compress_image", result(150_000));
    const { result: hook } = renderHook(() => useImageCompressor());
    await act(() => hook.current.selectPath("/pics/photo.jpg"));
    await act(() => hook.current.compress());
    const folder = deferred<string>();
    fakeBridge()
      .expect("plugin:dialog|open", () => folder.promise)
      .expect("move_file", null);
    let saving!: Promise<void>;
    act(() => {
      saving = hook.current.save();
    });
    // The image goes while the folder dialog is open; the result it had is still moved.
    act(() => hook.current.remove());
    await act(async () => {
      folder.resolve("/home/me/Pictures");
      await saving;
    });
    expect(fakeBridge().callsOf("move_file")).toHaveLength(1);
    expect(hook.current.state).toMatchObject({ image: null, result: null, saved: false, saving: false });
  });
});

describe("a dropped file", () => {
  function drop(path: string) {
    act(() => fakeBridge().deliver(DRAG_DROP_EVENT, { paths: [path, "/pics/other.png"], position: { x: 5, y: 5 } }));
  }

  it.each([
    ["Photo.PNG", "PNG"],
    ["scan.tif", "TIFF"],
  ])("an image (%s) on the empty face is chosen, and nothing listens once it shows", async (name, format) => {
    await renderPage();
    await waitFor(() => expect(fakeBridge().listenedEvents()).toContain(DRAG_DROP_EVENT));
    fakeBridge().expect("get_file_metadata", metadata(name));
    drop(`/pics/${name}`);
    await screen.findByText(name, { selector: "p" });
    expect(
      fakeBridge()
        .callsOf("get_file_metadata")
        .map((call) => call.args),
    ).toEqual([{ filePath: `/pics/${name}` }]);
    expect(pressedLabels("Output Format")).toEqual([format]);
    await waitFor(() => expect(fakeBridge().listenedEvents()).toEqual([]));
  });

  it("another type says so and chooses nothing", async () => {
    await renderPage();
    await waitFor(() => expect(fakeBridge().listenedEvents()).toContain(DRAG_DROP_EVENT));
    drop("/videos/clip.mp4");
    expect(await screen.findByText("Invalid image file.")).toBeInTheDocument();
    expect(screen.getByText("Select an Image")).toBeInTheDocument();
    expect(fakeBridge().callsOf("get_file_metadata")).toEqual([]);
  });
});
