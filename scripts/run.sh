#!/usr/bin/env bash
# Builds the Linux program alone, as a Release build in its own folder, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# Configured once; the build itself configures again when a CMake file has changed.
[ -f build/release/build.ninja ] || cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target sorivane
exec build/release/src/desktop/sorivane
