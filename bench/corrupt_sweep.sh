#!/usr/bin/env bash
# Damaged-media sweep: makes damaged variants of small sources of several
# containers and converts each with zentravo-cli (engine mode) and with the
# ffmpeg program to the same output. Lists where the engine crashes, hangs
# or fails on a file the ffmpeg program converts. Never run by the tests.
#
#   bench/corrupt_sweep.sh [CLI] [WORKDIR]
#
# CLI defaults to the sanitizer build (build/sanitize/cli/zentravo-cli), so a
# memory fault is a report, not luck. The environment may set SEED, OUT_EXT
# (mkv), TIMEOUT (120 s), ONLY (a source name pattern) and MAKE_ONLY (make
# the variants, convert nothing). The damage is seeded: the same SEED gives
# the same variants. A new source is one line in make_sources; a new kind of
# damage is one function called in make_variants.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build/sanitize/cli/zentravo-cli}
work=${2:-$(mktemp -d /tmp/zv-corrupt.XXXXXX)}
seed=${SEED:-1234}
out_ext=${OUT_EXT:-mkv}
limit=${TIMEOUT:-120}
only=${ONLY:-}
[ -x "$cli" ] || { echo "no CLI at $cli (build it, or pass its path)" >&2; exit 2; }
mkdir -p "$work/src" "$work/var" "$work/out" "$work/log"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# libx264 leaks the strings of its settings when it refuses to open.
printf 'leak:libx264.so\n' > "$work/lsan.supp"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$work/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
v2() { echo -f lavfi -i testsrc2=size=320x240:rate=25:duration=2; }
a2() { echo -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2; }

make_sources() {
  local s=$work/src
  [ -e "$s/.done" ] && return
  ff $(v2) $(a2) -c:v mpeg1video -c:a mp2 -f mpeg "$s/ps.mpg"
  ff $(v2) $(a2) -c:v mpeg2video -c:a ac3 -ar 48000 -f vob "$s/dvd.vob"
  ff $(v2) $(a2) -c:v libx264 -preset ultrafast -c:a aac -f mpegts "$s/ts.ts"
  ff $(v2) $(a2) -c:v libx264 -preset ultrafast -bf 2 -c:a aac "$s/mp4.mp4"
  ff $(v2) $(a2) -c:v mpeg4 -c:a libvorbis "$s/mkv.mkv"
  ff $(v2) $(a2) -c:v mpeg4 -vtag XVID -c:a libmp3lame "$s/avi.avi"
  ff $(a2) -ac 2 -c:a libmp3lame -b:a 128k "$s/mp3.mp3"
  ff $(a2) -ac 2 -c:a pcm_s16le "$s/wav.wav"
  ff $(a2) -ac 2 -c:a aac -f adts "$s/aac.aac"
  ff $(a2) -c:a flac "$s/flac.flac"
  ff $(a2) -c:a libvorbis "$s/ogg.ogg"
  ff $(v2) -c:v libx264 -preset ultrafast -bf 2 -f h264 "$s/h264.h264"
  touch "$s/.done"
}

