#!/usr/bin/env bash
# Draws resources/icons/zentrope-256.png with ImageMagick from the same shapes as
# resources/icons/zentrope.svg (this ImageMagick reads no SVG). Run after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
convert -size 256x256 gradient:'#5b3cc4'-'#24124f' \
    \( -size 256x256 xc:none -fill white -draw 'roundrectangle 8,8 247,247 48,48' \) \
    -compose DstIn -composite -compose Over \
    -fill '#ffffff' -draw 'polygon 64,60 192,60 192,96 64,96' \
    -draw 'polygon 64,164 192,164 192,200 64,200' \
    -fill '#ff9a1f' -draw 'polygon 138,96 192,96 118,164 64,164' \
    -strip PNG32:zentrope-256.png
