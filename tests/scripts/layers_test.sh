#!/usr/bin/env bash
# The layer check (scripts/check-layers.sh) on a small tree of its own: each case writes one
# source file with one include and expects the check to pass or refuse it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/src/lib/commands" "$work/src/lib/domain" "$work/src/imagelib" "$work/src/text" \
  "$work/src/handles" "$work/tools"
cp "$root/scripts/check-layers.sh" "$work/scripts/"
touch "$work/src/lib/commands/ffmpeg.h" "$work/src/lib/domain/request.h" "$work/src/imagelib/image_library.h" \
  "$work/src/text/ascii.h" "$work/src/handles/free_with.h"

passed=0 failed=0
# <file> <pass|refuse> <source text, with \n for new lines>
while IFS='|' read -r file want text; do
  printf '%b\n' "$text" >"$work/$file"
  if bash "$work/scripts/check-layers.sh" >"$work/out" 2>&1; then got=pass; else got=refuse; fi
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL: $file with '$text': $got, want $want"
    cat "$work/out"
    failed=$((failed + 1))
  fi
  rm -f "$work/$file"
done <<'TABLE'
src/lib/domain/probe.cpp|pass|#include "lib/domain/request.h"\n#include <vector>
src/lib/domain/probe.cpp|refuse|#include "lib/commands/ffmpeg.h"
src/lib/domain/probe.cpp|refuse|#  include   "lib/commands/ffmpeg.h"
src/lib/domain/probe.cpp|refuse|#include_next "lib/commands/ffmpeg.h"
src/lib/domain/probe.cpp|refuse|#include <lib/domain/request.h>
src/lib/domain/probe.cpp|refuse|#include "request.h"
src/lib/domain/probe.cpp|refuse|#include "lib/domain/../commands/ffmpeg.h"
src/lib/domain/probe.cpp|refuse|#define H "lib/commands/ffmpeg.h"\n#include H
src/lib/domain/probe.cpp|refuse|#define H "lib/domain/request.h"\n#include H
src/lib/domain/probe.cpp|refuse|#define H(x) #x\n#include H(lib/commands/ffmpeg.h)
src/imagelib/probe.cpp|refuse|#include "lib/domain/request.h"
src/imagelib/probe.cpp|pass|#include "text/ascii.h"\n#include "handles/free_with.h"
src/text/probe.h|refuse|#include "handles/free_with.h"
tools/probe.cpp|pass|#include "text/ascii.h"
src/probe.h|refuse|#include <vector>
TABLE

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
