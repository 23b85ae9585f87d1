"""Shared parts of the benchmarks that set the optimiser against the encoder of its own codec
library run as a command-line tool (the "anchor"): the anchor's Debian package, generated
photo-like pictures, whole processes timed with their peak memory, and FFmpeg's SSIM.

Timings on a shared machine are noisy, so every figure is a ratio of one run of ours against one
run of the anchor right beside it (the order alternates), and the median of those ratios is what
counts. Time is CPU time (user + system) of the process and its children, which is what another
job on a loaded machine competes for; wall time is printed beside it.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CACHE = os.path.join(tempfile.gettempdir(), "vorthanex-anchor-bench")

# Megapixel sizes of the pictures, 4:3.
SIZES = {1: (1152, 864), 4: (2304, 1728), 16: (4608, 3456), 64: (9216, 6912)}


def ensure_packages(commands):
    """Installs the Debian packages of the anchor tools when a command is missing.
    `commands`: {command: package}."""
    commands = dict(commands, **{TIME: "time"})
    missing = sorted({pkg for cmd, pkg in commands.items() if not shutil.which(cmd)})
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print(f"installing {' '.join(missing)}", file=sys.stderr)
    subprocess.run(sudo + ["apt-get", "install", "-y", "--no-install-recommends"] + missing,
                   check=True, stdout=subprocess.DEVNULL)


def picture(mp):
    """A photo-like PNG of about `mp` megapixels: a Mandelbrot view with smooth gradients (a
    sky), large flat regions and fine detail (foliage), then sensor grain and a slight lens blur.
    FFmpeg renders at most about 16 megapixels of it at once, so 64 is four views side by side.
    Made once and kept in the cache directory."""
    w, h = SIZES[mp]
    os.makedirs(CACHE, exist_ok=True)
    out = os.path.join(CACHE, f"photo-{mp}mp.png")
    if os.path.exists(out):
        return out

    def view(tw, th, x, y, scale):
        return (f"mandelbrot=s={tw}x{th}:maxiter=400:start_x={x}:start_y={y}"
                f":start_scale={scale}:end_scale={scale}"
                ":outer=normalized_iteration_count:inner=mincol")

    x, y, scale = -0.743643887, 0.131825904, 0.02
    finish = "noise=alls=10:allf=t,gblur=sigma=0.9,format=rgb24"
    if mp <= 16:
        graph = f"{view(w, h, x, y, scale)},{finish}"
    else:
        q = scale / 2
        tiles = [view(w // 2, h // 2, x + dx * q / 2, y + dy * q * 3 / 8, q)
                 for dy in (-1, 1) for dx in (-1, 1)]
        graph = (";".join(f"{t}[t{i}]" for i, t in enumerate(tiles)) +
                 ";[t0][t1]hstack[top];[t2][t3]hstack[bottom];[top][bottom]vstack," + finish)
    tmp = out + ".part.png"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph,
                    "-frames:v", "1", tmp], check=True)
    os.replace(tmp, out)
    return out


def ppm_of(png):
    out = os.path.splitext(png)[0] + ".ppm"
    if not os.path.exists(out):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", png, "-pix_fmt", "rgb24", out],
                       check=True)
    return out


def camera_jpeg(mp, quality=92):
    """The picture as a camera would store it: a baseline 4:2:0 JPEG (libjpeg-turbo's cjpeg)."""
    out = os.path.join(CACHE, f"photo-{mp}mp-q{quality}.jpg")
    if not os.path.exists(out):
        subprocess.run(["cjpeg", "-quality", str(quality), "-outfile", out,
                        ppm_of(picture(mp))], check=True)
    return out


class Run:
    def __init__(self, ok, wall, cpu, peak_kib):
        self.ok, self.wall, self.cpu, self.peak_kib = ok, wall, cpu, peak_kib


# Every command runs under GNU time: a process started straight from Python counts Python's own
# resident memory in its peak (Linux carries the peak across exec), which would hide a small
# program's figure.
TIME = "/usr/bin/time"


def timed(cmd, report):
    return [TIME, "-f", "%M", "-o", report] + cmd


def peak_of(report):
    """Peak KiB from a GNU time report."""
    with open(report) as f:
        return int(f.read().split()[-1])


def wait(p):
    """Waits for `p`: (exit status is 0, CPU seconds of it and its children). The CPU time comes
    from the kernel in microseconds (GNU time prints hundredths only)."""
    _, status, use = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode == 0, use.ru_utime + use.ru_stime


def run(cmd):
    """One process to its end: wall and CPU seconds, peak resident memory (KiB)."""
    with tempfile.NamedTemporaryFile(prefix="time-") as report:
        start = time.monotonic()
        p = subprocess.Popen(timed(cmd, report.name), stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
        ok, cpu = wait(p)
        wall = time.monotonic() - start
        err = p.stderr.read()
        if not ok:
            sys.stderr.write(f"failed: {' '.join(cmd)}\n{err.decode(errors='replace')}")
            return Run(False, wall, 0.0, 0)
        return Run(True, wall, cpu, peak_of(report.name))


def run_pipe(first, second):
    """`first | second`, both at once, as a shell pipe runs them: wall time to the end of both,
    their CPU times added, and their peak memories added (both are alive together)."""
    with tempfile.NamedTemporaryFile(prefix="time-") as r1, \
            tempfile.NamedTemporaryFile(prefix="time-") as r2:
        start = time.monotonic()
        a = subprocess.Popen(timed(first, r1.name), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        b = subprocess.Popen(timed(second, r2.name), stdin=a.stdout, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        a.stdout.close()
        ok2, c2 = wait(b)
        ok1, c1 = wait(a)
        wall = time.monotonic() - start
        if not (ok1 and ok2):
            return Run(False, wall, 0.0, 0)
        return Run(True, wall, c1 + c2, peak_of(r1.name) + peak_of(r2.name))


def paired(ours, anchor, runs):
    """Runs the two callables `runs` times each, alternating which goes first; returns the lists
    of their Run results in pairs."""
    pairs = []
    for i in range(runs):
        if i % 2 == 0:
            a, b = ours(), anchor()
        else:
            b, a = anchor(), ours()
        if not (a.ok and b.ok):
            raise SystemExit("a run failed")
        pairs.append((a, b))
    return pairs


def median_ratio(pairs, field):
    return statistics.median(getattr(a, field) / getattr(b, field) for a, b in pairs)


def ssim(reference, candidate):
    """FFmpeg's SSIM ("All", over Y, U and V by their sizes) of `candidate` against `reference`,
    as the corpus benchmark (benchmark.py) measures it."""
    out = subprocess.run(
        ["ffmpeg", "-v", "info", "-nostats", "-i", reference, "-i", candidate, "-lavfi",
         "[0:v][1:v]ssim", "-f", "null", "-"], capture_output=True, text=True).stderr
    for line in reversed(out.splitlines()):
        if "All:" in line:
            return float(line.split("All:")[1].split()[0])
    return float("nan")


def size_at_ssim(points, target):
    """The size needed for `target` SSIM, from (ssim, size) points of a quality sweep: log-linear
    between the two efficient points around it (each reaching a higher SSIM than every smaller
    file); None outside the sweep."""
    pts = sorted((z, s) for s, z in points if s == s and z > 0)
    frontier = []
    for z, s in pts:
        if not frontier or s > frontier[-1][1]:
            frontier.append((z, s))
    if not frontier or target != target or not frontier[0][1] <= target <= frontier[-1][1]:
        return None
    import math
    for (z0, s0), (z1, s1) in zip(frontier, frontier[1:] or frontier):
        if s0 <= target <= s1:
            if s1 == s0:
                return z0
            f = (target - s0) / (s1 - s0)
            return math.exp(math.log(z0) + f * (math.log(z1) - math.log(z0)))
    return None
