#!/usr/bin/python3
"""Decodes a whole experiment set (".dat" with its trees, separate or bundled)
without the program's code.

usage:
  dat_walker.py decode SET.dat SAMPLES.f64
      Checks the header; in a "DAT2" bundle, that the items lie one after
      the other from byte 256 in the order they are written (samples, ".pul",
      ".pgf", ".amp", ".sol", ".onl", ".mrk", ".mth", ".txt") and end at the
      file's end. Decodes every record of the ".pul", ".pgf" and ".amp" trees
      (from the bundle, else from the files beside the set) field by field,
      and every trace's samples from FileOffset, DataPoints, DataFormat, bit 0
      of DataKind and the interleave blocks, as stored value x DataScaler.
      Prints "kind DAT1|DAT2", "tree EXT n0 n1 ..." (records per level),
      "trace G S W T POINTS" per trace in order, and writes all samples,
      trace after trace, as little-endian float64 to SAMPLES.f64.
  dat_walker.py axes SET.dat
      Decodes as "decode" does; prints per trace "trace G S W T LABEL XSTART
      XINTERVAL" and its samples.
  dat_walker.py swap SET.dat OUT.dat
      Writes the set (its separate tree files beside OUT.dat too) in the
      other byte order: header, every tree record field by field, and the
      samples of every trace, whose DataKind bit 0 then names the new order.
Prints what it found or "written", else "error ..." with exit code 1.
"""
import os
import struct
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "stimulus", "tests"))
import pul_walker  # noqa: E402  the ".pul" and ".amp" field lists
import pgf_walker  # noqa: E402  the ".pgf" field lists

READER = os.path.join(HERE, "..", "..", "storage", "tests", "tree_reader.py")
PUL = (pul_walker.SIZES, pul_walker.FIELDS)
AMP = (pul_walker.AMP_SIZES, pul_walker.AMP_FIELDS)
PGF = (pgf_walker.SIZES, [[(o, w, 8 if k == "r" else (w if k == "n" else 0)) for o, w, k in f]
                          for f in pgf_walker.FIELDS])
LAYOUTS = {".pul": PUL, ".pgf": PGF, ".amp": AMP}
# Slots in the order the bundle is written.
ORDER = [0, 1, 2, 3, 4, 9, 7, 8, 5, 6]
BYTES = {0: 2, 1: 4, 2: 4, 3: 8}
KINDS = {0: "h", 1: "i", 2: "f", 3: "d"}


def fail(text):
    print("error " + text)
    sys.exit(1)


def walk(path, offset):
    """(order, records) of the tree at offset: records are (level, position, children, length)."""
    result = subprocess.run([sys.executable, READER, path, str(offset)], capture_output=True, text=True)
    if result.returncode != 0:
        fail("tree in %s at %d: %s" % (path, offset, result.stdout.strip().splitlines()[-1]))
    order, records, sizes, end = "<", [], [], 0
    for line in result.stdout.splitlines():
        parts = line.split()
        if parts[0] == "order":
            order = "<" if parts[1] == "little" else ">"
        elif parts[0] == "sizes":
            sizes = [int(p) for p in parts[1:]]
        elif parts[0] == "record":
            records.append(tuple(int(p) for p in parts[1:]))
        elif parts[0] == "end":
            end = int(parts[1])
    return order, sizes, records, end


