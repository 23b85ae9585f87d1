// Stands in for the configuration panel and the transform editor until they are built.
import { CompressionActions } from "./CompressionActions";
import { ThumbnailPreview } from "./ThumbnailPreview";

export function ConfigurationPanel() {
  return (
    <div className="flex flex-col gap-4 rounded-3xl border border-zinc-200 bg-white p-5 shadow-sm dark:border-slate-800 dark:bg-slate-900">
      <h2 className="text-lg font-bold">Configuration</h2>
      <CompressionActions />
    </div>
  );
}

export function TransformEditor() {
  return <ThumbnailPreview />;
}
