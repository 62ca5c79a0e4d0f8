#!/usr/bin/env bash
# Renders hailstone-explore's icon, hailstone-explore.svg, to the PNG sizes
# the desktop's icon theme has. The PNGs are committed beside it; rerun
# after a change to the SVG (needs rsvg-convert: Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" hailstone-explore.svg -o "hailstone-explore-$size.png"
done
