#!/usr/bin/python3
"""Reads the method texts of an experiment set without the program's code.

usage:
  mth_walker.py file SET.mth [big]
      The method file beside a raw data file: per entry an int32 byte count
      (little-endian, or big-endian with "big") and that many bytes, the
      event's text, a NUL and padding.
  mth_walker.py bundle SET.dat
      The same bytes as item 8 of a bundle data file; the header's byte-order
      flag (offset 52) names the order, its item table (from offset 64, 16
      bytes an item: start, length, extension) where the item lies.
Prints "entry N SIZE TEXT" per entry (1-based, in index order; an entry of
size 0 takes no index), then "entries N"; "error ..." with exit code 1 for a
count below 0, beyond the bytes left or above 256, or text without its NUL.
"""
import struct
import sys

MAX_BLOCK = 256


def walk(data, little):
    order = "<" if little else ">"
    at, index, lines = 0, 0, []
    while at < len(data):
        if len(data) - at < 4:
            raise ValueError("cut length at byte %d" % at)
        (size,) = struct.unpack_from(order + "i", data, at)
        at += 4
        if size < 0 or size > len(data) - at or size > MAX_BLOCK:
            raise ValueError("bad length %d at byte %d" % (size, at - 4))
        block = data[at:at + size]
        at += size
        if size == 0:
            continue
        if b"\0" not in block:
            raise ValueError("entry without NUL at byte %d" % (at - size))
        index += 1
        text = block[:block.index(b"\0")].decode("mac_roman")
        lines.append("entry %d %d %s" % (index, size, text))
    lines.append("entries %d" % index)
    return lines


def bundle_item(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 256:
        raise ValueError("no header")
    little = data[52] != 0
    order = "<" if little else ">"
    (items,) = struct.unpack_from(order + "i", data, 48)
    if items <= 8:
        return b"", little
    start, length = struct.unpack_from(order + "ii", data, 64 + 16 * 8)
    ext = data[64 + 16 * 8 + 8:64 + 16 * 8 + 16].split(b"\0")[0]
    if ext != b".mth":
        raise ValueError("item 8 is %r" % ext)
    if start < 256 or length < 0 or start + length > len(data):
        raise ValueError("item 8 outside the file")
    return data[start:start + length], little


def main(argv):
    try:
        if len(argv) >= 3 and argv[1] == "file":
            with open(argv[2], "rb") as f:
                lines = walk(f.read(), not (len(argv) > 3 and argv[3] == "big"))
        elif len(argv) == 3 and argv[1] == "bundle":
            data, little = bundle_item(argv[2])
            lines = walk(data, little)
        else:
            print(__doc__)
            return 2
    except (OSError, ValueError) as e:
        print("error %s" % e)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
