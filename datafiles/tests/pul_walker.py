#!/usr/bin/python3
"""Checks, swaps and edits ".pul" data-tree files without the program's code.

usage:
  (".amp" files, with three levels, are checked and swapped by their layouts.)
  pul_walker.py check FILE [glp]     every record's size by its level, the bytes
                                     no field covers (zero), the markers of
                                     sweeps and traces (written as zero), the
                                     series' amplifier-state offset (472) and
                                     the check field (0, or with glp the 32-bit
                                     word sum taken with the field zero)
  pul_walker.py swap FILE OUT [glp] [lockin]
                                     writes a copy in the other byte order;
                                     lockin: the lock-in blocks by their fields
  pul_walker.py markers FILE OUT     gives the first sweep the older markers 1
                                     and 3 (times 0.25 and 0.75) and the first
                                     trace marker 2 (time 1.5)
  pul_walker.py dump FILE            prints "level position" and the numbers
                                     the trace records hold for their samples:
                                     "trace FileOffset DataPoints DataFormat
                                     DataKind InterleaveSize InterleaveSkip"
  pul_walker.py header FILE          decodes a ".dat" header: "signature S",
                                     "items N", "little B", "mark M", "sum ok|bad|0"
                                     and "item I START LENGTH EXT" per used slot
  pul_walker.py swapheader FILE OUT  writes the ".dat" file with its header in
                                     the other byte order
  pul_walker.py lockin FILE          prints the lock-in block of every series
                                     (every amplifier state of an ".amp"):
                                     "lockin POSITION" and its seven reals and
                                     four bytes
Prints "ok", "written" or the dump, else "error ..." with exit code 1.
The tree container is walked by storage/tests/tree_reader.py.
"""
import os
import struct
import subprocess
import sys

SIZES = [640, 144, 1408, 288, 512]
CHECK = [532, 124, 1116, 156, 276]


def n(offset, width):
    """A number swapped by its width."""
    return (offset, width, width)


def c(offset, width):
    """Bytes copied unchanged (texts, flags, blocks laid out elsewhere)."""
    return (offset, width, 0)


def a(offset, count, width):
    """count numbers of width bytes each."""
    return (offset, count * width, width)


ROOT = [n(0, 4), n(4, 4), c(8, 32), c(40, 80), c(120, 400), n(520, 8), n(528, 4), n(532, 4), n(536, 2),
        a(544, 31, 2), c(608, 31)]
GROUP = [n(0, 4), c(4, 32), c(36, 80), n(116, 4), n(120, 4), n(124, 4), n(128, 8), n(136, 8)]
# The lock-in and scan blocks go as bytes without the lock-in layer (with it,
# "lockin" after the arguments, see LOCKIN_FIELDS); the amplifier block holds
# two state records whose numbers swap by their layout (see AMPLIFIER_NUMBERS).
SERIES = [n(0, 4), c(4, 32), c(36, 80)] + [n(o, 4) for o in range(116, 136, 4)] + [n(136, 8), n(144, 8),
          c(152, 160), c(312, 32), a(344, 4, 8), c(376, 96), c(472, 400), c(872, 80), c(952, 160), n(1116, 4),
          a(1120, 4, 8), c(1152, 160), c(1312, 96)]
SWEEP = [n(0, 4), c(4, 32), n(36, 4), n(40, 4), n(44, 4)] + [n(o, 8) for o in range(48, 104, 8)] + \
    [n(104, 4), n(108, 4), n(112, 2), n(114, 2), n(116, 2), a(120, 4, 8), n(156, 4), a(160, 16, 8)]
TRACE = [n(0, 4), c(4, 32)] + [n(o, 4) for o in range(36, 64, 4)] + [n(64, 2)] + \
    [c(o, 1) for o in range(66, 72)] + [n(72, 8), n(80, 8), n(88, 8), c(96, 8), n(104, 8), n(112, 8), c(120, 8)] + \
    [n(o, 8) for o in range(128, 216, 8)] + [n(216, 4), c(220, 1), c(221, 1), n(222, 2), n(224, 8), n(232, 8),
                                             n(240, 4), n(244, 4), n(248, 8), n(256, 8), n(264, 8), n(272, 4),
                                             n(276, 4), n(280, 8), n(288, 4), n(292, 4), n(296, 4), n(300, 4),
                                             a(304, 10, 8)] + \
    [n(o, 8) for o in range(384, 416, 8)] + [n(416, 4), n(420, 4), n(424, 8), n(432, 8), c(440, 32), c(472, 32),
                                             n(504, 8)]
