#!/usr/bin/env bash
# Draws the README's pictures into docs/pictures/ with hailstone-explore,
# headless. Rerunnable: each picture is made afresh from its command.
#
# Usage: explore/make_pictures.sh [HAILSTONE_EXPLORE]
#   (default: build/release/explore/hailstone-explore of this tree)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/release/explore/hailstone-explore}
if [ ! -x "$program" ]; then
  echo "make_pictures: no program at $program; build first (cmake --build --preset release)" >&2
  exit 1
fi
out=$root/docs/pictures
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
# Each line: the file, then the view and its operands.
while read -r file view; do
  [ -n "$file" ] || continue
  echo "hailstone-explore --save $file --size 1000x600 $view" >&2
  # shellcheck disable=SC2086  # the view's words are meant to split
  "$program" --save "$out/$file" --size 1000x600 $view 2> >(grep -v XDG_RUNTIME_DIR >&2)
done <<'PICTURES'
flight.png flight 27 97 871
shape.png shape 1 1000000000
shape-small.png shape 1 10000
histogram.png histogram 1 1000000
peaks.png peaks 1 10000000
records.png records 1 1000000000
PICTURES
