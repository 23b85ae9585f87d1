#!/usr/bin/env bash
# End-to-end tests of the real executable: starts Xvfb on a free display, runs the tests in
# e2e/tests/ one after another, prints "N passed, N failed" and exits non-zero on a failure.
#   e2e/run.sh [build dir (default build/test)] [filter of test names and files]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build/test}
case $build in /*) ;; *) build=$root/$build ;; esac
filter=${2:-}

app=$build/src/main/app
wm_close=$build/e2e/wm_close
for f in "$app" "$wm_close"; do
  if [ ! -x "$f" ]; then
    echo "e2e: $f is missing: build with -DVORTHANEX_TESTS=ON first"
    echo "0 passed, 1 failed"
    exit 1
  fi
done
# The tests run on the same Node as the interface's build.
source "$root/scripts/node.sh"
if ! use_project_node; then
  echo "e2e: no Node.js recent enough"
  echo "0 passed, 1 failed"
  exit 1
fi
for tool in Xvfb WebKitWebDriver xdotool node ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is not installed"
    echo "0 passed, 1 failed"
    exit 1
  fi
done

# Xvfb picks a free display itself and writes its number to the descriptor given.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "e2e: Xvfb did not start"
  echo "0 passed, 1 failed"
  exit 1
fi
export DISPLAY=:$(head -n1 "$display_file")
export VORTHANEX_APP=$app VORTHANEX_WM_CLOSE=$wm_close
# Xvfb has no GPU: WebKit's DMA-BUF renderer then draws at a few frames a second.
export WEBKIT_DISABLE_DMABUF_RENDERER=1
node "$here/run-tests.mjs" "$filter"
