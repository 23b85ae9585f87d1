import { mergeClasses } from "@/lib/merge-classes";

export interface SpinnerProps {
  size?: "sm" | "md" | "lg";
  className?: string;
  label?: string;
}

const sizes = { sm: "h-4 w-4 border-2", md: "h-6 w-6 border-2", lg: "h-12 w-12 border-[3px]" };

/** A turning ring in the current text colour. */
export function Spinner({ size = "md", className, label = "Loading" }: SpinnerProps) {
  return (
    <span
      role="status"
      aria-label={label}
      className={mergeClasses(
        "inline-block animate-spin rounded-full border-current border-b-transparent",
        sizes[size],
        className,
      )}
    />
  );
}
