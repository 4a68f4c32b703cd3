#!/usr/bin/env python3
"""Reads the analysis files the program stores with nothing but the record
tables: every field at its offset, every byte no field names zero, and the
check value of each record (0, or with GLP the 32-bit word sum taken with the
field zero, in the writer's byte order). Then writes each file in the other
byte order and lets the program load it back: it must say it read a swapped
file (2) and store again exactly what it stored first.

    onl_walker.py --fixture PROGRAM
    onl_walker.py --summary FILE
        prints the records of any analysis file: the root's version and
        graph windows, each method's name, number of functions and the
        graphs switched on, and each function's kind.
"""
import os
import struct
import subprocess
import sys
import tempfile

SIZES = [64, 2640, 168]
CHECK = [44, 1868, 92]
STORED_GRAPHS = 12


def text(s, n):
    return s.encode().ljust(n, b"\0")


# ---- The values the fixture gives every field (analysis/tests/OnlineTrees.h) ----

def root_fields():
    return [(0, "i", 11), (4, "i", 0), (8, "32s", text("v1.2 test", 32)), (41, "B", 32), (42, "B", 1),
            (48, "12s", bytes(g % 3 for g in range(STORED_GRAPHS)))]


def scaling_fields(at, g, a):
    k = g + a
    return [
        (at + 0, "d", -(g + 1) * 0.5 - a), (at + 8, "d", (g + 1) * 1.25 + a), (at + 16, "d", 1 + g * 0.5 + a),
        (at + 24, "h", g * 10 + a), (at + 26, "h", 2 + k), (at + 28, "B", k % 2), (at + 29, "B", k % 3),
        (at + 30, "B", k % 5), (at + 31, "B", [0, 1, 2, 4][k % 4]), (at + 32, "B", int(k % 2 == 0)),
        (at + 34, "B", int(k % 3 == 0)), (at + 35, "B", int(k % 2 == 1)), (at + 36, "B", int(k % 4 == 1)),
        (at + 37, "B", int(k % 4 == 2)), (at + 38, "B", int(k % 4 == 3)), (at + 39, "B", int(k % 5 == 0)),
    ]


def method_fields():
    fields = [(0, "i", 0), (4, "32s", text("IV curve", 32)), (36, "B", 1), (37, "B", 0)]
    for g in range(STORED_GRAPHS):
        at = 40 + 152 * g
        fields += [(at + 0, "B", int(g % 2 == 0)), (at + 1, "B", int(g % 3 == 0)), (at + 2, "B", g % 3),
                   (at + 3, "B", int(g % 2 == 1)), (at + 4, "B", (g + 1) % 3), (at + 5, "B", int(g % 4 == 0))]
        fields += scaling_fields(at + 8, g, 0) + scaling_fields(at + 48, g, 1)
        for e in range(4):
            ea = at + 88 + 16 * e
            fields += [(ea + 0, "h", 1 + (g + e) % 2), (ea + 2, "h", 2 - (g + e) % 2), (ea + 4, "h", 3 + e),
                       (ea + 6, "H", 1000 * g + e), (ea + 8, "H", 2000 + e), (ea + 10, "H", 60000 - g),
                       (ea + 12, "B", (g + e) % 6), (ea + 13, "B", int((g + e) % 2 == 0)),
                       (ea + 14, "B", int(e % 2 == 0)), (ea + 15, "B", int(e == 3))]
        fields += [(1872 + 32 * g, "32s", text("Graph %d" % g, 32)),
                   (2256 + 8 * g, "d", g + 0.25), (2352 + 8 * g, "d", g + 0.75),
                   (2448 + 8 * g, "d", g + 100.25), (2544 + 8 * g, "d", g + 100.75)]
    return fields


def function_fields(n):
    # Trace counts of the fixture's list: 1 is ADC trace 1 (kind 2, enumerator
    # 0), 2 the current monitor (kind 1, enumerator 3), 34 a trace buffer.
    if n == 1:
        values = dict(flags=0, name="peak", unit="V", left=3, right=4, lb=0.25, rb=0.75, c=-1.5e-3, xs=1, ys=-2,
                      enum=1, kind=53, nb=1, nofit=0, target=5, src_kind=1, tckind=2, second=1, copy=2, eq="",
                      base=1, search=2, source=7, anchor=2)
    else:
        values = dict(flags=0, name="", unit="", left=1, right=1, lb=0.1, rb=0.9, c=2.5, xs=-3, ys=4, enum=34,
                      kind=78, nb=0, nofit=1, target=0, src_kind=0, tckind=0, second=0, copy=0, eq="y*2.5+1",
                      base=0, search=1, source=0, anchor=1)
    v = values
    return [(0, "i", v["flags"]), (4, "32s", text(v["name"], 32)), (36, "8s", text(v["unit"], 8)),
            (44, "h", v["left"]), (46, "h", v["right"]), (48, "d", v["lb"]), (56, "d", v["rb"]), (64, "d", v["c"]),
            (72, "i", v["xs"]), (76, "i", v["ys"]), (80, "h", v["enum"]), (82, "B", v["kind"]), (83, "B", v["nb"]),
            (84, "B", v["nofit"]), (85, "B", 1), (86, "h", v["target"]), (88, "B", v["src_kind"]),
            (89, "B", v["tckind"]), (90, "B", v["second"]), (91, "B", v["copy"]), (96, "64s", text(v["eq"], 64)),
            (160, "B", v["base"]), (161, "B", v["search"]), (162, "h", v["source"]), (164, "h", v["anchor"])]


def fail(message):
    print("error " + message)
    sys.exit(1)


