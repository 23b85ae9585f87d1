import { AnimatePresence } from "motion/react";
import * as m from "motion/react-m";
import { toast } from "sonner";
import { ImageWithFallback } from "@/components/kit/ImageWithFallback";
import { Card } from "@/components/page/Card";
import { PageHeading } from "@/components/page/PageHeading";
import { PageLayout } from "@/components/shell/PageLayout";
import { extensionOf, useFileDrop } from "@/lib/file-drop";
import { mergeClasses } from "@/lib/merge-classes";
import { ImageDropCard } from "./ImageDropCard";
import { ImageFileBar } from "./ImageFileBar";
import { ImageOptionsPanel } from "./ImageOptionsPanel";
import { ImageResultCard } from "./ImageResultCard";
import { conversionWarning, isImageExtension } from "./image-options";
import { useImageCompressor } from "./use-image-compressor";

const faceTransition = { duration: 0.3 };

/** Compresses or converts one image at a time and moves the result into a folder. */
export function ImageCompressPage() {
  const compressor = useImageCompressor();
  const { image, running, result, saved, saving, options } = compressor.state;

  // The empty face invites a drop; once an image is chosen (so also during a run) nothing listens.
  useFileDrop({
    active: image === null && !running,
    onDropPath: (path) => {
      if (isImageExtension(extensionOf(path))) {
        void compressor.selectPath(path);
      } else {
        toast.error("Invalid image file.");
      }
    },
  });

  return (
    <PageLayout>
      <PageHeading title="Image Compression" description="Reduce image file size while preserving quality" />
      <div className="mt-8">
        <AnimatePresence mode="wait">
          {image === null ? (
            <m.div
              key="dropzone"
              initial={{ opacity: 0, scale: 0.95 }}
              animate={{ opacity: 1, scale: 1 }}
              exit={{ opacity: 0, scale: 0.95 }}
              transition={faceTransition}
            >
              <ImageDropCard onChoose={() => void compressor.choose()} />
            </m.div>
          ) : (
            <m.div
              key="editor"
              className="flex flex-col gap-6"
              initial={{ opacity: 0, y: 10 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: 10 }}
              transition={faceTransition}
            >
              <ImageFileBar
                image={image}
                locked={running}
                onChange={() => void compressor.choose()}
                onRemove={compressor.remove}
              />
              <div className="flex flex-col gap-6 lg:flex-row lg:items-start">
                <aside className="w-full shrink-0 lg:w-[18rem] xl:w-[20rem]">
                  <ImageOptionsPanel
                    options={options}
                    warning={conversionWarning(image.extension, options.outputFormat)}
                    running={running}
                    busy={saving}
                    onFormat={compressor.setOutputFormat}
                    onPreset={compressor.choosePreset}
                    onFineTune={compressor.fineTune}
                    onCompress={() => void compressor.compress()}
                  />
                </aside>
                <section aria-label="Preview" className="flex min-w-0 flex-1 flex-col gap-4">
                  <Card className="flex items-center justify-center p-4">
                    <ImageWithFallback
                      src={image.previewUrl}
                      alt={image.name}
                      className={mergeClasses(
                        "w-auto max-w-full rounded-xl object-contain transition-[max-height] duration-300",
                        result ? "max-h-[280px]" : "max-h-[400px]",
                      )}
                    />
                  </Card>
                  <AnimatePresence>
                    {result && (
                      <ImageResultCard
                        key={result.filePath}
                        originalSize={image.size}
                        originalSizeText={image.sizeFormatted}
                        result={result}
                        saved={saved}
                        saving={saving}
                        onSave={() => void compressor.save()}
                      />
                    )}
                  </AnimatePresence>
                </section>
              </div>
            </m.div>
          )}
        </AnimatePresence>
      </div>
    </PageLayout>
  );
}
