#!/usr/bin/env bash
# Whether a batch keeps every core busy: four 10 s 1080p H.264+AAC sources
# converted with a real profile through "zentravo-cli convert", one at a time
# (--jobs 1), with the automatic plan (no --jobs) and with --jobs 2. The
# yardstick is the CPU time of one at a time spread over every core: a batch
# that keeps all cores busy without extra work takes that long.
#   figure = wall time / (CPU seconds of --jobs 1 / cores)      goal <= 1.03
# Runs alternate between the three ways; medians of RUNS runs each. The
# machine's load is printed, since other work on it shows in the figures.
#   bench/parallel.sh [RUNS] [PROFILE]   (3 runs, "Sony PSP MPEG-4 H264 Movie (*.mp4)")
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
runs=${1:-3}
profile=${2:-Sony PSP MPEG-4 H264 Movie (*.mp4)}
. bench/common.sh
build_bench zentravo-cli
cli="$build/cli/zentravo-cli"
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=()
for i in 1 2 3 4; do
  sources+=("$(media "batch/clip$i.mp4" -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 \
    -f lavfi -i sine=frequency=$((220 * i)):sample_rate=48000:duration=10 -ac 2 \
    -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k)")
done

# Appends "wall cpu" of one batch to the file $1; the rest are convert's options.
measure() {
  local into=$1; shift
  rm -rf "$work/out"
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S" \
    "$cli" convert --profile "$profile" --out "$work/out" "$@" "${sources[@]}" >/dev/null 2>"$work/err.txt" || {
    echo "failed: convert $*" >&2; cat "$work/err.txt" >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time.txt" >>"$into"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "profile: $profile; $cores cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# What the automatic plan chose, in the run's own words.
"$cli" convert --profile "$profile" --out "$work/out" -v "${sources[@]}" 2>&1 >/dev/null |
  sed -n 's/^#[0-9]*\.[0-9]*: //; /^Conversion plan:/p; /encoder threads lowered/p' | sed 's/^/  /'

ways=("jobs1|--jobs 1" "auto|" "jobs2|--jobs 2")
for ((r = 0; r < runs; r++)); do
  # Each way goes first in turn, so none always meets a warm or a cold machine.
  for ((k = 0; k < ${#ways[@]}; k++)); do
    IFS='|' read -r name options <<<"${ways[$(((k + r) % ${#ways[@]}))]}"
    # shellcheck disable=SC2086
    measure "$work/$name" $options
  done
done

cpu1=$(cut -d' ' -f2 "$work/jobs1" | median)
printf "%-6s %8s %8s %8s\n" way "wall s" "CPU s" figure
for name in jobs1 auto jobs2; do
  wall=$(cut -d' ' -f1 "$work/$name" | median)
  cpu=$(cut -d' ' -f2 "$work/$name" | median)
  awk -v n="$name" -v w="$wall" -v c="$cpu" -v c1="$cpu1" -v cores="$cores" \
    'BEGIN { printf "%-6s %8.2f %8.2f %8.3f\n", n, w, c, w / (c1 / cores) }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goal: figure of auto and of jobs2 <= 1.03 (jobs1's own figure shows what one at a time leaves idle)"
