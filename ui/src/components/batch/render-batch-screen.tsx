// Test support for the batch screens: the screen under a router of its own with the toast host.

import {
  Outlet,
  RouterProvider,
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
} from "@tanstack/react-router";
import { act, render } from "@testing-library/react";
import type { ReactNode } from "react";
import { toast } from "sonner";
import { RootToaster } from "@/components/shell/RootToaster";

/**
 * Renders `Screen` at "/screen" beside the toast host, with a second route to leave it for.
 * `leave` shows another route, which unmounts the screen; `comeBack` mounts it afresh.
 */
export async function renderBatchScreen(Screen: () => ReactNode) {
  const root = createRootRoute({
    component: () => (
      <>
        <Outlet />
        <RootToaster />
      </>
    ),
  });
  const screenRoute = createRoute({ getParentRoute: () => root, path: "/screen", component: Screen });
  const elsewhere = createRoute({ getParentRoute: () => root, path: "/elsewhere", component: () => <p>Elsewhere</p> });
  const router = createRouter({
    routeTree: root.addChildren([screenRoute, elsewhere]),
    history: createMemoryHistory({ initialEntries: ["/screen"] }),
  });
  await router.load();
  // The toast service replays the toasts still open to a new host: none of an earlier test.
  toast.dismiss();
  render(<RouterProvider router={router} />);
  const go = async (path: string) => {
    await act(async () => {
      router.history.push(path);
      await router.load();
    });
  };
  return {
    leave: () => {
      toast.dismiss();
      return go("/elsewhere");
    },
    comeBack: () => go("/screen"),
  };
}
