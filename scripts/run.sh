#!/usr/bin/env bash
# Builds the Linux program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/native -j "$(nproc)"
if [ -x build/native/src/desktop/sorivane ]; then
  exec build/native/src/desktop/sorivane
fi
echo "The desktop program is not built yet: this stage holds the libraries and their tests." >&2
