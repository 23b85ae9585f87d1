import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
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

export interface ImageScreenState {
  image: ChosenImage | null;
  running: boolean;
  result: ImageCompressionResult | null;
  saved: boolean;
  /** The folder dialog or the move of a save is under way. */
  saving: boolean;
  options: ImageOptions;
}

const initialState: ImageScreenState = {
  image: null,
  running: false,
  result: null,
  saved: false,
  saving: false,
  options: initialImageOptions,
};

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

/**
 * The state and actions of the Compress Image screen. Everything lives while the screen is
 * shown; an answer that arrives after the screen has gone changes nothing and shows nothing.
 */
export function useImageCompressor() {
  const [state, setState] = useState<ImageScreenState>(initialState);
  const current = useRef(state);
  current.current = state;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const update = useCallback((change: (previous: ImageScreenState) => ImageScreenState) => {
    if (mounted.current) {
      setState(change);
    }
  }, []);

  const failChoice = useCallback((error: unknown) => {
    console.error("Failed to select image", error);
    if (mounted.current) {
      toast.error("Failed to select image");
    }
  }, []);

  /** Steps 2 to 5 of choosing: the metadata, the image, and the format that follows it. */
  const selectPath = useCallback(
    async (path: string) => {
      try {
        const metadata = await getFileMetadata(path);
        const image: ChosenImage = {
          path,
          name: metadata.fileName,
          size: metadata.size,
          sizeFormatted: formatBytes(metadata.size),
          previewUrl: convertFileSrc(path),
          extension: (metadata.extension ?? "").toLowerCase(),
        };
        const followed = formatForSource(image.extension);
        // A choice that completes while a compression runs is dropped: the result must belong to
        // the image it is shown beside.
        update((previous) =>
          previous.running
            ? previous
            : {
                ...previous,
                image,
                result: null,
                saved: false,
                options: followed ? { ...previous.options, outputFormat: followed } : previous.options,
              },
        );
      } catch (error) {
        failChoice(error);
      }
    },
    [update, failChoice],
  );

  const choose = useCallback(async () => {
    let path: string | null;
    try {
      path = await openDialog(OPEN_IMAGE_DIALOG);
    } catch (error) {
      failChoice(error);
      return;
    }
    if (typeof path === "string") {
      await selectPath(path);
    }
  }, [selectPath, failChoice]);

  const compress = useCallback(async () => {
    const { image, running, saving, options } = current.current;
    if (!image || running || saving) {
      return;
    }
    // Marked at once, so that a second press in the same turn finds the run under way.
    current.current = { ...current.current, running: true, result: null, saved: false };
    update((previous) => ({ ...previous, running: true, result: null, saved: false }));
    const { convertToExtension, quality } = compressionTarget(options);
    try {
      const result = await compressImage({ imagePath: image.path, convertToExtension, quality });
      if (!mounted.current) {
        return;
      }
      update((previous) => ({ ...previous, running: false, result }));
      toast.success("Image compressed successfully!");
    } catch (error) {
      if (!mounted.current) {
        return;
      }
      console.error("Compression failed", error);
      update((previous) => ({ ...previous, running: false, result: null }));
      toast.error(compressionFailureText(error));
    }
  }, [update]);

  const save = useCallback(async () => {
    const { result, saved, saving, running } = current.current;
    if (!result || saved || saving || running) {
      return;
    }
    current.current = { ...current.current, saving: true };
    update((previous) => ({ ...previous, saving: true }));
    try {
      const folder = await openDialog(SAVE_FOLDER_DIALOG);
      if (typeof folder !== "string") {
        update((previous) => ({ ...previous, saving: false }));
        return;
      }
      await moveFile(result.filePath, joinPath(folder, result.fileName));
      if (!mounted.current) {
        return;
      }
      update((previous) => ({ ...previous, saving: false, saved: previous.result === result ? true : previous.saved }));
      toast.success("Image saved!");
    } catch (error) {
      if (!mounted.current) {
        return;
      }
      console.error("Failed to save image", error);
      update((previous) => ({ ...previous, saving: false }));
      toast.error("Failed to save image");
    }
  }, [update]);

  const remove = useCallback(() => {
    if (current.current.running) {
      return;
    }
    update((previous) => ({ ...previous, image: null, result: null, saved: false }));
  }, [update]);

  const setOutputFormat = useCallback(
    (outputFormat: ImageFormatKey) =>
      update((previous) => ({ ...previous, options: { ...previous.options, outputFormat } })),
    [update],
  );

  const choosePreset = useCallback(
    (key: QualityPresetKey) => {
      const preset = imageQualityPresets.find((entry) => entry.key === key);
      if (preset) {
        update((previous) => ({
          ...previous,
          options: { ...previous.options, quality: preset.value, qualityPreset: preset.key },
        }));
      }
    },
    [update],
  );

  const fineTune = useCallback(
    (quality: number) =>
      update((previous) => ({ ...previous, options: { ...previous.options, quality, qualityPreset: "custom" } })),
    [update],
  );

  return { state, choose, selectPath, compress, save, remove, setOutputFormat, choosePreset, fineTune };
}
