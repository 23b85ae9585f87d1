#!/usr/bin/env bash
# Regression run of the decoders' fuzz targets: builds them with clang 14 and its address and
# undefined-behaviour sanitizers in a folder of their own, then runs each for a few seconds
# (FUZZ_SECONDS, default 10) on its seed corpus in fuzz/corpus/<decoder>/. Exits non-zero, with
# the crashing input kept under <build>/fuzz/artifacts/, when any target fails.
#   fuzz/run-regression.sh [build-folder]      (default: build-fuzz at the top of the tree)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-10}
targets=(jpeg png gif webp tiff detect)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVORTHANEX_FUZZ=ON -DVORTHANEX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

artifacts=$build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  echo "== fuzz_$t: ${seconds}s on corpus/$t"
  # New inputs go to the scratch folder; the seed corpus in the tree is only read.
  if ! "$build/fuzz/fuzz_$t" "$work/$t" "$here/corpus/$t" \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -malloc_limit_mb=3072 \
      -artifact_prefix="$artifacts/$t-" -print_final_stats=1 >"$work/$t.log" 2>&1; then
    echo "fuzz_$t FAILED; input kept in $artifacts" >&2
    tail -n 40 "$work/$t.log" >&2
    failed=1
  else
    grep -E "stat::number_of_executed_units|Done" "$work/$t.log" | tail -n 2 || true
  fi
done
exit "$failed"
