#!/usr/bin/env bash
# Installs what is missing, builds Vorthanex with its tests and runs every suite: the C++
# tests (CTest), the interface tests (Vitest, then ESLint and the Prettier check), the decoder
# fuzz regression and the end-to-end tests in a real window under Xvfb. Exits non-zero when any
# suite fails, and a suite whose script or program is missing counts as failed: nothing is
# skipped.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh --test || exit 1
# The interface's tests run on the same Node as its build.
source scripts/node.sh
use_project_node || exit 1
jobs=$(nproc)
failed=()

# Fails the suite `$1` unless the file `$2` exists.
have() {
  if [ ! -e "$2" ]; then
    echo "$1: $2 is missing"
    failed+=("$1")
    return 1
  fi
}

echo "== build"
cmake -S . -B build/test -DVORTHANEX_TESTS=ON -DVORTHANEX_WERROR=ON >/dev/null || exit 1
cmake --build build/test -j"$jobs" || exit 1

echo "== C++ tests"
(cd build/test && ctest -j"$jobs" --output-on-failure --timeout 300 --no-tests=error) ||
  failed+=(ctest)

echo "== interface tests"
if have vitest ui/package.json; then
  (cd ui && npm test --silent) || failed+=(vitest)
  (cd ui && npm run --silent lint) || failed+=(eslint)
  (cd ui && npm run --silent format:check) || failed+=(prettier)
fi

echo "== decoder fuzz regression"
if have fuzz fuzz/run-regression.sh; then
  bash fuzz/run-regression.sh || failed+=(fuzz)
fi

echo "== end-to-end tests"
if have e2e e2e/run.sh; then  # run.sh fails on a missing executable or helper
  bash e2e/run.sh build/test || failed+=(e2e)
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
