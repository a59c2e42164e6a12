#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ ! -x build/release/app/kv ]; then
  echo "The program kv is not built yet: so far the project holds its libraries and their tests." >&2
  exit 1
fi
exec build/release/app/kv "$@"
