import { ArrowRight, Check, CircleCheck, Download } from "lucide-react";
import * as m from "motion/react-m";
import { Button } from "@/components/kit/Button";
import { cardClasses } from "@/components/page/Card";
import { Figure } from "@/components/page/Figure";
import { formatBytes } from "@/lib/format";
import { mergeClasses } from "@/lib/merge-classes";
import type { ImageCompressionResult } from "@/lib/types";
import { savingsText } from "./image-options";

export interface ImageResultCardProps {
  originalSize: number;
  originalSizeText: string;
  result: ImageCompressionResult;
  saved: boolean;
  saving: boolean;
  onSave: () => void;
}

function SizeBox({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <Figure
      inline
      label={label}
      value={value}
      className="flex min-w-0 flex-1 flex-col items-center gap-1 rounded-xl bg-slate-100 px-3 py-3 dark:bg-slate-800/70"
      labelClassName="font-medium"
      valueClassName={mergeClasses("text-lg", className)}
    />
  );
}

/** The sizes before and after a compression, and the button that saves the result. */
export function ImageResultCard({
  originalSize,
  originalSizeText,
  result,
  saved,
  saving,
  onSave,
}: ImageResultCardProps) {
  const savings = savingsText(originalSize, result.compressedSize);
  return (
    <m.section
      aria-label="Compression Complete"
      initial={{ opacity: 0, y: 20 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: 20 }}
      transition={{ duration: 0.3 }}
      className={mergeClasses(cardClasses, "flex flex-col gap-4 p-5")}
    >
      <h3 className="flex items-center gap-2 font-semibold">
        <CircleCheck className="h-5 w-5 text-[#059669] dark:text-emerald-400" aria-hidden="true" />
        Compression Complete
      </h3>
      <div className="flex items-center gap-3">
        <SizeBox label="Original" value={originalSizeText} />
        <ArrowRight className="h-5 w-5 shrink-0 text-slate-400" aria-hidden="true" />
        <SizeBox label="Compressed" value={formatBytes(result.compressedSize)} />
        <SizeBox
          label="Saved"
          value={savings.text}
          className={savings.smaller ? "text-emerald-600 dark:text-emerald-400" : "text-amber-500 dark:text-amber-400"}
        />
      </div>
      <Button
        fullWidth
        size="lg"
        onClick={onSave}
        isDisabled={saved || saving}
        startContent={
          saved ? <Check className="h-5 w-5" aria-hidden="true" /> : <Download className="h-5 w-5" aria-hidden="true" />
        }
        className={
          saved
            ? "bg-emerald-100 text-emerald-700 disabled:opacity-100 dark:bg-emerald-500/15 dark:text-emerald-300"
            : "bg-[#059669] text-white hover:bg-[#047857] dark:text-white"
        }
      >
        {saved ? "Saved" : "Save Compressed Image"}
      </Button>
    </m.section>
  );
}
