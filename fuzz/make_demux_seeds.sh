#!/usr/bin/env bash
# Makes the demux target's seeds in fuzz/corpus/demux: a few kilobytes of
# each container the test fixtures use, from the libraries' test patterns.
# The seeds are checked in; rerun this only to change them.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/corpus/demux
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y -bitexact "$@"; }
video=(-f lavfi -i testsrc2=size=64x48:rate=10:duration=0.5)
audio=(-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5)
h264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 3 -bf 2)

ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a aac -b:a 16k "$out/h264_aac.mp4"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a aac -b:a 16k -f mov "$out/h264_aac.mov"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a aac -b:a 16k "$out/h264_aac.mkv"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a mp2 -b:a 32k "$out/h264_mp2.ts"
ff "${video[@]}" "${audio[@]}" -c:v mpeg2video -b:v 100k -c:a mp2 -b:a 32k -f vob "$out/mpeg2_mp2.vob"
ff "${video[@]}" "${audio[@]}" -c:v mpeg4 -b:v 100k -c:a libmp3lame -b:a 32k "$out/mpeg4_mp3.avi"
ff "${video[@]}" "${h264[@]}" -f h264 "$out/video.h264"
ff "${video[@]}" -frames:v 1 "$out/still.png"
ff "${audio[@]}" -c:a libmp3lame -b:a 32k "$out/audio.mp3"
ff "${audio[@]}" -c:a aac -b:a 16k -f adts "$out/audio.aac"
ff "${audio[@]}" -c:a ac3 -b:a 64k "$out/audio.ac3"
ff "${audio[@]}" -t 0.1 -c:a pcm_s16le "$out/audio.wav"
printf '1\r\n00:00:00,100 --> 00:00:00,400\r\nHi\r\n' > "$out/cue.srt"
