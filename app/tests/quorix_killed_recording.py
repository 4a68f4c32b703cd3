#!/usr/bin/python3
"""A long recording killed as a crash or a power cut ends a program: the real
quorix, headless, in the patch-clamp kind on the simulated lab (a Tavi 4+4),
driven through the batch link as in quorix_recorded_set.py:

1. a first start makes the configuration ("Write Tree Files" as delivered:
   "After Series"); the batch link is switched on and the stimulus limits set
   to 2 traces of 20,000 points, which makes the board's FIFO 40,000 samples;
   the user's pool gets "Test" made gap-free (20 kHz, 400 sweeps of 30 ms:
   12 s, six times what the FIFO holds) and "Ramp" made ten sweeps of 1.2 s,
   which are stored chunk by chunk;
2. for each, at three moments (the first as soon as the first sweep is on
   disk), a new set is made, the sequence started, and the program killed
   by SIGKILL, right after the controller asked how many sweeps the series
   holds; each next start removes the gap-free template a killed program
   left behind; the series record in the killed set's ".pul" names no sweep
   the tree there does not hold, and fewer only by the sweeps of one write
   (the sweeps are written first and their count right after: a kill
   between the two leaves the count of the write before);
3. a last start opens every killed set read-only: each opens, its series
   holds every sweep recorded but those of the last few seconds (as its
   ".pul" holds them, read by an independent reader, which also decodes
   every sweep's samples from the ".dat"), and its sweeps replay.

Usage: quorix_killed_recording.py QUORIX"""
import glob
import os
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import quorix_recorded_set as recorded  # noqa: E402
from quorix_recorded_set import Session, check  # noqa: E402

DAT_WALKER = os.path.join(HERE, "..", "..", "datafiles", "tests", "dat_walker.py")
READ_ONLY = "Existing File opened read-only: "

# The sequences as the runs make them, each with the seconds of one sweep,
# the moments (seconds after its start) at which the program is killed, and
# the sweeps it may lose: those of the last few seconds and the one in flight.
# A new set's trees are written with its first sweep: no kill comes before
# that sweep is on disk, however slowly a loaded machine records it, and the
# first (moment 0) comes as soon as it is, the earliest after which the set
# opens.
GAP_FREE = {"name": "Test", "sweep": 0.03, "kills": (0.0, 3.5, 7.0), "lost": int(3.0 / 0.03) + 2}
CHUNK_WISE = {"name": "Ramp", "sweep": 1.2, "kills": (0.0, 4.0, 7.0), "lost": int((3.0 + 1.2) / 1.2) + 1}
TREE_READER = os.path.join(HERE, "..", "..", "storage", "tests", "tree_reader.py")


def pool_records(data):
    """(level, image position) of every record of a tree file, in its order."""
    levels = struct.unpack_from("<i", data, 4)[0]
    sizes = [struct.unpack_from("<i", data, 8 + 4 * i)[0] for i in range(levels)]
    position, pending, records = 8 + 4 * levels, [(0, 1)], []
    while pending:
        level, left = pending.pop()
        if left == 0:
            continue
        pending.append((level, left - 1))
        records.append((level, position))
        position += sizes[level]
        children = struct.unpack_from("<i", data, position)[0]
        position += 4
        if children > 0:
            pending.append((level + 1, children))
    return records


def remake_pool(path):
    """The pool's "Test" gap-free and "Ramp" of long sweeps, field by field as
    the pulse generator stores them (the record layouts of stimulus/StimFile.cpp)."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    check(struct.unpack_from("<i", data, 0)[0] == 0x54726565, "the pool is a tree file in this byte order")
    sequence = None
    found = set()
    for level, at in pool_records(data):
        if level == 1:
            sequence = bytes(data[at + 4:at + 36]).split(b"\0")[0].decode()
            if sequence == "Test":
                struct.pack_into("<d", data, at + 112, 5e-5)   # sample interval: 20 kHz
                struct.pack_into("<d", data, at + 120, 0.0)    # sweeps back to back
                struct.pack_into("<i", data, at + 144, 400)    # sweeps
                struct.pack_into("<i", data, at + 148, 0)      # no leak pulses
                data[at + 240] = 1                             # gap-free
            elif sequence == "Ramp":
                struct.pack_into("<d", data, at + 120, 0.0)
                struct.pack_into("<i", data, at + 144, 10)
                struct.pack_into("<i", data, at + 148, 0)
            else:
                continue
            found.add(sequence)
        elif level == 3 and sequence in ("Test", "Ramp"):
            # 10, 10, 10 ms for "Test"; 0.1, 1.0, 0.1 s for "Ramp".
            duration = struct.unpack_from("<d", data, at + 36)[0]
            if sequence == "Test":
                struct.pack_into("<d", data, at + 36, 0.01)
            else:
                struct.pack_into("<d", data, at + 36, 1.0 if duration > 0.1 else 0.1)
    check(found == {"Test", "Ramp"}, "the pool holds Test and Ramp: %r" % found)
    with open(path, "wb") as f:
        f.write(data)


def walked(path):
    """The sweep count of every series by the independent reader, which
    decodes every trace's samples from the ".dat" too; None when it fails."""
    out = path + ".f64"
    walk = subprocess.run(["/usr/bin/python3", DAT_WALKER, "decode", path, out], capture_output=True, text=True,
                          timeout=120)
    if walk.returncode != 0:
        check(False, "%s: the independent reader decodes the set: %s" % (path, walk.stdout[-400:]))
        return None
    os.remove(out)
    return recorded.stored_sweeps(path)