# Seeded offsets: RANDOM is reseeded per variant, two draws make 30 bits.
rand_below() { echo $(( ((RANDOM << 15) | RANDOM) % $1 )); }
put_bytes() {  # FILE OFFSET HEX...
  local file=$1 offset=$2; shift 2
  local text=""
  for byte in "$@"; do text+="\\x$byte"; done
  printf "$text" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
flip_byte() {  # FILE OFFSET: every bit of the byte inverted
  local old
  old=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  put_bytes "$1" "$2" "$(printf %02x $(( (old ^ 0xFF) & 0xFF )))"
}
# First offset of a byte pattern (grep -P escapes), or nothing.
find_marker() { LC_ALL=C grep -obUaP "$2" "$1" 2>/dev/null | head -1 | cut -d: -f1; }

variant() { cp "$1" "$work/var/$2"; echo "$work/var/$2"; }

# Bytes flipped at seeded offsets: half anywhere, half in the first 4 KiB
# where the headers live.
flips() {
  local src=$1 base=$2 size=$3 count seedno file i
  for count in 1 8; do
    for seedno in 1 2 3 4 5 6 7 8; do
      RANDOM=$((seed + seedno * 131 + count))
      file=$(variant "$src" "$base.flip${count}_$seedno.${src##*.}")
      for ((i = 0; i < count; ++i)); do
        if (( seedno % 2 )); then flip_byte "$file" "$(rand_below "$size")"
        else flip_byte "$file" "$(rand_below $(( size < 4096 ? size : 4096 )))"; fi
      done
    done
  done
}
truncations() {
  local src=$1 base=$2 size=$3 part
  for part in 5 33 50 90 99; do
    head -c $(( size * part / 100 )) "$src" > "$work/var/$base.cut$part.${src##*.}"
  done
  head -c 1000 "$src" > "$work/var/$base.cut1000b.${src##*.}"
}
zeroed() {
  local src=$1 base=$2 size=$3 file
  file=$(variant "$src" "$base.zero_head.${src##*.}")
  dd if=/dev/zero of="$file" bs=1 count=64 conv=notrunc status=none
  file=$(variant "$src" "$base.zero_mid.${src##*.}")
  dd if=/dev/zero of="$file" bs=1 seek=$(( size / 2 )) count=4096 conv=notrunc status=none
}
# Size and count fields set to huge values, where the container has them:
# NAME PATTERN SKIP BYTES... (bytes written SKIP bytes after the pattern).
huge() {
  local src=$1 base=$2 name pattern skip at file
  while read -r name pattern skip bytes; do
    [ -n "$name" ] || continue
    at=$(find_marker "$src" "$pattern")
    [ -n "$at" ] || continue
    file=$(variant "$src" "$base.huge_$name.${src##*.}")
    # shellcheck disable=SC2086
    put_bytes "$file" $(( at + skip )) $bytes
  done < <(huge_fields "${src##*.}")
}
huge_fields() {
  case $1 in
    mp4) printf '%s\n' 'moov moov -4 7f ff ff ff' 'stsz stsz 12 7f ff ff ff' 'stco stco 8 7f ff ff ff' \
                       'mdat mdat -4 7f ff ff ff' ;;
    mkv) printf '%s\n' 'segment \x18\x53\x80\x67 4 01 ff ff ff ff ff ff fe' \
                       'cluster \x1f\x43\xb6\x75 4 08' 'tracks \x16\x54\xae\x6b 4 08' ;;
    avi) printf '%s\n' 'riff RIFF 4 ff ff ff 7f' 'hdrl hdrl -4 ff ff ff 7f' 'movi movi -4 ff ff ff 7f' \
                       'strh strh 4 ff ff ff 7f' 'idx1 idx1 4 ff ff ff 7f' ;;
    wav) printf '%s\n' 'riff RIFF 4 ff ff ff 7f' 'fmt fmt\x20 4 ff ff ff 7f' 'data data 4 ff ff ff 7f' ;;
    mpg|vob) printf '%s\n' 'pes \x00\x00\x01\xe0 4 ff ff' 'audio_pes \x00\x00\x01[\xc0\xbd] 4 ff ff' \
                           'sysheader \x00\x00\x01\xbb 4 ff ff' 'seqhdr \x00\x00\x01\xb3 4 ff ff ff' ;;
    ts) printf '%s\n' 'pes \x00\x00\x01\xe0 4 ff ff' 'pmt_len \x47\x50\x00 6 bf ff' ;;
    flac) printf '%s\n' 'streaminfo fLaC 5 ff ff ff' 'blocksize fLaC 8 ff ff ff ff' ;;
    ogg) printf '%s\n' 'segments OggS 26 ff' 'vorbis_rate \x01vorbis 12 ff ff ff 7f' ;;
    mp3) printf '%s\n' 'id3 ID3 6 7f 7f 7f 7f' ;;
    aac) printf '%s\n' 'adts_len \xff\xf1 3 83 ff ff' ;;
    h264) printf '%s\n' 'sps \x00\x00\x00\x01\x67 5 ff ff ff ff' 'pps \x00\x00\x00\x01\x68 5 ff ff' ;;
  esac
}

make_variants() {
  local src base size
  for src in "$work"/src/*.*; do
    base=$(basename "${src%.*}")
    [ -z "$only" ] || [[ $base == $only ]] || continue
    size=$(stat -c %s "$src")
    flips "$src" "$base" "$size"
    truncations "$src" "$base" "$size"
    zeroed "$src" "$base" "$size"
    huge "$src" "$base"
  done
}

make_sources
rm -f "$work"/var/*
make_variants
if [ -n "${MAKE_ONLY:-}" ]; then echo "$(ls "$work/var" | wc -l) variants in $work/var"; exit 0; fi

report=$work/report.tsv
printf 'variant\tengine\tffmpeg\tverdict\n' > "$report"
crashes=0 hangs=0 fails=0 total=0
for file in "$work"/var/*; do
  name=$(basename "$file")
  total=$((total + 1))
  # (In a group of its own, the shell's note on a killed command stays out of the list.)
  { timeout -k 5 "$limit" "$cli" -y -i "$file" "$work/out/engine.$out_ext" > "$work/log/$name.engine" 2>&1; } 2>/dev/null
  engine=$?
  timeout -k 5 "$limit" ffmpeg -nostdin -hide_banner -y -i "$file" "$work/out/ffmpeg.$out_ext" > "$work/log/$name.ffmpeg" 2>&1
  peer=$?
  verdict=ok
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/log/$name.engine"; then
    verdict=CRASH; crashes=$((crashes + 1))
  elif (( engine == 124 || engine == 137 )); then
    (( peer == 124 || peer == 137 )) || { verdict=HANG; hangs=$((hangs + 1)); }
  elif (( engine >= 128 )); then
    verdict=CRASH; crashes=$((crashes + 1))
  elif (( engine != 0 && peer == 0 )); then
    verdict=FAIL; fails=$((fails + 1))
  fi
  printf '%s\t%d\t%d\t%s\n' "$name" "$engine" "$peer" "$verdict" >> "$report"
  [ "$verdict" = ok ] || echo "$verdict $name (engine $engine, ffmpeg $peer): $work/log/$name.engine"
done
echo "variants: $total  crashes: $crashes  hangs: $hangs  fails where ffmpeg converts: $fails"
echo "report: $report"
