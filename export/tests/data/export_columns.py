"""Prints what another program reads of an export, one line per column:
  NAME N V0 V1 ... (every value, %.9g)
".asc": the file decoded strictly as UTF-8 (a byte that is not UTF-8 ends
the script with a decode error), then "titles" and the title line as read,
and the data rows' columns by their position, "c1", "c2", ..., blank cells
left out. ".itx": the waves as itx_check.py finds them (the file decoded
strictly as UTF-8), then "unit NAME X-UNIT Y-UNIT" per wave.
".mat": each matrix's columns by scipy, "NAME:1", "NAME:2", ..."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def values(name, column):
    print(name, len(column), " ".join("%.9g" % v for v in column))


def asc(path):
    columns = {}
    with open(path, encoding="utf-8", errors="strict", newline="") as f:
        text = f.read()
    for line in text.replace("\r\n", "\n").replace("\r", "\n").split("\n"):
        fields = line.split(",")
        if fields[0].strip().startswith('"Index"'):
            print("titles", " ".join(field.strip() for field in fields))
        if not fields[0].strip().isdigit():
            continue
        for k, field in enumerate(fields[1:], 1):
            if field.strip():
                columns.setdefault(k, []).append(float(field))
    for k in sorted(columns):
        values("c%d" % k, columns[k])


def itx(path):
    import itx_check
    order, waves, scales, _ = itx_check.read(path)
    for name in order:
        values(name, waves[name])
    lines = open(path, encoding="utf-8", errors="strict").read().splitlines()
    for line in lines:
        if line.startswith("X SetScale y,0,0,"):
            unit, wave = line[len("X SetScale y,0,0,"):].rsplit(",", 1)
            print("unit", wave.strip(), scales.get(wave.strip(), (0, 0, "?"))[2], unit.strip('"'))


def mat(path):
    import scipy.io
    data = scipy.io.loadmat(path)
    for name in sorted(k for k in data if not k.startswith("__")):
        for k in range(data[name].shape[1]):
            values("%s:%d" % (name, k + 1), data[name][:, k])


{".asc": asc, ".itx": itx, ".mat": mat}[os.path.splitext(sys.argv[1])[1]](sys.argv[1])
