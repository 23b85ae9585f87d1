import { FolderButton } from "@/components/batch/BatchRunControls";
import { ConflictPolicySelect } from "@/components/batch/ConflictPolicySelect";
import { Card } from "@/components/page/Card";
import { Select } from "@/components/kit/Select";
import { Slider } from "@/components/kit/Slider";
import { imageBatchFormats, type BatchImageOptions } from "./image-batch";

const conflictLabels = { rename: "Rename", overwrite: "Overwrite", skip: "Skip" } as const;

export interface ImageBatchOptionsProps {
  options: BatchImageOptions;
  onChange: (patch: Partial<BatchImageOptions>) => void;
  /** The chosen folder, empty before the first choice. */
  folder: string;
  isProcessing: boolean;
  onChooseFolder: () => void;
}

/** The options card of Batch Images, with the folder button at its end. A change applies to the next run. */
export function ImageBatchOptions({ options, onChange, folder, isProcessing, onChooseFolder }: ImageBatchOptionsProps) {
  return (
    <Card
      as="section"
      aria-label="Batch options"
      className="grid grid-cols-1 items-start gap-x-6 gap-y-5 p-5 sm:grid-cols-2 lg:grid-cols-4"
    >
      <Select
        label="Output Format"
        items={imageBatchFormats}
        selectedKey={options.outputFormat}
        onSelectionChange={(outputFormat) => onChange({ outputFormat })}
      />
      <Slider
        label="Quality"
        aria-label="Quality"
        value={options.quality}
        onChange={(quality) => onChange({ quality })}
        minValue={10}
        maxValue={100}
        step={1}
        getValue={(value) => `${value}%`}
        className="gap-1.5"
      />
      <ConflictPolicySelect
        labels={conflictLabels}
        selectedKey={options.conflictPolicy}
        onChange={(conflictPolicy) => onChange({ conflictPolicy })}
      />
      <FolderButton
        folder={folder}
        isProcessing={isProcessing}
        onPress={onChooseFolder}
        className="h-9 self-end border-dashed"
      />
    </Card>
  );
}
