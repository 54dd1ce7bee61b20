#!/usr/bin/env bash
# Times the decoder as the preview uses it on a 1080p H.264 source (one step
# forward; a jump to a random time) against the ffmpeg program fetching the
# picture at the same times, and prints the medians and the ratio.
#   bench/decoder_preview.sh [STEPS [JUMPS]]
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target decoder_preview >/dev/null

# 20 s of 1080p at 25 fps with B-frames and a key frame every 2 s.
source="$build/media/src1080_25.mp4"
if [ ! -s "$source" ]; then
  mkdir -p "$(dirname "$source")"
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 \
    -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p "$source"
fi
"$build/bench/decoder_preview" "$source" "${1:-100}" "${2:-15}"
