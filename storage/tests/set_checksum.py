#!/usr/bin/python3
"""Independent check of the checksum line of a key/value settings file.

Usage: set_checksum.py FILE
Prints "OK <sum>" and exits 0 when the number on the file's "CRC" line equals
the sum over its other lines; prints "MISMATCH <stored> <computed>" and exits 1
otherwise, "NOCRC <computed>" and exits 2 when the file has no checksum line.

The sum: lines without their line ends (CR, LF or CR LF), empty lines and lines
beginning with "CRC" skipped; each line adds its whole four-byte words read as
unsigned little-endian numbers, then a tail of 1 byte (that byte), 2 bytes
(a little-endian 16-bit number) or 3 bytes (the first two as a little-endian
16-bit number plus the third byte); all modulo 2**32.
"""
import struct
import sys


def split_lines(data):
    lines = []
    start = 0
    i = 0
    n = len(data)
    while i < n:
        c = data[i]
        if c == 13 or c == 10:
            lines.append(data[start:i])
            if c == 13 and i + 1 < n and data[i + 1] == 10:
                i += 1
            start = i + 1
        i += 1
    if start < n:
        lines.append(data[start:])
    return lines


def line_sum(line):
    total = 0
    words = len(line) // 4
    for (w,) in struct.iter_unpack("<I", line[:words * 4]):
        total += w
    tail = line[words * 4:]
    if len(tail) == 1:
        total += tail[0]
    elif len(tail) == 2:
        total += struct.unpack("<H", tail)[0]
    elif len(tail) == 3:
        total += struct.unpack("<H", tail[:2])[0] + tail[2]
    return total % (1 << 32)


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    computed = 0
    stored = None
    for line in split_lines(data):
        if not line:
            continue
        if line.startswith(b"CRC"):
            fields = line.split()
            if stored is None and len(fields) >= 2 and fields[0] == b"CRC":
                stored = int(fields[1])
            continue
        computed = (computed + line_sum(line)) % (1 << 32)
    if stored is None:
        print("NOCRC %d" % computed)
        return 2
    if stored != computed:
        print("MISMATCH %d %d" % (stored, computed))
        return 1
    print("OK %d" % computed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
