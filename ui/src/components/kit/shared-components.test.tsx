import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ImageWithFallback } from "./ImageWithFallback";
import { Icon } from "./icons";
import { Slider } from "./Slider";

describe("Icon", () => {
  it("draws a named icon at size / 20 rem", () => {
    const { container } = render(<Icon name="tick" size={80} />);
    const svg = container.querySelector("svg");
    expect(svg).toHaveAttribute("data-icon", "tick");
    expect(svg).toHaveStyle({ width: "4rem", height: "4rem" });
  });

  it("warns and draws nothing for a name the set lacks", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { container } = render(<Icon name="unicorn" />);
    expect(container).toBeEmptyDOMElement();
    expect(warn).toHaveBeenCalledWith("No such icon named unicorn");
  });
});

describe("ImageWithFallback", () => {
  it.each([
    ["the default picture", undefined, "/default-blurred.jpg"],
    ["the given fallback", "/other.png", "/other.png"],
  ])("switches to %s after a load error and stays on it", (_name, fallbackSrc, expected) => {
    render(<ImageWithFallback src="asset://localhost/missing.jpg" fallbackSrc={fallbackSrc} alt="video to compress" />);
    const image = screen.getByAltText("video to compress");
    fireEvent.error(image);
    expect(image).toHaveAttribute("src", expected);
    // A failing fallback does not bring the broken source back.
    fireEvent.error(image);
    expect(image).toHaveAttribute("src", expected);
  });

  it("gives a new source a fresh try", () => {
    const { rerender } = render(<ImageWithFallback src="asset://localhost/a.jpg" alt="thumb" />);
    fireEvent.error(screen.getByAltText("thumb"));
    rerender(<ImageWithFallback src="blob:preview" alt="thumb" />);
    expect(screen.getByAltText("thumb")).toHaveAttribute("src", "blob:preview");
  });
});

describe("Slider", () => {
  const readOut = () => screen.getByRole("status").textContent;

  it("shows where the thumb is when only a start value is given", () => {
    const onChange = vi.fn();
    render(<Slider defaultValue={40} onChange={onChange} aria-label="quality" />);
    expect(readOut()).toBe("40");
    fireEvent.keyDown(screen.getByRole("slider"), { key: "ArrowRight" });
    fireEvent.keyDown(screen.getByRole("slider"), { key: "ArrowRight" });
    expect(readOut()).toBe("42");
    expect(onChange).toHaveBeenLastCalledWith(42);
  });

  it("shows the owner's value when controlled, also when the owner keeps it", () => {
    const { rerender } = render(<Slider value={40} onChange={() => {}} aria-label="quality" />);
    fireEvent.keyDown(screen.getByRole("slider"), { key: "ArrowRight" });
    expect(readOut()).toBe("40");
    rerender(<Slider value={75} onChange={() => {}} aria-label="quality" />);
    expect(readOut()).toBe("75");
    expect(screen.getByRole("slider")).toHaveAttribute("aria-valuenow", "75");
  });
});
