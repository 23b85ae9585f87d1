import { RouterProvider, createMemoryHistory, createRootRoute, createRouter } from "@tanstack/react-router";
import { render } from "@testing-library/react";
import type { ReactNode } from "react";

/**
 * Renders one screen as the only route of a router at `path`, so that the page frame's links and
 * the screen's own links work; the splash of the whole interface is left out.
 */
export async function renderScreen(Screen: () => ReactNode, path = "/") {
  const router = createRouter({
    routeTree: createRootRoute({ component: Screen }),
    history: createMemoryHistory({ initialEntries: [path] }),
  });
  await router.load();
  return { router, ...render(<RouterProvider router={router} />) };
}
