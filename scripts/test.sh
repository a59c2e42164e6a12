#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice: once as released,
# once under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup-debian.sh
jobs=$(nproc)

# Minutes and seconds since the command started, so a slow phase shows in the log.
elapsed() { printf '%d:%02d' $((SECONDS / 60)) $((SECONDS % 60)); }

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $dir built after $(elapsed)"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600)
  echo "== $dir tests passed after $(elapsed)"
}

echo "== release build and tests"
run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=ON
echo "== sanitizer build and tests"
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_TESTS=ON
echo "== all tests passed after $(elapsed) on $jobs cores"
