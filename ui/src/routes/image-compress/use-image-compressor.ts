import { useEffect, useState } from "react";
import { toast } from "sonner";
import { proxy, useSnapshot } from "valtio";
import { compressImage, getFileMetadata, moveFile } from "@/lib/commands";
import { formatBytes } from "@/lib/format";
import { imageExtensions } from "@/lib/tables";
import type { ImageCompressionResult } from "@/lib/types";
import { convertFileSrc, openDialog } from "@/platform";
import {
  compressionTarget,
  formatForSource,
  initialImageOptions,
  type ImageFormatKey,
  type ImageOptions,
  type QualityPresetKey,
  imageQualityPresets,
} from "./image-options";

export interface ChosenImage {
  path: string;
  name: string;
  size: number;
  sizeFormatted: string;
  previewUrl: string;
  /** The metadata's extension in lower case, or the empty text. */
  extension: string;
}

/** The Compress Image screen's state: made with the screen and dropped when it goes. */
export interface ImageScreen {
  image: ChosenImage | null;
  running: boolean;
  result: ImageCompressionResult | null;
  saved: boolean;
  /** The folder dialog or the move of a save is under way. */
  saving: boolean;
  options: ImageOptions;
  /** The screen has gone: an answer that arrives now changes nothing and shows nothing. */
  left: boolean;
}

export function createImageScreen(): ImageScreen {
  return proxy<ImageScreen>({
    image: null,
    running: false,
    result: null,
    saved: false,
    saving: false,
    options: { ...initialImageOptions },
    left: false,
  });
}

export const OPEN_IMAGE_DIALOG = {
  multiple: false,
  title: "Select an image to compress",
  filters: [{ name: "Images", extensions: [...imageExtensions] }],
};

export const SAVE_FOLDER_DIALOG = { directory: true, multiple: false, title: "Select save location" };

/** The failure text of a compression: a script error's own message, else the fixed text. */
function compressionFailureText(error: unknown): string {
  return error instanceof Error ? error.message : "Compression failed";
}

function joinPath(folder: string, name: string): string {
  return folder.endsWith("/") ? `${folder}${name}` : `${folder}/${name}`;
}

function failChoice(screen: ImageScreen, error: unknown): void {
  console.error("Failed to select image", error);
  if (!screen.left) {
    toast.error("Failed to select image");
  }
}

/** Steps 2 to 5 of choosing: the metadata, the image, and the format that follows it. */
export async function selectPath(screen: ImageScreen, path: string): Promise<void> {
  let image: ChosenImage;
  try {
    const metadata = await getFileMetadata(path);
    image = {
      path,
      name: metadata.fileName,
      size: metadata.size,
      sizeFormatted: formatBytes(metadata.size),
      previewUrl: convertFileSrc(path),
      extension: (metadata.extension ?? "").toLowerCase(),
    };
  } catch (error) {
    failChoice(screen, error);
    return;
  }
  // A choice that completes while a compression runs is dropped: the result must belong to the
  // image it is shown beside.
  if (screen.left || screen.running) {
    return;
  }
  screen.image = image;
  screen.result = null;
  screen.saved = false;
  const followed = formatForSource(image.extension);
  if (followed) {
    screen.options.outputFormat = followed;
  }
}

export async function chooseImage(screen: ImageScreen): Promise<void> {
  let path: string | null;
  try {
    path = await openDialog(OPEN_IMAGE_DIALOG);
  } catch (error) {
    failChoice(screen, error);
    return;
  }
  if (typeof path === "string") {
    await selectPath(screen, path);
  }
}

export async function compress(screen: ImageScreen): Promise<void> {
  const { image, running, saving, options } = screen;
  if (!image || running || saving) {
    return;
  }
  screen.running = true;
  screen.result = null;
  screen.saved = false;
  const { convertToExtension, quality } = compressionTarget(options);
  try {
    const result = await compressImage({ imagePath: image.path, convertToExtension, quality });
    if (screen.left) {
      return;
    }
    screen.running = false;
    screen.result = result;
    toast.success("Image compressed successfully!");
  } catch (error) {
    if (screen.left) {
      return;
    }
    console.error("Compression failed", error);
    screen.running = false;
    screen.result = null;
    toast.error(compressionFailureText(error));
  }
}

export async function save(screen: ImageScreen): Promise<void> {
  const { result, saved, saving, running } = screen;
  if (!result || saved || saving || running) {
    return;
  }
  screen.saving = true;
  try {
    const folder = await openDialog(SAVE_FOLDER_DIALOG);
    if (typeof folder !== "string") {
      if (!screen.left) {
        screen.saving = false;
      }
      return;
    }
    // The folder was chosen: the move goes ahead even if the screen has gone meanwhile.
    await moveFile(result.filePath, joinPath(folder, result.fileName));
    if (screen.left) {
      return;
    }
    screen.saving = false;
    // The image (and with it the result) may have changed while the dialog was open.
    if (screen.result === result) {
      screen.saved = true;
    }
    toast.success("Image saved!");
  } catch (error) {
    if (screen.left) {
      return;
    }
    console.error("Failed to save image", error);
    screen.saving = false;
    toast.error("Failed to save image");
  }
}

export function removeImage(screen: ImageScreen): void {
  if (screen.running) {
    return;
  }
  screen.image = null;
  screen.result = null;
  screen.saved = false;
}

export function choosePreset(screen: ImageScreen, key: QualityPresetKey): void {
  const preset = imageQualityPresets.find((entry) => entry.key === key);
  if (preset) {
    screen.options.quality = preset.value;
    screen.options.qualityPreset = preset.key;
  }
}

export function fineTune(screen: ImageScreen, quality: number): void {
  screen.options.quality = quality;
  screen.options.qualityPreset = "custom";
}

/**
 * The Compress Image screen's state and actions. The state belongs to the mount: leaving the
 * screen marks it left, and whatever answers after that changes nothing and shows nothing.
 */
export function useImageCompressor() {
  const [screen] = useState(createImageScreen);
  const state = useSnapshot(screen);

  useEffect(() => {
    screen.left = false;
    return () => {
      screen.left = true;
    };
  }, [screen]);

  return {
    state,
    choose: () => chooseImage(screen),
    selectPath: (path: string) => selectPath(screen, path),
    compress: () => compress(screen),
    save: () => save(screen),
    remove: () => removeImage(screen),
    setOutputFormat: (outputFormat: ImageFormatKey) => {
      screen.options.outputFormat = outputFormat;
    },
    choosePreset: (key: QualityPresetKey) => choosePreset(screen, key),
    fineTune: (quality: number) => fineTune(screen, quality),
  };
}
