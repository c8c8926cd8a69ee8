#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12; quick when everything is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git clang-format
  nlohmann-json3-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  libbrotli-dev libssl-dev libhowardhinnant-date-dev tzdata
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxtst-dev libxrandr-dev libxcb-randr0-dev
  xvfb xauth webkit2gtk-driver trayer openbox chromium fonts-noto-cjk python3
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  mingw-w64 g++-mingw-w64-x86-64-posix wine64 afl++
)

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
