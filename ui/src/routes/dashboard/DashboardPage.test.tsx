import { act, render, screen, within } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { addActivity, completeActivity, failActivity, statsStore, type Activity } from "@/lib/stores/stats";
import { renderScreen } from "@/test/render-screen";
import { ActivityList } from "./ActivityList";
import { DashboardPage } from "./DashboardPage";

// Times of day are local: the test runs 5 h 45 min ahead of UTC, so a time shown in UTC, or in a
// zone fixed by the code, cannot pass.
const ZONE = "Asia/Kathmandu";
const at = (hours: number, minutes: number) => Date.UTC(2024, 4, 17, hours, minutes, 5);
const localTime = (ms: number) => new Date(ms).toLocaleTimeString(undefined, { timeZone: ZONE });

beforeAll(() => {
  vi.stubEnv("TZ", ZONE);
});
afterAll(() => {
  vi.unstubAllEnvs();
});

function activity(overrides: Partial<Activity>): Activity {
  return {
    id: "single-1",
    fileName: "holiday.mp4",
    originalSize: 52_428_800,
    compressedSize: null,
    status: "processing",
    timestamp: at(9, 30),
    savedBytes: 0,
    ...overrides,
  };
}

function cardValue(title: string) {
  const card = screen.getAllByRole("region", { name: title }).find((region) => region.querySelector("[data-stat]"));
  return card?.querySelector("[data-stat=value]")?.textContent;
}

function rows() {
  return [...document.querySelectorAll("[data-activity-id]")].map((row) => ({
    name: row.querySelector("[data-activity=name]")?.textContent,
    detail: row.querySelector("[data-activity=detail]")?.textContent,
    status: row.querySelector("[data-activity=status]")?.textContent,
  }));
}

beforeEach(() => {
  statsStore.totalSavedBytes = 0;
  statsStore.filesProcessed = 0;
  statsStore.recentActivities = [];
});

describe("DashboardPage", () => {
  it("shows fresh statistics as empty cards and no activity, with the four quick actions", async () => {
    await renderScreen(DashboardPage);
    expect(await screen.findByText("Welcome back, User")).toBeInTheDocument();
    expect([cardValue("Total Space Saved"), cardValue("Files Processed"), cardValue("Recent Activity")]).toEqual([
      "",
      "0",
      "0",
    ]);
    expect(screen.getByText("No Recent Activity")).toBeInTheDocument();
    const main = screen.getByRole("main");
    expect(
      within(main)
        .getAllByRole("link")
        .map((link) => [link.getAttribute("href"), link.querySelector("h3")?.textContent]),
    ).toEqual([
      ["/compress", "New Compression"],
      ["/batch", "Batch Processing"],
      ["/image-compress", "Image Compress"],
      ["/settings", "Configure Settings"],
    ]);
  });

  it("reads each row with its time of day, sizes or state, and status, newest first", async () => {
    statsStore.totalSavedBytes = 40_428_800;
    statsStore.filesProcessed = 1;
    statsStore.recentActivities = [
      activity({ id: "batch-2", fileName: "running.mov", timestamp: at(14, 5) }),
      activity({ id: "batch-1", fileName: "broken.mkv", status: "failed", originalSize: 1_500, timestamp: at(13, 0) }),
      activity({ status: "completed", compressedSize: 12_000_000, savedBytes: 40_428_800 }),
    ];
    await renderScreen(DashboardPage);
    await screen.findByText("running.mov");
    // The zone is in force, and 09:30:05 UTC reads 15:15:05 there.
    expect(new Date(at(9, 30)).getTimezoneOffset()).toBe(-345);
    expect(localTime(at(9, 30))).toMatch(/^(3|15):15:05\b/);
    expect(rows()).toEqual([
      { name: "running.mov", detail: `${localTime(at(14, 5))} • Processing...`, status: "Processing" },
      { name: "broken.mkv", detail: `${localTime(at(13, 0))} • 1.5 kB`, status: "Failed" },
      { name: "holiday.mp4", detail: `${localTime(at(9, 30))} • 52.4 MB -> 12 MB`, status: "Completed" },
    ]);
    expect([cardValue("Total Space Saved"), cardValue("Files Processed"), cardValue("Recent Activity")]).toEqual([
      "40.4 MB",
      "1",
      "3",
    ]);
  });

  it("follows the statistics while it is shown", async () => {
    await renderScreen(DashboardPage);
    await screen.findByText("No Recent Activity");
    const started = at(10, 0);
    act(() => {
      addActivity(activity({ id: "single-9", fileName: "live.mp4", originalSize: 2_000_000, timestamp: started }));
    });
    expect(await screen.findByText("live.mp4")).toBeInTheDocument();
    expect(rows()[0]?.status).toBe("Processing");
    expect(cardValue("Recent Activity")).toBe("1");

    act(() => completeActivity("single-9", 2_000_000, 500_000));
    expect(await screen.findByText(/2 MB -> 500 kB$/)).toBeInTheDocument();
    expect([cardValue("Total Space Saved"), cardValue("Files Processed")]).toEqual(["1.5 MB", "1"]);

    act(() => {
      addActivity(
        activity({ id: "single-10", fileName: "cancelled.mp4", originalSize: 3_000, timestamp: started + 1 }),
      );
      failActivity("single-10", started + 1);
    });
    expect(await screen.findByText("cancelled.mp4")).toBeInTheDocument();
    expect(rows()[0]).toMatchObject({ detail: expect.stringMatching(/ • 3 kB$/), status: "Failed" });
    expect([cardValue("Files Processed"), cardValue("Recent Activity")]).toEqual(["1", "2"]);
  });

  // Storage can hold anything; a status is looked up among the table's own members only.
  it.each(["done", "constructor", "toString"])("draws an activity of the status %s as a running job", (status) => {
    render(<ActivityList activities={[activity({ status: status as Activity["status"] })]} />);
    expect(rows()).toEqual([
      { name: "holiday.mp4", detail: `${localTime(at(9, 30))} • Processing...`, status: expect.any(String) },
    ]);
    expect(document.querySelector("[data-activity=status] svg")).not.toBeNull();
  });
});
