#!/usr/bin/env bash
# The application's memory through its window (bench/memory/window.mjs) under Xvfb, as the
# end-to-end tests run it (WebKitWebDriver, automation allowed by a test build).
#   bench/memory/run-window.sh [build dir (default build/test)] [passes (default 4)] [idle s (default 10)]
# The corpus is bench/image/corpus (made by bench/image/fetch-corpus.sh when missing). With
# VORTHANEX_APP set, that executable is measured as it is, and nothing is built.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/test}
passes=${2:-4}
idle=${3:-10}
corpus=$root/bench/image/corpus
[ -d "$corpus" ] || "$root/bench/image/fetch-corpus.sh"
if [ -z "${VORTHANEX_APP:-}" ]; then
  cmake --build "$build" -j4 --target app >/dev/null
  VORTHANEX_APP=$build/src/main/app
fi
source "$root/scripts/node.sh"
use_project_node
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$display_file")
export VORTHANEX_APP
# Xvfb has no GPU: WebKit's DMA-BUF renderer then draws at a few frames a second.
export WEBKIT_DISABLE_DMABUF_RENDERER=1
node "$here/window.mjs" "$passes" "$idle" "$corpus"
