#!/usr/bin/env python3
"""Makes damaged variants of the media fixtures and of a DVD folder.

    damage.py FIXTURE_DIR OUT_DIR N SEED

Variant i depends only on SEED and i, so a smaller N gives the first cases of
a larger one. Writes OUT_DIR/manifest.tsv: id, kind (media|dvd), path,
source, damage.
"""
import os
import random
import shutil
import struct
import sys

# Sources the fixture script makes; reference pictures (.bgr24) are raw bytes
# with no container, so they are left out.
MEDIA_EXTS = {"mp4", "mp3", "mkv", "png", "mpg", "avi", "ts", "wav", "h264", "ac3", "aac", "srt"}
DVD_FOLDERS = ["dvd_ntsc", "dvd_pal"]
DVD_EVERY = 5  # one variant in five is a DVD folder

# Fields that hold a size, a count or a dimension, per container:
# (marker, offset from the marker's start, width in bytes, byte order).
MP4_COUNTED = [b"stts", b"stss", b"stsc", b"stco", b"co64", b"ctts", b"elst", b"stsd"]
FIELDS = {
    "mp4": [(t, -4, 4, "big") for t in [b"moov", b"trak", b"mdia", b"minf", b"stbl", b"mdat", b"avcC", b"esds",
                                         b"mvhd", b"tkhd", b"hdlr", b"udta"] + MP4_COUNTED + [b"stsz"]]
    + [(t, 8, 4, "big") for t in MP4_COUNTED] + [(b"stsz", 12, 4, "big"), (b"stsz", 8, 4, "big"),
                                                 (b"mdhd", 16, 4, "big"), (b"mvhd", 16, 4, "big")],
    "avi": [(t, 4, 4, "little") for t in [b"RIFF", b"LIST", b"avih", b"strh", b"strf", b"movi", b"idx1", b"00dc"]]
    + [(b"avih", 32, 4, "little"), (b"avih", 40, 4, "little"), (b"strh", 28, 4, "little"),
       (b"strh", 32, 4, "little"), (b"strf", 12, 4, "little"), (b"strf", 16, 4, "little")],
    "wav": [(b"RIFF", 4, 4, "little"), (b"fmt ", 4, 4, "little"), (b"data", 4, 4, "little"),
            (b"fmt ", 10, 2, "little"), (b"fmt ", 12, 4, "little"), (b"fmt ", 20, 2, "little"),
            (b"fmt ", 22, 2, "little")],
    "png": [(t, -4, 4, "big") for t in [b"IHDR", b"IDAT", b"IEND"]]
    + [(b"IHDR", 4, 4, "big"), (b"IHDR", 8, 4, "big"), (b"IHDR", 12, 1, "big")],
    "mpg": [(b"\x00\x00\x01" + s, 4, 2, "big") for s in [b"\xe0", b"\xc0", b"\xbd", b"\xbb", b"\xbf"]]
    + [(b"\x00\x00\x01\xb3", 4, 3, "big"), (b"\x00\x00\x01\xba", 13, 1, "big")],
    "ts": [(b"\x47\x40\x00", 6, 2, "big"), (b"\x47\x50\x00", 6, 2, "big"), (b"\x47\x50\x00", 13, 2, "big"),
           (b"\x00\x00\x01\xe0", 4, 2, "big"), (b"\x00\x00\x01\xc0", 4, 2, "big"), (b"\x00\x00\x01\xb3", 4, 3, "big")],
    "mp3": [(b"ID3", 6, 4, "big"), (b"\xff\xfb", 2, 1, "big"), (b"Xing", 8, 4, "big"), (b"Info", 8, 4, "big"),
            (b"LAME", 0, 4, "big")],
    "aac": [(b"\xff\xf1", 3, 3, "big"), (b"\xff\xf1", 2, 1, "big")],
    "ac3": [(b"\x0b\x77", 4, 1, "big"), (b"\x0b\x77", 5, 2, "big")],
    "h264": [(b"\x00\x00\x01\x67", 4, 4, "big"), (b"\x00\x00\x01\x68", 4, 2, "big"), (b"\x00\x00\x01\x65", 4, 4, "big")],
    "srt": [(b"-->", -13, 12, "big"), (b"\r\n\r\n", 4, 2, "big")],
}
FIELDS["vob"] = FIELDS["mpg"]
# Matroska: the size after an element id, rewritten at its own length.
EBML_IDS = [b"\x1a\x45\xdf\xa3", b"\x18\x53\x80\x67", b"\x11\x4d\x9b\x74", b"\x15\x49\xa9\x66", b"\x16\x54\xae\x6b",
            b"\x1f\x43\xb6\x75", b"\x1c\x53\xbb\x6b", b"\x12\x54\xc3\x67", b"\x63\xa2", b"\x2a\xd7\xb1", b"\xb0",
            b"\xba", b"\x9f"]