def named_and_held(path):
    """Per series of the set's ".pul" beside its ".dat": the sweep count its
    record names (NumberSweeps, at 120 of the record) and the sweeps the tree
    holds below it; None when there is no whole tree."""
    pul = path[:-4] + ".pul"
    if not os.path.exists(pul):
        return None
    walk = subprocess.run(["/usr/bin/python3", TREE_READER, pul], capture_output=True, text=True, timeout=60)
    if walk.returncode != 0:
        return None
    with open(pul, "rb") as f:
        data = f.read()
    counts = []
    for line in walk.stdout.splitlines():
        fields = line.split()
        if fields[:2] == ["record", "2"]:
            position, children = int(fields[2]), int(fields[3])
            counts.append((struct.unpack_from("<i", data, position + 120)[0], children))
    return counts


def templates(home):
    return glob.glob(os.path.join(home, "TempTemplate*.tmp"))


def start(home, folder, name, left):
    """The program started; the gap-free templates a killed program left
    behind are gone once it runs."""
    session = Session(home, folder, name)
    check(not any(os.path.exists(path) for path in left),
          "%s: the start removed the templates a killed run left behind: %r" % (name, left))
    return session


def first_trees(session, path):
    """The sweep count the set's ".pul" names when it first names a sweep and
    holds it; None when the series ended (or the program did) without one."""
    asked = time.time()
    while True:
        counts = named_and_held(path)
        if counts and counts[0][0] >= 1 and counts[0][1] >= 1:
            return counts[0][0]
        if session.proc.poll() is not None:
            return None
        if time.time() > asked + 1.0:
            if session.state() == "Query_Idle":
                return None
            asked = time.time()
        time.sleep(0.02)


def kill_during(session, run, moment, name, path):
    """A new set at path, the sequence started and the program killed once
    the first sweep is on disk and moment seconds have passed; the sweeps the
    series held just before."""
    session.ask(['OpenFile NEW "%s.dat"' % name])
    session.run(run["name"], until_idle=False)
    started = time.time()
    named = first_trees(session, path)
    # Written with the first sweep, not with the sweeps of the first seconds
    # after which a running series' trees are written again.
    check(named is not None and named <= max(1, int(1.0 / run["sweep"])),
          "%s: the trees are first written with the first sweep: they name %r sweeps" % (name, named))
    while time.time() < started + moment:
        time.sleep(0.05)
    check(session.state() in ("Query_Acquiring", "Query_Aq_Waiting"), "%s: killed while recording" % name)
    sweeps = session.children((1, 1, 1, 1), 2) or 0
    session.proc.kill()
    session.proc.wait(timeout=60)
    session.log.close()
    return sweeps


def main():
    with tempfile.TemporaryDirectory() as home:
        # The board's FIFO holds the stimulus traces times the stimulus points:
        # 2 x 20,000 samples, 2 s at 20 kHz. The gap-free run goes on beyond
        # it, fed pass by pass.
        folder = recorded.prepared(home, {b"MaxStimTraces": b"2", b"NextMaxStimPoints": b"20000",
                                          b"NextMaxSamplePoints": b"20000"})
        data = os.path.join(home, "Data")
        remake_pool(os.path.join(home, "DefPgf.pgf"))

        recorded_sweeps = {}
        left = []
        for run in (GAP_FREE, CHUNK_WISE):
            for moment in run["kills"]:
                name = "%s%d" % (run["name"].lower(), int(moment))
                path = os.path.join(data, name + ".dat")
                session = start(home, folder, name, left)
                recorded_sweeps[name] = (run, kill_during(session, run, moment, name, path))
                counts = named_and_held(path)
                check(counts and all(held - run["lost"] <= named <= held for named, held in counts),
                      "%s: each series record names no sweep its tree does not hold, and lags it by one write's "
                      "sweeps at most (named, held): %r" % (name, counts))
                left = templates(home)
                if run is GAP_FREE:
                    check(left, "%s: the killed gap-free run left its template behind" % name)

        session = start(home, folder, "reopened", left)
        for name, (run, sweeps) in sorted(recorded_sweeps.items()):
            path = os.path.join(data, name + ".dat")
            on_disk = walked(path)
            print("%s: %r of %d sweeps kept" % (name, on_disk, sweeps), flush=True)
            # Every sweep but those of the last few seconds, and at least one.
            check(on_disk is not None and len(on_disk) == 1 and
                  max(1, sweeps - run["lost"]) <= on_disk[0] <= sweeps,
                  "%s: the set holds the sweeps recorded but the last seconds': %r of %d" % (name, on_disk, sweeps))
            # A set open is not opened a second time: another comes between.
            session.ask(['OpenFile NEW "%s"' % os.path.join(home, "between.dat")])
            before = len(open(session.log.name).read())
            answer = session.ask(['OpenFile READ "%s"' % path])
            opened = open(session.log.name).read()[before:]
            check(not any("error" in a for a in answer) and READ_ONLY in opened,
                  "%s: opens read-only: %r\n%s" % (name, answer, opened[-1200:]))
            check(on_disk is not None and session.sweeps() == on_disk,
                  "%s: every stored sweep: %r, the file %r" % (name, session.sweeps(), on_disk))
            count = on_disk[0] if on_disk else 0
            for sweep in sorted({1, (count + 1) // 2, count} - {0}):
                answer = session.ask(["SetTarget 1,1,%d,1,2, TRUE, FALSE" % sweep])
                check(answer == ["Reply_SetTarget  Done"], "%s: sweep %d replays: %r" % (name, sweep, answer))
            replayed = open(session.log.name).read()[before:]
            check("Error" not in replayed and "Tree.Load" not in replayed,
                  "%s: no error while it opens and replays:\n%s" % (name, replayed[-1200:]))
        check(session.end() == 0, "reopened: exit status 0")


if __name__ == "__main__":
    main()
    if recorded.failures:
        print("FAILED:\n" + "\n".join(recorded.failures))
        sys.exit(1)
    print("ok")
