import { describe, expect, it } from "vitest";
import { formatBytes, parseDuration } from "./format";

describe("formatBytes", () => {
  it.each([
    [0, ""],
    [Number.NaN, ""],
    [undefined, ""],
    [null, ""],
    [0.5, "0.5 B"],
    [1, "1 B"],
    [999, "999 B"],
    [1000, "1 kB"],
    [1500, "1.5 kB"],
    [1234567, "1.23 MB"],
    [52428800, "52.4 MB"],
    [12_000_000, "12 MB"],
    // Rounding to 3 significant digits can reach 1000 within a unit.
    [999_999, "1000 kB"],
    [1e9, "1 GB"],
    [1e15, "1 PB"],
    [1e24, "1 YB"],
    // Beyond the last unit the number grows instead.
    [1.5e27, "1500 YB"],
    [-1500, "-1.5 kB"],
    [-0.25, "-0.25 B"],
  ])("%s gives %j", (value, text) => {
    expect(formatBytes(value)).toBe(text);
  });
});

describe("parseDuration", () => {
  it.each([
    ["00:01:02.500", 62500],
    ["01:00:00", 3_600_000],
    ["00:00:10.00", 10000],
    ["1:2:3", 3_723_000],
    // Trailing characters after the leading number of a part are ignored.
    ["00:00:05.5 extra", 5500],
    ["02h:03:04", 7_384_000],
    ["00:00:01:99", 1000],
    ["N/A", 0],
    ["", 0],
    ["12:30", 0],
    ["aa:00:01", 0],
    ["00:00:x", 0],
    [undefined, 0],
    [null, 0],
  ])("%j gives %d", (text, ms) => {
    expect(parseDuration(text)).toBe(ms);
  });
});
