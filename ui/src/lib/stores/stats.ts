import { proxy, snapshot, subscribe } from "valtio/vanilla";

export type ActivityStatus = "processing" | "completed" | "failed";

export interface Activity {
  /** Job id: the single-video run's `videoId`, "batch-<index>" or "img-batch-<index>". */
  id: string;
  fileName: string;
  originalSize: number;
  /** null while the job runs. */
  compressedSize: number | null;
  status: ActivityStatus;
  /** Creation time, milliseconds since the epoch. */
  timestamp: number;
  savedBytes: number;
}

export interface CompressionStats {
  totalSavedBytes: number;
  filesProcessed: number;
  /** Newest first. */
  recentActivities: Activity[];
}

export const STATS_STORAGE_KEY = "vorthanex_stats";
export const MAX_RECENT_ACTIVITIES = 50;

export function emptyStats(): CompressionStats {
  return { totalSavedBytes: 0, filesProcessed: 0, recentActivities: [] };
}

/**
 * The statistics found in storage, or the empty statistics. The record is taken as stored,
 * except that a member of the wrong type is replaced by its empty value and an activity that
 * cannot be drawn is left out, so that a damaged record cannot break the readers.
 */
export function readStoredStats(): CompressionStats {
  try {
    const text = typeof window === "undefined" ? null : window.localStorage.getItem(STATS_STORAGE_KEY);
    if (!text) {
      return emptyStats();
    }
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) {
      throw new TypeError("the stored statistics are not an object");
    }
    const record = stored as Partial<Record<keyof CompressionStats, unknown>>;
    return {
      ...(stored as object),
      totalSavedBytes: typeof record.totalSavedBytes === "number" ? record.totalSavedBytes : 0,
      filesProcessed: typeof record.filesProcessed === "number" ? record.filesProcessed : 0,
      recentActivities: Array.isArray(record.recentActivities)
        ? (record.recentActivities as unknown[]).filter(isActivityEntry).map(endInterruptedJob)
        : [],
    };
  } catch (error) {
    console.error("Failed to load stats", error);
    return emptyStats();
  }
}

const activityStatuses: readonly ActivityStatus[] = ["processing", "completed", "failed"];

/** Whether `status` is one of the three, and not a member that every object has ("toString"). */
function isActivityStatus(status: unknown): status is ActivityStatus {
  return typeof status === "string" && (activityStatuses as readonly string[]).includes(status);
}

/**
 * Whether a stored entry can be drawn and completed: an object with a text `id` and `fileName`
 * and one of the three statuses. The application never writes anything else, but storage can be
 * damaged, and the interface never rewrites the record by itself, so a bad entry would break
 * every start.
 */
function isActivityEntry(entry: unknown): entry is Activity {
  if (typeof entry !== "object" || entry === null) {
    return false;
  }
  const { id, fileName, status } = entry as Partial<Record<keyof Activity, unknown>>;
  return typeof id === "string" && typeof fileName === "string" && isActivityStatus(status);
}

/**
 * No job outlives the application (closing the window ends FFmpeg), so an activity stored while
 * it was still running ended without a result.
 */
function endInterruptedJob(entry: Activity): Activity {
  return entry.status === "processing" ? { ...entry, status: "failed" } : entry;
}

/** The live statistics, loaded once when the bundle is evaluated. */
export const statsStore = proxy<CompressionStats>(readStoredStats());

// valtio notifies subscribers once per script turn, so a batch of changes is one write.
subscribe(statsStore, () => {
  try {
    window.localStorage.setItem(STATS_STORAGE_KEY, JSON.stringify(snapshot(statsStore)));
  } catch (error) {
    console.error("Failed to save stats", error);
  }
});

function trimActivities(): void {
  while (statsStore.recentActivities.length > MAX_RECENT_ACTIVITIES) {
    statsStore.recentActivities.pop();
  }
}

/** Inserts a new activity at the front, keeping the newest 50. */
export function addActivity(activity: Activity): void {
  statsStore.recentActivities.unshift(activity);
  trimActivities();
}

/**
 * Records a finished job. The newest activity with `id` is completed once; a second call for it
 * changes nothing. An unknown id is counted and recorded as an already completed "Unknown File".
 */
export function completeActivity(id: string, originalSize: number, compressedSize: number): void {
  const saved = Math.max(0, originalSize - compressedSize);
  const activity = statsStore.recentActivities.find((entry) => entry.id === id);
  if (activity) {
    if (activity.status === "completed") {
      return;
    }
    activity.status = "completed";
    activity.compressedSize = compressedSize;
    activity.savedBytes = saved;
    statsStore.totalSavedBytes += saved;
    statsStore.filesProcessed += 1;
    return;
  }
  statsStore.totalSavedBytes += saved;
  statsStore.filesProcessed += 1;
  statsStore.recentActivities.unshift({
    id,
    fileName: "Unknown File",
    originalSize,
    compressedSize,
    status: "completed",
    timestamp: Date.now(),
    savedBytes: saved,
  });
  trimActivities();
}

/**
 * Marks a run's own activity as failed: the activity with `id` created at `timestamp` (ids repeat
 * across runs), and only while it is still "processing". No count changes, and `compressedSize`
 * and `savedBytes` keep their empty values, so a run that succeeds after all can still be
 * completed by `completeActivity`.
 */
export function failActivity(id: string, timestamp: number): void {
  const activity = statsStore.recentActivities.find((entry) => entry.id === id && entry.timestamp === timestamp);
  if (activity && activity.status === "processing") {
    activity.status = "failed";
  }
}
