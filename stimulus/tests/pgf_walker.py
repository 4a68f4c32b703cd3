#!/usr/bin/python3
"""Checks and makes ".pgf" stimulus files without the program's code.

usage:
  pgf_walker.py check FILE [glp]     every record's size, the bytes no field
                                     covers (zero), the channel's byte 216 (1)
                                     and the check field (0, or with glp the
                                     32-bit word sum taken with the field zero)
  pgf_walker.py swap FILE OUT [glp]  writes a copy in the other byte order
                                     (with glp the check fields are the sums in
                                     that order)
  pgf_walker.py oldchannel FILE OUT  rewrites every channel record in the older
                                     layout: its 32-character text at 216 and
                                     its check value at 268
  pgf_walker.py v8 OUT VERSION [big] writes a generation-8 file of that version:
                                     one sequence "Old" with two segments (with
                                     big in big-endian order)
  pgf_walker.py diff A B             the fields whose bytes differ between two
                                     files of the same tree, one a line:
                                     "LEVEL RECORD OFFSET" (level 0 root .. 3
                                     segment, record counted from 1 in file
                                     order, offset of the field); "same" when
                                     none
Prints "ok" (check) or "written", else "error ..." with exit code 1.
The tree container is walked by storage/tests/tree_reader.py.
"""
import os
import struct
import subprocess
import sys

SIZES = [584, 248, 400, 80]
CHECK = [580, 244, 396, 68]

# (offset, width, kind): kind "n" a number swapped by its width, "c" bytes
# copied unchanged, "r" ten float64 values.
ROOT = [(0, 4, "n"), (4, 4, "n"), (8, 32, "c"), (40, 4, "n"), (48, 80, "r"), (128, 320, "c"),
        (448, 128, "c"), (580, 4, "n")]
SEQUENCE = [(0, 4, "n"), (4, 32, "c"), (36, 32, "c"), (68, 32, "c"), (100, 4, "n")] + \
    [(o, 8, "n") for o in (104, 112, 120, 128, 136)] + [(o, 4, "n") for o in (144, 148, 152, 156, 160)] + \
    [(o, 1, "c") for o in (164, 165, 166, 167, 168, 171, 172, 173, 174, 175, 240, 241)] + [(244, 4, "n")]
CHANNEL = [(0, 4, "n"), (4, 4, "n"), (8, 4, "n"), (12, 8, "c"), (20, 2, "n"), (22, 1, "c"), (23, 1, "c"),
           (24, 1, "c"), (25, 1, "c"), (26, 1, "c"), (27, 1, "c"), (28, 2, "n"), (30, 1, "c"), (31, 1, "c"),
           (32, 4, "n"), (36, 4, "n"), (40, 8, "c"), (48, 8, "n"), (56, 8, "n"), (64, 8, "n"), (72, 1, "c"),
           (73, 1, "c"), (74, 1, "c"), (75, 1, "c"), (76, 2, "n"), (78, 2, "n"), (80, 4, "n"), (84, 2, "n"),
           (86, 1, "c"), (87, 1, "c"), (88, 4, "n")] + [(o, 8, "n") for o in range(96, 160, 8)] + \
    [(o, 4, "n") for o in range(160, 184, 4)] + [(184, 8, "n")] + [(o, 1, "c") for o in range(192, 200)] + \
    [(200, 8, "n"), (208, 8, "n"), (216, 1, "c"), (217, 1, "c"), (218, 1, "c"), (220, 4, "n"), (224, 8, "n"),
     (232, 8, "n"), (240, 8, "n"), (248, 4, "n"), (252, 4, "n"), (256, 8, "n"), (264, 128, "c"), (396, 4, "n")]
SEGMENT = [(0, 4, "n"), (4, 1, "c"), (5, 1, "c"), (6, 1, "c"), (7, 1, "c"), (8, 8, "n"), (16, 4, "n"),
           (20, 8, "n"), (28, 8, "n"), (36, 8, "n"), (44, 4, "n"), (48, 8, "n"), (56, 8, "n"), (68, 4, "n"),
           (72, 8, "n")]
FIELDS = [ROOT, SEQUENCE, CHANNEL, SEGMENT]


def fail(text):
    print("error " + text)
    sys.exit(1)


def walk(path):
    """The records of the tree file: (level, position, children, length) and its byte order."""
    reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "storage", "tests",
                          "tree_reader.py")
    result = subprocess.run([sys.executable, reader, path], capture_output=True, text=True)
    if result.returncode != 0:
        fail("tree: " + result.stdout.strip().splitlines()[-1])
    order = "<"
    records = []
    for line in result.stdout.splitlines():
        parts = line.split()
        if parts[0] == "order":
            order = "<" if parts[1] == "little" else ">"
        elif parts[0] == "record":
            records.append(tuple(int(p) for p in parts[1:]))
    return order, records


def word_sum(image, order):
    total = 0
    for at in range(0, len(image) - len(image) % 4, 4):
        total += struct.unpack_from(order + "I", image, at)[0]
    return total & 0xFFFFFFFF


