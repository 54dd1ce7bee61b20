#!/usr/bin/env bash
# Renders the menu icon's PNG sizes from its SVG. Rerun after editing the SVG and
# commit the PNGs with it: the build installs them and needs no renderer.
set -euo pipefail
icons=$(cd "$(dirname "$0")/../ui/data/icons" && pwd)
svg=$icons/org.zentravo.Zentravo.svg
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing (Debian package librsvg2-bin)" >&2; exit 1; }
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --output "$icons/${size}x${size}/org.zentravo.Zentravo.png" "$svg"
done
