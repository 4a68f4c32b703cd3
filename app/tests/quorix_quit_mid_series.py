#!/usr/bin/python3
"""A quit in the middle of a series stores the sweep in flight whole or not at
all. The real quorix, headless, in the patch-clamp kind on the simulated lab,
in a fresh user folder, driven through the batch link as in
quorix_recorded_set.py:

1. a new set is recorded with "IV" and the program is ended by SIGTERM (whose
   quit takes "Save and Exit") at one of nine moments spread over the
   series' sweeps and the pauses between them;
2. each set's ".pul", read by the independent tree reader: every trace has
   samples, as many as every other sweep of "IV", and every series counts
   the sweeps it holds (the count Replay shows);
3. the program starts again, opens each set read-only and replays every
   sweep with its online analysis: each value is a number.

Usage: quorix_quit_mid_series.py QUORIX"""
import os
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import quorix_recorded_set as recorded  # noqa: E402
from quorix_recorded_set import Session, check, first_start, switch_on_batch_link  # noqa: E402

# Seconds after "IV" was started: its 15 sweeps take about 9 s, a sweep and
# its pause about 0.6 s, so the quits fall at every phase of the cycle. (Each
# quit costs a start of the program, about 15 s.)
MOMENTS = [0.25 + 0.47 * i for i in range(9)]
SERIES_SWEEPS = 120      # int32 at SeriesRecord byte 120: the sweeps the series counts
TRACE_POINTS = 44        # int32 at TraceRecord byte 44: DataPoints


def pul_of(path):
    """The ".pul" of a set: (file, offset) in the bundle, else beside it."""
    with open(path, "rb") as f:
        head = f.read(64 + 16 * 12)
    if head[:4] == b"DAT2":
        for at in range(64, 64 + 16 * 12, 16):
            start, length = struct.unpack_from("<ii", head, at)
            if head[at + 8:at + 12] == b".pul" and length > 0:
                return path, start
    return path[:-4] + ".pul", 0


def stored_series(path):
    """Per series of the set: (the sweeps it counts, [points of each trace, sweep by sweep])."""
    target, offset = pul_of(path)
    walk = subprocess.run(["/usr/bin/python3", recorded.TREE_READER, target, str(offset)], capture_output=True,
                          text=True, timeout=60)
    check(walk.returncode == 0, "%s: the independent reader walks the .pul: %s" % (path, walk.stdout[-300:]))
    with open(target, "rb") as f:
        data = f.read()
    order, series = "<", []
    for line in walk.stdout.splitlines():
        fields = line.split()
        if fields[:1] == ["order"]:
            order = "<" if fields[1] == "little" else ">"
        elif fields[:2] == ["record", "2"]:
            counted = struct.unpack_from(order + "i", data, int(fields[2]) + SERIES_SWEEPS)[0]
            series.append((counted, int(fields[3]), []))
        elif fields[:2] == ["record", "3"] and series:
            series[-1][2].append([])
        elif fields[:2] == ["record", "4"] and series and series[-1][2]:
            series[-1][2][-1].append(struct.unpack_from(order + "i", data, int(fields[2]) + TRACE_POINTS)[0])
    return series


def main():
    with tempfile.TemporaryDirectory() as home:
        os.chmod(home, 0o700)
        folder = os.path.join(home, "batch")
        os.makedirs(folder, 0o700)
        first_start(home)
        switch_on_batch_link(home, folder)
        data = os.path.join(home, "Data")

        names = []
        points = set()
        for i, moment in enumerate(MOMENTS):
            name = "quit%02d" % i
            session = Session(home, folder, name)
            session.ask(['OpenFile NEW "%s.dat"' % name])
            session.run("IV", until_idle=False)
            time.sleep(moment)
            running = session.state()
            code = session.end()
            check(running in ("Query_Acquiring", "Query_Aq_Waiting"),
                  "%s: ended during the series, %.2f s in: %s" % (name, moment, running))
            check(code == 0, "%s: exit status %d" % (name, code))
            path = os.path.join(data, name + ".dat")
            if not os.path.exists(path):
                continue  # quit before the first sweep was stored: nothing to keep
            names.append(name)
            for counted, held, sweeps in stored_series(path):
                check(counted == held, "%s: the series counts %d sweeps and holds %d" % (name, counted, held))
                check(all(sweeps) and all(trace > 0 for sweep in sweeps for trace in sweep),
                      "%s, %.2f s in: every trace has samples: %r" % (name, moment, sweeps))
                points.update(trace for sweep in sweeps for trace in sweep)
        check(len(names) >= len(MOMENTS) - 2, "most quits left a set: %r" % names)
        # No sweep was kept cut short: each holds as many samples as the others.
        check(len(points) == 1, "every stored trace of IV has one length: %r" % sorted(points))

        # Opened again: every stored sweep replayed with its online analysis.
        session = Session(home, folder, "replayed")
        for name in names:
            path = os.path.join(data, name + ".dat")
            answer = session.ask(['OpenFile READ "%s"' % path])
            check(not any("error" in a for a in answer), "%s: opened: %r" % (name, answer))
            counts = session.sweeps()
            for series, sweeps in enumerate(counts, start=1):
                for sweep in range(1, (sweeps or 0) + 1):
                    shown = session.ask(["SetTarget 1,%d,%d,1,4, TRUE, TRUE" % (series, sweep)])
                    value = session.ask(["GetParameters Online-0"])
                    text = value[0].split()[-1] if value and value[0].startswith("Reply_GetParameters") else "?"
                    check(shown == ["Reply_SetTarget  Done"] and text not in ("NAN", "INF", "?"),
                          "%s: sweep %d of series %d replays with a number: %r %r" % (name, sweep, series, shown,
                                                                                    value))
        check(session.end() == 0, "replayed: exit status 0")


if __name__ == "__main__":
    main()
    if recorded.failures:
        print("FAILED:\n" + "\n".join(recorded.failures))
        sys.exit(1)
    print("ok")
