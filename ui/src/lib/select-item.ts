import type { ReactNode } from "react";

/** One choice of a select: the kit's `Select` draws it, and shared code (hooks) can build it. */
export interface SelectItem {
  key: string;
  label: ReactNode;
  /** Shown after the label in the list (a badge or an icon). */
  endContent?: ReactNode;
}
