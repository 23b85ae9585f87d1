import type { ReactElement, SVGProps } from "react";
import { mergeClasses } from "@/lib/merge-classes";

type Drawing = (props: SVGProps<SVGSVGElement>) => ReactElement;

function line(paths: ReactElement, viewBox = "0 0 24 24"): Drawing {
  return function LineDrawing(props) {
    return (
      <svg
        viewBox={viewBox}
        fill="none"
        stroke="currentColor"
        strokeWidth={1.8}
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
        focusable="false"
        {...props}
      >
        {paths}
      </svg>
    );
  };
}

/** The interface's own drawings, by name; every other icon comes from the line-icon set. */
export const iconSet = {
  moon: line(<path d="M20.5 14.2A8.5 8.5 0 0 1 9.8 3.5a8.5 8.5 0 1 0 10.7 10.7Z" />),
  sun: line(
    <>
      <circle cx="12" cy="12" r="4.2" />
      <path d="M12 2.5v2M12 19.5v2M4.6 4.6 6 6M18 18l1.4 1.4M2.5 12h2M19.5 12h2M4.6 19.4 6 18M18 6l1.4-1.4" />
    </>,
  ),
  videoFile: line(
    <>
      <path d="M14 2.5H6.5a2 2 0 0 0-2 2v15a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2V8Z" />
      <path d="M14 2.5V8h5.5" />
      <path d="m10 11.5 4.5 2.75L10 17Z" />
    </>,
  ),
  star: (props) => (
    <svg viewBox="0 0 24 24" fill="currentColor" aria-hidden="true" focusable="false" {...props}>
      <path d="m12 2.8 2.8 5.8 6.3.9-4.6 4.4 1.1 6.3L12 17.2l-5.6 3 1.1-6.3-4.6-4.4 6.3-.9Z" />
    </svg>
  ),
  cross: line(<path d="M6 6l12 12M18 6 6 18" />),
  // Drawn turned 65° clockwise: the success view turns it 65° anticlockwise, and there it
  // arches from the original size on the left down to the compressed size on the right.
  curvedArrow: line(
    <g transform="rotate(65 12 12)">
      <path d="M3.5 14Q12 4.5 20.5 14" />
      <path d="M19.97 9.53 20.5 14l-4.38-1.02" />
    </g>,
  ),
  save: line(
    <>
      <path d="M5 3.5h11l3.5 3.5v11.5a2 2 0 0 1-2 2h-12.5a2 2 0 0 1-2-2v-13a2 2 0 0 1 2-2Z" />
      <path d="M7.5 3.5v5h8v-5" />
      <rect x="7" y="13" width="10" height="7.5" rx="1" />
    </>,
  ),
  tick: line(<path d="m4.5 12.5 5 5 10-11" />),
  fileExplorer: line(
    <>
      <path d="M3 7.5a2 2 0 0 1 2-2h4.2l2 2.2H19a2 2 0 0 1 2 2v8.8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2Z" />
      <path d="M3 10.5h18" />
    </>,
  ),
  setting: line(
    <>
      <path d="M4 6h9M17 6h3M4 12h3M11 12h9M4 18h11M19 18h1" />
      <circle cx="15" cy="6" r="2" />
      <circle cx="9" cy="12" r="2" />
      <circle cx="17" cy="18" r="2" />
    </>,
  ),
  dragAndDrop: line(
    <>
      <path d="M4 8V5.5A1.5 1.5 0 0 1 5.5 4H8M12 4h1.5M4 12v1.5M4 17.5V18a2 2 0 0 0 2 2h.5" />
      <path d="M17.5 4H18a2 2 0 0 1 2 2v2" />
      <path d="M11 11l9.5 3.5-4.2 1.8-1.8 4.2Z" />
    </>,
  ),
  rotateLeft: line(
    <>
      <path d="M4.5 4v5h5" />
      <path d="M4.9 9a8 8 0 1 1-.4 5.5" />
    </>,
  ),
  flipVertical: line(
    <>
      <path d="M3 12h18" strokeDasharray="2 2.5" />
      <path d="M7 9.5 12 3l5 6.5Z" />
      <path d="M7 14.5 12 21l5-6.5Z" />
    </>,
  ),
  flipHorizontal: line(
    <>
      <path d="M12 3v18" strokeDasharray="2 2.5" />
      <path d="M9.5 7 3 12l6.5 5Z" />
      <path d="M14.5 7 21 12l-6.5 5Z" />
    </>,
  ),
  expand: line(<path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5" />),
  resetZoom: line(
    <>
      <circle cx="10.5" cy="10.5" r="6.5" />
      <path d="m15.5 15.5 5 5M8 10.5h5" />
    </>,
  ),
} satisfies Record<string, Drawing>;

export type IconName = keyof typeof iconSet;

export interface IconProps {
  name: IconName | (string & {});
  /** Width and height are size / 20 rem, so the default 20 is 1rem. */
  size?: number;
  className?: string;
}

function isIconName(name: string): name is IconName {
  return Object.prototype.hasOwnProperty.call(iconSet, name);
}

/** A drawing of `iconSet`; a name that the set lacks draws nothing and warns on the console. */
export function Icon({ name, size = 20, className }: IconProps) {
  if (!isIconName(name)) {
    console.warn(`No such icon named ${name}`);
    return null;
  }
  const Drawing = iconSet[name];
  const extent = `${size / 20}rem`;
  return (
    <Drawing
      data-icon={name}
      style={{ width: extent, height: extent }}
      className={mergeClasses("shrink-0", className)}
    />
  );
}
