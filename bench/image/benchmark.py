#!/usr/bin/env python3
"""Image benchmark: the optimiser against the public tools a user would pick instead.

Run by hand (no test runs it):
    bench/image/fetch-corpus.sh                 # once: real pictures from Debian packages
    (cd bench/image && npm install)             # once: sharp, for the mozjpeg reference
    bench/image/benchmark.py --cli build-opt/bench/image/optimizer_cli

For every file of the corpus, at quality 75 and 100, it prints the output size, the wall time and
the SSIM against the source (FFmpeg's ssim filter) for the optimiser and, in the same run, for:
  PNG   pngquant --quality 60-75 then optipng -o2 (at 100: optipng -o2 alone)
  JPEG  cjpeg -quality Q -progressive -optimize (after djpeg), jpegoptim -mQ, mozjpeg (sharp)
  WebP  cwebp -q Q -m 4 (after dwebp)
  GIF   gifsicle -O3 --lossy (at 100: gifsicle -O3)
  TIFF  tiffcp -c zip:2
JPEG and WebP are also compared at equal SSIM: the reference encoder runs at a sweep of qualities
and its size is interpolated at the optimiser's SSIM. Last, the peak memory of compressing a
24-megapixel JPEG. Requirements: the Debian packages pngquant optipng libjpeg-turbo-progs
jpegoptim webp gifsicle libtiff-tools ffmpeg imagemagick, and Node.js for sharp.
"""
import argparse
import math
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SWEEP = [40, 55, 65, 70, 75, 80, 85, 90, 95, 100]


def run(cmd, stdout=None):
    """Runs a command; returns (ok, seconds, peak_rss_kib)."""
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdout=stdout or subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    p.stderr.read()
    return p.returncode == 0, time.monotonic() - start, usage.ru_maxrss


def flattened(path, tag):
    """A still picture with alpha, composited onto white (FFmpeg's ssim ignores alpha, and the
    colour under transparent pixels would count though nobody sees it)."""
    out = os.path.join(tempfile.gettempdir(), f"bench-flat-{os.getpid()}-{tag}.png")
    subprocess.run(["convert", path, "-background", "white", "-flatten", out], check=True,
                   capture_output=True)
    return out


