#!/usr/bin/env bash
# Fails when a C or C++ file of the project is not in the project's format (.clang-format).
# `clang-format -i <file>` formats one; scripts/install.sh --test installs clang-format.
set -uo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing (bash scripts/install.sh --test installs it)"
  exit 1
fi
mapfile -t files < <(find src tests fuzz bench tools e2e/tools -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' -o -name '*.hpp' \) | sort)
clang-format --dry-run --Werror "${files[@]}"
