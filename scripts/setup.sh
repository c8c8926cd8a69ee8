#!/usr/bin/env bash
# Installs what building and running the program needs on Debian 12, and with --tests also what the tests,
# the benchmarks, the fuzzing and the screenshots need; quick when everything is present.
#   bash scripts/setup.sh           # the program (scripts/run.sh)
#   bash scripts/setup.sh --tests   # everything (scripts/test.sh, bench.sh, fuzz.sh, screenshots.sh)
set -euo pipefail

program_packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libbrotli-dev libssl-dev libhowardhinnant-date-dev tzdata
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxrandr-dev libxcb-randr0-dev fonts-noto-cjk
)
test_packages=(
  git clang-format python3 googletest libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev
  xvfb xauth webkit2gtk-driver trayer openbox chromium
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  mingw-w64 g++-mingw-w64-x86-64-posix wine64 afl++
)

case "${1:-}" in
  "") packages=("${program_packages[@]}") ;;
  --tests) packages=("${program_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: setup.sh [--tests]" >&2
    exit 2
    ;;
esac

# One question to the package database for all of them, so a start on a ready machine stays quick; it
# fails for a package it has never heard of, which then counts as missing like the rest.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}' || true)
missing=()
for package in "${packages[@]}"; do
  grep -qxF "$package" <<<"$installed" || missing+=("$package")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "setup: missing packages; run as root:"
    echo "  apt-get update && apt-get install -y ${missing[*]}"
    exit 1
  fi
fi

root=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$root/frontend/package-lock.json" ] && [ ! -d "$root/frontend/node_modules" ]; then
  (cd "$root/frontend" && npm ci --no-audit --no-fund --loglevel=error)
fi
