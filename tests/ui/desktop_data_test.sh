#!/usr/bin/env bash
# The AppStream metadata validates and agrees with the menu entry and the
# program's version; the icon's PNGs have their sizes and still match the SVG
# (scripts/render-icons.sh was rerun after the last edit).
set -euo pipefail
source=${1:?usage: desktop_data_test.sh SOURCE_DIR VERSION}
version=${2:?usage: desktop_data_test.sh SOURCE_DIR VERSION}
data=$source/ui/data
metainfo=$data/org.zentravo.Zentravo.metainfo.xml

# Warnings fail too: appstreamcli's status is 0 with infos and pedantic notes only.
if ! report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || grep -q '^[EW]:' <<<"$report"; then
  echo "$report" >&2
  exit 1
fi

python3 - "$data" "$version" <<'EOF'
import struct, subprocess, sys, zlib
import xml.etree.ElementTree as ElementTree

data, version = sys.argv[1], sys.argv[2]
failures = []

def check(condition, message):
    if not condition:
        failures.append(message)

component = ElementTree.parse(f"{data}/org.zentravo.Zentravo.metainfo.xml").getroot()
with open(f"{data}/org.zentravo.Zentravo.desktop") as entry:
    line = next(l for l in entry if l.startswith("MimeType="))
desktop_types = [t for t in line.strip().removeprefix("MimeType=").split(";") if t]
metainfo_types = [t.text for t in component.findall("provides/mediatype")]
check(sorted(metainfo_types) == sorted(desktop_types),
      f"mediatypes differ from the menu entry's MimeType: only in metainfo "
      f"{sorted(set(metainfo_types) - set(desktop_types))}, only in the entry "
      f"{sorted(set(desktop_types) - set(metainfo_types))}, listed twice "
      f"{sorted({t for t in metainfo_types if metainfo_types.count(t) > 1})}")
newest = component.find("releases/release")
check(newest is not None and newest.get("version") == version,
      f"newest release is {newest.get('version') if newest is not None else None}, the project is {version}")
check(sorted(b.text for b in component.findall("provides/binary")) == ["zentravo", "zentravo-cli"],
      "provided binaries are not zentravo and zentravo-cli")

def pixels(png):
    """Width, height and RGBA rows of an 8-bit RGBA PNG (what rsvg-convert writes)."""
    check(png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, idat = 8, b""
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 6):
                return width, height, None
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - 4] if x >= 4 else 0
            up, corner = previous[x], previous[x - 4] if x >= 4 else 0
            if kind == 1: row[x] = (row[x] + left) & 255
            elif kind == 2: row[x] = (row[x] + up) & 255
            elif kind == 3: row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                guess = min((abs(p - left), 0, left), (abs(p - up), 1, up), (abs(p - corner), 2, corner))[2]
                row[x] = (row[x] + guess) & 255
        rows.append(row)
        previous = row
    return width, height, rows

svg, svg_parsed = f"{data}/icons/org.zentravo.Zentravo.svg", False
try:
    root = ElementTree.parse(svg).getroot()
    check(root.tag == "{http://www.w3.org/2000/svg}svg" and root.get("viewBox") == "0 0 128 128",
          "the SVG's root is not a square svg element of 128 units")
    svg_parsed = True
except ElementTree.ParseError as error:
    failures.append(f"the SVG is not well-formed: {error}")

for size in (16, 24, 32, 48, 64, 128, 256):
    path = f"{data}/icons/{size}x{size}/org.zentravo.Zentravo.png"
    try:
        with open(path, "rb") as file:
            width, height, committed = pixels(file.read())
    except OSError as error:
        failures.append(str(error))
        continue
    check((width, height) == (size, size), f"{path} is {width}x{height}")
    check(committed is not None, f"{path} is not 8-bit RGBA")
    if (width, height) != (size, size) or committed is None or not svg_parsed:
        continue
    rendered = pixels(subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), svg],
                                     check=True, capture_output=True).stdout)[2]
    worst = max(abs(a - b) for old, new in zip(committed, rendered) for a, b in zip(old, new))
    check(worst <= 2, f"{path} differs from the SVG by up to {worst}: rerun scripts/render-icons.sh")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
echo "desktop data as expected"
