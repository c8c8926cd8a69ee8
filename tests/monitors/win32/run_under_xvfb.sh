#!/usr/bin/env bash
# Runs a Windows test binary under Wine inside its own X server, with a Wine prefix of its own so that a
# Wine session started by other tests without a display is never shared.
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
SORIVANE_WINE_PREFIX=wineprefix-xvfb exec xvfb-run -a "$root/scripts/wine-run.sh" "$@"
