#!/usr/bin/python3
"""Reads a generation-8 file set as an older program would, without the
program's code: BASE.pul and BASE.pgf are tree files (storage/tests/
tree_reader.py walks their structure), whose records are decoded field by
field at their generation-8 offsets; BASE.dat has no header and holds per
sweep its blocks of int16 samples (first trace, leak, second trace) in the
byte order that bit 4 of the sweep's flags states.

usage: v8_walker.py BASE

Prints one line per record, in tree order:
  pgf root VERSION
  pgf stim S name=.. second=.. interval=.. filter=.. sweeps=.. leaks=..
      traces=.. trigger=SEG/TIME incmode=.. factor=.. writemode=.. scale=..
      dac=.. adc=.. adc2=.. unit=.. unit2=.. flags=.. points=.. page=..
      continuous=.. setlast=.. carried374=.. segments=N
  pgf seg S N class=.. holding=.. v=.. d=.. dvf=.. dvi=.. dtf=.. dti=..
  pul root VERSION text=..
  pul group G label=.. exp=..
  pul series G S holding=.. mode=.. comment=.. unit1=.. unit2=.. noise=..
      pressure=.. user1=NAME/VALUE
  pul sweep G S W stim=.. count=.. points=.. offset=.. leak=.. second=..
      factor1=.. factor2=.. flags=.. format=..
  dat G S W first=v,v,.. [leak=..] [second=..]   (every sample)
  dat bytes N
Checks that the sweeps' blocks follow each other from byte 0 to the file's
end; prints "error ..." and exits 1 when they do not.
"""
import os
import struct
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
READER = os.path.join(HERE, "..", "..", "..", "storage", "tests", "tree_reader.py")


def fail(text):
    print("error " + text)
    sys.exit(1)


def tree(path):
    result = subprocess.run([sys.executable, READER, path], capture_output=True, text=True)
    if result.returncode != 0:
        fail("tree %s: %s" % (path, result.stdout.strip().splitlines()[-1:]))
    order, records = "<", []
    for line in result.stdout.splitlines():
        parts = line.split()
        if parts[0] == "order":
            order = "<" if parts[1] == "little" else ">"
        elif parts[0] == "record":
            records.append(tuple(int(p) for p in parts[1:]))
    with open(path, "rb") as f:
        data = f.read()
    return order, [(level, data[pos:pos + length]) for level, pos, _children, length in records]


def text(rec, at, size):
    raw = rec[at:at + size].split(b"\0")[0]
    return raw.decode("mac_roman")


def num(rec, order, kind, at):
    return struct.unpack_from(order + kind, rec, at)[0]


def pgf(path):
    order, records = tree(path)
    counts, at_line = {}, {}
    stim = 0
    lines = []
    for level, rec in records:
        if level == 0:
            lines.append("pgf root %d" % num(rec, order, "h", 0))
        elif level == 1:
            stim += 1
            counts[stim] = 0
            at_line[stim] = len(lines)
            d = lambda at: num(rec, order, "d", at)  # noqa: E731
            h = lambda at: num(rec, order, "h", at)  # noqa: E731
            i = lambda at: num(rec, order, "i", at)  # noqa: E731
            lines.append(
                "pgf stim %d name=%s second=%s interval=%g filter=%g sweeps=%d leaks=%d traces=%d trigger=%d/%g "
                "incmode=%d factor=%d writemode=%d scale=%d dac=%d adc=%d adc2=%d unit=%s unit2=%s flags=%d "
                "points=%d page=%d continuous=%d setlast=%d carried374=%d"
                % (stim, text(rec, 14, 14), text(rec, 0, 14), d(28), d(36), i(52), i(90), h(220),
                   h(120) if h(204) else 0, d(122) if h(204) else 0, rec[211], rec[225], rec[210], rec[223],
                   h(226), h(228), h(230), text(rec, 232, 2), text(rec, 234, 2), num(rec, order, "H", 242),
                   i(212), i(216), rec[224], rec[261], h(374)))
        else:
            counts[stim] += 1
            d = lambda at: num(rec, order, "d", at)  # noqa: E731
            lines.append("pgf seg %d %d class=%d holding=%d v=%g d=%g dvf=%g dvi=%g dtf=%g dti=%g"
                         % (stim, counts[stim], rec[0], rec[1], d(2), d(10), d(18), d(26), d(34), d(42)))
    for n, index in at_line.items():
        lines[index] += " segments=%d" % counts[n]
    return lines


def pul(path, dat):
    order, records = tree(path)
    lines = []
    g = s = w = 0
    expected = 0
    for level, rec in records:
        d = lambda at: num(rec, order, "d", at)  # noqa: E731
        i = lambda at: num(rec, order, "i", at)  # noqa: E731
        if level == 0:
            lines.append("pul root %d text=%s" % (num(rec, order, "h", 0), text(rec, 30, 400)))
        elif level == 1:
            g, s = g + 1, 0
            lines.append("pul group %d label=%s exp=%d" % (g, text(rec, 0, 14), i(94)))
        elif level == 2:
            s, w = s + 1, 0
            lines.append("pul series %d %d holding=%g mode=%d comment=%s unit1=%s unit2=%s noise=%g pressure=%g "
                         "user1=%s/%g" % (g, s, d(16), rec[120], text(rec, 122, 80), text(rec, 314, 2),
                                          text(rec, 316, 2), d(48), d(64), text(rec, 80, 14), d(72)))
        else:
            w += 1
            points, offset = i(36), i(40)
            leak, second = rec[20], rec[21]
            flags = num(rec, order, "H", 128)
            lines.append("pul sweep %d %d %d stim=%d count=%d points=%d offset=%d leak=%d second=%d factor1=%g "
                         "factor2=%g flags=%d format=%d" % (g, s, w, i(8), i(12), points, offset, leak, second,
                                                           d(48), d(56), flags, rec[174]))
            if points != i(120):
                fail("sweep %d %d %d: points %d at 36, %d at 120" % (g, s, w, points, i(120)))
            if offset != expected:
                fail("sweep %d %d %d starts at %d, not %d" % (g, s, w, offset, expected))
            samples = np.dtype("<i2" if flags & 16 else ">i2")
            at, parts = offset, []
            for name, present in (("first", True), ("leak", leak), ("second", second)):
                if not present:
                    continue
                if at + 2 * points > len(dat):
                    fail("sweep %d %d %d: %s block beyond the file" % (g, s, w, name))
                values = np.frombuffer(dat, dtype=samples, count=points, offset=at)
                parts.append("%s=%s" % (name, ",".join(str(int(v)) for v in values)))
                at += 2 * points
            lines.append("dat %d %d %d %s" % (g, s, w, " ".join(parts)))
            expected = at
    if expected != len(dat):
        fail("the blocks end at %d, the file at %d" % (expected, len(dat)))
    lines.append("dat bytes %d" % len(dat))
    return lines


def main():
    base = sys.argv[1]
    with open(base + ".dat", "rb") as f:
        dat = f.read()
    for line in pgf(base + ".pgf") + pul(base + ".pul", dat):
        print(line)


if __name__ == "__main__":
    main()
