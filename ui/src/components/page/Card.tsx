import type { HTMLAttributes } from "react";
import { mergeClasses } from "@/lib/merge-classes";

/** The white, rounded, bordered panel of the screens; for an element that cannot be a `Card`. */
export const cardClasses =
  "rounded-2xl border border-slate-200 bg-white shadow-sm dark:border-slate-800 dark:bg-slate-900";

export interface CardProps extends HTMLAttributes<HTMLElement> {
  as?: "div" | "section";
}

/** A panel of a screen; its padding and layout come from the caller's classes. */
export function Card({ as: Element = "div", className, ...rest }: CardProps) {
  return <Element className={mergeClasses(cardClasses, className)} {...rest} />;
}
