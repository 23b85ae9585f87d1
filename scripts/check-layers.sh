#!/usr/bin/env bash
# Refuses an include against the order of the layers. Each folder below may include only the
# project folders named beside it; a layer never includes one above it or a sibling it does not
# build on. Every project include is written "root/…" from src/ (or "tools/…"): since every
# target has src/ on its include path, a relative "x.h", a "../x.h" or an <lib/x.h> would compile
# too, and would walk around the rule, so any other form of a project include is refused.
# An include whose operand is a macro (`#define H "lib/x.h"`, `#include H`) would hide its target,
# so an include must be written "…" or <…>. Tests, benchmarks and fuzz targets are outside the
# rule.
#
#   folder                    may include                  why an unusual grant is there
#   text                      text                         the floor under all: header-only
#                                                          text helpers, which every folder
#                                                          below may include as well
#   handles                   handles                      owners of C handles
#   framework/core            framework/core               the bottom of the framework
#   framework/services        + handles, core              services are built on the core
#   framework/protocols       + handles, core              scheme and asset handlers
#   framework/config          + core                       the configuration's types and parser
#   framework/gtk             all of framework, handles    the only code over GTK and WebKit
#   optimizer, imagelib       + handles                    the image code knows no framework
#   lib/domain                framework/core               records and requests
#   lib/fs                    + handles, imagelib          get_image_dimension reads a header
#                                                          through the image library
#   lib/sys                   + handles, services          encoder detection runs the sidecar
#                                                          through the shell service
#   lib/ffmpeg                + services, fs, sys          the FFmpeg engine, on all of the above
#   lib/commands              all of lib, optimizer,       the commands, on everything else
#                             imagelib, services
#   main                      everything in src            start-up only
#   tools                     handles, core, protocols     the asset-table generator writes the
#                                                          protocols' table at build time
set -uo pipefail
cd "$(dirname "$0")/.."

# folder:allowed project include prefixes (space separated); the longest folder match wins.
rules=(
  "src/text:text"
  "src/handles:text handles"
  "src/framework/core:text framework/core"
  "src/framework/services:text handles framework/core framework/services"
  "src/framework/protocols:text handles framework/core framework/protocols"
  "src/framework/config:text framework/core framework/config"
  "src/framework/gtk:text handles framework/core framework/services framework/protocols framework/config framework/gtk"
  "src/optimizer:text handles optimizer"
  "src/imagelib:text handles imagelib"
  "src/lib/domain:text framework/core lib/domain"
  "src/lib/fs:text handles framework/core imagelib lib/domain lib/fs"
  "src/lib/sys:text handles framework/core framework/services lib/domain lib/sys"
  "src/lib/ffmpeg:text handles framework/core framework/services lib/domain lib/fs lib/sys lib/ffmpeg"
  "src/lib/commands:text handles framework/core framework/services optimizer imagelib lib"
  "src/main:text handles framework optimizer imagelib lib main"
  "tools:text handles framework/core framework/protocols tools"
)
roots='text|handles|framework|optimizer|imagelib|lib|main|tools'

# Prints "line:form:target" for every include of a project header in file $1: form is "q" for
# a quoted include and "a" for an angle one. An angle include counts only when it names a file
# of the project, so system headers such as <linux/…> pass.
project_includes() {
  grep -noE '^[[:space:]]*#[[:space:]]*include(_next)?[[:space:]]*("[^"]+"|<[^>]+>)' "$1" |
    sed -E 's/^([0-9]+):.*([<"])([^">]+)[">]$/\1:\2:\3/' |
    while IFS=: read -r line mark target; do
      if [ "$mark" = '"' ]; then
        echo "$line:q:$target"
      elif [[ $target =~ ^($roots)/ ]] && { [ -e "src/$target" ] || [ -e "$target" ]; }; then
        echo "$line:a:$target"
      fi
    done
}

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
  while IFS=: read -r line _; do
    echo "$file:$line: an include names its file as \"…\" or <…>, not through a macro"
    status=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include(_next)?([^_[:alnum:]]|$)' "$file" |
    grep -vE '^[0-9]+:[[:space:]]*#[[:space:]]*include(_next)?[[:space:]]*("[^"]+"|<[^>]+>)')
  while IFS=: read -r line form target; do
    if [ "$form" = a ]; then
      echo "$file:$line: includes <$target>: write a project include as \"$target\""
      status=1
      continue
    fi
    if ! [[ $target =~ ^($roots)/ ]] || [[ $target == *..* ]]; then
      echo "$file:$line: includes \"$target\": write a project include from its root, as \"lib/…\""
      status=1
      continue
    fi
    ok=0
    for prefix in $allowed; do
      [[ $target == "$prefix"/* ]] && ok=1 && break
    done
    if [ "$ok" -eq 0 ]; then
      echo "$file:$line: includes \"$target\" against the order of the layers"
      status=1
    fi
  done < <(project_includes "$file")
done < <(find src tools -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
exit $status
