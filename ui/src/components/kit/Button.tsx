import { Slot } from "@radix-ui/react-slot";
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from "react";
import { mergeClasses } from "@/lib/merge-classes";
import { Spinner } from "./Spinner";

export type ButtonColor = "default" | "primary" | "secondary" | "success" | "warning" | "danger";
export type ButtonVariant = "solid" | "flat" | "bordered" | "light" | "ghost" | "shadow";
export type ButtonSize = "sm" | "md" | "lg";
export type ButtonRadius = "none" | "sm" | "md" | "lg" | "full";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  color?: ButtonColor;
  variant?: ButtonVariant;
  size?: ButtonSize;
  radius?: ButtonRadius;
  /** A square button that holds only an icon. */
  isIconOnly?: boolean;
  /** Shows a spinner in front of the content and disables the button. */
  isLoading?: boolean;
  isDisabled?: boolean;
  fullWidth?: boolean;
  startContent?: ReactNode;
  endContent?: ReactNode;
  /** Renders the single child element with the button's styles (for links). */
  asChild?: boolean;
}

const solid: Record<ButtonColor, string> = {
  default: "bg-slate-200 text-slate-900 dark:bg-slate-700 dark:text-slate-50",
  primary: "bg-primary text-primary-foreground",
  secondary: "bg-secondary text-secondary-foreground",
  success: "bg-success text-success-foreground",
  warning: "bg-warning text-warning-foreground",
  danger: "bg-danger text-danger-foreground",
};

const flat: Record<ButtonColor, string> = {
  default: "bg-slate-500/20 text-slate-700 dark:text-slate-200",
  primary: "bg-primary/20 text-blue-700 dark:text-blue-300",
  secondary: "bg-secondary/20 text-slate-700 dark:text-slate-300",
  success: "bg-success/20 text-green-700 dark:text-green-400",
  warning: "bg-warning/20 text-amber-700 dark:text-amber-400",
  danger: "bg-danger/20 text-rose-700 dark:text-rose-400",
};

const outline: Record<ButtonColor, string> = {
  default: "border-slate-300 text-slate-700 dark:border-slate-600 dark:text-slate-200",
  primary: "border-primary text-primary",
  secondary: "border-secondary text-secondary dark:text-slate-300",
  success: "border-success text-success",
  warning: "border-warning text-warning",
  danger: "border-danger text-danger",
};

const hoverTint: Record<ButtonColor, string> = {
  default: "hover:bg-slate-500/20",
  primary: "hover:bg-primary/20",
  secondary: "hover:bg-secondary/20",
  success: "hover:bg-success/20",
  warning: "hover:bg-warning/20",
  danger: "hover:bg-danger/20",
};

function variantClasses(variant: ButtonVariant, color: ButtonColor): string {
  switch (variant) {
    case "solid":
      return solid[color];
    case "shadow":
      return mergeClasses(solid[color], "shadow-lg shadow-black/20");
    case "flat":
      return flat[color];
    case "bordered":
      return mergeClasses("border-2 bg-transparent", outline[color]);
    case "light":
      return mergeClasses("bg-transparent", outline[color].replace(/border-\S+/g, ""), hoverTint[color]);
    case "ghost":
      return mergeClasses("border-2 bg-transparent", outline[color], hoverTint[color]);
  }
}

const sizes: Record<ButtonSize, string> = {
  sm: "h-8 min-w-16 px-3 gap-2 text-xs rounded-lg",
  md: "h-10 min-w-20 px-4 gap-2 text-sm rounded-xl",
  lg: "h-12 min-w-24 px-6 gap-3 text-base rounded-2xl",
};

const iconOnlySizes: Record<ButtonSize, string> = {
  sm: "h-8 w-8 min-w-8 px-0",
  md: "h-10 w-10 min-w-10 px-0",
  lg: "h-12 w-12 min-w-12 px-0",
};

const radii: Record<ButtonRadius, string> = {
  none: "rounded-none",
  sm: "rounded-md",
  md: "rounded-xl",
  lg: "rounded-2xl",
  full: "rounded-full",
};

/** The kit's button with the interface's settings; no ripple. */
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  {
    color = "default",
    variant = "flat",
    size = "md",
    radius,
    isIconOnly = false,
    isLoading = false,
    isDisabled = false,
    fullWidth = false,
    startContent,
    endContent,
    asChild = false,
    className,
    disabled,
    type = "button",
    children,
    ...rest
  },
  ref,
) {
  const inactive = disabled || isDisabled || isLoading;
  const classes = mergeClasses(
    "inline-flex shrink-0 select-none items-center justify-center whitespace-nowrap outline-none",
    "transition-[background-color,color,opacity,transform,box-shadow] duration-200 active:scale-[0.97]",
    "focus-visible:outline-2 focus-visible:outline-offset-2",
    "disabled:pointer-events-none disabled:opacity-50 cursor-pointer",
    sizes[size],
    isIconOnly && iconOnlySizes[size],
    radius && radii[radius],
    variantClasses(variant, color),
    fullWidth && "w-full",
    "font-medium",
    className,
  );
  if (asChild) {
    return (
      <Slot ref={ref} className={classes} aria-disabled={inactive || undefined} {...rest}>
        {children}
      </Slot>
    );
  }
  return (
    <button
      ref={ref}
      type={type}
      className={classes}
      disabled={inactive}
      aria-busy={isLoading || undefined}
      data-loading={isLoading || undefined}
      {...rest}
    >
      {isLoading ? <Spinner size={size === "lg" ? "md" : "sm"} /> : startContent}
      {children}
      {endContent}
    </button>
  );
});
Button.displayName = "Button";
