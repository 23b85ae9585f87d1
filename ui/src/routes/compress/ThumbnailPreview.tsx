import { JobThumbnail } from "./JobThumbnail";

/** The job's picture fitted whole in its box, at most half the window's height. */
export function ThumbnailPreview() {
  return (
    <div className="flex h-full w-full items-center justify-center">
      <JobThumbnail className="h-full max-h-[50vh] w-full object-contain" />
    </div>
  );
}
