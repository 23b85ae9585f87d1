import * as m from "motion/react-m";
import { useSnapshot } from "valtio";
import { JobThumbnail } from "./JobThumbnail";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

const RADIUS = 45;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;
const ENDLESS = { duration: 2, ease: "linear", repeat: Infinity } as const;
// The glow: blue towards the top left, pink towards the bottom right, violet between, each a
// radial gradient that fades out before the box's edge. Neither a blur filter (cut to a square
// where WebKit clips the filtered layer) nor a mask (drawn afresh at every frame of the pulse
// when there is no GPU).
const GLOW = {
  background: [
    "radial-gradient(circle closest-side at 35% 35%, rgb(59 130 246), rgb(59 130 246 / 0))",
    "radial-gradient(circle closest-side at 65% 65%, rgb(236 72 153), rgb(236 72 153 / 0))",
    "radial-gradient(circle closest-side, rgb(139 92 246), rgb(139 92 246 / 0))",
  ].join(", "),
};

/** The running job: its picture inside a progress ring, the percentage and a bar. */
export function CompressionProgressView() {
  const { videDurationRaw, compressionProgress, config } = useSnapshot(videoCompressionStore).state;
  // Without a known duration there is no percentage: the ring and the bar run without end.
  const known = Boolean(videDurationRaw);
  const progress = Math.min(100, Math.max(0, compressionProgress));
  return (
    <div className="flex flex-col items-center gap-8 py-4" data-testid="compression-progress">
      <div className="relative flex h-[320px] w-[320px] items-center justify-center">
        <m.div
          aria-hidden="true"
          className="absolute -inset-10"
          style={GLOW}
          initial={{ scale: 1, opacity: 0.3 }}
          animate={{ scale: [1, 1.1, 1], opacity: [0.3, 0.5, 0.3] }}
          transition={{ duration: 2, repeat: Infinity, ease: "easeInOut" }}
        />
        <svg viewBox="0 0 100 100" className="absolute inset-0 h-full w-full -rotate-90" aria-hidden="true">
          <defs>
            <linearGradient id="compression-ring-gradient" x1="0%" y1="0%" x2="100%" y2="100%">
              <stop offset="0%" stopColor="#3B82F6" />
              <stop offset="50%" stopColor="#8B5CF6" />
              <stop offset="100%" stopColor="#EC4899" />
            </linearGradient>
          </defs>
          <circle
            cx="50"
            cy="50"
            r={RADIUS}
            fill="none"
            strokeWidth="3"
            className="stroke-slate-300/40 dark:stroke-slate-700/60"
          />
          <m.circle
            data-ring={known ? "determinate" : "endless"}
            cx="50"
            cy="50"
            r={RADIUS}
            fill="none"
            stroke="url(#compression-ring-gradient)"
            strokeWidth="3"
            strokeLinecap="round"
            strokeDasharray={CIRCUMFERENCE}
            initial={{ strokeDashoffset: CIRCUMFERENCE }}
            animate={
              known
                ? { strokeDashoffset: CIRCUMFERENCE * (1 - progress / 100) }
                : { strokeDashoffset: [CIRCUMFERENCE, 0] }
            }
            transition={known ? { duration: 0.5, ease: "easeOut" } : ENDLESS}
          />
        </svg>
        <div className="relative h-[248px] w-[248px] overflow-hidden rounded-full bg-black shadow-xl">
          <JobThumbnail className="h-full w-full object-cover" />
        </div>
      </div>

      <div className="flex w-full max-w-md flex-col items-center gap-3 rounded-3xl border border-slate-200 bg-white p-6 text-center shadow-sm dark:border-slate-800 dark:bg-slate-900">
        <div className="flex gap-1.5" aria-hidden="true">
          {[0, 1, 2].map((dot) => (
            <m.span
              key={dot}
              className="h-2 w-2 rounded-full bg-violet-500"
              animate={{ opacity: [0.3, 1, 0.3], scale: [0.8, 1.2, 0.8] }}
              transition={{ duration: 1.5, repeat: Infinity, delay: dot * 0.2 }}
            />
          ))}
        </div>
        <h2 className="text-xl font-bold">
          {config.shouldDisableCompression ? "Converting Video" : "Compressing Video"}
        </h2>
        {compressionProgress > 0 ? (
          <p className="bg-gradient-to-r from-blue-500 via-violet-500 to-pink-500 bg-clip-text text-5xl font-extrabold tabular-nums text-transparent">
            {`${compressionProgress.toFixed(1)}%`}
          </p>
        ) : (
          <p className="text-lg font-medium text-slate-500 dark:text-slate-400">Initializing...</p>
        )}
        <div className="h-1.5 w-full overflow-hidden rounded-full bg-slate-200 dark:bg-slate-800">
          <m.div
            data-bar={known ? "determinate" : "endless"}
            className="h-full rounded-full bg-gradient-to-r from-blue-500 via-violet-500 to-pink-500"
            initial={{ width: "0%" }}
            animate={known ? { width: `${progress}%` } : { width: ["0%", "100%"] }}
            transition={known ? { duration: 0.5, ease: "easeOut" } : ENDLESS}
          />
        </div>
        {config.convertToExtension === "webm" ? (
          <p className="text-sm font-medium text-amber-600 dark:text-amber-400">
            ⚠️ WebM conversion may take longer than other formats
          </p>
        ) : (
          <p className="text-sm text-slate-500 dark:text-slate-400">Please wait while we process your video...</p>
        )}
      </div>
    </div>
  );
}
