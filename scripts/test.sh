#!/usr/bin/env bash
# Installs the test toolchain and builds and runs every test: formatting, the native suites (with the page and
# end-to-end tests), the sanitizer suites, a bounded fuzzing run, the thread sanitizer's suites and the Windows
# suites under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --tests

jobs=$(nproc)
step() { printf '\n== %s\n' "$*"; }

step "formatting"
mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.hpp' | grep -v '^build')
clang-format --dry-run -Werror "${sources[@]}"

# The benchmarks are built here, not run, so that a change that breaks them cannot land.
step "native build (with the benchmarks) and tests"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORIVANE_WERROR=ON -DSORIVANE_BUILD_BENCH=ON >/dev/null
cmake --build build/native -j "$jobs"
ctest --test-dir build/native --output-on-failure -j "$jobs"

step "sanitizer build and tests (address, undefined behaviour)"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORIVANE_WERROR=ON -DSORIVANE_SANITIZE=address,undefined \
  -DSORIVANE_BUILD_DESKTOP=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

step "fuzzing every reader of outside input (AFL++, 20 seconds a target)"
bash scripts/fuzz.sh 20

step "thread sanitizer build and tests of the threaded layers"
cmake -S . -B build/threads -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORIVANE_WERROR=ON -DSORIVANE_SANITIZE=thread \
  -DSORIVANE_BUILD_DESKTOP=OFF >/dev/null
cmake --build build/threads -j "$jobs" --target sorivane_thread_suites
ctest --test-dir build/threads --output-on-failure -j "$jobs" -L threads

step "Windows build and tests under Wine"
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORIVANE_WERROR=ON -DSORIVANE_BUILD_DESKTOP=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-posix.cmake" >/dev/null
cmake --build build/windows -j "$jobs"
# Create the Wine prefix once, before tests run in parallel; no Mono or Gecko is wanted.
WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
ctest --test-dir build/windows --output-on-failure -j "$jobs"
