import { X } from "lucide-react";
import { Button } from "@/components/kit/Button";
import { ImageWithFallback } from "@/components/kit/ImageWithFallback";
import { Card } from "@/components/page/Card";
import type { ChosenImage } from "./use-image-compressor";

export interface ImageFileBarProps {
  image: ChosenImage;
  onChange: () => void;
  onRemove: () => void;
  /** While a compression runs, neither another image nor none may be chosen. */
  locked: boolean;
}

/** The chosen image: a thumbnail, its name, size and type, and the Change and remove actions. */
export function ImageFileBar({ image, onChange, onRemove, locked }: ImageFileBarProps) {
  return (
    <Card className="flex items-center gap-4 p-3">
      <ImageWithFallback
        src={image.previewUrl}
        alt=""
        className="h-12 w-12 shrink-0 rounded-lg bg-slate-100 object-cover dark:bg-slate-800"
      />
      <div className="min-w-0 flex-1">
        <p className="truncate font-bold" title={image.name}>
          {image.name}
        </p>
        <p className="text-sm text-slate-500 dark:text-slate-400">
          {image.sizeFormatted} • {image.extension.toUpperCase()}
        </p>
      </div>
      <Button size="sm" onClick={onChange} isDisabled={locked}>
        Change
      </Button>
      <Button size="sm" isIconOnly aria-label="Remove image" onClick={onRemove} isDisabled={locked}>
        <X className="h-4 w-4" aria-hidden="true" />
      </Button>
    </Card>
  );
}
