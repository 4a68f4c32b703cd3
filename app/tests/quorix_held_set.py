#!/usr/bin/python3
"""One set, two programs: the real quorix, headless, in the patch-clamp kind
on the simulated lab, started twice on one user's folder, each driven
through a batch link of its own (quorix_recorded_set.py):

1. the first program makes a new set and records "IV" into it;
2. a second program, started meanwhile, is asked to open that set for
   modifying ("OpenFile MODIFY"): it answers "error_access_denied", says
   that the file is already open with write permission, naming the set, and
   opens nothing; asked to read it ("OpenFile READ"), it opens it read-only
   with every sweep stored; it records "IV";
3. the first program records "IV" again, the second quits with "Save and
   Exit", and the first is killed (SIGKILL), as a crash ends it: not a byte
   the second did reached the first program's files;
4. a third start opens the set for modifying: the crash left nothing held,
   so it opens read-write; both series replay, and every trace holds the
   samples the first program recorded, byte for byte, in the set it leaves
   at its quit as well.

Usage: quorix_held_set.py QUORIX"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import quorix_recorded_set as recorded  # noqa: E402
from quorix_recorded_set import Session, check  # noqa: E402

DAT_WALKER = os.path.join(HERE, "..", "..", "datafiles", "tests", "dat_walker.py")
HELD = "The set is not opened for modification: file already open with write permission by another program."


def files_of(data, name):
    """Every file of the set name in the folder data, with its bytes."""
    files = {}
    for path in sorted(glob.glob(os.path.join(data, name + ".*"))):
        with open(path, "rb") as f:
            files[os.path.basename(path)] = f.read()
    return files


def copied(data, name, to):
    """The set's files copied into the folder to, as they are now: its ".dat" there."""
    os.makedirs(to)
    for path in glob.glob(os.path.join(data, name + ".*")):
        shutil.copy(path, to)
    return os.path.join(to, name + ".dat")


def decoded(path):
    """(trace lines, samples) of every trace of the set by the independent
    reader; None when it fails."""
    out = path + ".f64"
    walk = subprocess.run(["/usr/bin/python3", DAT_WALKER, "decode", path, out], capture_output=True, text=True,
                          timeout=120)
    check(walk.returncode == 0, "%s: the independent reader decodes the set: %s" % (path, walk.stdout[-400:]))
    if walk.returncode != 0:
        return None
    with open(out, "rb") as f:
        samples = f.read()
    os.remove(out)
    return [line for line in walk.stdout.splitlines() if line.startswith("trace ")], samples


def said_since(session, before):
    with open(session.log.name) as f:
        return f.read()[before:]


def notebook_length(session):
    with open(session.log.name) as f:
        return len(f.read())


def main():
    with tempfile.TemporaryDirectory() as home:
        folder = recorded.prepared(home)
        # The second program's configuration: the same, its batch link on a
        # folder of its own.
        second_folder = os.path.join(home, "batch2")
        os.makedirs(second_folder, 0o700)
        second_set = os.path.join(home, "second.set")
        shutil.copy(os.path.join(home, "Quorix.set"), second_set)
        recorded.switch_on_batch_link(home, second_folder, settings=second_set)
        data = os.path.join(home, "Data")
        path = os.path.join(data, "held.dat")

        first = Session(home, folder, "first")
        first.ask(['OpenFile NEW "held.dat"'])
        first.run("IV")
        check(first.sweeps() == [15], "first: the recording made its sweeps: %r" % first.sweeps())
        series1 = decoded(copied(data, "held", os.path.join(home, "series1")))
        before = files_of(data, "held")

        second = Session(home, second_folder, "second", [second_set])
        mark = notebook_length(second)
        answer = second.ask(['OpenFile MODIFY "%s"' % path])
        refused = said_since(second, mark)
        check(answer == ["error_access_denied"], "second: the modification is refused: %r" % answer)
        check(HELD in refused and 'File: "%s"' % path in refused,
              "second: says the set is held, naming it:\n%s" % refused[-1500:])
        check("opened read-" not in refused, "second: opens nothing:\n%s" % refused[-1500:])
        mark = notebook_length(second)
        answer = second.ask(['OpenFile READ "%s"' % path])
        opened = said_since(second, mark)
        check(not any("error" in a for a in answer), "second: the set opens to be read: %r" % answer)
        check("Existing File opened read-only: " in opened and "read-write" not in opened,
              "second: opens the set read-only:\n%s" % opened[-1500:])
        check(second.sweeps() == [15], "second: every stored sweep: %r" % second.sweeps())
        second.run("IV")
        check(files_of(data, "held") == before, "second: its recording wrote nothing into the first's set")

        first.run("IV")
        check(first.sweeps() == [15, 15], "first: the second series: %r" % first.sweeps())
        recorded_set = decoded(copied(data, "held", os.path.join(home, "series2")))
        before = files_of(data, "held")
        code = second.end()
        check(code == 0, "second: exit status %d" % code)
        check(files_of(data, "held") == before, "second: its quit wrote nothing into the first's set")
        first.proc.kill()
        first.proc.wait(timeout=60)
        first.log.close()

        third = Session(home, folder, "third")
        mark = notebook_length(third)
        answer = third.ask(['OpenFile MODIFY "%s"' % path])
        opened = said_since(third, mark)
        check(not any("error" in a for a in answer), "third: the set opens: %r" % answer)
        check("Existing file opened read-write: " in opened and "already open" not in opened,
              "third: the crash left the set free for writing:\n%s" % opened[-1500:])
        check(third.sweeps() == [15, 15], "third: every stored sweep: %r" % third.sweeps())
        for series, sweep in ((1, 1), (1, 10), (1, 15), (2, 1), (2, 10), (2, 15)):
            answer = third.ask(["SetTarget 1,%d,%d,1,2, TRUE, FALSE" % (series, sweep)])
            check(answer == ["Reply_SetTarget  Done"], "third: series %d sweep %d replays: %r" % (series, sweep, answer))
        check(decoded(path) == recorded_set, "third: every trace holds the samples the first program recorded")
        code = third.end()
        check(code == 0, "third: exit status %d" % code)

        # The set as the quit left it: the first series as it was before the
        # second program came, and both as the first program recorded them.
        final = decoded(path)
        check(final == recorded_set, "after the quit: every trace holds the samples the first program recorded")
        if final is not None and series1 is not None:
            lines, samples = series1
            check(final[0][:len(lines)] == lines and final[1][:len(samples)] == samples,
                  "after the quit: the first series holds the samples it held before the second program came")


if __name__ == "__main__":
    main()
    if recorded.failures:
        print("FAILED:\n" + "\n".join(recorded.failures))
        sys.exit(1)
    print("ok")
