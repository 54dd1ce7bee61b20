#!/usr/bin/env bash
# Four 10 s transcodes through zentravo-cli's batch mode, one at a time
# versus two at a time; prints both wall times and their ratio.
# Usage: bench/parallel.sh [build folder]   (default build/test)
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
build=${1:-build/test}
cli="$build/cli/zentravo-cli"
[ -x "$cli" ] || { echo "build zentravo-cli first ($cli)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$work/source.mp4"

run() {  # $1 = jobs
  local tasks=()
  for i in 1 2 3 4; do
    tasks+=(--task "-i $work/source.mp4 -c:v mpeg4 -b:v 1500k -s 640x360 -c:a mp2 -y $work/out$i.mkv")
  done
  local start end
  start=$(date +%s%N)
  "$cli" -v error --jobs "$1" "${tasks[@]}" 2>"$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

one=$(run 1)
two=$(run 2)
awk -v a="$one" -v b="$two" 'BEGIN { printf "jobs 1: %.2f s\njobs 2: %.2f s\nratio jobs2/jobs1: %.2f (goal <= 0.85)\n", a/1000, b/1000, b/a }'