def ssim(a, b):
    if os.path.splitext(a)[1] in (".png", ".webp", ".tif") and b:
        a, b = flattened(a, "a"), flattened(b, "b")
    out = subprocess.run(["ffmpeg", "-v", "info", "-nostats", "-i", a, "-i", b, "-lavfi",
                          "[0:v][1:v]ssim", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    m = re.findall(r"All:([0-9.]+)", out)
    return float(m[-1]) if m else float("nan")


def size(p):
    return os.path.getsize(p) if os.path.exists(p) else 0


class Tools:
    def __init__(self, tmp, cli):
        self.tmp, self.cli = tmp, cli
        self.decoded = {}

    def path(self, name):
        return os.path.join(self.tmp, name)

    def ours(self, src, ext, q):
        out = self.path("ours." + ext)
        ok, t, _ = run([self.cli, "compress", src, out, str(q)])
        return out if ok else None, t

    def png(self, src, q):
        out = self.path("tool.png")
        t_total = 0.0
        if q < 100:
            ok, t, _ = run(["pngquant", "--quality", "60-75", "--force", "--output", out, src])
            t_total += t
            if not ok:  # pngquant refuses pictures it cannot reach 60 with: the user keeps them
                shutil.copy(src, out)
        else:
            shutil.copy(src, out)
        ok, t, _ = run(["optipng", "-quiet", "-o2", out])
        return out if ok else None, t_total + t

    def cjpeg(self, src, q):
        ppm, out = self.path("src.ppm"), self.path("cjpeg.jpg")
        with open(ppm, "wb") as f:
            ok, t1, _ = run(["djpeg", src], stdout=f)
        if not ok:
            return None, 0.0
        ok, t2, _ = run(["cjpeg", "-quality", str(q), "-progressive", "-optimize",
                         "-outfile", out, ppm])
        return out if ok else None, t1 + t2

    def jpegoptim(self, src, q):
        out = self.path("jpegoptim.jpg")
        with open(out, "wb") as f:
            ok, t, _ = run(["jpegoptim", f"-m{q}", "--strip-all", "--all-progressive", "--stdout",
                            src], stdout=f)
        return out if ok else None, t

    def mozjpeg(self, src, q):
        out = self.path("mozjpeg.jpg")
        ok, t, _ = run(["node", os.path.join(HERE, "mozjpeg.js"), src, out, str(q)])
        return out if ok else None, t

    def cwebp(self, src, q):
        png, out = self.path("src_webp.png"), self.path("cwebp.webp")
        # The decode to PNG counts once per source: the sweep reuses it.
        t1 = 0.0
        if self.decoded.get("webp") != src:
            ok, t1, _ = run(["dwebp", "-quiet", src, "-o", png])
            if not ok:
                return None, 0.0
            self.decoded["webp"] = src
        ok, t2, _ = run(["cwebp", "-quiet", "-q", str(q), "-m", "4", png, "-o", out])
        return out if ok else None, t1 + t2

    def gifsicle(self, src, q, lossy=None):
        out = self.path("gifsicle.gif")
        cmd = ["gifsicle", "-O3", src, "-o", out]
        if lossy is not None:
            cmd.insert(1, f"--lossy={lossy}")
        elif q < 100:
            cmd.insert(1, "--lossy")
        ok, t, _ = run(cmd)
        return out if ok else None, t

    def gifsicle_sweep(self, src, level):
        """The sweep runs --lossy from strong to none, as a quality from 0 to 100 would."""
        return self.gifsicle(src, 75, lossy=max(0, (100 - level) * 2))

    def tiffcp(self, src, q):
        out = self.path("tiffcp.tif")
        ok, t, _ = run(["tiffcp", "-c", "zip:2", src, out])
        return out if ok else None, t


def size_at_ssim(points, target):
    """The size the reference needs for `target` SSIM, from (ssim, size) points of a sweep.

    Only the efficient points count (each reaching a higher SSIM than every smaller file), so a
    quality step that costs bytes without gaining SSIM never makes the reference look worse.
    Sizes are interpolated on a log scale between the two efficient points around the target.
    """
    pts = sorted((z, s) for s, z in points if not math.isnan(s) and z > 0)
    frontier = []
    for z, s in pts:
        if not frontier or s > frontier[-1][1]:
            frontier.append((z, s))
    if not frontier or math.isnan(target) or target > frontier[-1][1]:
        return None
    if target <= frontier[0][1]:
        return frontier[0][0] if target == frontier[0][1] else None
    for (z0, s0), (z1, s1) in zip(frontier, frontier[1:]):
        if s0 <= target <= s1:
            f = (target - s0) / (s1 - s0)
            return math.exp(math.log(z0) + f * (math.log(z1) - math.log(z0)))
    return None


def fmt_size(n):
    return f"{n / 1024:9.1f}K" if n else "      n/a"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True, help="path of optimizer_cli")
    ap.add_argument("--corpus", default=os.path.join(HERE, "corpus"))
    ap.add_argument("--only", default="", help="comma-separated file names")
    ap.add_argument("--no-sweep", action="store_true")
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    files = sorted(f for f in os.listdir(args.corpus)
                   if os.path.isfile(os.path.join(args.corpus, f)) and f != "SOURCES.txt")
    if args.only:
        files = [f for f in files if f in args.only.split(",")]
    tmp = tempfile.mkdtemp(prefix="image-bench-")
    tools = Tools(tmp, cli)
    kind = {".jpg": "jpeg", ".png": "png", ".gif": "gif", ".webp": "webp", ".tif": "tiff"}
    refs = {"png": [("pngquant+optipng", tools.png)],
            "jpeg": [("cjpeg", tools.cjpeg), ("jpegoptim", tools.jpegoptim),
                     ("mozjpeg", tools.mozjpeg)],
            "webp": [("cwebp -m 4", tools.cwebp)],
            "gif": [("gifsicle", tools.gifsicle)],
            "tiff": [("tiffcp zip:2", tools.tiffcp)]}
    sweepers = {"jpeg": [("cjpeg", tools.cjpeg), ("mozjpeg", tools.mozjpeg)],
                "webp": [("cwebp -m 4", tools.cwebp)],
                "gif": [("gifsicle", tools.gifsicle_sweep)]}
    summary = {}
    print(f"{'file':<20} {'q':>3} {'encoder':<17} {'size':>10} {'time s':>7} {'SSIM':>7}"
          f" {'size/ours':>9} {'at equal SSIM: ours/ref':>24}")
    for name in files:
        src = os.path.join(args.corpus, name)
        k = kind[os.path.splitext(name)[1]]
        # cjpeg (through djpeg) and sharp turn CMYK into RGB: only jpegoptim keeps it.
        cmyk = k == "jpeg" and subprocess.run(
            ["identify", "-format", "%[colorspace]", src], capture_output=True,
            text=True).stdout.strip() == "CMYK"
        for q in (75, 100):
            out, t = tools.ours(src, k if k != "tiff" else "tif", q)
            ours_size, ours_ssim = size(out) if out else 0, ssim(src, out) if out else float("nan")
            print(f"{name:<20} {q:>3} {'optimiser':<17} {fmt_size(ours_size)} {t:7.2f}"
                  f" {ours_ssim:7.4f}  (source {fmt_size(size(src)).strip()})")
            for label, fn in refs[k]:
                if cmyk and label != "jpegoptim":
                    print(f"{'':<20} {q:>3} {label:<17} {'(makes RGB of CMYK: not compared)':>35}")
                    continue
                r, rt = fn(src, q)
                rs, rss = (size(r), ssim(src, r)) if r else (0, float("nan"))
                eq = ""
                sweep_fn = dict(sweepers.get(k, [])).get(label)
                if q == 75 and not args.no_sweep and sweep_fn:
                    points = []
                    for sq in SWEEP:
                        p, _ = sweep_fn(src, sq)
                        if p:
                            points.append((ssim(src, p), size(p)))
                    at = size_at_ssim(points, ours_ssim)
                    if at:
                        eq = f"{ours_size / at:24.3f}"
                        summary.setdefault((k, label, "equal-ssim"), []).append(ours_size / at)
                    else:
                        eq = f"{'(outside sweep)':>24}"
                ratio = rs / ours_size if rs and ours_size else float("nan")
                print(f"{'':<20} {q:>3} {label:<17} {fmt_size(rs)} {rt:7.2f} {rss:7.4f}"
                      f" {ratio:9.3f}{eq}")
                if rs and ours_size:
                    summary.setdefault((k, label, q), []).append(
                        (ours_size / rs, ours_ssim - rss, t / rt if rt > 0 else float("nan")))
        sys.stdout.flush()

    print("\nSummary (geometric mean over the files of each kind)")
    print(f"{'kind':<5} {'reference':<17} {'q':>4} {'ours/ref size':>13} {'SSIM ours-ref':>14}"
          f" {'ours/ref time':>14}")
    for key in sorted(k for k in summary if k[2] != "equal-ssim"):
        vals = summary[key]
        gm = lambda xs: math.exp(sum(math.log(x) for x in xs) / len(xs))
        sizes = gm([v[0] for v in vals])
        dssim = sum(v[1] for v in vals) / len(vals)
        times = gm([v[2] for v in vals if v[2] > 0 and not math.isnan(v[2])] or [float("nan")])
        print(f"{key[0]:<5} {key[1]:<17} {key[2]:>4} {sizes:13.3f} {dssim:+14.4f} {times:14.2f}")
    for key in sorted(k for k in summary if k[2] == "equal-ssim"):
        vals = summary[key]
        gm = math.exp(sum(math.log(x) for x in vals) / len(vals))
        print(f"{key[0]:<5} {key[1]:<17}  75 ours/ref size at equal SSIM: {gm:.3f}"
              f" ({len(vals)} files)")

    big = os.path.join(args.corpus, "memory", "24mp.jpg")
    if os.path.exists(big):
        ok, t, rss = run([cli, "compress", big, tools.path("24mp.jpg"), "75"])
        decoded = 6000 * 4000 * 3 / 1024
        print(f"\nPeak memory, 24-megapixel JPEG at quality 75: {rss / 1024:.0f} MiB"
              f" ({rss / decoded:.2f} x its decoded size of {decoded / 1024:.0f} MiB),"
              f" {t:.2f} s{'' if ok else ' (FAILED)'}")
    shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
