"""Compares an export with what datafiles/tests/dat_walker.py decodes from the
data set itself, never with the program's own readers.

usage: against_walker.py SET.dat EXPORT.asc|EXPORT.mat|EXPORT.itx|EXPORT.pul
  ".mat" (scipy.io.loadmat): every matrix "Trace_G_S_W_T" holds the walker's
  trace G S W T: column 1 its times (X start + k x interval), column 2 its
  samples from the first.
  ".asc" (numpy.loadtxt on each sweep's rows): every trace's pair of columns,
  matched to the sweep's traces by label in order, holds the same.
  ".itx" (itx_check.read, as Igor finds the waves): every wave "BODY_G_S_W_T"
  holds the trace's samples, its SetScale gives the trace's times.
  ".pul" (v8_walker, a generation-8 set beside it): every sweep G S W's first
  block, times its data factor, holds the samples of the walker's trace of
  count 1 in sweep G S W.
Prints "ok N" (the traces compared) or "error ..." lines.
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "datafiles", "tests"))
import dat_walker  # noqa: E402

errors = []


def same(name, got, samples, xstart, interval):
    n = len(got)
    if n == 0 or n > len(samples):
        errors.append("%s: %d rows for %d samples" % (name, n, len(samples)))
        return
    want_y = samples[:n]
    scale = max(1e-30, float(np.max(np.abs(want_y))))
    if not np.allclose(got[:, 1], want_y, rtol=1e-6, atol=1e-6 * scale, equal_nan=True):
        errors.append("%s: samples differ %r vs %r" % (name, list(got[:3, 1]), list(want_y[:3])))
    want_x = xstart + np.arange(n) * interval
    if not np.allclose(got[:, 0], want_x, rtol=1e-9, atol=1e-12):
        errors.append("%s: times differ %r vs %r" % (name, list(got[:3, 0]), list(want_x[:3])))


def main():
    _, traces = dat_walker.traces_of(sys.argv[1])
    by_id = {(g, s, w, t): (values, samples) for g, s, w, t, values, samples in traces}
    path = sys.argv[2]
    compared = 0
    if path.endswith(".itx"):
        import itx_check
        order, waves, scales, _ = itx_check.read(path)
        for name in order:
            key = tuple(int(p) for p in name.split("_")[-4:])
            if key not in by_id:
                errors.append("%s: no such trace in the set" % name)
                continue
            values, samples = by_id[key]
            x0, dx, _unit = scales[name]
            got = np.column_stack([x0 + np.arange(len(waves[name])) * dx, waves[name]])
            same(name, got, samples, values[112][0], values[104][0])
            compared += 1
    elif path.endswith(".pul"):
        import v8_walker
        base = path[:-4]
        with open(base + ".dat", "rb") as f:
            lines = v8_walker.pul(path, f.read())
        factors = {}
        for line in lines:
            parts = line.split()
            if parts[0] == "pul" and parts[1] == "sweep":
                fields = dict(p.split("=") for p in parts[5:])
                factors[tuple(int(p) for p in parts[2:5])] = float(fields["factor1"])
            elif parts[0] == "dat" and parts[1] != "bytes":
                key = tuple(int(p) for p in parts[1:4])
                first = np.array([int(v) for v in parts[4].split("=")[1].split(",")], dtype=float)
                match = [smp for (g, s, w, t), (v, smp) in by_id.items() if (g, s, w) == key and v[36][0] == 1]
                if not match:
                    errors.append("sweep %d %d %d: no trace of count 1 in the set" % key)
                    continue
                want = match[0]
                scale = max(1e-30, float(np.max(np.abs(want))))
                if len(first) != len(want) or not np.allclose(first * factors[key], want, rtol=1e-6,
                                                             atol=1e-6 * scale):
                    errors.append("sweep %d %d %d: samples differ %r vs %r" % (key + (list(first[:3] * factors[key]),
                                                                                      list(want[:3]))))
                compared += 1
    elif path.endswith(".mat"):
        import scipy.io
        for name, m in scipy.io.loadmat(path).items():
            if not name.startswith("Trace_"):
                continue
            key = tuple(int(p) for p in name[6:].split("_"))
            if key not in by_id:
                errors.append("%s: no such trace in the set" % name)
                continue
            values, samples = by_id[key]
            same(name, m, samples, values[112][0], values[104][0])
            compared += 1
    else:
        lines = open(path, encoding="utf-8", errors="strict").read().split("\n")
        i = 0
        while i < len(lines):
            if not lines[i].startswith("Sweep_"):
                i += 1
                continue
            g, s, w = (int(p) for p in lines[i].split(",")[0][6:].split("_"))
            while not lines[i].startswith('"Index"'):
                i += 1
            titles = [t.strip().strip('"') for t in lines[i].split(",")[1:]]
            labels = [t.split("[")[0] for t in titles[1::2]]
            i += 1
            rows = []
            while i < len(lines) and lines[i].strip():
                rows.append(lines[i])
                i += 1
            data = np.loadtxt(rows, delimiter=",", ndmin=2)
            candidates = [(t, v, smp) for (gg, ss, ww, t), (v, smp) in sorted(by_id.items())
                          if (gg, ss, ww) == (g, s, w)]
            for column, label in enumerate(labels):
                match = next((c for c in candidates
                              if c[1][4].split(b"\0")[0].decode("latin-1") == label), None)
                if match is None:
                    errors.append("Sweep_%d_%d_%d: no trace labelled %s" % (g, s, w, label))
                    continue
                candidates.remove(match)
                t, values, samples = match
                same("Sweep_%d_%d_%d %s" % (g, s, w, label), data[:, 1 + 2 * column:3 + 2 * column], samples,
                     values[112][0], values[104][0])
                compared += 1
    print("\n".join("error " + e for e in errors) if errors else "ok %d" % compared)


main()
