import { useSyncExternalStore } from "react";
import { subscribe, useSnapshot } from "valtio";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

/**
 * The job as the panel reads it, and whether its options are locked: they are while a run is
 * going and after it has succeeded.
 */
export function useVideoJob() {
  const job = useSnapshot(videoCompressionStore).state;
  return { job, isLocked: locks(job) };
}

function locks(job: { readonly isCompressing: boolean; readonly isCompressionSuccessful: boolean }): boolean {
  return job.isCompressing || job.isCompressionSuccessful;
}

function subscribeToStore(onChange: () => void): () => void {
  return subscribe(videoCompressionStore, onChange);
}

function currentStateRecord() {
  return videoCompressionStore.state;
}

/**
 * The live state record itself. `timeTravel` and `resetProxy` replace it with a fresh copy, so a
 * new value here means the state was restored, even when every option it holds is unchanged.
 */
export function useStateRecord() {
  return useSyncExternalStore(subscribeToStore, currentStateRecord);
}

/** Whether the live job's options are locked (a run going, or succeeded). */
export function isJobLocked(): boolean {
  return locks(videoCompressionStore.state);
}

/** The live options, for writing. */
export function jobConfig() {
  return videoCompressionStore.state.config;
}
