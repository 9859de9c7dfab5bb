#!/usr/bin/env bash
# Makes the launcher icons from our picture, in the usual hicolor sizes.
# The outputs are committed; this needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    convert ../assets/fenwix.jpg -resize "${size}x${size}!" -strip "icons/event-loop-${size}.png"
done
