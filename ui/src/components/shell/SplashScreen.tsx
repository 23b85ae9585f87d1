import * as m from "motion/react-m";
import { useEffect, useRef, useState } from "react";
import { APP_VERSION } from "@/lib/app-info";

export const SPLASH_TICK_MS = 20;
export const SPLASH_STEP = 2;
export const SPLASH_COMPLETE_DELAY_MS = 300;
// The tick at which the counter reaches 100.
const SPLASH_LAST_STEP_TICK = Math.ceil(100 / SPLASH_STEP);

export interface SplashScreenProps {
  /** Called exactly once, 1320 ms after the splash's first frame was drawn (300 ms after the tick that follows the counter's 100). */
  onComplete: () => void;
}

const RING_GRADIENT = "bg-[linear-gradient(135deg,#006FEE,#7828c8,#ff4ecd)]";

export function SplashScreen({ onComplete }: SplashScreenProps) {
  const [counter, setCounter] = useState(0);
  const onCompleteRef = useRef(onComplete);
  onCompleteRef.current = onComplete;

  useEffect(() => {
    // The counter follows the clock, not the number of ticks served: while the page is busy
    // drawing (a software renderer may give one frame in 100 ms or more), ticks come late and
    // are merged, and a counter that rose by one step per tick would stretch the splash. The
    // clock starts once the splash's first frame is drawn (when the frame after it begins),
    // which a software renderer may do a few hundred milliseconds after the mount; ticks
    // before it count nothing.
    let started: number | undefined;
    let completion: ReturnType<typeof setTimeout> | undefined;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        started = performance.now();
      });
    });
    const timer = setInterval(() => {
      if (started === undefined) return;
      const elapsed = performance.now() - started;
      const ticks = Math.floor(elapsed / SPLASH_TICK_MS);
      if (ticks > SPLASH_LAST_STEP_TICK) {
        // The tick after the one that reached 100 stops the timer; completion keeps its time
        // from the start, however late this tick came.
        clearInterval(timer);
        setCounter(100);
        const due = (SPLASH_LAST_STEP_TICK + 1) * SPLASH_TICK_MS + SPLASH_COMPLETE_DELAY_MS;
        completion = setTimeout(() => onCompleteRef.current(), Math.max(0, due - elapsed));
        return;
      }
      setCounter(Math.min(100, ticks * SPLASH_STEP));
    }, SPLASH_TICK_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearInterval(timer);
      clearTimeout(completion);
    };
  }, []);

  const version = (typeof window !== "undefined" && window.__appVersion) || APP_VERSION;

  return (
    <m.div
      className="fixed inset-0 z-[9999] flex flex-col items-center justify-center bg-[linear-gradient(to_bottom_right,#0F172A,#1E293B,#0F172A)] text-white"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.4 }}
    >
      <m.div
        className="flex flex-col items-center"
        initial={{ scale: 0.8, opacity: 0 }}
        animate={{ scale: 1, opacity: 1 }}
        transition={{ duration: 0.5 }}
      >
        <div className="relative mb-8 flex items-center justify-center">
          {/* The ring turns, and the bar below grows, by CSS: the engine runs those animations
              itself, where an animation driven from script would restyle and repaint the
              blurred ring on the page's thread at every frame, the thread whose timer the
              counter needs. */}
          <div
            aria-hidden="true"
            className={`absolute -inset-3 animate-[spin_2s_linear_infinite] rounded-full opacity-50 blur-[24px] will-change-transform ${RING_GRADIENT}`}
          />
          <div className="relative rounded-3xl border border-[#334155] bg-[#0F172A] p-4 shadow-2xl">
            <img src="/logo.png" alt="Vorthanex Logo" width={96} height={96} className="h-24 w-24" />
          </div>
        </div>
        <m.h1
          className="bg-[linear-gradient(to_right,#338ef7,#9353d3,#ff71d7)] bg-clip-text pb-1 text-5xl font-bold tracking-tight text-transparent"
          initial={{ y: 20, opacity: 0 }}
          animate={{ y: 0, opacity: 1 }}
          transition={{ delay: 0.2 }}
        >
          Vorthanex
        </m.h1>
        <m.p
          className="mt-2 text-lg text-slate-400"
          initial={{ y: 20, opacity: 0 }}
          animate={{ y: 0, opacity: 1 }}
          transition={{ delay: 0.3 }}
        >
          Enterprise Video Compression
        </m.p>
        <div
          className="mt-10 h-1 w-64 overflow-hidden rounded-full bg-[#1E293B]"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={counter}
        >
          <div
            className={`h-full rounded-full transition-[width] duration-300 ${RING_GRADIENT}`}
            style={{ width: `${counter}%` }}
          />
        </div>
        <m.p
          className="mt-3 text-sm tabular-nums text-slate-400"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ delay: 0.4 }}
        >
          Loading... {counter}%
        </m.p>
      </m.div>
      <m.p
        className="absolute bottom-8 text-xs text-slate-500"
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        transition={{ delay: 0.6 }}
      >
        v{version}
      </m.p>
    </m.div>
  );
}
