#!/usr/bin/env bash
# Makes docs/example.png for the README: a test photo (left) beside what the command-line
# converter makes of it (right), both scaled 2x with square pixels.
#
#   docs/make-example.sh [CONVERTER [PHOTO]]
#
# CONVERTER defaults to build/bin/zavru-fli-convert, PHOTO to the shared chelsea-272x160.png.
# Needs ImageMagick's convert.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
converter=${1:-$here/../build/bin/zavru-fli-convert}
photo=${2:-$here/../../shared/testdata/chelsea-272x160.png}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Default settings: ordered pre-dither, automatic sprite colours.
"$converter" --bmp -o "$work/example" "$photo"

# The photo's top-left 272 x 160 pixels are what the converter uses.
convert "$photo" -crop 272x160+0+0 +repage "$work/original.png"
convert "$work/original.png" "$work/example.bmp" -scale 200% \
  -bordercolor white -border 4 +append -strip "$here/example.png"
echo "wrote $here/example.png"
