#!/usr/bin/env bash
# Installs what is missing, builds Vorthanex and starts it. The window needs a graphical session
# (X11 or Wayland), so that is checked before minutes of building; the tests make their own
# display under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no graphical session (DISPLAY and WAYLAND_DISPLAY are unset): run this from a desktop session" >&2
  exit 1
fi
bash scripts/install.sh
jobs=$(nproc)
# The configure summary names the codec and library versions that were found.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$jobs"
app=build/release/src/main/app
if [ ! -x "$app" ]; then
  echo "run: the build made no $app" >&2
  exit 1
fi
exec "$app" "$@"
