#!/usr/bin/env python3
"""WebP stills: the optimiser against `cwebp -q 75 -m 4`, libwebp's own encoder front end.

Run by hand (no test runs it):
    cmake --build build/test --target optimizer_cli
    bench/image/webp_anchor.py --cli build/test/bench/image/optimizer_cli

Installs Debian's webp (cwebp) and libjpeg-turbo-progs (cjpeg, for the camera-like sources) when
they are missing. The pictures are generated (anchor.py) at 1, 4, 16 and 64 megapixels.

1. The settings table: libwebp's knobs through cwebp's flags on the same source, each row's CPU
   time over `cwebp -m 4` (paired runs) and its bytes over what `cwebp -m 4` needs for the same
   SSIM (from a quality sweep). This is what the optimiser's setup_config is chosen from.
2. The optimiser itself at every size, on a camera-like JPEG (convert to WebP) and on a WebP
   (compress): CPU and wall time, peak memory and bytes at equal SSIM, each over cwebp's.
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import anchor  # noqa: E402

SWEEP = [50, 60, 65, 70, 75, 80, 85, 90]
# Rows of the settings table: cwebp flags beside "-q 75". "-m 6 -af" is what the optimiser used
# up to 8 megapixels before, "-m 6" above.
SETTINGS = [
    "-m 4",
    "-m 6 -af",
    "-m 6",
    "-m 5",
    "-m 4 -af",
    "-m 4 -sns 80",
    "-m 4 -sns 100",
    "-m 4 -f 40",
    "-m 4 -f 80",
    "-m 4 -segments 2",
    "-m 4 -pass 6",
    "-m 4 -sharp_yuv",
    "-m 4 -mt",
    "-m 5 -sns 80",
    "-m 5 -mt",
    "-m 5 -sns 80 -mt",
    "-m 6 -mt",
]


def cwebp(src, out, flags, q=75):
    return ["cwebp", "-quiet", "-q", str(q)] + flags.split() + [src, "-o", out]


class Sweep:
    """`cwebp -m 4` over a sweep of qualities: the bytes it needs for a given SSIM."""

    def __init__(self, src, tmp):
        self.src, self.points = src, []
        for q in SWEEP:
            out = os.path.join(tmp, f"sweep{q}.webp")
            anchor.run(cwebp(src, out, "-m 4", q))
            self.points.append((round(anchor.ssim(src, out), 4), os.path.getsize(out)))

    def bytes_ratio(self, out):
        """The SSIM of `out` (rounded as printed) and its bytes over what the sweep needs for
        that SSIM."""
        s = round(anchor.ssim(self.src, out), 4)
        at = anchor.size_at_ssim(self.points, s)
        return s, (os.path.getsize(out) / at if at else float("nan"))


def settings_table(sizes, rows, runs, tmp):
    print("Settings (cwebp -q 75 and the flags; ratios over cwebp -q 75 -m 4 on the same source)")
    print(f"{'MP':>3} {'flags':<20} {'CPU ratio':>9} {'wall ratio':>10} {'SSIM':>7}"
          f" {'bytes at equal SSIM':>19}")
    for mp in sizes:
        src = anchor.camera_jpeg(mp)
        sweep = Sweep(src, tmp)
        base = os.path.join(tmp, "base.webp")
        for flags in rows:
            out = os.path.join(tmp, "setting.webp")
            pairs = anchor.paired(lambda: anchor.run(cwebp(src, out, flags)),
                                  lambda: anchor.run(cwebp(src, base, "-m 4")), runs)
            s, b = sweep.bytes_ratio(out)
            print(f"{mp:>3} {flags:<20} {anchor.median_ratio(pairs, 'cpu'):9.2f}"
                  f" {anchor.median_ratio(pairs, 'wall'):10.2f} {s:7.4f} {b:19.3f}", flush=True)


def ours_table(cli, sizes, runs, tmp):
    print("\nThe optimiser at quality 75 against cwebp -q 75 -m 4 (medians of paired ratios)")
    print(f"{'MP':>3} {'source':<6} {'CPU s':>6} {'CPU ratio':>9} {'wall ratio':>10}"
          f" {'peak MiB':>8} {'peak ratio':>10} {'SSIM':>7} {'cwebp SSIM':>10}"
          f" {'bytes at equal SSIM':>19}")
    for mp in sizes:
        jpeg = anchor.camera_jpeg(mp)
        webp = os.path.join(anchor.CACHE, f"photo-{mp}mp-q90.webp")
        if not os.path.exists(webp):
            anchor.run(cwebp(jpeg, webp, "-m 4", 90))
        for kind, src in (("jpeg", jpeg), ("webp", webp)):
            sweep = Sweep(src, tmp)
            ours_out, ref_out = os.path.join(tmp, "ours.webp"), os.path.join(tmp, "ref.webp")
            cmd = ([cli, "convert", src, ours_out, "webp", "75"] if kind == "jpeg"
                   else [cli, "compress", src, ours_out, "75"])
            pairs = anchor.paired(lambda: anchor.run(cmd),
                                  lambda: anchor.run(cwebp(src, ref_out, "-m 4")), runs)
            s, b = sweep.bytes_ratio(ours_out)
            ref_s = round(anchor.ssim(src, ref_out), 4)
            cpu = sorted(a.cpu for a, _ in pairs)[len(pairs) // 2]
            peak = max(a.peak_kib for a, _ in pairs) / 1024
            print(f"{mp:>3} {kind:<6} {cpu:6.2f} {anchor.median_ratio(pairs, 'cpu'):9.2f}"
                  f" {anchor.median_ratio(pairs, 'wall'):10.2f} {peak:8.0f}"
                  f" {anchor.median_ratio(pairs, 'peak_kib'):10.2f} {s:7.4f} {ref_s:10.4f}"
                  f" {b:19.3f}", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", help="path of optimizer_cli (without it, only the settings table)")
    ap.add_argument("--sizes", default="1,4,16,64", help="megapixels of the optimiser's table")
    ap.add_argument("--table-sizes", default="1,4", help="megapixels of the settings table")
    ap.add_argument("--runs", type=int, default=5, help="paired runs per row")
    ap.add_argument("--no-table", action="store_true", help="skip the settings table")
    ap.add_argument("--settings", help="rows of the settings table instead of the built-in ones,"
                    " separated by commas (for example \"-m 4,-m 4 -sharp_yuv\")")
    args = ap.parse_args()
    anchor.ensure_packages({"cwebp": "webp", "cjpeg": "libjpeg-turbo-progs", "ffmpeg": "ffmpeg"})
    with tempfile.TemporaryDirectory(prefix="webp-anchor-") as tmp:
        if not args.no_table:
            rows = args.settings.split(",") if args.settings else SETTINGS
            settings_table([int(s) for s in args.table_sizes.split(",")], rows, args.runs, tmp)
        if args.cli:
            ours_table(os.path.abspath(args.cli), [int(s) for s in args.sizes.split(",")],
                       args.runs, tmp)


if __name__ == "__main__":
    main()
