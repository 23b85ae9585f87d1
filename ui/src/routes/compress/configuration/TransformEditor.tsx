import { Fragment, useEffect, useRef, useState } from "react";
import {
  Cropper,
  getTransformedImageSize,
  type CropperRef,
  type CropperState,
  type PartialTransforms,
} from "react-advanced-cropper";
import "react-advanced-cropper/dist/style.css";
import "./transform-editor.css";
import { Button } from "@/components/kit/Button";
import { Icon, type IconName } from "@/components/kit/icons";
import { Tooltip } from "@/components/kit/Tooltip";
import type { TransformEntry } from "@/lib/types";
import {
  deepCopy,
  videoCompressionStore,
  type CropBox,
  type TransformState,
} from "@/lib/stores/video-compression-store";
import {
  appendTransformEntry,
  cropBox,
  flipHorizontalEntry,
  flipVerticalEntry,
  recordTransformChange,
  rotateLeftEntry,
} from "./transform-history";
import { jobConfig, useVideoJob } from "./use-video-job";

/** How long the picture must rest after a change before the change is recorded. */
export const TRANSFORM_RECORD_DELAY_MS = 500;

/** Zooming out as far as the picture allows, about its top left corner. */
const RESET_ZOOM = { factor: 0, center: { left: 0, top: 0 } };

function positive(value: number | undefined): number | undefined {
  return value !== undefined && value > 0 ? value : undefined;
}

/** The cropped, transformed picture as a PNG; null when it cannot be drawn. */
function renderPng(cropper: CropperRef): Promise<Blob | null> {
  let canvas: HTMLCanvasElement | null;
  try {
    canvas = cropper.getCanvas();
  } catch (error) {
    console.error("The crop preview could not be drawn", error);
    return Promise.resolve(null);
  }
  if (!canvas) {
    return Promise.resolve(null);
  }
  const drawn = canvas;
  return new Promise((resolve) => {
    try {
      drawn.toBlob((blob) => resolve(blob), "image/png");
    } catch (error) {
      // A canvas tainted by a picture without the cross-origin grant cannot be read.
      console.error("The crop preview could not be read", error);
      resolve(null);
    }
  });
}

function pictureState(state: CropperState): TransformState | null {
  if (!state.coordinates) {
    return null;
  }
  return {
    crop: cropBox(state.coordinates),
    rotate: state.transforms.rotate,
    flip: { horizontal: state.transforms.flip.horizontal, vertical: state.transforms.flip.vertical },
  };
}

/**
 * The crop box on the picture turned a quarter anticlockwise: the box turns with it and keeps
 * the same part of the picture. (The cropper itself keeps the box's proportions and only moves
 * its centre, which would cut a full-frame box down to a square.)
 */
export function turnedLeft(box: CropBox, pictureWidth: number): CropBox {
  return { top: pictureWidth - box.left - box.width, left: box.top, width: box.height, height: box.width };
}

interface ToolbarAction {
  tooltip: string;
  icon: IconName;
  run: (cropper: CropperRef) => void;
  entry?: () => TransformEntry;
}

const toolbar: ToolbarAction[] = [
  {
    tooltip: "Rotate Left",
    icon: "rotateLeft",
    run: (cropper) => {
      const before = cropper.getState();
      cropper.rotateImage(-90);
      if (before?.coordinates) {
        cropper.setCoordinates(turnedLeft(before.coordinates, getTransformedImageSize(before).width));
      }
      cropper.zoomImage(RESET_ZOOM);
    },
    entry: rotateLeftEntry,
  },
  {
    tooltip: "Flip Vertical",
    icon: "flipVertical",
    run: (cropper) => cropper.flipImage(false, true),
    entry: flipVerticalEntry,
  },
  {
    tooltip: "Flip Horizontal",
    icon: "flipHorizontal",
    run: (cropper) => cropper.flipImage(true, false),
    entry: flipHorizontalEntry,
  },
  { tooltip: "Reset Zoom", icon: "resetZoom", run: (cropper) => cropper.zoomImage(RESET_ZOOM) },
  {
    tooltip: "Expand",
    icon: "expand",
    // The change handler then records the new box.
    run: (cropper) => {
      const area = cropper.getState()?.visibleArea;
      if (area) {
        cropper.setCoordinates({ top: 0, left: 0, width: area.width, height: area.height });
      }
    },
  },
];

