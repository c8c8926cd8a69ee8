#!/usr/bin/env bash
# Runs a Windows test binary under Wine inside its own X server, with a Wine prefix of its own so that a
# Wine session started by other tests without a display is never shared.
set -eu
exe=$1; shift
build_dir=$(cd "$(dirname "$exe")" && pwd)
while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do build_dir=$(dirname "$build_dir"); done
export WINEPREFIX="$build_dir/wineprefix-xvfb"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec xvfb-run -a /usr/lib/wine/wine64 "$exe" "$@"
