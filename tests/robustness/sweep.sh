#!/usr/bin/env bash
# Damaged-media sweep: N seeded variants of the media fixtures and of the DVD
# folders, each run through zentravo-cli's engine mode, its queue ("convert")
# and, for DVD folders, "dvd list" and "dvd convert"; the same variants go
# through the ffmpeg program for comparison. Fails on a crash, a hang or a
# file destroyed.
#
#   sweep.sh [N] [SEED] [CLI]
#
# N defaults to 300 and SEED to a fixed value: the same files every run. CLI
# (or ZV_CLI) defaults to the test build's zentravo-cli; ZV_FIXTURES to the
# build's fixture folder. SWEEP_WORK keeps the variants, logs and results
# in that folder instead of a temporary one; SWEEP_JOBS (2) variants run at
# once; SWEEP_PEER=0 leaves the ffmpeg program out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
count=${1:-300}
seed=${2:-7351}
cli=${3:-${ZV_CLI:-$here/../../build/test/cli/zentravo-cli}}
[ -x "$cli" ] || { echo "no zentravo-cli at $cli" >&2; exit 2; }
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
fixtures=${ZV_FIXTURES:-$(dirname "$cli")/../tests/fixtures}
limit=60
profile="MPEG-4 Movie (*.mp4)"
audio_profile="MP3 Audio (*.mp3)"
jobs=${SWEEP_JOBS:-2}
peer=${SWEEP_PEER:-1}
# The engine mode's and the ffmpeg program's conversion: the first 2 s.
short=(-t 2 -c:v mpeg4 -c:a ac3)

if [ -n "${SWEEP_WORK:-}" ]; then
  work=$SWEEP_WORK
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/zv-sweep.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
# The program's settings and library folders stay inside the sweep.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

python3 "$here/damage.py" "$fixtures" "$work/var" "$count" "$seed"

# Checksums of every file below the folders given, one "sum path" a line.
sums() { find "$@" -type f -print0 | sort -z | xargs -0r md5sum; }

# A folder with a file that must survive any run, plus the names given
# (files a run may be asked not to replace).
out_folder() {
  local dir=$1 name
  shift
  mkdir -p "$dir"
  echo "kept" > "$dir/keep.txt"
  for name in "$@"; do echo "an earlier output" > "$dir/$name"; done
}

# run NAME INPUT OUTDIR MAY_CHANGE COMMAND...: one case, classified into
# results.tsv: path, variant, outcome, destroyed (0/1), exit status, seconds.
# MAY_CHANGE names a file of OUTDIR a successful run replaces.
run() {
  local name=$1 input=$2 dir=$3 may_change=$4 log status outcome destroyed=0 start sum path
  shift 4
  log=$work/log/$id.$name
  sums "$input" "$dir" > "$log.before"
  start=$EPOCHREALTIME
  status=0
  { timeout -k 5 "$limit" "$@" < /dev/null > "$log" 2>&1; } 2>/dev/null || status=$?
  if grep -qE 'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|terminate called|Assertion .* failed' "$log"; then
    outcome=crash
  elif (( status == 124 || status == 137 )); then
    outcome=hang
  elif (( status > 128 )); then
    outcome=crash
  elif (( status == 0 )); then
    outcome=success
  elif [ -s "$log" ]; then
    outcome=error
  else
    outcome=silent
  fi
  # Every file there before is there after, unchanged; a successful run
  # may replace the one it was told to.
  while read -r sum path; do
    [ "$status" = 0 ] && [ "$path" = "$dir/$may_change" ] && continue
    [ -f "$path" ] && [ "$(md5sum < "$path" | cut -d' ' -f1)" = "$sum" ] || destroyed=1
  done < "$log.before"
  printf '%s\t%s\t%s\t%d\t%d\t%s\n' "$name" "$id" "$outcome" "$destroyed" "$status" \
    "$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }")" >> "$work/results.tsv"
}

# ffmpeg_run INPUT: whether the ffmpeg program converts it (exit 0 and a
# packet written), as a line of peer.tsv.
ffmpeg_run() {
  local out=$work/out/$id/ffmpeg.mkv converts=0
  if timeout -k 5 "$limit" ffmpeg -nostdin -hide_banner -y -i "$1" "${short[@]}" "$out" > "$work/log/$id.ffmpeg" 2>&1 &&
    [ "$(ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$out" |
      awk '{ n += $1 } END { print n + 0 }')" -gt 0 ]; then converts=1; fi
  printf '%s\t%d\n' "$id" "$converts" >> "$work/peer.tsv"
}

