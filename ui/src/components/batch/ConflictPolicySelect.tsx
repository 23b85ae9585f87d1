import { useMemo } from "react";
import { Select, type SelectItem } from "@/components/kit/Select";
import { conflictPolicies, type ConflictPolicy } from "@/lib/defaults";

export interface ConflictPolicySelectProps {
  /** Each screen words the choices its own way. */
  labels: Readonly<Record<ConflictPolicy, string>>;
  selectedKey: string;
  onChange: (conflictPolicy: ConflictPolicy) => void;
}

/** "If Output Exists": what a run does with an output whose name is taken. */
export function ConflictPolicySelect({ labels, selectedKey, onChange }: ConflictPolicySelectProps) {
  const items = useMemo<SelectItem[]>(() => conflictPolicies.map((key) => ({ key, label: labels[key] })), [labels]);
  return (
    <Select
      label="If Output Exists"
      items={items}
      selectedKey={selectedKey}
      // The select reports only the keys of its items.
      onSelectionChange={(key) => onChange(key as ConflictPolicy)}
    />
  );
}
