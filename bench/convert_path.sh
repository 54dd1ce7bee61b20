#!/usr/bin/env bash
# What the window's path costs over the engine: the same job converted by
# "zentravo-cli convert --profile" (the window's controllers: carried
# libraries, settings, the Output Options logic with its source preview,
# the checks before a run, the queue) and by the engine mode given the very
# option text that path builds ("zentravo-cli options"). Runs alternate
# between the two; prints the medians of wall time, CPU time (user + system)
# and peak memory (max RSS) with the medians of the pairs' ratios on a 30 s 1080p H.264+AAC
# source, and on a 1 s one the median differences of the alternating pairs
# in ms and MiB, against the goals. Also checks that both wrote the same
# bytes (the option text fixes -threads).
# The machine may be shared: the load (uptime) before and after is printed.
#   bench/convert_path.sh [RUNS] [SHORT_RUNS]   (default 5 runs on the 30 s
#                                                file, 3 x RUNS on the 1 s one)
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
runs=${1:-5}
short_runs=${2:-$((3 * runs))}
. bench/common.sh
build_bench zentravo-cli
cli="$build/cli/zentravo-cli"
profile="Sony PSP MPEG-4 H264 Movie (*.mp4)"
long=$(source_1080p_with_sound)
short=$(media src1080_1s.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=1 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 2 \
  -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "load before: $(uptime | sed 's/.*load average/load average/')"

# Prints "wall_s cpu_s maxrss_kb" of one run of the command.
measure() {
  local stats="$work/time.txt"
  /usr/bin/time -o "$stats" -f "%e %U %S %M" "$@" >/dev/null 2>"$work/err.txt" || {
    echo "failed: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
  awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$stats"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Sets engine_cmd: the engine mode given the option text the convert path
# builds for SOURCE (line 1 the input options, line 2 the output options),
# all but the output's name.
engine_command() {
  local source=$1 texts input output
  texts=$("$cli" options --profile "$profile" "$source")
  input=$(sed -n 1p <<<"$texts")
  output=$(sed -n 2p <<<"$texts")
  local -a in_args out_args
  eval "in_args=($input)"
  eval "out_args=($output)"
  engine_cmd=("$cli" "${in_args[@]}" -i "$source" "${out_args[@]}")
}

# Runs both paths on SOURCE RUNS times, alternating which goes first; leaves
# "wall cpu kb" lines in $work/engine and $work/convert, a pair per line.
run_pairs() {
  local source=$1 count=$2
  engine_command "$source"
  : >"$work/engine"; : >"$work/convert"
  mkdir -p "$work/e" "$work/c"
  for ((r = 0; r < count; r++)); do
    for who in $([ $((r % 2)) -eq 0 ] && echo "engine convert" || echo "convert engine"); do
      rm -rf "$work/e"/* "$work/c"/*
      if [ "$who" = engine ]; then
        measure "${engine_cmd[@]}" "$work/e/out.mp4" >>"$work/engine"
        cp "$work/e/out.mp4" "$work/engine.mp4"
      else
        measure "$cli" convert --profile "$profile" --out "$work/c" "$source" >>"$work/convert"
        cp "$work/c"/*.mp4 "$work/convert.mp4"
      fi
    done
  done
  if cmp -s "$work/engine.mp4" "$work/convert.mp4"; then same=yes; else same=NO; fi
}

# column N of the runs of one path, its median
med() { cut -d' ' -f"$2" "$work/$1" | median; }
# median of the per-pair differences convert - engine of column N
pair_diff() { paste -d' ' "$work/convert" "$work/engine" | awk -v n="$1" '{ print $n - $(n + 3) }' | median; }
# median of the per-pair ratios convert / engine of column N: a pair sees
# the same speed of a machine whose speed drifts
pair_ratio() { paste -d' ' "$work/convert" "$work/engine" | awk -v n="$1" '{ print $n / $(n + 3) }' | median; }

run_pairs "$long" "$runs"
awk -v ew="$(med engine 1)" -v cw="$(med convert 1)" -v ec="$(med engine 2)" -v cc="$(med convert 2)" \
  -v em="$(med engine 3)" -v cm="$(med convert 3)" -v rw="$(pair_ratio 1)" -v rc="$(pair_ratio 2)" \
  -v n="$runs" -v same="$same" 'BEGIN {
  printf "30 s 1080p, PSP H.264, medians of %d alternating runs (ratio: median of the pairs):\n", n
  printf "  wall   engine %7.2f s   convert %7.2f s   ratio %.3f   (goal <= 1.02)\n", ew, cw, rw
  printf "  CPU    engine %7.2f s   convert %7.2f s   ratio %.3f   (goal <= 1.02)\n", ec, cc, rc
  printf "  peak   engine %7.1f MiB convert %7.1f MiB ratio %.3f, %+.1f MiB (goal <= +10 MiB)\n",
         em / 1024, cm / 1024, cm / em, (cm - em) / 1024
  printf "  same output bytes: %s\n", same }'

run_pairs "$short" "$short_runs"
awk -v ew="$(med engine 1)" -v cw="$(med convert 1)" -v ec="$(med engine 2)" -v cc="$(med convert 2)" \
  -v em="$(med engine 3)" -v cm="$(med convert 3)" -v dw="$(pair_diff 1)" -v dc="$(pair_diff 2)" \
  -v dm="$(pair_diff 3)" -v n="$short_runs" -v same="$same" 'BEGIN {
  printf "1 s 1080p, PSP H.264, medians of %d alternating runs (difference: median of the pairs):\n", n
  printf "  wall   engine %7.3f s   convert %7.3f s   ratio %.3f   difference %+5.0f ms (goal <= 30 ms)\n",
         ew, cw, cw / ew, dw * 1000
  printf "  CPU    engine %7.3f s   convert %7.3f s   ratio %.3f   difference %+5.0f ms (goal <= 30 ms)\n",
         ec, cc, cc / ec, dc * 1000
  printf "  peak   engine %7.1f MiB convert %7.1f MiB ratio %.3f   difference %+5.1f MiB (goal <= 10 MiB)\n",
         em / 1024, cm / 1024, cm / em, dm / 1024
  printf "  same output bytes: %s\n", same }'

# Wall and CPU time drift with a shared machine's speed; the instructions
# both paths execute do not. Counted under callgrind on a 4 s cut of the
# long source (about a minute).
if command -v valgrind >/dev/null; then
  cut4="$work/cut4.mp4"
  ffmpeg -hide_banner -loglevel error -nostdin -y -i "$long" -t 4 -c copy "$cut4"
  engine_command "$cut4"
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  rm -rf "$work/c"/*
  ci=$(count "$cli" convert --profile "$profile" --out "$work/c" "$cut4")
  ei=$(count "${engine_cmd[@]}" "$work/e/out.mp4")
  awk -v c="$ci" -v e="$ei" 'BEGIN {
    printf "4 s 1080p, instructions executed (callgrind): engine %.3f G, convert %.3f G, ratio %.4f (goal <= 1.02)\n",
           e / 1e9, c / 1e9, c / e }'
fi

echo "load after:  $(uptime | sed 's/.*load average/load average/')"
echo "The start of the window and its first preview: bench/gui_startup.sh"