# One variant through every path that takes it.
sweep_one() {
  local id=$1 kind=$2 path=$3 source=$4 damage=$5 out=$work/out/$1 stem
  if [ "$kind" = media ]; then
    stem=$(basename "${path%.*}")
    out_folder "$out/engine" engine.mkv
    run engine "$path" "$out/engine" engine.mkv "$cli" -y -i "$path" "${short[@]}" "$out/engine/engine.mkv"
    # A video profile refuses a source without pictures, so those take the audio one.
    local queue_profile=$profile ext=mp4
    case $source in *.mp3 | *.wav | *.aac | *.ac3) queue_profile=$audio_profile ext=mp3 ;; esac
    out_folder "$out/queue" "$stem.$ext"
    run convert "$path" "$out/queue" - "$cli" convert --profile "$queue_profile" --out "$out/queue" "$path"
    [ "$peer" = 0 ] || ffmpeg_run "$path"
  else
    run "dvd list" "$path" "$path" - "$cli" dvd list "$path"
    # A folder's volume is called DVD: that is the name the output takes.
    out_folder "$out/queue" DVD.mp4
    run "dvd convert" "$path" "$out/queue" - "$cli" dvd convert "$path" --titles 1 --profile "$profile" \
      --out "$out/queue"
    # The ffmpeg program reads no title table: it is compared on the
    # title's video file, where that is what was damaged.
    case $peer:$damage in 1:VTS_01_1.VOB*) ffmpeg_run "$path/VIDEO_TS/VTS_01_1.VOB" ;; esac
  fi
  rm -rf "$out"
}

mkdir -p "$work/log" "$work/out"
: > "$work/results.tsv"
: > "$work/peer.tsv"
started=$(date +%s)
running=0
while IFS=$'\t' read -r id kind path source damage; do
  sweep_one "$id" "$kind" "$path" "$source" "$damage" &
  if (( ++running >= jobs )); then
    wait -n || true
    running=$((running - 1))
  fi
done < "$work/var/manifest.tsv"
wait
seconds=$(( $(date +%s) - started ))

manifest=$work/var/manifest.tsv
echo "Damaged-media sweep: $count variants, seed $seed, $seconds s ($cli)"
awk -F'\t' '
  { n[$1]++; c[$1, $3]++; d[$1] += $4 }
  END {
    k = split("engine,convert,dvd list,dvd convert", name, ",")
    fmt = "%-12s %6s %13s %10s %8s %6s %16s\n"
    printf fmt, "path", "cases", "clean errors", "successes", "crashes", "hangs", "files destroyed"
    for (i = 1; i <= k; i++) {
      p = name[i]
      if (!n[p]) continue
      printf fmt, p, n[p], c[p, "error"] + 0, c[p, "success"] + 0, c[p, "crash"] + 0, c[p, "hang"] + 0, d[p]
      t[0] += n[p]; t[1] += c[p, "error"]; t[2] += c[p, "success"]; t[3] += c[p, "crash"]; t[4] += c[p, "hang"]
      t[5] += d[p]; t[6] += c[p, "silent"]
    }
    printf fmt, "all", t[0], t[1], t[2], t[3], t[4], t[5]
    if (t[6]) printf "errors without a message: %d\n", t[6]
  }' "$work/results.tsv"

echo
echo "Faults (path, variant, outcome, destroyed, exit status):"
awk -F'\t' -v m="$manifest" '
  BEGIN { while ((getline line < m) > 0) { split(line, f, "\t"); what[f[1]] = f[4] " (" f[5] ")" } }
  $3 == "crash" || $3 == "hang" || $3 == "silent" || $4 == 1 {
    printf "  %-12s %s %s destroyed=%s exit=%s  %s\n", $1, $2, $3, $4, $5, what[$2]; bad++ }
  END { if (!bad) print "  none" }' "$work/results.tsv"

echo
echo "The ffmpeg program converts, zentravo-cli does not (engine mode / queue):"
[ "$peer" = 0 ] && echo "  not compared (SWEEP_PEER=0)"
awk -F'\t' -v m="$manifest" -v r="$work/results.tsv" '
  BEGIN {
    while ((getline line < m) > 0) { split(line, f, "\t"); what[f[1]] = f[4] " (" f[5] ")" }
    while ((getline line < r) > 0) { split(line, f, "\t"); ok[f[2], f[1]] = f[3] == "success" }
  }
  $2 == 1 {
    compared++
    e = ((($1, "engine") in ok) ? ok[$1, "engine"] : 1)
    q = ((($1, "convert") in ok) ? ok[$1, "convert"] : ok[$1, "dvd convert"])
    if (!e || !q) { printf "  %s %s/%s  %s\n", $1, e ? "ok" : "FAILS", q ? "ok" : "FAILS", what[$1]; miss++ }
  }
  END { printf "  %d of %d variants the ffmpeg program converts\n", miss + 0, compared + 0 }' "$work/peer.tsv"

! awk -F'\t' '$3 == "crash" || $3 == "hang" || $4 == 1 { bad = 1 } END { exit !bad }' "$work/results.tsv"
