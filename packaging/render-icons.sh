#!/usr/bin/env bash
# Renders the PNG sizes of the app icons from their SVG sources into the hicolor tree under
# resources/icons/. The PNGs are committed, so a build never needs the renderer; run this after
# changing an SVG (needs rsvg-convert from Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources/icons/hicolor"

SIZES=(16 24 32 48 64 128 256 512)
for svg in scalable/apps/*.svg; do
  name=$(basename "$svg" .svg)
  for size in "${SIZES[@]}"; do
    mkdir -p "${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" --format png "$svg" --output "${size}x${size}/apps/$name.png"
  done
done
