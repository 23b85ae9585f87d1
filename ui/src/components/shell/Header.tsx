import { Bell, Search } from "lucide-react";
import { Button } from "@/components/kit/Button";
import { ThemeToggle } from "./ThemeToggle";

export function Header() {
  return (
    <header className="sticky top-0 z-50 flex h-16 shrink-0 items-center justify-between border-b border-slate-200 bg-white/70 px-6 backdrop-blur-[12px] dark:border-slate-800 dark:bg-[#020617]/70">
      <div className="relative w-full max-w-md">
        <Search
          aria-hidden="true"
          className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-slate-400"
          style={{ width: 16, height: 16 }}
        />
        <input
          type="text"
          aria-label="Search"
          placeholder="Search files, jobs, or settings..."
          className="h-9 w-full rounded-xl border border-transparent bg-slate-100 pl-9 pr-16 text-sm text-slate-900 placeholder:text-slate-400 outline-none focus:border-slate-300 dark:bg-slate-900 dark:text-slate-100 dark:focus:border-slate-700"
        />
        <kbd className="pointer-events-none absolute right-3 top-1/2 hidden -translate-y-1/2 items-center gap-1 rounded-md border border-slate-200 bg-white px-1.5 py-0.5 font-sans text-[10px] font-medium text-slate-500 sm:flex dark:border-slate-700 dark:bg-slate-800 dark:text-slate-400">
          <span>Ctrl</span>
          <span>K</span>
        </kbd>
      </div>
      <div className="flex items-center gap-3">
        <Button isIconOnly size="sm" radius="full" variant="light" aria-label="Notifications" className="relative">
          <Bell style={{ width: 18, height: 18 }} aria-hidden="true" />
          <span className="absolute right-1.5 top-1.5 h-2 w-2 rounded-full bg-[#f31260] ring-2 ring-white dark:ring-[#020617]" />
        </Button>
        <div className="h-6 w-px bg-slate-200 dark:bg-slate-800" aria-hidden="true" />
        <ThemeToggle />
      </div>
    </header>
  );
}
