import { RouterProvider } from "@tanstack/react-router";
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { createAppRouter } from "./router";

/** Mounts the interface into `element` when it is empty; an element with content is left alone. */
export function mountApp(element: HTMLElement | null): Root | null {
  if (!element || element.childNodes.length > 0) {
    return null;
  }
  const root = createRoot(element);
  root.render(
    <StrictMode>
      <RouterProvider router={createAppRouter()} />
    </StrictMode>,
  );
  return root;
}