# DVD information files: start pointers and counts in the header, and
# counts and sector numbers inside the tables they point at (offsets in
# bytes from the table's start; the table's sector is read from the header).
IFO_HEADER = [(0x0C, 4), (0x1C, 4), (0x3E, 2), (0x80, 4), (0xC0, 4), (0xC4, 4), (0xC8, 4), (0xCC, 4), (0xD0, 4),
              (0xD4, 4), (0xD8, 4), (0xDC, 4), (0xE0, 4), (0xE4, 4), (0x100, 2), (0x200, 2)]
IFO_TABLES = [  # (header pointer, [(offset in table, width)])
    (0xC4, [(0, 2), (4, 4), (8 + 2, 2), (8 + 3, 1), (8 + 6, 1), (8 + 7, 1), (8 + 8, 4)]),  # titles / part of titles
    (0xC8, [(0, 2), (4, 4), (8 + 4, 4)]),  # title parts / menu units
    (0xCC, [(0, 2), (4, 4), (8 + 4, 4), (16 + 4, 4)]),  # programme chains
    (0xD4, [(0, 2), (4, 4), (8, 4)]),  # time maps
    (0xE0, [(0, 2), (4, 4), (8, 2), (8 + 4, 4), (8 + 8, 4)]),  # cell addresses
    (0xE4, [(0, 4), (4, 4), (8, 4)]),  # VOBU addresses
]


def bogus(rng, width, current):
    top = (1 << (8 * width)) - 1
    return rng.choice([0, 1, top, top >> 1, (top >> 1) + 1, rng.randrange(top + 1), min(top, current * 2 + 1)])


def find_all(data, marker, limit=None):
    at, found = data.find(marker), []
    while at >= 0 and (limit is None or len(found) < limit):
        found.append(at)
        at = data.find(marker, at + 1)
    return found


def put(data, offset, width, value, order="big"):
    if 0 <= offset and offset + width <= len(data):
        data[offset : offset + width] = value.to_bytes(width, order)
        return True
    return False


def truncate(rng, data):
    cut = rng.randrange(1, min(len(data), 8192)) if rng.random() < 0.5 else rng.randrange(1, len(data))
    del data[cut:]
    return f"cut at {cut}"


def flip(rng, data):
    count = rng.choice([1, 1, 2, 4, 8, 16])
    region = min(len(data), 4096) if rng.random() < 0.5 else len(data)
    places = sorted(rng.randrange(region) for _ in range(count))
    for at in places:
        data[at] ^= rng.choice([0xFF, 1 << rng.randrange(8), rng.randrange(1, 256)])
    return "flip " + ",".join(map(str, places))


def zero(rng, data):
    length = rng.choice([4, 16, 64, 512, 4096])
    start = 0 if rng.random() < 0.5 else rng.randrange(len(data))
    data[start : start + length] = bytes(len(data[start : start + length]))
    return f"zero {start}+{length}"


def ebml_size(rng, data):
    places = [(i, at) for i in EBML_IDS for at in find_all(data, i, 200)]
    if not places:
        return None
    marker, at = rng.choice(places)
    at += len(marker)
    if at >= len(data) or data[at] == 0:
        return None
    length = 9 - data[at].bit_length()  # the vint's length from its leading bit
    top = (1 << (7 * length)) - 1
    value = rng.choice([0, 1, top, top - 1, rng.randrange(top), len(data) * 4])
    put(data, at, length, (1 << (7 * length)) | min(value, top))
    return f"ebml size {marker.hex()}@{at}={value}"


