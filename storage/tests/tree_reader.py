#!/usr/bin/python3
"""Walks a tree file without the program's code and prints what it finds.

usage: tree_reader.py FILE [OFFSET]

Output, one item a line:
  order little|big
  levels L
  sizes s0 s1 ...
  record LEVEL POSITION CHILDREN LENGTH   (pre-order, positions absolute)
  end POSITION                            (just past the tree)
  filelength N
A file that does not hold a well-formed tree gives "error ..." and exit code 1.
"""
import struct
import sys

MAGIC = 0x54726565


def main():
    path = sys.argv[1]
    offset = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    with open(path, "rb") as f:
        data = f.read()
    out = []

    def fail(text):
        print("\n".join(out + ["error " + text]))
        sys.exit(1)

    def int32(at, order):
        if at < 0 or at + 4 > len(data):
            fail("short file at %d" % at)
        return struct.unpack_from(order + "i", data, at)[0]

    if offset + 4 > len(data):
        fail("no magic")
    if struct.unpack_from("<i", data, offset)[0] == MAGIC:
        order, name = "<", "little"
    elif struct.unpack_from(">i", data, offset)[0] == MAGIC:
        order, name = ">", "big"
    else:
        fail("not a tree file")
    out.append("order " + name)
    levels = int32(offset + 4, order)
    if levels < 1 or levels > 8:
        fail("levels %d" % levels)
    sizes = [int32(offset + 8 + 4 * i, order) for i in range(levels)]
    out.append("levels %d" % levels)
    out.append("sizes " + " ".join(str(s) for s in sizes))
    if any(s < 0 for s in sizes):
        fail("negative size")

    position = offset + 8 + 4 * levels
    # Each stack entry: the level of the records still to read and how many.
    stack = [(0, 1)]
    while stack:
        level, left = stack.pop()
        if left == 0:
            continue
        stack.append((level, left - 1))
        if level >= levels:
            fail("record below the last level at %d" % position)
        image = position
        position += sizes[level]
        children = int32(position, order)
        position += 4
        if children < 0:
            fail("negative child count at %d" % (position - 4))
        out.append("record %d %d %d %d" % (level, image, children, sizes[level]))
        if children > 0:
            stack.append((level + 1, children))
    if position > len(data):
        fail("tree ends at %d after the file's end" % position)
    out.append("end %d" % position)
    out.append("filelength %d" % len(data))
    print("\n".join(out))


if __name__ == "__main__":
    main()
