#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts Zentravo. On a
# machine without a display it says so and makes a short demo conversion
# with the console program instead.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/ui/zentravo
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): Zentravo's window cannot open here."
echo "Making a demo conversion with zentravo-cli instead."
cli=build/release/cli/zentravo-cli
"$cli" --version

# A short demo conversion from the libraries' own test sources with the option
# text of the "To PSP" profile (H.264 480x272, AAC 128 kbit/s).
mkdir -p build/demo
out="$PWD/build/demo/demo_psp.mp4"
"$cli" -v warning \
  -f lavfi -i testsrc2=size=640x480:rate=25:duration=5 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=5 \
  -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k \
  -mbd 2 -coder 1 -cmp 2 -subcmp 2 -threads "$(nproc)" -vf "scale=480:272" -y "$out"
echo "Demo conversion written to $out"
