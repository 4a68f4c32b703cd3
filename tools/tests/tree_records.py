#!/usr/bin/env python3
"""Reads the records of the tools' tree files (".sol", ".mrk"; further kinds add their
table to KINDS) with nothing but the record tables and storage's tree walker
(storage/tests/tree_reader.py), in either byte order: every field at its
offset, every byte no field covers zero, and the check value either 0 or the
32-bit word sum of the record as its writer summed it.

    tree_records.py FILE...            prints the records of the files
    tree_records.py --swap FILE OUT    writes FILE in the other byte order
    tree_records.py --fixture PROGRAM  PROGRAM write DIR leaves its files in DIR;
                                       each is checked, swapped and checked again,
                                       and PROGRAM read must give the records the
                                       walker decodes, from both byte orders
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TREE_READER = os.path.join(HERE, "..", "..", "storage", "tests", "tree_reader.py")

# Per extension: the file record sizes, per level the fields (offset, struct
# code, name), and per level the offset of the 32-bit check value. Text
# fields ("Ns") are printed as hex up to their first NUL; reals ("f") as %.9g.
KINDS = {
    ".sol": {
        "sizes": [88, 160, 40],
        "fields": [
            [(0, "h", "version"), (2, "80s", "basefile")],
            [(0, "i", "index"), (4, "80s", "name"), (84, "f", "value"), (88, "30s", "valuename"), (118, "f", "ph"),
             (122, "30s", "phcompound"), (152, "f", "osmolarity")],
            [(0, "f", "concentration"), (4, "30s", "name")],
        ],
        "check": [84, 156, 36],
    },
    ".mrk": {
        "sizes": [8, 104],
        "fields": [
            [(0, "i", "version")],
            [(0, "d", "time"), (8, "80s", "text"), (88, "i", "number"), (92, "B", "kind")],
        ],
        "check": [4, 100],
    },
}


class WalkError(Exception):
    pass


def kind_of(path):
    ext = os.path.splitext(path)[1]
    if ext not in KINDS:
        raise WalkError("no table for %s" % ext)
    return KINDS[ext]


def tree_records(path):
    """(order, [(level, position, children)]) from storage's walker."""
    result = subprocess.run([sys.executable, TREE_READER, path], capture_output=True, text=True)
    lines = result.stdout.split("\n")
    if result.returncode != 0:
        raise WalkError("%s: %s" % (path, lines[-2] if len(lines) > 1 else result.stderr))
    order = "<"
    records = []
    sizes = []
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "order":
            order = "<" if words[1] == "little" else ">"
        elif words[0] == "sizes":
            sizes = [int(w) for w in words[1:]]
        elif words[0] == "record":
            records.append((int(words[1]), int(words[2]), int(words[3])))
        elif words[0] == "end" and words[1] != [w for w in lines if w.startswith("filelength")][0].split()[1]:
            raise WalkError("%s: the tree ends before the file" % path)
    return order, sizes, records


