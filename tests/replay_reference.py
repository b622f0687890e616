#!/usr/bin/env python3
"""A second, independent reader and writer of replay files for the tests.

It knows the file layout on its own (standard library only: struct, zlib,
json) and never calls the program's code.

  replay_reference.py stamp
      prints the layout stamp (8 hex digits)
  replay_reference.py write DESCRIPTION OUT
      writes a replay file from a JSON description ("-" reads it from stdin)
  replay_reference.py dump FILE
      prints the file's header fields, both CRCs checked, its blocks and the stamp

A description holds any of these keys; what it leaves out is a valid file's:
  magic (text), format, header_size, info (nine words; word 0 defaults to the
  stamp), save_time, title or title_hex (stored as its first 47 bytes), bom,
  reserved, blocks, payload_length, payload_crc, header_crc (each overrides
  the computed value), append_hex (bytes added after the file is complete),
  cut (the file ends after this many bytes).
A block is {"name" or "name_hex", "size" (the size word), "seed" and "length"
(the data: `length` bytes of the pattern of `seed`; default the size) or
"data_hex", "name_length" (overrides the length byte)}, or {"raw_hex": ...}
(bytes put into the payload as they are).
"""

import json
import struct
import sys
import zlib

MAGIC = b"KV7REPLY"
HEADER_SIZE = 128
MAX_PAYLOAD = 4 * 1024 * 1024
MAX_BLOCKS = 64
BYTE_ORDER_MARK = 0x01020304

# The race-setup and race-state blocks, in file order: (name, size).
SETUP_BLOCKS = [
    ("GameModeType", 2), ("CourseIndex", 2), ("ReverseCourse", 2), ("NumLaps", 4), ("NumCars", 2),
    ("SelectionRows", 32), ("PlayerCourseChoices", 16), ("SelectionState", 44), ("SelectedTeamIndex", 2),
    ("SelectedMakerIndex", 2), ("SelectedCourseChoice", 2), ("CustomEmblemBuffers", 4224),
    ("LinkEntryState", 4), ("LinkPlayerCount", 2),
]
STATE_BLOCKS = [
    ("ScreenFrame", 4), ("ModeFrame", 4), ("TotalRaceTime", 4), ("RaceTimeRemaining", 4), ("RaceVoiceFlags", 4),
    ("CarCollisionGraceTimers", 4), ("PlayerDisplayRpm", 4), ("PlayerThrottleLoad", 4),
    ("ObjSimLastActiveFrame", 120), ("TrackObjVisibleFrame", 128), ("ParticleSystem", 812), ("KvScratchpad", 1024),
]
# Car record size, replay storage size, track object state size, race context
# size, the two block counts, the car record's two link pointer positions, car
# model instance size, car model instances, cars.
LAYOUT_CONSTANTS = [816, 24872, 44, 292, 14, 12, 528, 536, 336, 16, 8]


def layout_stamp():
    crc = 0
    for _, size in SETUP_BLOCKS + STATE_BLOCKS:
        crc = zlib.crc32(struct.pack("<Q", size), crc)
    return zlib.crc32(struct.pack("<11I", *LAYOUT_CONSTANTS), crc)


def pattern(seed, length):
    """The test data of a block: the same bytes as the tests' own generator."""
    return bytes((seed * 131 + i * 13 + (i >> 8) * 7) & 0xFF for i in range(length))


def block_bytes(block):
    if "raw_hex" in block:
        return bytes.fromhex(block["raw_hex"])
    name = bytes.fromhex(block["name_hex"]) if "name_hex" in block else block["name"].encode()
    if "data_hex" in block:
        data = bytes.fromhex(block["data_hex"])
    else:
        data = pattern(block.get("seed", 0), block.get("length", block.get("size", 0)))
    size = block.get("size", len(data))
    return bytes([block.get("name_length", len(name))]) + name + struct.pack("<I", size) + data


