import { RouterProvider } from "@tanstack/react-router";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { describe, expect, it } from "vitest";
import { createAppRouter } from "@/router";
import { fakeBridge } from "@/test/setup";

describe("AppRoot", () => {
  it("shows toasts during the splash, then the Dashboard, and navigates from the sidebar", async () => {
    const router = createAppRouter();
    await router.load();
    render(<RouterProvider router={router} />);
    // Real time throughout: the splash takes about 1.3 s, then its exit animation runs.
    expect(await screen.findByText(/^Loading\.\.\. \d+%$/)).toBeInTheDocument();
    act(() => {
      toast.success("Raised during the splash");
    });
    expect(await screen.findByText("Raised during the splash")).toBeInTheDocument();

    expect(await screen.findByText("Welcome back, User", {}, { timeout: 8000 })).toBeInTheDocument();
    expect(screen.queryByText(/^Loading\.\.\./)).not.toBeInTheDocument();
    expect(document.getElementById("main")).toContainElement(screen.getByRole("navigation"));

    // The Settings screen asks for the encoders when it opens.
    fakeBridge().expect("get_available_video_encoders", []);
    await userEvent.click(screen.getByRole("link", { name: "Settings" }));
    expect(await screen.findByText("Manage your application preferences", {}, { timeout: 4000 })).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Settings" })).toHaveAttribute("aria-current", "page");
  }, 15_000);
});