FIELDS = [ROOT, GROUP, SERIES, SWEEP, TRACE]
MARKERS = {3: (120, 4), 4: (304, 10)}

# The amplifier-state tree (".amp"), told apart by its three levels.
AMP_SIZES = [80, 16, 560]
AMP_CHECK = [76, 12, 556]
AMP_FIELDS = [[n(0, 4), n(4, 4), c(8, 32), c(40, 32), c(72, 1), c(73, 1), c(74, 1), n(76, 4)],
              [n(0, 4), n(4, 4), n(12, 4)],
              [n(0, 4), n(4, 4), c(8, 1), c(16, 96), c(112, 400), n(512, 4), n(516, 4), n(556, 4)]]


# The amplifier block of a series (at 472 of a series, at 112 of an ".amp"
# state record): two records of 200 bytes when the kind byte at 106 is 7 (the
# Zento 50 layout), else of 168 bytes; their multi-byte numbers.
AMPLIFIER_BLOCK = {5: (2, 472), 3: (2, 112)}
AMPLIFIER_NUMBERS = [(8, 4)] + [(o, 8) for o in range(12, 60, 8)] + [(100, 2)] + \
    [(o, 8) for o in range(120, 152, 8)] + [(o, 2) for o in range(152, 162, 2)] + [(166, 2)]
ZENTO50_NUMBERS = [(168, 8), (176, 8), (184, 4), (188, 4)]


def amplifier_numbers(data, at):
    """Absolute (position, width) of the numbers of the block at at."""
    size = 200 if data[at + 106] == 7 else 168
    numbers = AMPLIFIER_NUMBERS + (ZENTO50_NUMBERS if size == 200 else [])
    return [(at + r * size + o, w) for r in range(2) for o, w in numbers]


def use_amp():
    global SIZES, CHECK, FIELDS, MARKERS
    SIZES, CHECK, FIELDS, MARKERS = AMP_SIZES, AMP_CHECK, AMP_FIELDS, {}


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
        elif parts[0] == "levels" and int(parts[1]) == 3:
            use_amp()
        elif parts[0] == "levels" and int(parts[1]) != 5:
            fail("%s levels" % parts[1])
        elif parts[0] == "sizes" and [int(p) for p in parts[1:]] != SIZES:
            fail("record sizes " + " ".join(parts[1:]))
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
    if not records or records[0][0] != 0:
        fail("no root")
    for level, position, _, length in records:
        if level >= len(SIZES) or length != SIZES[level]:
            fail("record at %d of level %d has %d bytes" % (position, level, length))
        image = bytearray(data[position:position + length])
        covered = set()
        for offset, width, _ in FIELDS[level]:
            covered.update(range(offset, offset + width))
        for at in range(length):
            if at not in covered and image[at] != 0:
                fail("byte %d of the level-%d record at %d is %d" % (at, level, position, image[at]))
        if level in MARKERS:
            offset, count = MARKERS[level]
            if any(image[offset:offset + 8 * count]):
                fail("markers of the level-%d record at %d are not zero" % (level, position))
        if level == 0 and struct.unpack_from(order + "i", image, 0)[0] != 9:
            fail("root version %d" % struct.unpack_from(order + "i", image, 0)[0])
        if len(SIZES) == 5 and level == 2 and struct.unpack_from(order + "i", image, 124)[0] != 472:
            fail("series at %d: amplifier state offset %d" % (position, struct.unpack_from(order + "i", image, 124)[0]))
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

    for at in range(0, 8 + 4 * len(SIZES), 4):  # magic, level count, sizes
        swap_int(at)
    for level, position, _, length in records:
        for offset, width, element in FIELDS[level]:
            if element == 0:
                continue
            for k in range(0, width, element):
                at = position + offset + k
                copy[at:at + element] = data[at:at + element][::-1]
        block_level, block_offset = AMPLIFIER_BLOCK.get(len(SIZES), (-1, 0))
        if level == block_level:
            for at, width in amplifier_numbers(data, position + block_offset):
                copy[at:at + width] = data[at:at + width][::-1]
        swap_int(position + length)
        if glp:
            check_at = position + CHECK[level]
            copy[check_at:check_at + 4] = b"\0\0\0\0"
            struct.pack_into(other + "I", copy, check_at, word_sum(copy[position:position + length], other))
    open(out, "wb").write(copy)
    print("written")


