// A stand-in for the cropper component under jsdom, which loads no pictures and lays nothing out,
// so the real one never becomes ready there. It keeps a picture state that tests set, reports
// every change the way the real one does, and records the calls the editor makes.

import { forwardRef, useEffect, useImperativeHandle, useRef } from "react";
import type { CropperProps, CropperRef, CropperState } from "react-advanced-cropper";

export interface CropperStandIn {
  props: CropperProps | null;
  state: CropperState;
  calls: unknown[][];
  /** Whether the picture "loads" when the cropper mounts. */
  readyOnMount: boolean;
  /** Whether a PNG render waits for `finishPngs`, as a large one takes its time in the browser. */
  holdPngs: boolean;
  /** Completes the renders held so far. */
  finishPngs(): void;
  /** Changes the picture state and reports it, as a drag of the crop box would. */
  change(patch: Partial<CropperState>): void;
}

export function pictureStateOf(width: number, height: number): CropperState {
  return {
    boundary: { width: 800, height: 450 },
    imageSize: { width, height },
    transforms: { rotate: 0, flip: { horizontal: false, vertical: false } },
    visibleArea: { left: 0, top: 0, width, height },
    coordinates: { left: 0, top: 0, width, height },
  };
}

export const cropper: CropperStandIn = {
  props: null,
  state: pictureStateOf(640, 360),
  calls: [],
  readyOnMount: true,
  holdPngs: false,
  finishPngs() {
    for (const finish of heldPngs.splice(0)) {
      finish();
    }
  },
  change(patch) {
    this.state = { ...this.state, ...patch };
    this.props?.onChange?.(handle as CropperRef);
  },
};

let handle: Partial<CropperRef> = {};
const heldPngs: (() => void)[] = [];

export function resetCropper() {
  cropper.props = null;
  cropper.state = pictureStateOf(640, 360);
  cropper.calls = [];
  cropper.readyOnMount = true;
  cropper.holdPngs = false;
  heldPngs.length = 0;
}

function record(name: string) {
  return (...args: unknown[]) => {
    cropper.calls.push([name, ...args]);
  };
}

export const CropperStandInComponent = forwardRef<CropperRef, CropperProps>(function Cropper(props, ref) {
  cropper.props = props;
  const api = useRef<Partial<CropperRef>>({
    getState: () => cropper.state,
    rotateImage: record("rotateImage"),
    flipImage: record("flipImage"),
    zoomImage: record("zoomImage"),
    setCoordinates: record("setCoordinates"),
    getCanvas: () =>
      ({
        toBlob: (done: BlobCallback, type?: string) => {
          const finish = () => done(new Blob(["png"], { type: type ?? "" }));
          if (cropper.holdPngs) {
            heldPngs.push(finish);
          } else {
            finish();
          }
        },
      }) as HTMLCanvasElement,
  });
  handle = api.current;
  useImperativeHandle(ref, () => api.current as CropperRef);
  useEffect(() => {
    if (cropper.readyOnMount) {
      props.onReady?.(api.current as CropperRef);
    }
    // The picture loads once per mount, whatever the props are by then.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per mount
  }, []);
  return <div data-testid="cropper" />;
});
