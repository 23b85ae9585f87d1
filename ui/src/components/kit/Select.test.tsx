import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Select } from "./Select";

const encoders = [
  { key: "auto", label: "Auto (Recommended)" },
  { key: "cpu", label: "CPU (libx264)" },
];

describe("Select", () => {
  it("shows no selection for a key that no item has", () => {
    render(<Select label="Encoder" items={encoders} selectedKey="h264_videotoolbox" placeholder="" />);
    expect(screen.getByRole("combobox", { name: "Encoder" })).not.toHaveTextContent(/Auto|CPU/);
  });

  it("reports the chosen item's key", async () => {
    const user = userEvent.setup();
    const onSelectionChange = vi.fn();
    render(<Select label="Encoder" items={encoders} selectedKey="auto" onSelectionChange={onSelectionChange} />);
    expect(screen.getByRole("combobox", { name: "Encoder" })).toHaveTextContent("Auto (Recommended)");
    await user.click(screen.getByRole("combobox", { name: "Encoder" }));
    await user.click(await screen.findByRole("option", { name: "CPU (libx264)" }));
    expect(onSelectionChange).toHaveBeenCalledExactlyOnceWith("cpu");
  });
});
