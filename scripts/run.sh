#!/usr/bin/env bash
# Builds the Linux program alone, as a Release build in its own folder, and starts it.
set -euo pipefail
# A simulated rig's file is named from where the command was started; the build below runs from the root.
rig=${SORIVANE_SIMULATED_MONITORS:-}
if [ -n "$rig" ] && [ "$rig" != builtin ] && [[ "$rig" != /* ]]; then
  export SORIVANE_SIMULATED_MONITORS="$PWD/$rig"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
# Configured once, without the tests; the build itself configures again when a CMake file has changed.
grep -qs '^SORIVANE_BUILD_TESTS:BOOL=OFF$' build/release/CMakeCache.txt ||
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORIVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target sorivane
exec build/release/src/desktop/sorivane
