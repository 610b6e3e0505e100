#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (ImageMagick). Run after editing the SVG;
# the PNGs are kept in the sources so that a build needs no SVG renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
id=org.quorvane.Quorvane
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/icons/$size"
  # Rendered large, then scaled down: thin strokes stay crisp at the small sizes. No time
  # stamps, so the same SVG gives the same bytes.
  convert -density 384 -background none "$here/$id.svg" -resize "${size}x${size}" -depth 8 \
    -strip -define png:exclude-chunks=date,time "PNG32:$here/icons/$size/$id.png"
done
