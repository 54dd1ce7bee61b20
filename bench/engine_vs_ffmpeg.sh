#!/usr/bin/env bash
# The engine (zentravo-cli's engine mode) against Debian's ffmpeg program on
# the same work: a 30 s 1920x1080 H.264+AAC source copied into MP4, converted
# with the option texts of the PSP H.264, MPEG-4 Movie and MP3 profiles; and
# the PSP job against HandBrakeCLI where it is installed. Runs alternate
# between the programs; prints the medians of wall time and peak memory and
# the medians of their per-run ratios (engine / peer), and the ceiling: the
# ratio the engine would reach with every core busy all the time.
#   bench/engine_vs_ffmpeg.sh [RUNS [CASE...]]   (default 5 runs of each case of
#   copy, psp, movie, mp3, handbrake)
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
runs=${1:-5}
chosen=" ${*:2} "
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
  "movie|mp4|-f mp4 -c:v mpeg4 -aspect 1.778 -r 25/1 -b:v 768k -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k -sameq -vf setdar=1.778,scale=1920:1080|-f mp4 -c:v mpeg4 -aspect 1.778 -r 25/1 -b:v 768k -strict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k -vf setdar=1.778,scale=1920:1080"
  "mp3|mp3|-f mp3 -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq|-f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k"
)

# Prints "seconds kilobytes cpu-seconds" of one run.
measure() {
  local out=$1; shift
  local stats="$work/time.txt"
  /usr/bin/time -o "$stats" -f "%e %M %U %S" "$@" >/dev/null 2>"$work/err.txt" || {
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
  rm -f "$out"
  awk '{ print $1, $2, $3 + $4 }' "$stats"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The middle half of the values: "lower-upper" quartile.
quartiles() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f-%.2f", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'; }

# The PSP job as HandBrakeCLI words it: x264 at 768 kbit/s, level 2.1,
# 480x272 at 25 fps, AAC stereo 44.1 kHz 128 kbit/s, two threads.
handbrake_psp="-e x264 -b 768 --encoder-level 2.1 -w 480 -l 272 --keep-display-aspect -r 25 --cfr -E av_aac -B 128 -R 44.1 -6 stereo -x threads=$threads"

# run WHO OPTIONS OUT: one run of the engine, the ffmpeg program or HandBrakeCLI.
run() {
  local who=$1 options=$2 out=$3
  # shellcheck disable=SC2086
  case $who in
    engine) measure "$out" "$cli" -v error -i "$source" $options -y "$out" ;;
    ffmpeg) measure "$out" ffmpeg -nostdin -v error -i "$source" $options -y "$out" ;;
    handbrake) measure "$out" HandBrakeCLI -i "$source" -o "$out" $options ;;
  esac
}

# compare NAME EXT ENGINE-OPTIONS PEER PEER-OPTIONS: prints one line.
compare() {
  local name=$1 ext=$2 ours=$3 peer=$4 theirs=$5 out="$work/out.$2"
  : >"$work/engine"; : >"$work/peer"
  for ((r = 0; r < runs; r++)); do
    # Alternate which program goes first, so neither always meets a warm cache.
    if [ $((r % 2)) -eq 0 ]; then
      run engine "$ours" "$out" >>"$work/engine"; run "$peer" "$theirs" "$out" >>"$work/peer"
    else
      run "$peer" "$theirs" "$out" >>"$work/peer"; run engine "$ours" "$out" >>"$work/engine"
    fi
  done
  local es fs em fm wr mr
  es=$(cut -d' ' -f1 "$work/engine" | median); fs=$(cut -d' ' -f1 "$work/peer" | median)
  em=$(cut -d' ' -f2 "$work/engine" | median); fm=$(cut -d' ' -f2 "$work/peer" | median)
  # The ratios are medians of each run against the peer's run beside it: on
  # a shared machine whose speed drifts, a pair sees the same speed.
  local ratios
  ratios=$(paste -d' ' "$work/engine" "$work/peer" | awk '{ print $1 / $4 }')
  wr=$(median <<<"$ratios")
  spread=$(quartiles <<<"$ratios")
  mr=$(paste -d' ' "$work/engine" "$work/peer" | awk '{ print $2 / $5 }' | median)
  # The best wall ratio the engine could reach with every core busy all the
  # time: its CPU seconds over the cores, against the peer's wall.
  cr=$(paste -d' ' "$work/engine" "$work/peer" | awk -v c="$threads" '{ print $3 / c / $4 }' | median)
  awk -v n="$name" -v p="$peer" -v es="$es" -v fs="$fs" -v em="$em" -v fm="$fm" -v wr="$wr" -v sp="$spread" -v mr="$mr" -v cr="$cr" \
    'BEGIN { printf "%-6s %-10s %9.2f %9.2f %6.2f %10s   %10.1f %10.1f %6.2f   %7.2f\n", n, p, es, fs, wr, sp, em / 1024, fm / 1024, mr, cr }'
}

# A case runs when no case is named or when it is one of those named.
wanted() { [ "$chosen" = "  " ] || [[ $chosen == *" $1 "* ]]; }

printf "%-6s %-10s %9s %9s %6s %10s   %10s %10s %6s   %7s\n" case peer "engine s" "peer s" ratio "middle" "engine MiB" "peer MiB" ratio ceiling
for entry in "${cases[@]}"; do
  IFS='|' read -r name ext ours theirs <<<"$entry"
  wanted "$name" && compare "$name" "$ext" "$ours" ffmpeg "$theirs"
done
if wanted handbrake; then
  if command -v HandBrakeCLI >/dev/null; then
    IFS='|' read -r _ _ psp _ <<<"${cases[1]}"
    compare psp mp4 "$psp" handbrake "$handbrake_psp"
  else
    echo "(HandBrakeCLI is not installed: no second peer)"
  fi
fi
echo "middle: the middle half of the per-pair wall ratios"
echo "goals against ffmpeg: copy wall <= 1.05; psp and movie wall <= 0.95 and memory <= 1.10"
