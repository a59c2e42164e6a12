#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# It shares build/release with the test command and builds only the program there, so the two
# commands work on one clone in either order.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target kv
exec build/release/kv "$@"
