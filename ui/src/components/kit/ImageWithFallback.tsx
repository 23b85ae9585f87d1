import { useState, type ImgHTMLAttributes } from "react";

export const DEFAULT_FALLBACK_SRC = "/default-blurred.jpg";

export interface ImageWithFallbackProps extends ImgHTMLAttributes<HTMLImageElement> {
  /** Shown after the image fails to load; "/default-blurred.jpg" when not given. */
  fallbackSrc?: string;
}

/**
 * An image that switches to its fallback after a load error and stays on it. A new `src` gets a
 * fresh try, so a picture replaced by the caller is not hidden behind an old failure. Without a
 * `src` (nothing to load, so no error would come) it shows the fallback at once.
 */
export function ImageWithFallback({
  src,
  fallbackSrc = DEFAULT_FALLBACK_SRC,
  alt = "",
  onError,
  ...rest
}: ImageWithFallbackProps) {
  const [failedSrc, setFailedSrc] = useState<string | undefined>(undefined);
  const failed = !src || failedSrc === src;
  return (
    <img
      {...rest}
      alt={alt}
      src={failed ? fallbackSrc : src}
      onError={(event) => {
        if (!failed) {
          setFailedSrc(src);
        }
        onError?.(event);
      }}
    />
  );
}
