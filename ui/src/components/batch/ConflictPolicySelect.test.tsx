import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ConflictPolicySelect } from "./ConflictPolicySelect";

const labels = { rename: "Rename (Recommended)", overwrite: "Replace it", skip: "Leave it" };

describe("ConflictPolicySelect", () => {
  it("lists the caller's labels in the order rename, overwrite, skip and reports the policy chosen", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<ConflictPolicySelect labels={labels} selectedKey="skip" onChange={onChange} />);
    const select = screen.getByRole("combobox", { name: "If Output Exists" });
    expect(select).toHaveTextContent("Leave it");
    await user.click(select);
    const options = await screen.findAllByRole("option");
    expect(options.map((option) => option.textContent)).toEqual(["Rename (Recommended)", "Replace it", "Leave it"]);
    await user.click(screen.getByRole("option", { name: "Replace it" }));
    expect(onChange).toHaveBeenCalledExactlyOnceWith("overwrite");
  });
});
