#!/usr/bin/env bash
# Times the decoder as the preview uses it on a 1080p H.264 source (one step
# forward; a jump to a random time; a jump to the end) against the ffmpeg
# program fetching the picture at the same times, and prints the medians and
# the ratio.
#   bench/decoder_preview.sh [STEPS [JUMPS]]
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
. bench/common.sh
build_bench decoder_preview
"$build/bench/decoder_preview" "$(source_1080p_pictures)" "${1:-100}" "${2:-15}"
