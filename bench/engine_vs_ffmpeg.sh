#!/usr/bin/env bash
# The engine (zentravo-cli's engine mode) against Debian's ffmpeg program on
# the same work: a 30 s 1920x1080 H.264+AAC source copied into MP4, converted
# with the PSP H.264 profile's option text and with the MP3 audio profile's.
# Runs alternate between the two programs; prints the medians of wall time
# and peak memory and their ratios (engine / ffmpeg).
#   bench/engine_vs_ffmpeg.sh [RUNS]      (default 5 runs of each)
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
runs=${1:-5}
. bench/common.sh
build_bench zentravo-cli
cli="$build/cli/zentravo-cli"
source=$(source_1080p_with_sound)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
threads=$(nproc)

# name | extension | engine options | ffmpeg options
# The engine's texts are what the option builder writes (with the native
# "aac" in place of "libfaac"). For the program: "-astrict experimental"
# becomes "-strict experimental", "-sameq" is gone from it, and "-vn" keeps
# it from adding the source's pictures to the MP3 file as cover art, which
# the engine does not do for audio formats.
cases=(
  "copy|mp4|-c copy|-c copy"
  "psp|mp4|-f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k -mbd 2 -coder 1 -cmp 2 -subcmp 2 -threads $threads -vf scale=480:272|-f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -strict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k -mbd 2 -coder 1 -cmp 2 -subcmp 2 -threads $threads -vf scale=480:272"
  "mp3|mp3|-f mp3 -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq|-f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k"
)

# Prints "seconds kilobytes" of one run.
measure() {
  local out=$1; shift
  local stats="$work/time.txt"
  /usr/bin/time -o "$stats" -f "%e %M" "$@" >/dev/null 2>"$work/err.txt" || {
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
  rm -f "$out"
  cat "$stats"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-5s %10s %10s %6s   %10s %10s %6s\n" case "engine s" "ffmpeg s" ratio "engine MiB" "ffmpeg MiB" ratio
for entry in "${cases[@]}"; do
  IFS='|' read -r name ext ours theirs <<<"$entry"
  out="$work/out.$ext"
  : >"$work/engine" ; : >"$work/ffmpeg"
  for ((r = 0; r < runs; r++)); do
    # Alternate which program goes first, so neither always meets a warm cache.
    for who in $([ $((r % 2)) -eq 0 ] && echo "engine ffmpeg" || echo "ffmpeg engine"); do
      if [ "$who" = engine ]; then
        # shellcheck disable=SC2086
        measure "$out" "$cli" -v error -i "$source" $ours -y "$out" >>"$work/engine"
      else
        # shellcheck disable=SC2086
        measure "$out" ffmpeg -nostdin -v error -i "$source" $theirs -y "$out" >>"$work/ffmpeg"
      fi
    done
  done
  es=$(cut -d' ' -f1 "$work/engine" | median); fs=$(cut -d' ' -f1 "$work/ffmpeg" | median)
  em=$(cut -d' ' -f2 "$work/engine" | median); fm=$(cut -d' ' -f2 "$work/ffmpeg" | median)
  awk -v n="$name" -v es="$es" -v fs="$fs" -v em="$em" -v fm="$fm" \
    'BEGIN { printf "%-5s %10.2f %10.2f %6.2f   %10.1f %10.1f %6.2f\n", n, es, fs, es / fs, em / 1024, fm / 1024, em / fm }'
done
echo "goals: copy wall <= 1.05; psp wall <= 1.00 and memory <= 1.10"
