import { RouterProvider, createMemoryHistory, createRootRoute, createRouter } from "@tanstack/react-router";
import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Sidebar } from "./Sidebar";

async function renderSidebarAt(path: string) {
  const router = createRouter({
    routeTree: createRootRoute({ component: Sidebar }),
    history: createMemoryHistory({ initialEntries: [path] }),
  });
  await router.load();
  render(<RouterProvider router={router} />);
  await screen.findByRole("navigation");
}

describe("Sidebar", () => {
  it("lists the entries under their groups, in order", async () => {
    await renderSidebarAt("/");
    const links = screen.getAllByRole("link").map((link) => [link.textContent, link.getAttribute("href")]);
    expect(links).toEqual([
      ["Dashboard", "/"],
      ["Compress Video", "/compress"],
      ["Batch Videos", "/batch"],
      ["Compress Image", "/image-compress"],
      ["Batch Images", "/image-batch"],
      ["Settings", "/settings"],
    ]);
    expect(screen.getAllByRole("heading").map((h) => h.textContent)).toEqual(["Main", "System"]);
  });

  it.each([
    ["/", "Dashboard"],
    ["/compress", "Compress Video"],
    ["/compress/job", "Compress Video"],
    ["/batch", "Batch Videos"],
    ["/image-compress", "Compress Image"],
    ["/image-batch", "Batch Images"],
    ["/settings/advanced", "Settings"],
  ])("at %s marks only %s", async (path, label) => {
    await renderSidebarAt(path);
    const active = screen.getAllByRole("link").filter((link) => link.getAttribute("aria-current") === "page");
    expect(active.map((link) => link.textContent)).toEqual([label]);
  });
});
