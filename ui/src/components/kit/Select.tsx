import * as RadixSelect from "@radix-ui/react-select";
import { Check, ChevronDown } from "lucide-react";
import { useId, type ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";
import type { SelectItem } from "@/lib/select-item";
import { useOverlayContainer } from "./overlay-container";
import { frostedClass } from "./platform-styles";

export type { SelectItem };

export interface SelectProps {
  items: readonly SelectItem[];
  /** The chosen key; a key that no item has shows no selection. */
  selectedKey?: string | null;
  onSelectionChange?: (key: string) => void;
  label?: ReactNode;
  /** "outside": the label above the field; "outside-left": beside it. */
  labelPlacement?: "outside" | "outside-left";
  placeholder?: string;
  radius?: "none" | "sm" | "md" | "lg" | "full";
  size?: "sm" | "md" | "lg";
  isDisabled?: boolean;
  fullWidth?: boolean;
  className?: string;
  /** Classes of the pop-over; when given they replace the frosted background. */
  popoverClassName?: string;
  "aria-label"?: string;
}

const radii = {
  none: "rounded-none",
  sm: "rounded-md",
  md: "rounded-lg",
  lg: "rounded-xl",
  full: "rounded-full",
};
const sizes = { sm: "h-8 text-sm px-3", md: "h-10 text-sm px-3", lg: "h-12 text-base px-4" };

export function Select({
  items,
  selectedKey,
  onSelectionChange,
  label,
  labelPlacement = "outside",
  placeholder,
  radius = "sm",
  size = "sm",
  isDisabled = false,
  fullWidth = true,
  className,
  popoverClassName,
  "aria-label": ariaLabel,
}: SelectProps) {
  const container = useOverlayContainer();
  const labelId = useId();
  const popoverBackground = popoverClassName ?? (frostedClass || "bg-white dark:bg-slate-900");
  // The empty text keeps the select controlled while nothing is chosen. The kit reports only a
  // chosen item's key (choosing the current item again reports nothing): an empty value would
  // come only from the hidden native select of a select inside a form, and none is.
  const value = selectedKey ?? "";
  return (
    <div
      className={mergeClasses(
        labelPlacement === "outside-left" ? "flex flex-row items-center gap-3" : "flex flex-col gap-1.5",
        fullWidth && "w-full",
        className,
      )}
    >
      {label !== undefined && (
        <span id={labelId} className="shrink-0 text-sm font-medium text-slate-700 dark:text-slate-300">
          {label}
        </span>
      )}
      <RadixSelect.Root value={value} onValueChange={onSelectionChange} disabled={isDisabled}>
        <RadixSelect.Trigger
          aria-labelledby={label !== undefined ? labelId : undefined}
          aria-label={ariaLabel}
          className={mergeClasses(
            "inline-flex w-full items-center justify-between gap-2 outline-none",
            "bg-slate-100 text-slate-900 hover:bg-slate-200 dark:bg-slate-800 dark:text-slate-100 dark:hover:bg-slate-700",
            "focus-visible:outline-2 focus-visible:outline-offset-2 disabled:cursor-not-allowed disabled:opacity-50",
            "transition-colors duration-150 cursor-pointer",
            radii[radius],
            sizes[size],
          )}
        >
          <span className="truncate">
            <RadixSelect.Value placeholder={placeholder} />
          </span>
          <RadixSelect.Icon>
            <ChevronDown className="h-4 w-4 opacity-60" />
          </RadixSelect.Icon>
        </RadixSelect.Trigger>
        <RadixSelect.Portal container={container}>
          <RadixSelect.Content
            position="popper"
            sideOffset={4}
            className={mergeClasses(
              "z-[1001] max-h-[var(--radix-select-content-available-height)] min-w-[var(--radix-select-trigger-width)]",
              "overflow-hidden rounded-lg border border-slate-200 p-1 shadow-lg dark:border-slate-700",
              "text-slate-900 dark:text-slate-100",
              popoverBackground,
            )}
          >
            <RadixSelect.Viewport>
              {items.map((item) => (
                <RadixSelect.Item
                  key={item.key}
                  value={item.key}
                  className={mergeClasses(
                    "relative flex cursor-pointer items-center gap-2 rounded-md py-1.5 pl-7 pr-2 text-sm outline-none",
                    "data-[highlighted]:bg-slate-200 dark:data-[highlighted]:bg-slate-700",
                  )}
                >
                  <RadixSelect.ItemIndicator className="absolute left-2 inline-flex">
                    <Check className="h-3.5 w-3.5" />
                  </RadixSelect.ItemIndicator>
                  <RadixSelect.ItemText>{item.label}</RadixSelect.ItemText>
                  {item.endContent}
                </RadixSelect.Item>
              ))}
            </RadixSelect.Viewport>
          </RadixSelect.Content>
        </RadixSelect.Portal>
      </RadixSelect.Root>
    </div>
  );
}
