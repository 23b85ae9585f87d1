import * as RadixTooltip from "@radix-ui/react-tooltip";
import type { ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";
import { useOverlayContainer } from "./overlay-container";
import { frostedClass } from "./platform-styles";

export type TooltipPlacement = "top" | "right" | "bottom" | "left";

export interface TooltipProps {
  content: ReactNode;
  /** The trigger; a single element or text, wrapped in an inline element. */
  children: ReactNode;
  placement?: TooltipPlacement;
  /** ms before the tooltip opens. */
  delay?: number;
  showArrow?: boolean;
  size?: "sm" | "md" | "lg";
  /** Classes of the tooltip box; when given they replace the frosted background. */
  className?: string;
  /** Classes of the arrow; when given they replace the frosted background. */
  arrowClassName?: string;
  "aria-label"?: string;
  isDisabled?: boolean;
}

const sizes = { sm: "text-xs px-2 py-1", md: "text-sm px-2.5 py-1", lg: "text-base px-3 py-1.5" };

export function Tooltip({
  content,
  children,
  placement = "top",
  delay = 1000,
  showArrow = true,
  size = "sm",
  className,
  arrowClassName,
  "aria-label": ariaLabel,
  isDisabled = false,
}: TooltipProps) {
  const container = useOverlayContainer();
  const boxBackground = className ?? (frostedClass || "bg-white dark:bg-slate-800");
  const arrowBackground =
    arrowClassName ?? (frostedClass ? "fill-zinc-100/75 dark:fill-zinc-900/80" : "fill-white dark:fill-slate-800");
  // A provider per tooltip, so that a tooltip works wherever it is rendered.
  return (
    <RadixTooltip.Provider delayDuration={delay}>
      <RadixTooltip.Root open={isDisabled ? false : undefined}>
        <RadixTooltip.Trigger asChild>
          <span className="inline-flex" aria-label={ariaLabel}>
            {children}
          </span>
        </RadixTooltip.Trigger>
        <RadixTooltip.Portal container={container}>
          <RadixTooltip.Content
            side={placement}
            sideOffset={6}
            className={mergeClasses(
              "z-[1001] rounded-lg text-slate-900 shadow-md dark:text-slate-100",
              sizes[size],
              boxBackground,
            )}
          >
            <span>{content}</span>
            {showArrow && <RadixTooltip.Arrow className={arrowBackground} />}
          </RadixTooltip.Content>
        </RadixTooltip.Portal>
      </RadixTooltip.Root>
    </RadixTooltip.Provider>
  );
}
