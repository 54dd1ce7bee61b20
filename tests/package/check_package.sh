#!/usr/bin/env bash
# Checks the built .deb without installing it: unpacked into a temporary
# root, its layout is whole, its programs run on the system's media
# libraries and its DVD plug-in reads a disc.
#   check_package.sh PACKAGE.deb
set -euo pipefail
deb=${1:?usage: check_package.sh PACKAGE.deb}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
fail() { echo "FAIL: $*" >&2; exit 1; }
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# The layout, as a `cmake --install` gives it, with the pages compressed.
"$(dirname "$0")/../support/check_layout.sh" "$usr" .gz
[ -e "$usr/share/doc/zentravo/copyright" ] || fail "no copyright file"
for program in bin/zentravo bin/zentravo-cli; do
  [ "$(readelf -d "$usr/$program" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')" = '$ORIGIN/../lib/zentravo' ] ||
    fail "$program does not look for its libraries in lib/zentravo"
  # The media libraries are the system's: no copies inside the program.
  [ "$(stat -c %s "$usr/$program")" -lt 15000000 ] || fail "$program carries libraries"
done
for page in zentravo zentravo-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

# The programs run from the unpacked tree; nothing is written into the
# temporary folder (no private library folder).
export TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
mkdir -p "$TMPDIR"
"$usr/bin/zentravo" --version | grep -q '^Zentravo 3' || fail "zentravo --version"
"$usr/bin/zentravo-cli" --version >"$work/version"
grep -q 'libavcodec' "$work/version" || fail "zentravo-cli --version lists no media library"
"$usr/bin/zentravo-cli" --profiles | grep -q 'PSP' || fail "zentravo-cli --profiles lists no PSP profile"

ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 \
   -c:v libx264 -c:a aac "$work/source.mp4"
mkdir -p "$work/out"
"$usr/bin/zentravo-cli" convert --profile "MPEG-4 Movie (*.mp4)" --out "$work/out" "$work/source.mp4" >"$work/convert.log" 2>&1 ||
  { cat "$work/convert.log" >&2; fail "the conversion failed"; }
output=$(find "$work/out" -type f -name '*.mp4')
[ -n "$output" ] || fail "no output file"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$output")
python3 -c 'import sys; sys.exit(0 if abs(float(sys.argv[1]) - 2) < 0.2 else 1)' "$duration" ||
  fail "the output lasts $duration s"
[ -z "$(ls -A "$TMPDIR")" ] || fail "the programs left files in the temporary folder: $(ls -A "$TMPDIR")"

# The DVD plug-in, found in lib/zentravo, reads a one-title disc.
(cd "$work" && ff -f lavfi -i testsrc=size=720x576:rate=25:duration=2 -f lavfi -i sine=duration=2 \
   -target pal-dvd title.mpg &&
 VIDEO_FORMAT=PAL dvdauthor -o disc -t title.mpg >/dev/null 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o disc -T >/dev/null 2>&1)
"$usr/bin/zentravo-cli" dvd list "$work/disc" >"$work/dvd.log" 2>&1 || { cat "$work/dvd.log" >&2; fail "dvd list"; }
grep -q 'Title 1 .* 2.00 sec' "$work/dvd.log" || { cat "$work/dvd.log" >&2; fail "the disc's title is not listed"; }
echo "package checked: $(basename "$deb")"
