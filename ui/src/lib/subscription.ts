import type { UnlistenFn } from "@/platform";

/**
 * Owns a subscription that is still being made: the returned function ends it, at once when it
 * is made already, or as soon as it is (an effect's clean-up can come before the reply). A
 * subscription that cannot be made is reported on the console with `failure`.
 */
export function ownSubscription(pending: Promise<UnlistenFn>, failure: string): UnlistenFn {
  let ended = false;
  let stop: UnlistenFn | undefined;
  pending.then(
    (unlisten) => {
      if (ended) {
        unlisten();
      } else {
        stop = unlisten;
      }
    },
    (error: unknown) => console.error(failure, error),
  );
  return () => {
    ended = true;
    stop?.();
  };
}
