#!/usr/bin/env bash
# Builds the program's test build and writes a screenshot of every page mode, in both themes, into
# build/screenshots/ (the real program under Xvfb with simulated monitors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --tests
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORIVANE_WERROR=ON >/dev/null
cmake --build build/native -j "$(nproc)" --target sorivane_automation
rm -rf build/screenshots
cd tests/e2e
PYTHONDONTWRITEBYTECODE=1 python3 take_screenshots.py "$root/build/native/src/desktop/linux/sorivane_automation" \
  "$root/build/screenshots"
