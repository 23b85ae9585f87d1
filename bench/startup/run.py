#!/usr/bin/env python3
"""Start-up of the application against a bare WebKitGTK window, as the screen shows it.

Starts Xvfb on a free display, then, round after round, the bare window (bare_window: one
WebKitGTK view with a trivial page) and the application, alternately, each under the screen
sampler, which reads the window's pixels every 10 ms from the moment the program is started.
From what was on the screen it takes, in milliseconds from the start of the program:

  mapped    the window is mapped;
  content   the first frame with web content (a window that is not one plain colour);
  splash    how long the splash was on the screen: from the first content to the first frame
            that is background again (95 % of it) or light (the Dashboard); the application
            only;
  drawn     the first frame that is light: the Dashboard drawn, while it still fades in (the
            application only);
  settled   the first frame from which the window no longer changes (the Dashboard fully
            drawn, for the application; the page, for the bare window);
  repaint   the median time between two frames that differ, while the splash shows (how fast
            the renderer keeps up with its animations).

Each program runs once first to warm the caches and its home (not counted). Prints every run,
then the medians and the ratios of the application's to the bare window's content times.

  bench/startup/run.py [--build DIR] [--app PATH] [--rounds N] [--dmabuf]

--build is a build folder configured with -DVORTHANEX_TESTS=ON (default build/test); the
application and the two benchmark programs are built there first (--no-build skips that).
--app LABEL=PATH measures another build of the application instead of the one there; given
more than once, all of them run in turn with the bare window (to compare two builds). Without --dmabuf, WEBKIT_DISABLE_DMABUF_RENDERER=1 is
set for both programs, as the end-to-end tests do (Xvfb has no GPU).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
        pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def make_home():
    home = tempfile.mkdtemp(prefix="vorthanex-startup-")
    for d in (".local/share", ".config", ".cache"):
        os.makedirs(os.path.join(home, d))
    return home


def sample(sampler, program, env, duration, keep=None):
    out = subprocess.run([sampler, "-d", str(duration), "-i", "10", "-b", "0f172a", "--", program],
                         env=env, capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise RuntimeError(f"{program}: {out.stderr.strip()}")
    if keep:
        with open(keep, "w", encoding="utf-8") as f:
            f.write(out.stdout)
    mapped, frames = None, []
    for line in out.stdout.splitlines():
        parts = line.split()
        if parts[0] == "mapped":
            mapped = float(parts[1])
        elif parts[0] == "frame":
            frames.append(tuple(map(float, parts[1:])))
    return mapped, frames


def measure(mapped, frames, splash):
    result = {"mapped": mapped}
    first = next((i for i, f in enumerate(frames) if f[1] > 0.002), None)
    result["content"] = frames[first][0] if first is not None else None
    settled = len(frames) - 1
    while settled > 0 and frames[settled - 1][5] < 0.003:
        settled -= 1
    result["settled"] = frames[settled][0]
    result["splash"] = result["repaint"] = result["drawn"] = None
    if splash:
        result["drawn"] = next((f[0] for f in frames if f[3] > 0.5), None)
    if splash and first is not None:
        shown = next((i for i in range(first, len(frames)) if frames[i][1] > 0.5), None)
        end = None if shown is None else next(
            (i for i in range(shown + 1, len(frames))
             if frames[i][2] > 0.95 or frames[i][3] > 0.5), None)
        if end is not None:
            result["splash"] = frames[end][0] - frames[first][0]
            changes = [frames[i][0] for i in range(first, end) if frames[i][6] > 0]
            gaps = [b - a for a, b in zip(changes, changes[1:])]
            result["repaint"] = statistics.median(gaps) if gaps else None
    return result


def fmt(value):
    return "    -" if value is None else f"{value:5.0f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build/test"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--duration", type=int, default=9000, help="ms sampled per run")
    parser.add_argument("--dmabuf", action="store_true")
    parser.add_argument("--app", action="append", default=[])
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--keep", help="folder for the sampler's raw output of every run")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    if not args.no_build:
        subprocess.run(["cmake", "--build", build, "-j4", "--target", "app",
                        "startup_screen_sampler", "startup_bare_window"],
                       check=True, stdout=subprocess.DEVNULL)
    sampler = os.path.join(build, "bench/startup/screen_sampler")
    programs = {"bare": os.path.join(build, "bench/startup/bare_window")}
    for given in args.app or ["app=" + os.path.join(build, "src/main/app")]:
        label, _, path = given.rpartition("=")
        programs[label or "app"] = os.path.abspath(path)

    xvfb, display = start_xvfb()
    homes = {name: make_home() for name in programs}
    try:
        def env_for(name):
            home = homes[name]
            env = dict(os.environ, DISPLAY=display, HOME=home,
                       XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"),
                       DBUS_SESSION_BUS_ADDRESS="disabled:")
            env.pop("WEBKIT_INSPECTOR_SERVER", None)
            if not args.dmabuf:
                env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1"
            return env

        for name, program in programs.items():  # warm-up, not counted
            sample(sampler, program, env_for(name), args.duration)
        runs = {name: [] for name in programs}
        print(f"{'round':>5} {'program':>7} {'mapped':>6} {'content':>7} {'splash':>6} "
              f"{'drawn':>6} {'settled':>7} {'repaint':>7}")
        for r in range(1, args.rounds + 1):
            for name, program in programs.items():
                keep = os.path.join(args.keep, f"{r}-{name}.txt") if args.keep else None
                m = measure(*sample(sampler, program, env_for(name), args.duration, keep),
                            name != "bare")
                runs[name].append(m)
                print(f"{r:5d} {name:>7} {fmt(m['mapped']):>6} {fmt(m['content']):>7} "
                      f"{fmt(m['splash']):>6} {fmt(m['drawn']):>6} {fmt(m['settled']):>7} "
                      f"{fmt(m['repaint']):>7}",
                      flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        for home in homes.values():
            shutil.rmtree(home, ignore_errors=True)

    def med(name, key):
        values = [m[key] for m in runs[name] if m[key] is not None]
        return statistics.median(values) if values else None

    print("\nmedians (ms from the start of the program)")
    for name in programs:
        print(f"  {name:>7}: mapped {fmt(med(name, 'mapped'))}  content {fmt(med(name, 'content'))}"
              f"  splash {fmt(med(name, 'splash'))}  drawn {fmt(med(name, 'drawn'))}"
              f"  settled {fmt(med(name, 'settled'))}"
              f"  repaint {fmt(med(name, 'repaint'))}")
    for name in programs:
        if name == "bare":
            continue
        pairs = [(a, b) for a, b in zip(runs[name], runs["bare"]) if a["content"] and b["content"]]
        if not pairs:
            continue
        ratios = [a["content"] / b["content"] for a, b in pairs]
        after_map = [(a["content"] - a["mapped"]) / (b["content"] - b["mapped"])
                     for a, b in pairs if b["content"] > b["mapped"]]
        print(f"first content, {name} / bare window, pair by pair: median "
              f"{statistics.median(ratios):.2f}x from the start"
              + (f", {statistics.median(after_map):.2f}x from the window's map" if after_map else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
