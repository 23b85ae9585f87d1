#!/usr/bin/env bash
# The back end's memory over four passes of the image corpus, with 8 video jobs beside each
# pass: once with glibc's allocator left as it starts, once with the application's settings.
# Prints the USS after each pass; flat means at most 10 % added after the first pass.
#   bench/memory/run.sh [build dir (default build/test)] [passes (default 4)]
# The corpus is bench/image/corpus (made by bench/image/fetch-corpus.sh when missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/test}
passes=${2:-4}
corpus=$root/bench/image/corpus
[ -d "$corpus" ] || "$root/bench/image/fetch-corpus.sh"
cmake --build "$build" -j4 --target memory_bench >/dev/null
bench=$build/bench/memory/memory_bench
for mode in --untuned ""; do
  # shellcheck disable=SC2086
  "$bench" --passes "$passes" --videos 8 $mode "$corpus"
  echo
done
