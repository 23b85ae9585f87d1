import { useRouterState } from "@tanstack/react-router";
import { isEntryActive, sidebarEntries, type SidebarEntry } from "./sidebar-entries";
import { SidebarLink } from "./SidebarLink";

const groups: readonly SidebarEntry["group"][] = ["Main", "System"];

export function Sidebar() {
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  return (
    <aside className="flex h-full w-64 shrink-0 flex-col border-r border-slate-200 bg-white dark:border-slate-800 dark:bg-[#020617]">
      <div className="flex items-center gap-3 border-b border-slate-200 p-6 dark:border-slate-800">
        <img
          src="/logo.png"
          alt="Vorthanex Logo"
          width={32}
          height={32}
          className="h-8 w-8 rounded-lg shadow-md shadow-blue-500/30"
        />
        <div className="flex flex-col">
          <span className="text-lg font-bold leading-tight">Vorthanex</span>
          <span className="text-[10px] font-semibold tracking-wider text-slate-500 dark:text-slate-400">
            Small Size. Same Quality.
          </span>
        </div>
      </div>
      <nav className="flex-1 overflow-y-auto px-4 py-6" aria-label="Main navigation">
        {groups.map((group) => (
          <div key={group} className="mb-6">
            <h2 className="mb-2 px-3 text-xs font-semibold uppercase tracking-wider text-slate-500 dark:text-slate-400">
              {group}
            </h2>
            <ul className="flex flex-col gap-1">
              {sidebarEntries
                .filter((entry) => entry.group === group)
                .map((entry) => (
                  <li key={entry.to}>
                    <SidebarLink
                      to={entry.to}
                      icon={entry.icon}
                      label={entry.label}
                      active={isEntryActive(entry, pathname)}
                    />
                  </li>
                ))}
            </ul>
          </div>
        ))}
      </nav>
    </aside>
  );
}
