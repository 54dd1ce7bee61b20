#!/usr/bin/env bash
# Decoding a DVD title through "opendvd:" with zentravo-cli versus the ffmpeg
# program decoding the title's video file, both to the null muxer; the best
# of three runs each, and their ratio.
# Usage: bench/dvd_read.sh [build folder] [seconds of title]   (default build/test, 60)
set -euo pipefail
shopt -s inherit_errexit  # a failing run inside $(...) ends the script
cd "$(dirname "$0")/.."
build=${1:-build/test}
seconds=${2:-60}
cli="$build/cli/zentravo-cli"
[ -x "$cli" ] || { echo "build zentravo-cli first ($cli)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One title: NTSC MPEG-2 with a 5.1 AC-3 track, as discs carry them.
ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -target ntsc-dvd -b:v 5000k -ac 6 -b:a 384k "$work/title.mpg"
cat > "$work/dvd.xml" <<XML
<dvdauthor dest="$work/disc">
  <vmgm/>
  <titleset><titles><video format="ntsc" aspect="4:3"/><pgc><vob file="$work/title.mpg" chapters="0"/></pgc></titles></titleset>
</dvdauthor>
XML
VIDEO_FORMAT=NTSC dvdauthor -x "$work/dvd.xml" >/dev/null 2>&1
vob="$work/disc/VIDEO_TS/VTS_01_1.VOB"

best() {  # the best wall time of three runs of "$@", in ms
  local best=0 start end took
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    took=$(( (end - start) / 1000000 ))
    if [ "$best" -eq 0 ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}

ours=$(best "$cli" -v error -i "opendvd:$work/disc|Title=1" -f null -y /dev/null)
peer=$(best ffmpeg -nostdin -v error -i "$vob" -f null -)
awk -v a="$ours" -v b="$peer" -v s="$seconds" 'BEGIN {
  printf "title of %d s, %s\nzentravo-cli opendvd: %.2f s\nffmpeg on the VOB:    %.2f s\nratio: %.2f (goal <= 1.2)\n",
         s, "NTSC MPEG-2 + AC-3 5.1", a/1000, b/1000, a/b }'
