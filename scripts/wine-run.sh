#!/usr/bin/env bash
# Runs a Windows test binary under Wine with a private prefix inside the build folder; SORIVANE_WINE_PREFIX
# names another prefix folder there.
set -eu
exe=$1; shift
build_dir=$(cd "$(dirname "$exe")" && pwd)
while [ "$build_dir" != / ] && [ ! -f "$build_dir/CMakeCache.txt" ]; do build_dir=$(dirname "$build_dir"); done
export WINEPREFIX="$build_dir/${SORIVANE_WINE_PREFIX:-wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec /usr/lib/wine/wine64 "$exe" "$@"
