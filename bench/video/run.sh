#!/bin/sh
# Builds and runs the video engine's benchmarks. Usage: bench/video/run.sh [build dir] [runs]
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-bench}
runs=${2:-5}
cmake -S "$here" -B "$build" -DVORTHANEX_TESTS=ON -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j"$(nproc)" --target video_bench video_progress_delay_bench
"$build/bench/video/ratio/video_bench" "$runs"
"$build/bench/video/delay/video_progress_delay_bench"