def walk(path):
    """(level, position, children, length) of each record in pre-order, and the byte order."""
    reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "storage", "tests",
                          "tree_reader.py")
    result = subprocess.run([sys.executable, reader, path], capture_output=True, text=True)
    if result.returncode != 0:
        fail("tree: " + result.stdout.strip().splitlines()[-1])
    order, records = "<", []
    for line in result.stdout.splitlines():
        parts = line.split()
        if parts[0] == "order":
            order = "<" if parts[1] == "little" else ">"
        elif parts[0] == "levels" and parts[1] != "3":
            fail("levels " + parts[1])
        elif parts[0] == "sizes" and [int(p) for p in parts[1:]] != SIZES:
            fail("sizes " + " ".join(parts[1:]))
        elif parts[0] == "record":
            records.append(tuple(int(p) for p in parts[1:]))
    return order, records


def word_sum(image, order):
    total = 0
    for at in range(0, len(image), 4):
        total += struct.unpack_from(order + "I", image, at)[0]
    return total & 0xFFFFFFFF


def expected_records():
    return [(0, root_fields()), (1, method_fields()), (2, function_fields(1)), (2, function_fields(2))]


def check(path, glp):
    data = open(path, "rb").read()
    order, records = walk(path)
    wanted = expected_records()
    if [(r[0], r[2]) for r in records] != [(0, 1), (1, 2), (2, 0), (2, 0)]:
        fail("%s: records %s" % (path, records))
    for (level, position, _, length), (_, fields) in zip(records, wanted):
        if length != SIZES[level]:
            fail("%s: level %d record of %d bytes" % (path, level, length))
        image = bytearray(data[position:position + length])
        covered = set(range(CHECK[level], CHECK[level] + 4))
        for offset, fmt, value in fields:
            got = struct.unpack_from(order + fmt, image, offset)[0]
            if got != value:
                fail("%s: level %d offset %d is %r, not %r" % (path, level, offset, got, value))
            covered.update(range(offset, offset + struct.calcsize(fmt)))
        for at in range(length):
            if at not in covered and image[at] != 0:
                fail("%s: padding byte %d of the level-%d record is %d" % (path, at, level, image[at]))
        stored = struct.unpack_from(order + "I", image, CHECK[level])[0]
        image[CHECK[level]:CHECK[level] + 4] = b"\0\0\0\0"
        want = word_sum(image, order) if glp else 0
        if stored != want:
            fail("%s: check value of the level-%d record is %d, not %d" % (path, level, stored, want))
    return order


def swap(path, out, glp):
    """The same file as a writer of the other byte order stores it."""
    data = bytearray(open(path, "rb").read())
    order, records = walk(path)
    other = ">" if order == "<" else "<"
    copy = bytearray(data)
    for at in range(0, 20, 4):  # magic, level count, three record sizes
        copy[at:at + 4] = data[at:at + 4][::-1]
    for (level, position, _, length), (_, fields) in zip(records, expected_records()):
        for offset, fmt, _ in fields:
            width = struct.calcsize(fmt)
            if fmt[-1] in "hHid":
                at = position + offset
                copy[at:at + width] = data[at:at + width][::-1]
        at = position + length  # child count
        copy[at:at + 4] = data[at:at + 4][::-1]
        check_at = position + CHECK[level]
        copy[check_at:check_at + 4] = b"\0\0\0\0"
        if glp:
            struct.pack_into(other + "I", copy, check_at, word_sum(copy[position:position + length], other))
    open(out, "wb").write(copy)
    return other


def load(program, path, out, want_result):
    result = subprocess.run([program, "load", path, out], capture_output=True, text=True)
    if result.returncode != 0:
        fail("loading %s: %s %s" % (path, result.stdout, result.stderr))
    if ("LoadResult %d" % want_result) not in result.stdout:
        fail("loading %s: %s" % (path, result.stdout.strip()))


def summary(path):
    data = open(path, "rb").read()
    order, records = walk(path)
    for level, position, children, length in records:
        image = data[position:position + length]
        if level == 0:
            version = struct.unpack_from(order + "i", image, 0)[0]
            windows = " ".join(str(b) for b in image[48:48 + STORED_GRAPHS])
            print("root version %d windows %s" % (version, windows))
        elif level == 1:
            name = image[4:36].split(b"\0")[0].decode("latin-1")
            on = [str(g) for g in range(STORED_GRAPHS) if image[40 + 152 * g] != 0]
            print("method %s functions %d graphs-on %s" % (name, children, " ".join(on)))
        else:
            equation = image[96:160].split(b"\0")[0].decode("latin-1")
            print("function kind %d equation %s" % (image[82], equation))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--summary":
        summary(sys.argv[2])
        return
    if len(sys.argv) != 3 or sys.argv[1] != "--fixture":
        print(__doc__)
        sys.exit(2)
    program = sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([program, "write", folder], check=True)
        native = os.path.join(folder, "Method.onl")
        glp = os.path.join(folder, "MethodGlp.onl")
        order = check(native, False)
        check(glp, True)
        first = open(native, "rb").read()
        for source, with_glp in ((native, False), (glp, True)):
            swapped = source[:-4] + "_swapped.onl"
            if swap(source, swapped, with_glp) == order:
                fail("the copy kept the byte order")
            if check(swapped, with_glp) == order:
                fail("the swapped copy reads in the writer's order")
            again = swapped + ".again"
            load(program, swapped, again, 2)
            if open(again, "rb").read() != first:
                fail("%s stored again differs from the first store" % swapped)
        again = native + ".again"
        load(program, native, again, 1)
        if open(again, "rb").read() != first:
            fail("the native file stored again differs")
    print("ok")


if __name__ == "__main__":
    main()
