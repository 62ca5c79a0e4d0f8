#!/usr/bin/env bash
# Runs the window driver against hailstone.exe under Wine at one screen
# density: run_window_test.sh WINE_RUN PREFIX DRIVER_EXE HAILSTONE_EXE PPI
set -euo pipefail
wine_run=$1 prefix=$2 driver=$3 exe=$4 ppi=$5
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${DISPLAY-}" ]; then
  echo "run_window_test: the window needs an X display (run it under xvfb-run)" >&2
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HAILSTONE_OPENED_LOG=$scratch/opened
: >"$HAILSTONE_OPENED_LOG"
# Wine hands web addresses to xdg-open: the stand-in records them instead.
export PATH="$here:$PATH"

"$here/wine_desktop.sh" "$wine_run" "$prefix" "$ppi"

"$wine_run" "$prefix" "$driver" "$exe" "$ppi" "$HAILSTONE_OPENED_LOG" | tee "$scratch/out"
status=${PIPESTATUS[0]}
# Wine without its 32-bit half runs nothing and still exits with 0.
tr -d '\r' <"$scratch/out" | grep -q '^window: [0-9]* passed, 0 failed$' || {
  echo "run_window_test: the driver did not report a clean run" >&2
  exit 1
}
exit "$status"
