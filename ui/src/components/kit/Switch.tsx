import * as RadixSwitch from "@radix-ui/react-switch";
import { useId, type ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";

export interface SwitchProps {
  isSelected?: boolean;
  defaultSelected?: boolean;
  onValueChange?: (selected: boolean) => void;
  isDisabled?: boolean;
  size?: "sm" | "md" | "lg";
  /** The label, shown beside the switch. */
  children?: ReactNode;
  className?: string;
  "aria-label"?: string;
}

const tracks = { sm: "h-5 w-9", md: "h-6 w-11", lg: "h-7 w-13" };
const thumbs = {
  sm: "h-4 w-4 data-[state=checked]:translate-x-4",
  md: "h-5 w-5 data-[state=checked]:translate-x-5",
  lg: "h-6 w-6 data-[state=checked]:translate-x-6",
};

export function Switch({
  isSelected,
  defaultSelected,
  onValueChange,
  isDisabled = false,
  size = "sm",
  children,
  className,
  "aria-label": ariaLabel,
}: SwitchProps) {
  const id = useId();
  return (
    <div className={mergeClasses("inline-flex items-center gap-2", isDisabled && "opacity-50", className)}>
      <RadixSwitch.Root
        id={id}
        checked={isSelected}
        defaultChecked={defaultSelected}
        onCheckedChange={onValueChange}
        disabled={isDisabled}
        aria-label={ariaLabel}
        className={mergeClasses(
          "relative inline-flex shrink-0 cursor-pointer items-center rounded-full p-0.5 transition-colors duration-200",
          "bg-slate-300 data-[state=checked]:bg-primary dark:bg-slate-700 dark:data-[state=checked]:bg-primary",
          "disabled:cursor-not-allowed",
          tracks[size],
        )}
      >
        <RadixSwitch.Thumb
          className={mergeClasses("block rounded-full bg-white shadow transition-transform duration-200", thumbs[size])}
        />
      </RadixSwitch.Root>
      {children !== undefined && (
        <label htmlFor={id} className="cursor-pointer text-sm">
          {children}
        </label>
      )}
    </div>
  );
}