/**
 * The crop, rotate and flip editor over the job's thumbnail. It starts from the picture state
 * stored in the job, and records a change once the picture has rested for half a second.
 */
export function TransformEditor() {
  const { job } = useVideoJob();
  const cropperRef = useRef<CropperRef>(null);
  const [isReady, setReady] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);
  // Read once per mount: leaving the preview and coming back shows the same picture state.
  const [restored] = useState(() => {
    const transforms = videoCompressionStore.state.config.transformVideoConfig?.transforms;
    return transforms ? deepCopy(transforms) : undefined;
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  const record = async () => {
    const cropper = cropperRef.current;
    const state = cropper?.getState();
    const transforms = state ? pictureState(state) : null;
    if (!cropper || !transforms) {
      return;
    }
    const preview = await renderPng(cropper);
    // A change still pending when the editor went (Transform off, a run started) is dropped.
    if (mounted.current) {
      recordTransformChange(jobConfig(), transforms, preview);
    }
  };

  const onChange = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => void record(), TRANSFORM_RECORD_DELAY_MS);
  };

  const press = (action: ToolbarAction) => {
    const cropper = cropperRef.current;
    if (!isReady || !cropper) {
      return;
    }
    action.run(cropper);
    if (action.entry) {
      appendTransformEntry(jobConfig(), action.entry());
    }
  };

  return (
    <div className="transform-editor flex h-full w-full flex-col items-center justify-center gap-3 p-3">
      <div className="flex min-h-0 w-full flex-1 items-center justify-center">
        <Cropper
          ref={cropperRef}
          src={job.thumbnailPath}
          // The thumbnail is a frame that FFmpeg wrote: no orientation to read, and reading it
          // as data would be a fetch that the content policy does not allow.
          checkOrientation={false}
          crossOrigin="anonymous"
          stencilProps={{ grid: true }}
          defaultTransforms={(): PartialTransforms => ({
            rotate: restored?.rotate ?? 0,
            flip: {
              horizontal: restored?.flip?.horizontal ?? false,
              vertical: restored?.flip?.vertical ?? false,
            },
          })}
          defaultSize={(state: CropperState) => {
            const picture = getTransformedImageSize(state);
            return {
              width: positive(restored?.crop?.width) ?? picture.width,
              height: positive(restored?.crop?.height) ?? picture.height,
            };
          }}
          defaultPosition={() => ({ left: restored?.crop?.left ?? 0, top: restored?.crop?.top ?? 0 })}
          onReady={() => setReady(true)}
          onChange={onChange}
          className="max-h-[60vh] max-w-[65vw] bg-black"
        />
      </div>
      <div
        role="toolbar"
        aria-label="Transform"
        className="flex items-center gap-1 rounded-xl bg-slate-900/80 px-2 py-1 text-slate-100 shadow"
      >
        {toolbar.map((action, index) => (
          <Fragment key={action.tooltip}>
            {index > 0 && <span aria-hidden="true" className="mx-0.5 h-5 w-px bg-slate-600" />}
            <Tooltip content={action.tooltip} delay={300}>
              <Button
                isIconOnly
                size="sm"
                variant="light"
                aria-label={action.tooltip}
                className="text-slate-100 hover:bg-white/10"
                onClick={() => press(action)}
              >
                <Icon name={action.icon} size={18} />
              </Button>
            </Tooltip>
          </Fragment>
        ))}
      </div>
    </div>
  );
}