def markers(path, out):
    data = bytearray(open(path, "rb").read())
    order, records = walk(path)
    sweep = next(p for level, p, _, _ in records if level == 3)
    trace = next(p for level, p, _, _ in records if level == 4)
    struct.pack_into(order + "d", data, sweep + 120, 0.25)
    struct.pack_into(order + "d", data, sweep + 120 + 16, 0.75)
    struct.pack_into(order + "d", data, trace + 304 + 8, 1.5)
    open(out, "wb").write(data)
    print("written")


def dump(path):
    data = open(path, "rb").read()
    order, records = walk(path)
    lines = []
    for level, position, _, _ in records:
        lines.append("%d %d" % (level, position))
        if level == 4:
            offset, points = struct.unpack_from(order + "ii", data, position + 40)
            kind, = struct.unpack_from(order + "H", data, position + 64)
            size, skip = struct.unpack_from(order + "ii", data, position + 292)
            lines.append("trace %d %d %d %d %d %d" % (offset, points, data[position + 70], kind, size, skip))
    print("\n".join(lines))


def header_fields(data):
    order = "<" if data[52] else ">"
    items = struct.unpack_from(order + "i", data, 48)[0]
    return order, items


def header(path):
    data = open(path, "rb").read()
    if len(data) < 256:
        fail("short header")
    order, items = header_fields(data)
    lines = ["signature " + data[0:8].rstrip(b"\0").decode("latin-1"), "items %d" % items,
             "little %d" % data[52], "mark %d" % data[53]]
    stored = struct.unpack_from(order + "I", data, 60)[0]
    image = bytearray(data[:256])
    image[60:64] = bytes(4)
    lines.append("sum " + ("0" if stored == 0 else ("ok" if word_sum(image, order) == stored else "bad")))
    for i in range(min(items, 10)):
        start, length = struct.unpack_from(order + "ii", data, 64 + 16 * i)
        ext = data[72 + 16 * i:80 + 16 * i].rstrip(b"\0").decode("latin-1")
        if length:
            if start < 0 or start + length > len(data):
                fail("item %d past the end" % i)
            lines.append("item %d %d %d %s" % (i, start, length, ext))
    print("\n".join(lines))


def swap_header(path, out):
    data = bytearray(open(path, "rb").read())
    order, items = header_fields(data)
    for at, width in [(40, 8), (48, 4), (60, 4)] + [(64 + 16 * i + k, 4) for i in range(min(items, 10))
                                                       for k in (0, 4)]:
        data[at:at + width] = data[at:at + width][::-1]
    data[52] = 0 if data[52] else 1
    if struct.unpack_from("I", data, 60)[0]:
        # The sum is the writer's, over the words in its order.
        data[60:64] = bytes(4)
        struct.pack_into(("<" if data[52] else ">") + "I", data, 60, word_sum(data[:256], "<" if data[52] else ">"))
    open(out, "wb").write(data)
    print("written")


# Where the lock-in block lies: at 376 of a series, at 16 of an ".amp" state.
# Its fields: seven reals, eight bytes nobody writes, two Booleans and two
# bytes; the rest of its 96 bytes is unused.
LOCKIN_BLOCK = {5: (2, 376), 3: (2, 16)}


def use_lockin_fields():
    level, at = LOCKIN_BLOCK[len(SIZES)]
    fields = [f for f in FIELDS[level] if f[0] != at]
    fields += [a(at, 7, 8), c(at + 56, 8), c(at + 64, 4), c(at + 68, 28)]
    FIELDS[level] = sorted(fields)


def lockin(path):
    data = open(path, "rb").read()
    order, records = walk(path)
    level_of_block, offset = LOCKIN_BLOCK[len(SIZES)]
    for level, position, _, _ in records:
        if level != level_of_block:
            continue
        at = position + offset
        reals = struct.unpack_from(order + "7d", data, at)
        flags = struct.unpack_from("4B", data, at + 64)
        print("lockin %d %s %s" % (position, " ".join(repr(r) for r in reals), " ".join(str(f) for f in flags)))


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    command = sys.argv[1]
    if command == "check":
        check(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "glp")
    elif command == "swap":
        if "lockin" in sys.argv[4:]:
            walk(sys.argv[2])  # the layouts of the file's kind first
            use_lockin_fields()
        swap(sys.argv[2], sys.argv[3], "glp" in sys.argv[4:])
    elif command == "markers":
        markers(sys.argv[2], sys.argv[3])
    elif command == "header":
        header(sys.argv[2])
    elif command == "swapheader":
        swap_header(sys.argv[2], sys.argv[3])
    elif command == "lockin":
        lockin(sys.argv[2])
    elif command == "dump":
        dump(sys.argv[2])
    else:
        fail("unknown command " + command)


if __name__ == "__main__":
    main()
