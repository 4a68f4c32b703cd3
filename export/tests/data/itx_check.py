"""Reads an Igor text export ".itx" as Igor would find its waves, without the
program's code: WAVES/BEGIN/END blocks of numbers; "X GBLoadWave" lines read by
numpy.fromfile at /S with /U points of /T's type, times /Y's factor, in /B's
order, from the folder of the NewPath line, renamed by the next "X Rename";
"X LoadWave" files read by python3-igor, renamed likewise; "X name = name + d"
added. Then "X SetScale/P x" gives each wave its start and step.

Prints one line per wave in order of appearance:
  NAME n=POINTS x0=X0 dx=DX unit=UNIT values=V0 V1 ... (at most 6)
and "stim NAME T,A T,A ..." for each pair of stimulus waves.
"""
import re
import sys

import numpy as np


def read(path):
    """The waves in order of appearance: (order, waves, scales, stims)."""
    lines = open(path, encoding="utf-8", errors="strict").read().replace("\r\n", "\n").replace("\r", "\n").split("\n")
    assert lines[0] == "IGOR", lines[0]
    folder = None
    waves = {}
    order = []
    scales = {}
    stims = []
    pending = None  # name of the wave a load made, until renamed
    types = {"16,2": "i2", "16,16": "i2", "32,4": "i4", "32,32": "i4", "2,2": "f4", "4,4": "f8"}
    i = 1
    while i < len(lines):
        line = lines[i]
        if line.startswith("X NewPath"):
            folder = re.search(r'"([^"]*)"$', line).group(1)
        elif line.startswith("WAVES "):
            names = line[6:].split()
            assert lines[i + 1] == "BEGIN"
            i += 2
            rows = []
            while lines[i] != "END":
                rows.append([float(v) for v in lines[i].split()])
                i += 1
            columns = np.array(rows, ndmin=2).T if rows else [np.zeros(0)] * len(names)
            if len(names) == 2:
                stims.append((names[0], columns[0], columns[1]))
                i += 1
                continue
            for name, column in zip(names, columns):
                waves[name] = np.asarray(column)
                order.append(name)
        elif line.startswith("X GBLoadWave"):
            t = re.search(r"/T=\{([0-9,]+)\}", line).group(1)
            factor = float(re.search(r"/Y=\{0,\s*([^}]+)\}", line).group(1))
            count = int(re.search(r"/U=(\d+)", line).group(1))
            start = int(re.search(r"/S=(\d+)", line).group(1))
            name = re.search(r'"([^"]*)"$', line).group(1)
            dtype = np.dtype(types[t]).newbyteorder("<" if "/B" in line else ">")
            values = np.fromfile(folder + name, dtype=dtype, count=count, offset=start).astype(float) * factor
            if pending is None:
                pending = values
            else:  # the leak, added to the wave loaded before
                waves[order[-1]] = waves[order[-1]] + values
        elif line.startswith("X LoadWave"):
            import igor.binarywave
            name = re.search(r'"([^"]*)"$', line).group(1)
            wave = igor.binarywave.load(folder + name)["wave"]
            pending = np.asarray(wave["wData"], dtype=float)
            short = wave["wave_header"]["bname"].decode("latin-1")
            if not (i + 1 < len(lines) and lines[i + 1].startswith("X Rename")):
                waves[name[:-4]] = pending
                order.append(name[:-4])
                pending = None
        elif line.startswith("X Rename"):
            old, new = [p.strip() for p in line[9:].split(",")]
            waves[new] = pending
            order.append(new)
            pending = None
        elif re.match(r"X (\S+) = \1 \+ ", line):
            m = re.match(r"X (\S+) = \1 \+ (.*)$", line)
            if m.group(2).strip() != "VORNwave0":
                waves[m.group(1)] = waves[m.group(1)] + float(m.group(2))
        elif line.startswith("X SetScale/P x,"):
            parts = line[len("X SetScale/P x,"):].split(",")
            scales[parts[-1].strip()] = (float(parts[0]), float(parts[1]), parts[2].strip().strip('"'))
        i += 1
    return order, waves, scales, stims


def main():
    order, waves, scales, stims = read(sys.argv[1])
    for name in order:
        v = waves[name]
        x0, dx, unit = scales.get(name, (float("nan"), float("nan"), "?"))
        print("%s n=%d x0=%.9g dx=%.9g unit=%s values=%s" % (name, len(v), x0, dx, unit,
                                                            " ".join("%.9g" % x for x in v[:6])))
    for dur, t, a in stims:
        print("stim %s %s" % (dur, " ".join("%.9g,%.9g" % p for p in zip(t, a))))


if __name__ == "__main__":
    main()
