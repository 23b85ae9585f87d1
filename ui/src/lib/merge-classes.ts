import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins class-name parts, drops empty and false ones; of conflicting utilities the later wins. */
export function mergeClasses(...parts: ClassValue[]): string {
  return twMerge(clsx(parts));
}
