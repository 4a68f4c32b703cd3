#!/usr/bin/python3
"""Checks, dumps and swaps ".mrk" marker files without the program's code.

usage:
  mrk_walker.py check FILE [glp]   the layout: magic, 2 levels, record sizes 8
                                   and 104, file length 28 + 108 n, root
                                   version 1, every marker's text ended within
                                   its 80 bytes, bytes 93..99 zero, no children,
                                   the check fields (0, or with glp the 32-bit
                                   word sum taken with the field zero)
  mrk_walker.py dump FILE          "version V" and per marker
                                   "marker TIME NUMBER KIND TEXT"
  mrk_walker.py swap FILE OUT [glp]
                                   a copy in the other byte order (with glp the
                                   check fields computed anew in that order)
  mrk_walker.py version FILE OUT V a copy whose root holds version V
Prints "ok", "written" or the dump, else "error ..." with exit code 1.
The tree container is walked by storage/tests/tree_reader.py.
"""
import os
import struct
import subprocess
import sys

SIZES = [8, 104]
CHECK = [4, 100]
# (offset, width, element width; 0 = bytes copied unchanged)
FIELDS = [[(0, 4, 4), (4, 4, 4)],
          [(0, 8, 8), (8, 80, 0), (88, 4, 4), (92, 1, 0), (100, 4, 4)]]


def fail(text):
    print("error " + text)
    sys.exit(1)


def walk(path):
    reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "storage", "tests",
                          "tree_reader.py")
    result = subprocess.run([sys.executable, reader, path], capture_output=True, text=True)
    if result.returncode != 0:
        fail("tree: " + result.stdout.strip().splitlines()[-1])
    order, records, length, end = "<", [], 0, 0
    for line in result.stdout.splitlines():
        parts = line.split()
        if parts[0] == "order":
            order = "<" if parts[1] == "little" else ">"
        elif parts[0] == "levels" and int(parts[1]) != 2:
            fail("%s levels" % parts[1])
        elif parts[0] == "sizes" and [int(p) for p in parts[1:]] != SIZES:
            fail("record sizes " + " ".join(parts[1:]))
        elif parts[0] == "record":
            records.append(tuple(int(p) for p in parts[1:]))
        elif parts[0] == "end":
            end = int(parts[1])
        elif parts[0] == "filelength":
            length = int(parts[1])
    if end != length:
        fail("tree ends at %d, file at %d" % (end, length))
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
    markers = len(records) - 1
    if len(data) != 28 + 108 * markers:
        fail("%d bytes for %d markers" % (len(data), markers))
    for level, position, children, length in records:
        image = bytearray(data[position:position + length])
        if level == 0:
            version = struct.unpack_from(order + "i", image, 0)[0]
            if version != 1:
                fail("root version %d" % version)
        else:
            if children != 0:
                fail("marker at %d has %d children" % (position, children))
            if 0 not in image[8:88]:
                fail("text of the marker at %d is not ended" % position)
            if any(image[93:100]):
                fail("bytes 93..99 of the marker at %d are not zero" % position)
        stored = struct.unpack_from(order + "I", image, CHECK[level])[0]
        image[CHECK[level]:CHECK[level] + 4] = b"\0\0\0\0"
        wanted = word_sum(image, order) if glp else 0
        if stored != wanted:
            fail("check field of the level-%d record at %d is %d, not %d" % (level, position, stored, wanted))
    print("ok")


def dump(path):
    data = open(path, "rb").read()
    order, records = walk(path)
    out = []
    for level, position, _, _ in records:
        if level == 0:
            out.append("version %d" % struct.unpack_from(order + "i", data, position)[0])
            continue
        time = struct.unpack_from(order + "d", data, position)[0]
        text = data[position + 8:position + 88].split(b"\0")[0].decode("mac_roman")
        number = struct.unpack_from(order + "i", data, position + 88)[0]
        out.append("marker %r %d %d %s" % (time, number, data[position + 92], text))
    print("\n".join(out))


def swap(path, out, glp):
    data = bytearray(open(path, "rb").read())
    order, records = walk(path)
    other = ">" if order == "<" else "<"
    copy = bytearray(data)

    def reverse(at, width):
        copy[at:at + width] = data[at:at + width][::-1]

    for at in range(0, 16, 4):  # magic, level count, sizes
        reverse(at, 4)
    for level, position, _, length in records:
        for offset, width, element in FIELDS[level]:
            if element:
                reverse(position + offset, element)
        reverse(position + length, 4)  # the child count
        if glp:
            image = bytearray(copy[position:position + length])
            image[CHECK[level]:CHECK[level] + 4] = b"\0\0\0\0"
            struct.pack_into(other + "I", copy, position + CHECK[level], word_sum(image, other))
    open(out, "wb").write(copy)
    print("written")


def version(path, out, value):
    data = bytearray(open(path, "rb").read())
    order, records = walk(path)
    struct.pack_into(order + "i", data, records[0][1], value)
    open(out, "wb").write(data)
    print("written")


def main():
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "check":
        check(args[1], "glp" in args[2:])
    elif len(args) == 2 and args[0] == "dump":
        dump(args[1])
    elif len(args) >= 3 and args[0] == "swap":
        swap(args[1], args[2], "glp" in args[3:])
    elif len(args) == 4 and args[0] == "version":
        version(args[1], args[2], int(args[3]))
    else:
        fail("usage: see the file's head")


if __name__ == "__main__":
    main()
