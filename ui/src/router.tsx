import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  lazyRouteComponent,
  type RouterHistory,
} from "@tanstack/react-router";
import { AppRoot } from "@/components/shell/AppRoot";

// Each screen is a chunk of its own; hovering or focusing a link to it loads it (preload on intent).
export const rootRoute = createRootRoute({ component: AppRoot });

const rootGroup = createRoute({ getParentRoute: () => rootRoute, id: "(root)" });

const dashboardRoute = createRoute({
  getParentRoute: () => rootGroup,
  path: "/",
  component: lazyRouteComponent(() => import("@/routes/dashboard/DashboardPage"), "DashboardPage"),
});

const compressRoute = createRoute({
  getParentRoute: () => rootGroup,
  path: "compress",
  component: lazyRouteComponent(() => import("@/routes/compress/CompressVideoPage"), "CompressVideoPage"),
});

const batchRoute = createRoute({
  getParentRoute: () => rootGroup,
  path: "batch",
  component: lazyRouteComponent(() => import("@/routes/batch/BatchVideosPage"), "BatchVideosPage"),
});

const imageCompressRoute = createRoute({
  getParentRoute: () => rootGroup,
  path: "image-compress",
  component: lazyRouteComponent(() => import("@/routes/image-compress/ImageCompressPage"), "ImageCompressPage"),
});

const imageBatchRoute = createRoute({
  getParentRoute: () => rootGroup,
  path: "image-batch",
  component: lazyRouteComponent(() => import("@/routes/image-batch/BatchImagesPage"), "BatchImagesPage"),
});

const settingsRoute = createRoute({
  getParentRoute: () => rootGroup,
  path: "settings",
  component: lazyRouteComponent(() => import("@/routes/settings/SettingsPage"), "SettingsPage"),
});

export const routeTree = rootRoute.addChildren([
  rootGroup.addChildren([
    dashboardRoute,
    compressRoute,
    batchRoute,
    imageCompressRoute,
    imageBatchRoute,
    settingsRoute,
  ]),
]);

/**
 * The interface's router. Its history lives in memory: the window's own address (whatever path
 * the shell loads the start page under) plays no part, and every start shows "/".
 */
export function createAppRouter(history: RouterHistory = createMemoryHistory({ initialEntries: ["/"] })) {
  return createRouter({
    routeTree,
    history,
    defaultPreload: "intent",
    defaultPreloadDelay: 0,
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;

declare module "@tanstack/react-router" {
  interface Register {
    router: AppRouter;
  }
}
