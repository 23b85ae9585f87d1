#!/usr/bin/env bash
# Installs what is missing, builds Vorthanex with its tests and runs every suite: the C++
# tests (CTest), the interface tests (Vitest), the decoder fuzz regression and the end-to-end
# tests in a real window under Xvfb. Exits non-zero when any suite fails.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh --test || exit 1
jobs=$(nproc)
failed=()

echo "== build"
cmake -S . -B build/test -DVORTHANEX_TESTS=ON -DVORTHANEX_WERROR=ON >/dev/null || exit 1
cmake --build build/test -j"$jobs" || exit 1

echo "== C++ tests"
(cd build/test && ctest -j"$jobs" --output-on-failure --timeout 300) || failed+=(ctest)

if [ -f ui/package.json ]; then
  echo "== interface tests"
  (cd ui && npm test --silent) || failed+=(vitest)
fi

if [ -x fuzz/run-regression.sh ]; then
  echo "== decoder fuzz regression"
  bash fuzz/run-regression.sh || failed+=(fuzz)
fi

if [ -x e2e/run.sh ]; then
  echo "== end-to-end tests"
  bash e2e/run.sh build/test || failed+=(e2e)
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
