import { useSnapshot } from "valtio";
import { Icon } from "@/components/kit/icons";
import { Figure } from "@/components/page/Figure";
import { videoCompressionStore } from "@/lib/stores/video-compression-store";

/** How much smaller the output is, in percent: "50%", "33.33%"; null when it is not smaller. */
export function savingsText(
  sourceBytes: number | null | undefined,
  outputBytes: number | null | undefined,
): string | null {
  const percent =
    typeof sourceBytes === "number" && typeof outputBytes === "number" && sourceBytes !== 0
      ? ((sourceBytes - outputBytes) * 100) / sourceBytes
      : 0;
  if (!(percent > 0)) {
    return null;
  }
  const text = percent.toFixed(2);
  return `${text.endsWith(".00") ? text.slice(0, -3) : text}%`;
}

function SizeFigure({ label, value }: { label: string; value: string }) {
  return (
    <Figure
      inline
      label={label}
      value={value}
      className="flex min-w-0 flex-col items-center gap-1 text-center"
      labelClassName="font-semibold uppercase tracking-wider"
      valueClassName="whitespace-nowrap text-xl @sm:text-2xl"
      valueAttributes={{ "data-figure": label }}
    />
  );
}

function Player({ title, src }: { title: string; src: string }) {
  return (
    <figure className="flex min-w-0 flex-col gap-2">
      <figcaption className="text-xs font-semibold uppercase tracking-wider text-slate-500 dark:text-slate-400">
        {title}
      </figcaption>
      <video
        src={src}
        controls
        preload="metadata"
        data-player={title}
        className="aspect-video w-full rounded-xl bg-black"
      />
    </figure>
  );
}

/** The sizes before and after, the saving, the encoder, and the source and output side by side. */
export function CompressionSuccessView() {
  const { size, sizeInBytes, path, compressedVideo } = useSnapshot(videoCompressionStore).state;
  if (!compressedVideo) {
    return null;
  }
  const savings = savingsText(sizeInBytes, compressedVideo.sizeInBytes);
  return (
    // Laid out by its own width, which beside the options panel of a narrow window is small.
    <div className="@container mt-6 flex flex-col items-center gap-5 rounded-3xl border border-slate-200 bg-white p-6 text-center shadow-sm dark:border-slate-800 dark:bg-slate-900">
      <span className="flex h-14 w-14 items-center justify-center rounded-full bg-green-500 text-white shadow-lg shadow-green-500/30">
        <Icon name="tick" size={30} />
      </span>
      <h2 className="text-xl font-bold @sm:text-2xl">Compression Successful!</h2>
      <div className="flex items-center justify-center gap-2 @sm:gap-6">
        <SizeFigure label="Original Size" value={size ?? ""} />
        <span className="text-slate-400 dark:text-slate-500" style={{ transform: "rotate(-65deg)" }}>
          <Icon name="curvedArrow" size={80} />
        </span>
        <SizeFigure label="Compressed Size" value={compressedVideo.size} />
      </div>
      {savings !== null && (
        <div className="rounded-2xl bg-green-500/10 px-6 py-3 text-green-700 dark:text-green-400">
          <span className="text-3xl font-extrabold tabular-nums" data-testid="savings">
            {savings}
          </span>
          <span className="ml-2 font-semibold">Smaller</span>
        </div>
      )}
      <p className="text-sm text-slate-600 dark:text-slate-400">
        {`Encoder Used: ${compressedVideo.actualEncoderLabel || "Unknown"}`}
      </p>
      {compressedVideo.didFallbackToCpu && (
        <p className="text-sm font-medium text-amber-600 dark:text-amber-400">
          Fallback applied: GPU unavailable, used CPU.
        </p>
      )}
      {path && compressedVideo.path && (
        <div className="grid w-full grid-cols-1 gap-4 text-left @md:grid-cols-2">
          <Player title="Before" src={path} />
          <Player title="After" src={compressedVideo.path} />
        </div>
      )}
    </div>
  );
}
