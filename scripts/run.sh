#!/usr/bin/env bash
# Installs what is missing, builds Vorthanex and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs"
app=build/release/src/main/app
if [ ! -x "$app" ]; then
  echo "run: the build made no $app" >&2
  exit 1
fi
exec "$app" "$@"
