#!/usr/bin/env python3
"""JPEG: the optimiser against `djpeg | cjpeg -quality 75 -progressive -optimize`
(libjpeg-turbo's own tools, the two processes of the pipe alive together).

Run by hand (no test runs it):
    cmake --build build/test --target optimizer_cli
    bench/image/jpeg_anchor.py --cli build/test/bench/image/optimizer_cli

Installs Debian's libjpeg-turbo-progs when it is missing. The sources are camera-like baseline
JPEGs (quality 92, 4:2:0) of generated photo-like pictures (anchor.py). For each size it prints
the medians of paired ratios, ours over the anchor's: CPU time, wall time and peak resident
memory (the anchor's is the sum of both processes' peaks), then both outputs' bytes and SSIM
against the source.
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import anchor  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True, help="path of optimizer_cli")
    ap.add_argument("--sizes", default="1,16,64", help="megapixels")
    ap.add_argument("--runs", type=int, default=5, help="paired runs per size")
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    anchor.ensure_packages({"cjpeg": "libjpeg-turbo-progs", "ffmpeg": "ffmpeg"})
    print(f"{'MP':>3} {'CPU s':>6} {'CPU ratio':>9} {'wall ratio':>10} {'peak MiB':>8}"
          f" {'peak ratio':>10} {'bytes':>10} {'bytes ratio':>11} {'SSIM':>7} {'cjpeg SSIM':>10}")
    with tempfile.TemporaryDirectory(prefix="jpeg-anchor-") as tmp:
        ours_out, ref_out = os.path.join(tmp, "ours.jpg"), os.path.join(tmp, "ref.jpg")
        for mp in [int(s) for s in args.sizes.split(",")]:
            src = anchor.camera_jpeg(mp)
            pairs = anchor.paired(
                lambda: anchor.run([cli, "compress", src, ours_out, "75"]),
                lambda: anchor.run_pipe(["djpeg", src],
                                        ["cjpeg", "-quality", "75", "-progressive", "-optimize",
                                         "-outfile", ref_out]),
                args.runs)
            cpu = sorted(a.cpu for a, _ in pairs)[len(pairs) // 2]
            peak = max(a.peak_kib for a, _ in pairs) / 1024
            ours_bytes, ref_bytes = os.path.getsize(ours_out), os.path.getsize(ref_out)
            print(f"{mp:>3} {cpu:6.2f} {anchor.median_ratio(pairs, 'cpu'):9.2f}"
                  f" {anchor.median_ratio(pairs, 'wall'):10.2f} {peak:8.0f}"
                  f" {anchor.median_ratio(pairs, 'peak_kib'):10.2f} {ours_bytes:10d}"
                  f" {ours_bytes / ref_bytes:11.3f} {anchor.ssim(src, ours_out):7.4f}"
                  f" {anchor.ssim(src, ref_out):10.4f}", flush=True)


if __name__ == "__main__":
    main()
