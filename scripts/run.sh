#!/usr/bin/env bash
# Installs what is missing, builds Vorthanex and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs"
if [ -x build/release/src/main/app ]; then
  exec build/release/src/main/app "$@"
fi
echo "The back end is built (build/release); the application window is not part of this build yet."
