import { Upload } from "lucide-react";
import type { KeyboardEvent } from "react";

const chips = ["PNG", "JPG", "WebP", "GIF", "TIFF"] as const;

/** The empty face: a card that opens the file dialog when pressed, and invites a drop. */
export function ImageDropCard({ onChoose }: { onChoose: () => void }) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onChoose();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label="Select an Image"
      onClick={onChoose}
      onKeyDown={onKeyDown}
      className={
        "mx-auto flex w-full max-w-[32rem] cursor-pointer flex-col items-center gap-5 rounded-3xl border-2 border-dashed " +
        "border-slate-300 bg-white px-8 py-12 text-center shadow-sm outline-none transition-colors duration-200 " +
        "hover:border-[#059669] hover:bg-emerald-50/50 focus-visible:border-[#059669] " +
        "dark:border-slate-700 dark:bg-slate-900 dark:hover:border-emerald-500 dark:hover:bg-emerald-950/20"
      }
    >
      <span className="flex h-20 w-20 items-center justify-center rounded-2xl bg-emerald-100 text-[#059669] dark:bg-emerald-500/15 dark:text-emerald-400">
        <Upload className="h-10 w-10" aria-hidden="true" />
      </span>
      <div className="flex flex-col gap-1.5">
        <h2 className="text-xl font-bold">Select an Image</h2>
        <p className="text-sm text-slate-500 dark:text-slate-400">Click or drag your image here to compress</p>
      </div>
      <ul className="flex flex-wrap justify-center gap-2" aria-label="Supported formats">
        {chips.map((chip) => (
          <li
            key={chip}
            className="rounded-full bg-slate-100 px-3 py-1 text-xs font-semibold text-slate-600 dark:bg-slate-800 dark:text-slate-300"
          >
            {chip}
          </li>
        ))}
      </ul>
    </div>
  );
}