def write(description, out_path):
    payload = b"".join(block_bytes(b) for b in description.get("blocks", []))
    info = list(description.get("info", [layout_stamp()] + [0] * 8))
    if "title_hex" in description:
        title = bytes.fromhex(description["title_hex"])
    else:
        title = description.get("title", "").encode()
    title = title[:47].ljust(48, b"\0")

    header = bytearray(HEADER_SIZE)
    header[0:8] = description.get("magic", MAGIC.decode("latin-1")).encode("latin-1")[:8].ljust(8, b"\0")
    struct.pack_into("<4I", header, 8, description.get("format", 1), description.get("header_size", HEADER_SIZE),
                     description.get("payload_length", len(payload)),
                     description.get("payload_crc", zlib.crc32(payload)))
    struct.pack_into("<9I", header, 24, *info)
    struct.pack_into("<Q", header, 60, description.get("save_time", 0))
    header[68:116] = title
    struct.pack_into("<2I", header, 116, description.get("bom", BYTE_ORDER_MARK), description.get("reserved", 0))
    struct.pack_into("<I", header, 124, description.get("header_crc", zlib.crc32(bytes(header[:124]))))

    blob = bytes(header) + payload + bytes.fromhex(description.get("append_hex", ""))
    with open(out_path, "wb") as f:
        f.write(blob[:description.get("cut", len(blob))])


def walk(payload):
    """The blocks of a payload as (name, size, data), or the fault that stops the walk."""
    blocks, names, pos = [], set(), 0
    while pos < len(payload):
        n = payload[pos]
        if len(blocks) == MAX_BLOCKS or n == 0 or n > 48 or len(payload) - pos - 1 < n + 4:
            return blocks, "invalid block list"
        name = payload[pos + 1:pos + 1 + n]
        if 0 in name:
            return blocks, "invalid block name"
        if name in names:
            return blocks, "duplicate blocks"
        (size,) = struct.unpack_from("<I", payload, pos + 1 + n)
        start = pos + 1 + n + 4
        if size > len(payload) - start:
            return blocks, "invalid block size"
        names.add(name)
        blocks.append((name, size, payload[start:start + size]))
        pos = start + size
    return blocks, "ok"


def dump(path):
    with open(path, "rb") as f:
        data = f.read()
    lines = ["length %d" % len(data)]
    if len(data) < HEADER_SIZE:
        lines.append("short")
        return lines
    header = data[:HEADER_SIZE]
    fmt, header_size, payload_length, payload_crc = struct.unpack_from("<4I", header, 8)
    info = struct.unpack_from("<9I", header, 24)
    (save_time,) = struct.unpack_from("<Q", header, 60)
    bom, reserved, header_crc = struct.unpack_from("<3I", header, 116)
    payload = data[HEADER_SIZE:]
    title = header[68:116]
    lines += [
        "magic %s" % header[:8].hex(),
        "format %d" % fmt,
        "header_size %d" % header_size,
        "payload_length %d" % payload_length,
        "payload_crc %08x %s" % (payload_crc, "ok" if payload_crc == zlib.crc32(payload) else "bad"),
        "info " + " ".join("%d" % w for w in info),
        "save_time %d" % save_time,
        "title %s" % title.rstrip(b"\0").hex(),
        "title_last %d" % title[47],
        "bom %08x" % bom,
        "reserved %d" % reserved,
        "header_crc %08x %s" % (header_crc, "ok" if header_crc == zlib.crc32(header[:124]) else "bad"),
    ]
    blocks, fault = walk(payload)
    for name, size, block in blocks:
        lines.append("block %s %d %08x" % (name.decode("latin-1"), size, zlib.crc32(block)))
    lines.append("walk %s" % fault)
    lines.append("stamp %08x %s" % (layout_stamp(), "same" if info[0] == layout_stamp() else "other"))
    return lines


def main(args):
    if args[:1] == ["stamp"] and len(args) == 1:
        print("%08x" % layout_stamp())
    elif args[:1] == ["write"] and len(args) == 3:
        source = sys.stdin if args[1] == "-" else open(args[1])
        write(json.load(source), args[2])
    elif args[:1] == ["dump"] and len(args) == 2:
        print("\n".join(dump(args[1])))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