def decode_records(data, ext, order, sizes, records):
    """Every field of every record, unpacked by the layout; the count per level."""
    layout_sizes, fields = LAYOUTS[ext]
    if sizes != layout_sizes:
        fail("%s record sizes %s" % (ext, sizes))
    counts = [0] * len(sizes)
    decoded = []
    for level, position, _, length in records:
        if length != sizes[level] or position + length > len(data):
            fail("%s record at %d" % (ext, position))
        values = {}
        for offset, width, element in fields[level]:
            if element in (2, 4, 8):
                kind = {2: "h", 4: "i", 8: "d"}[element]
                values[offset] = struct.unpack_from(order + kind * (width // element), data, position + offset)
            else:
                values[offset] = data[position + offset:position + offset + width]
        counts[level] += 1
        decoded.append((level, position, values))
    return counts, decoded


def header_of(data):
    if len(data) < 256:
        fail("short header")
    signature = data[0:4].decode("latin-1")
    if signature not in ("DAT1", "DAT2"):
        fail("signature " + signature)
    order = "<" if data[52] else ">"
    items = struct.unpack_from(order + "i", data, 48)[0]
    slots = {}
    for i in range(min(items, 10)):
        start, length = struct.unpack_from(order + "ii", data, 64 + 16 * i)
        ext = data[72 + 16 * i:80 + 16 * i].rstrip(b"\0").decode("latin-1")
        slots[i] = (start, length, ext)
    return signature, order, items, slots


def trees_of(path, data, signature, slots):
    """(ext, file bytes, file path, offset) of the ".pul", ".pgf" and ".amp" trees."""
    trees = []
    if signature == "DAT2":
        at = 256
        for slot in ORDER:
            start, length, _ = slots.get(slot, (0, 0, ""))
            if length == 0:
                continue
            if start != at:
                fail("item %d starts at %d, not %d" % (slot, start, at))
            at = start + length
        if at != len(data):
            fail("items end at %d, the file at %d" % (at, len(data)))
        for slot, ext in ((1, ".pul"), (2, ".pgf"), (3, ".amp")):
            start, length, stored_ext = slots.get(slot, (0, 0, ""))
            if length == 0:
                continue
            if stored_ext != ext:
                fail("item %d is %s" % (slot, stored_ext))
            trees.append((ext, data, path, start))
    else:
        base = os.path.splitext(path)[0]
        for ext in (".pul", ".pgf", ".amp"):
            if os.path.exists(base + ext):
                trees.append((ext, open(base + ext, "rb").read(), base + ext, 0))
    return trees


def trace_samples(data, values, order):
    offset, points = values[40][0], values[44][0]
    kind = values[64][0]
    fmt = values[70][0]
    scaler = values[72][0]
    size, skip = values[292][0], values[296][0]
    width = BYTES.get(fmt, 2)
    sample_order = "<" if kind & 1 else ">"
    total = points * width
    whole = size <= 0 or (total == size and size == skip)
    if whole:
        if offset < 0 or offset + total > len(data):
            fail("trace at %d: samples past the end" % offset)
        raw = data[offset:offset + total]
    else:
        raw = bytearray()
        block = 0
        while len(raw) < total:
            at = offset + block * skip
            take = min(size, total - len(raw))
            if at < 0 or at + take > len(data):
                fail("trace at %d: block %d past the end" % (offset, block))
            raw += data[at:at + take]
            block += 1
    samples = np.frombuffer(bytes(raw), dtype=np.dtype(KINDS.get(fmt, "h")).newbyteorder(sample_order))
    return samples.astype(np.float64) * scaler


def traces_of(path):
    """The tree lines and, trace after trace, (G, S, W, T, fields, samples) of the set."""
    data = open(path, "rb").read()
    signature, order, items, slots = header_of(data)
    lines = ["kind " + signature]
    pul = None
    for ext, tree_data, tree_path, offset in trees_of(path, data, signature, slots):
        tree_order, sizes, records, _ = walk(tree_path, offset)
        counts, decoded = decode_records(tree_data, ext, tree_order, sizes, records)
        lines.append("tree %s %s" % (ext, " ".join(str(c) for c in counts)))
        if ext == ".pul":
            pul = (tree_order, decoded)
    if pul is None:
        fail("no .pul")
    tree_order, decoded = pul
    counters = [0] * 5
    traces = []
    for level, _, values in decoded:
        counters[level] += 1
        for deeper in range(level + 1, 5):
            counters[deeper] = 0
        if level == 4:
            traces.append((counters[1], counters[2], counters[3], counters[4], values,
                           trace_samples(data, values, tree_order)))
    return lines, traces


def decode(path, out):
    lines, traces = traces_of(path)
    chunks = []
    for g, s, w, t, _, samples in traces:
        lines.append("trace %d %d %d %d %d" % (g, s, w, t, len(samples)))
        chunks.append(samples)
    (np.concatenate(chunks) if chunks else np.zeros(0)).astype("<f8").tofile(out)
    print("\n".join(lines))


def axes(path):
    _, traces = traces_of(path)
    for g, s, w, t, values, samples in traces:
        label = values[4].split(b"\0")[0].decode("latin-1")
        print("trace %d %d %d %d %s %r %r %s" % (g, s, w, t, label, values[112][0], values[104][0],
                                                " ".join("%r" % float(v) for v in samples)))


def swap_tree(src, dst, tree_path, offset, ext, copy_offset):
    """Swaps the tree at offset of src into dst at copy_offset (the same place in the copy)."""
    order, sizes, records, end = walk(tree_path, offset)
    _, fields = LAYOUTS[ext]

    def flip(at, width):
        dst[copy_offset - offset + at:copy_offset - offset + at + width] = src[at:at + width][::-1]

    for at in range(offset, offset + 8 + 4 * len(sizes), 4):
        flip(at, 4)
    for level, position, _, length in records:
        for field_offset, width, element in fields[level]:
            if element in (2, 4, 8):
                for k in range(0, width, element):
                    flip(position + field_offset + k, element)
        flip(position + length, 4)
    return order, records


def swap(path, out):
    data = open(path, "rb").read()
    signature, order, items, slots = header_of(data)
    copy = bytearray(data)
    for at, width in [(40, 8), (48, 4), (60, 4)] + [(64 + 16 * i + k, 4) for i in range(min(items, 10))
                                                       for k in (0, 4)]:
        copy[at:at + width] = data[at:at + width][::-1]
    copy[52] = 0 if data[52] else 1
    copy[60:64] = bytes(4)  # the sum, a GLP matter, is not carried over
    pul_records = None
    for ext, tree_data, tree_path, offset in trees_of(path, data, signature, slots):
        if tree_data is data:
            tree_order, records = swap_tree(data, copy, path, offset, ext, offset)
        else:
            tree_copy = bytearray(tree_data)
            tree_order, records = swap_tree(tree_data, tree_copy, tree_path, 0, ext, 0)
            open(os.path.splitext(out)[0] + ext, "wb").write(tree_copy)
        if ext == ".pul":
            pul_records = (tree_data, tree_copy if tree_data is not data else copy, tree_order, records)
    tree_data, tree_copy, tree_order, records = pul_records
    _, decoded = decode_records(tree_data, ".pul", tree_order, PUL[0], records)
    for level, position, values in decoded:
        if level != 4:
            continue
        fmt = values[70][0]
        width = BYTES.get(fmt, 2)
        offset, points, size, skip = values[40][0], values[44][0], values[292][0], values[296][0]
        total = points * width
        spans = [(offset, total)] if size <= 0 or (total == size and size == skip) else \
            [(offset + k * skip, min(size, total - k * size)) for k in range((total + size - 1) // size)]
        for at, length in spans:
            for s in range(at, at + length, width):
                copy[s:s + width] = data[s:s + width][::-1]
        kind = values[64][0] ^ 1
        struct.pack_into(("<" if tree_order == ">" else ">") + "H", tree_copy, position + 64, kind)
    if tree_copy is not copy:
        open(os.path.splitext(out)[0] + ".pul", "wb").write(tree_copy)
    open(out, "wb").write(copy)
    print("written")


def main():
    if len(sys.argv) < 3 or (sys.argv[1] != "axes" and len(sys.argv) < 4):
        fail(__doc__)
    if sys.argv[1] == "decode":
        decode(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "axes":
        axes(sys.argv[2])
    elif sys.argv[1] == "swap":
        swap(sys.argv[2], sys.argv[3])
    else:
        fail("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
