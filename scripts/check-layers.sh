#!/usr/bin/env bash
# Refuses an include against the order of the layers. Each folder below may include only the
# project folders named beside it; a layer never includes one above it or a sibling it does not
# build on. Tests, benchmarks, fuzz targets and build tools are outside the rule.
#
#   handles, framework/core                    the bottom: nothing of the project below them
#   lib/domain                                  records and requests
#   lib/fs, lib/sys                             the file system and the system, on the domain
#   lib/ffmpeg                                  the FFmpeg engine, on all of the above
#   lib/commands                                the commands, on everything else in lib
set -uo pipefail
cd "$(dirname "$0")/.."

# folder:allowed project include prefixes (space separated); the longest folder match wins.
rules=(
  "src/handles:handles"
  "src/framework/core:framework/core"
  "src/framework/services:handles framework/core framework/services"
  "src/framework/protocols:handles framework/core framework/protocols"
  "src/framework/config:framework/core framework/protocols framework/config"
  "src/framework/gtk:handles framework/core framework/services framework/protocols framework/config framework/gtk"
  "src/optimizer:handles optimizer"
  "src/imagelib:handles imagelib"
  "src/lib/domain:framework/core lib/domain"
  "src/lib/fs:handles framework/core imagelib lib/domain lib/fs"
  "src/lib/sys:handles framework/core framework/services lib/domain lib/sys"
  "src/lib/ffmpeg:handles framework/core framework/services lib/domain lib/fs lib/sys lib/ffmpeg"
  "src/lib/commands:handles framework/core framework/services optimizer imagelib lib"
  "src/main:handles framework optimizer imagelib lib main"
)
roots='handles|framework|optimizer|imagelib|lib|main'

status=0
while IFS= read -r file; do
  allowed="" best=0
  for rule in "${rules[@]}"; do
    folder=${rule%%:*}
    if [[ $file == "$folder"/* && ${#folder} -gt $best ]]; then
      best=${#folder} allowed=${rule#*:}
    fi
  done
  if [ "$best" -eq 0 ]; then
    echo "$file: no layer rule for this folder"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    ok=0
    for prefix in $allowed; do
      [[ $target == "$prefix"/* ]] && ok=1 && break
    done
    if [ "$ok" -eq 0 ]; then
      echo "$file:$line: includes \"$target\" against the order of the layers"
      status=1
    fi
  done < <(grep -noE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($roots)/[^\"]+\"" "$file" |
           sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
done < <(find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
exit $status