def size_field(rng, data, ext):
    if ext == "mkv":
        return ebml_size(rng, data)
    table = FIELDS.get(ext, [])
    places = [(f, at) for f in table for at in find_all(data, f[0], 200)]
    rng.shuffle(places)
    for (marker, offset, width, order), at in places:
        old = int.from_bytes(data[at + offset : at + offset + width], order) if at + offset >= 0 else 0
        value = bogus(rng, width, old)
        if put(data, at + offset, width, value, order):
            return f"field {marker.hex()}@{at}{offset:+d}/{width}={value:#x}"
    return None


def ifo_field(rng, data):
    if rng.random() < 0.4:
        offset, width = rng.choice(IFO_HEADER)
        where = f"header {offset:#x}"
    else:
        pointer, fields = rng.choice(IFO_TABLES)
        sector = int.from_bytes(data[pointer : pointer + 4], "big")
        if sector == 0 or sector * 2048 >= len(data):
            return None
        field, width = rng.choice(fields)
        offset = sector * 2048 + field
        where = f"table {pointer:#x}+{field}"
    old = int.from_bytes(data[offset : offset + width], "big")
    value = bogus(rng, width, old)
    return f"ifo {where}/{width}={value:#x}" if put(data, offset, width, value) else None


def damage(rng, data, ext):
    kind = rng.choice(["truncate", "flip", "zero", "size", "size"])
    if kind == "size":
        text = ifo_field(rng, data) if ext in ("ifo", "bup") else size_field(rng, data, ext)
        if text:
            return text
        kind = "flip"
    return {"truncate": truncate, "flip": flip, "zero": zero}[kind](rng, data)


def media_variant(rng, source, index, out):
    data = bytearray(open(source, "rb").read())
    ext = source.rsplit(".", 1)[1]
    text = damage(rng, data, ext)
    name = os.path.basename(source)
    path = os.path.join(out, f"{index:04d}-{name}")
    with open(path, "wb") as file:
        file.write(data)
    return path, name, text


def dvd_variant(rng, fixtures, index, out):
    folder = rng.choice(DVD_FOLDERS)
    path = os.path.join(out, f"{index:04d}-{folder}")
    shutil.rmtree(path, ignore_errors=True)
    shutil.copytree(os.path.join(fixtures, folder), path)
    video_ts = os.path.join(path, "VIDEO_TS")
    names = sorted(os.listdir(video_ts))
    target = rng.choice(names)
    data = bytearray(open(os.path.join(video_ts, target), "rb").read())
    ext = target.rsplit(".", 1)[1].lower()
    text = damage(rng, data, ext)
    damaged = [target]
    # Now and then the backup carries the same damage, so it cannot stand in.
    twin = target[:-3] + {"IFO": "BUP", "BUP": "IFO"}.get(target[-3:], "")
    if twin != target[:-3] and twin in names and rng.random() < 0.4:
        damaged.append(twin)
    for name in damaged:
        with open(os.path.join(video_ts, name), "wb") as file:
            file.write(data)
    return path, folder, "+".join(damaged) + ": " + text


def main():
    fixtures, out, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    sources = sorted(
        os.path.join(fixtures, name)
        for name in os.listdir(fixtures)
        if name.rsplit(".", 1)[-1] in MEDIA_EXTS and os.path.isfile(os.path.join(fixtures, name))
    )
    os.makedirs(out, exist_ok=True)
    rows, media = [], 0
    for index in range(count):
        rng = random.Random(f"{seed}:{index}")
        if index % DVD_EVERY == DVD_EVERY - 1:
            path, source, text = dvd_variant(rng, fixtures, index, out)
            rows.append((index, "dvd", path, source, text))
        else:
            path, source, text = media_variant(rng, sources[media % len(sources)], index, out)
            media += 1
            rows.append((index, "media", path, source, text))
    with open(os.path.join(out, "manifest.tsv"), "w") as manifest:
        for row in rows:
            manifest.write("\t".join(map(str, row)) + "\n")


if __name__ == "__main__":
    main()