def check(path, glp):
    data = open(path, "rb").read()
    order, records = walk(path)
    for level, position, _, length in records:
        if level > 3 or length != SIZES[level]:
            fail("record at %d of level %d has %d bytes" % (position, level, length))
        image = bytearray(data[position:position + length])
        covered = set()
        for offset, width, _ in FIELDS[level]:
            covered.update(range(offset, offset + width))
        for at in range(length):
            if at not in covered and image[at] != 0:
                fail("byte %d of the level-%d record at %d is %d" % (at, level, position, image[at]))
        if level == 2 and image[216] != 1:
            fail("byte 216 of the channel at %d is %d" % (position, image[216]))
        stored = struct.unpack_from(order + "I", image, CHECK[level])[0]
        image[CHECK[level]:CHECK[level] + 4] = b"\0\0\0\0"
        wanted = word_sum(image, order) if glp else 0
        if stored != wanted:
            fail("check field of the level-%d record at %d is %d, not %d" % (level, position, stored, wanted))
    print("ok")


def swap(path, out, glp):
    data = bytearray(open(path, "rb").read())
    order, records = walk(path)
    other = ">" if order == "<" else "<"
    copy = bytearray(data)

    def swap_int(at):
        copy[at:at + 4] = data[at:at + 4][::-1]

    levels = struct.unpack_from(order + "i", data, 4)[0]
    for at in range(0, 8 + 4 * levels, 4):
        swap_int(at)
    for level, position, _, length in records:
        for offset, width, kind in FIELDS[level]:
            at = position + offset
            if kind == "n":
                copy[at:at + width] = data[at:at + width][::-1]
            elif kind == "r":
                for k in range(0, width, 8):
                    copy[at + k:at + k + 8] = data[at + k:at + k + 8][::-1]
        swap_int(position + length)
        if glp:
            check_at = position + CHECK[level]
            copy[check_at:check_at + 4] = b"\0\0\0\0"
            struct.pack_into(other + "I", copy, check_at, word_sum(copy[position:position + length], other))
    open(out, "wb").write(copy)
    print("written")


def old_channel(path, out):
    data = bytearray(open(path, "rb").read())
    _, records = walk(path)
    for level, position, _, _ in records:
        if level != 2:
            continue
        text = bytes(data[position + 264:position + 296])
        check_value = bytes(data[position + 396:position + 400])
        data[position + 216:position + 400] = bytes(184)
        data[position + 216:position + 248] = text
        data[position + 268:position + 272] = check_value
        if data[position + 216] <= 8:
            fail("the channel's text must begin with a character above 8")
    open(out, "wb").write(data)
    print("written")


def v8(out, version, o):
    header = struct.pack(o + "iii", 0x54726565, 3, 2) + struct.pack(o + "ii", 408, 50)
    root = struct.pack(o + "h", version) + struct.pack(o + "i", 1)
    sequence = bytearray(408)
    sequence[14:17] = b"Old"
    struct.pack_into(o + "d", sequence, 28, 1e-4)  # SampleInterval
    struct.pack_into(o + "i", sequence, 52, 3)  # NumberSweeps
    struct.pack_into(o + "i", sequence, 90, 2)  # NumberLeaks
    struct.pack_into(o + "h", sequence, 120, 2)  # trigger 1: segment 2
    struct.pack_into(o + "d", sequence, 122, 5e-4)  # its time
    if version in (5, 6):
        struct.pack_into(o + "h", sequence, 174, 1)  # TriggerCount
        struct.pack_into(o + "h", sequence, 190, 2)  # NumberAdcTraces
    else:
        struct.pack_into(o + "H", sequence, 146, 0x0107)  # trigger 1 output: code 7, high byte 1
        struct.pack_into(o + "h", sequence, 204, 1)  # TriggerCount
        struct.pack_into(o + "h", sequence, 220, 2)  # NumberAdcTraces
    segments = b""
    for voltage, duration in ((-0.07, 0.01), (0.02, 0.005)):
        segments += struct.pack(o + "B?dddddd", 0, False, voltage, duration, 1.0, 0.0, 1.0, 0.0)
        segments += struct.pack(o + "i", 0)
    data = header + root + bytes(sequence) + struct.pack(o + "i", 2) + segments
    open(out, "wb").write(data)
    print("written")


def diff(a, b):
    order_a, records_a = walk(a)
    order_b, records_b = walk(b)
    if order_a != order_b or [(r[0], r[3]) for r in records_a] != [(r[0], r[3]) for r in records_b]:
        fail("the two files do not hold the same tree")
    data_a, data_b = open(a, "rb").read(), open(b, "rb").read()
    found = []
    for number, (ra, rb) in enumerate(zip(records_a, records_b), 1):
        level = ra[0]
        for offset, width, _ in FIELDS[level]:
            if data_a[ra[1] + offset:ra[1] + offset + width] != data_b[rb[1] + offset:rb[1] + offset + width]:
                found.append("%d %d %d" % (level, number, offset))
    print("\n".join(found) if found else "same")


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    command = sys.argv[1]
    if command == "check":
        check(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "glp")
    elif command == "swap":
        swap(sys.argv[2], sys.argv[3], len(sys.argv) > 4 and sys.argv[4] == "glp")
    elif command == "oldchannel":
        old_channel(sys.argv[2], sys.argv[3])
    elif command == "v8":
        v8(sys.argv[2], int(sys.argv[3]), ">" if len(sys.argv) > 4 and sys.argv[4] == "big" else "<")
    elif command == "diff" and len(sys.argv) > 3:
        diff(sys.argv[2], sys.argv[3])
    else:
        fail("unknown command " + command)


if __name__ == "__main__":
    main()