def word_sum(image, order):
    words = struct.unpack(order + "%dI" % (len(image) // 4), image)
    return sum(words) & 0xFFFFFFFF


def decode(image, level, kind, order, where):
    """The record's line as the program prints it; checks padding and check value."""
    fields = kind["fields"][level]
    check = kind["check"][level]
    covered = bytearray(len(image))
    parts = [str(level)]
    for offset, code, name in fields:
        size = struct.calcsize(code)
        (value,) = struct.unpack_from(order + code, image, offset)
        covered[offset:offset + size] = b"\1" * size
        if code.endswith("s"):
            parts.append("%s=%s" % (name, value.split(b"\0")[0].hex()))
        elif code == "f":
            parts.append("%s=%.9g" % (name, value))
        elif code == "d":
            parts.append("%s=%.17g" % (name, value))
        else:
            parts.append("%s=%d" % (name, value))
    covered[check:check + 4] = b"\1\1\1\1"
    for i, c in enumerate(covered):
        if not c and image[i] != 0:
            raise WalkError("%s: byte %d of a level-%d record is %d, not 0" % (where, i, level, image[i]))
    (stored,) = struct.unpack_from(order + "I", image, check)
    computed = word_sum(image[:check] + b"\0\0\0\0" + image[check + 4:], order)
    if stored != 0 and stored != computed:
        raise WalkError("%s: check value of a level-%d record is wrong" % (where, level))
    return " ".join(parts), (stored, computed)


def walk(path):
    """(order, lines, check values) of a tree file of a known kind."""
    kind = kind_of(path)
    order, sizes, records = tree_records(path)
    if sizes != kind["sizes"]:
        raise WalkError("%s: record sizes %s" % (path, sizes))
    with open(path, "rb") as f:
        data = f.read()
    lines = []
    checks = []
    for level, position, _ in records:
        image = data[position:position + sizes[level]]
        line, stored = decode(image, level, kind, order, "%s at %d" % (path, position))
        lines.append(line)
        checks.append(stored)
    return order, lines, checks


def swap(src, dst):
    """Writes src in the other byte order, field by field."""
    kind = kind_of(src)
    order, sizes, records = tree_records(src)
    other = ">" if order == "<" else "<"
    with open(src, "rb") as f:
        data = bytearray(f.read())
    out = bytearray(data)
    levels = len(sizes)
    for at in range(0, 8 + 4 * levels, 4):
        struct.pack_into(other + "i", out, at, struct.unpack_from(order + "i", data, at)[0])
    for level, position, _ in records:
        for offset, code, _ in kind["fields"][level]:
            if code.endswith("s"):
                continue
            (value,) = struct.unpack_from(order + code, data, position + offset)
            struct.pack_into(other + code, out, position + offset, value)
        count_at = position + sizes[level]
        struct.pack_into(other + "i", out, count_at, struct.unpack_from(order + "i", data, count_at)[0])
        check = position + kind["check"][level]
        if struct.unpack_from(order + "I", data, check)[0] != 0:
            # The other machine sums its own words.
            struct.pack_into(other + "I", out, check, 0)
            image = bytes(out[position:position + sizes[level]])
            struct.pack_into(other + "I", out, check, word_sum(image, other))
    with open(dst, "wb") as f:
        f.write(out)


def program_read(program, path):
    result = subprocess.run([program, "read", path], capture_output=True, text=True, errors="replace")
    lines = [l for l in result.stdout.split("\n") if l]
    records = [l for l in lines if l[0].isdigit()]
    results = [l for l in lines if l.startswith("loadresult")]
    return records, results, result.stdout


def fixture(program):
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        result = subprocess.run([program, "write", folder], capture_output=True, text=True)
        if result.returncode != 0:
            print("FAIL: %s write: %s" % (program, result.stderr))
            return 1
        files = sorted(f for f in os.listdir(folder) if os.path.splitext(f)[1] in KINDS)
        if not files:
            failures.append("no files written")
        for name in files:
            path = os.path.join(folder, name)
            try:
                order, lines, checks = walk(path)
                if order != "<":
                    failures.append("%s: written big-endian" % name)
                glp = name.startswith("glp")
                # A record of zeros sums to 0 and so has the check value 0.
                if glp and any(stored != computed for stored, computed in checks):
                    failures.append("%s: a record without its check value" % name)
                if glp and not any(stored for stored, _ in checks):
                    failures.append("%s: no check values" % name)
                if not glp and any(stored for stored, _ in checks):
                    failures.append("%s: check values outside GLP mode" % name)
                if name.endswith(".sol") and os.path.getsize(path) != 660:
                    failures.append("%s: %d bytes, not 660" % (name, os.path.getsize(path)))
                swapped = path + ".swapped" + os.path.splitext(name)[1]
                swap(path, swapped)
                other_order, other_lines, _ = walk(swapped)
                if other_order == order or other_lines != lines:
                    failures.append("%s: the swapped copy reads differently" % name)
                for copy, wanted in ((path, "1"), (swapped, "2")):
                    records, results, text = program_read(program, copy)
                    if records != lines:
                        failures.append("%s: the program reads\n  %s\nthe walker\n  %s" %
                                        (os.path.basename(copy), "\n  ".join(records), "\n  ".join(lines)))
                    if results != ["loadresult " + wanted]:
                        failures.append("%s: %s" % (os.path.basename(copy), results))
                    if name.endswith(".sol") and (wanted == "2") != (" Solution Base swapped. " in text):
                        failures.append("%s: the swapped note %s" % (os.path.basename(copy), text))
            except WalkError as e:
                failures.append(str(e))
        if "native.sol" in files:
            _, lines, _ = walk(os.path.join(folder, "native.sol"))
            want = "1 index=1 name=%s value=%.9g valuename=%s ph=%.9g phcompound=%s osmolarity=%.9g" % (
                b"Normal Frog Ringer".hex(), struct.unpack("f", struct.pack("f", 0.0018))[0], b"Free Ca".hex(),
                struct.unpack("f", struct.pack("f", 7.2))[0], b"NaOH".hex(),
                struct.unpack("f", struct.pack("f", 0.285))[0])
            if len(lines) < 2 or lines[1] != want or not lines[0].startswith("0 version=1 "):
                failures.append("native.sol: %s" % lines[:2])
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("ok: %s" % program)
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--fixture":
        return fixture(args[1])
    if len(args) == 3 and args[0] == "--swap":
        swap(args[1], args[2])
        return 0
    if not args:
        print(__doc__)
        return 2
    status = 0
    for path in args:
        try:
            order, lines, checks = walk(path)
            print("%s %s" % (path, "little" if order == "<" else "big"))
            for line, (stored, _) in zip(lines, checks):
                print("  %s check=%08x" % (line, stored))
        except WalkError as e:
            print("error " + str(e))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
