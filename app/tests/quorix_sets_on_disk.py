#!/usr/bin/python3
"""Recorded sets as a person finds them on an ordinary machine: changed from a
shell, incomplete, or another user's. The real quorix, headless, in the
patch-clamp kind on the simulated lab, driven through the batch link as in
quorix_recorded_set.py:

1. a set is recorded ("Test", then "IV") and the program quits;
2. a second set is recorded, its ".dat" removed from a shell, and recorded
   into again: the program says which file is gone, stores nothing into it,
   and at its quit keeps the set's trees as separate files with every sweep
   recorded before, rather than bundling them into the removed file and
   deleting them;
3. the first set, unpacked into separate files, is copied without its ".pgf":
   opened read-only it opens, says which file is missing, and every sweep
   replays; the controller's modification is refused ("error_access_denied",
   the notebook saying why), the set open before staying open;
4. another user (nobody, when the suite runs as root) opens the first set,
   which that user may read but not write: read-only it opens and every
   sweep replays, the modification is refused as in 3; nothing of it is
   changed;
5. the first set, unpacked into separate files, is copied with its ".dat"
   cut short (mid-sweep, between two sweeps, to nothing), as a copy cut off
   by a full stick: opened read-only it says how many sweeps lack their
   samples, every whole sweep replays and the others say that their samples
   lie beyond the file's end; the modification is refused once the set is
   loaded, which has closed the set open before, and the notebook says so;
   nothing of it is lengthened or written.

Usage: quorix_sets_on_disk.py QUORIX"""
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import quorix_recorded_set as recorded  # noqa: E402
from quorix_recorded_set import Session, check, first_start, switch_on_batch_link  # noqa: E402

QUORIX = recorded.QUORIX
READ_ONLY = "Existing File opened read-only: "
PUL_WALKER = os.path.join(HERE, "..", "..", "datafiles", "tests", "pul_walker.py")
BEYOND = "Error: trace lies beyond the end of the data file."
GONE = "The data file is gone from its place on disk (removed, moved or replaced)"
MISSING = "The set's stimulus file is missing: the set is opened read-only, its sweeps without their sequences."
NOT_FOR_MODIFICATION = "The set is not opened for modification: "
CLOSED = "The set that was open was closed before the open failed: no set is open now."


class OtherUser:
    """Runs commands as the user nobody when the suite runs as root; else as
    the suite's own user, who is kept from writing the set by its modes."""

    def __init__(self):
        self.root = os.geteuid() == 0
        if self.root:
            entry = pwd.getpwnam("nobody")
            self.uid, self.gid = entry.pw_uid, entry.pw_gid
            self.prefix = ["setpriv", "--reuid=nobody", "--regid=%d" % self.gid, "--clear-groups"]
        else:
            self.prefix = []

    def own(self, path):
        if self.root:
            os.chown(path, self.uid, self.gid)


class SessionAs(Session):
    """The program started through prefix (the other user) on that user's folder."""

    def __init__(self, home, folder, name, user):
        self.controller = recorded.Controller(folder)
        self.controller.write_raw(b"")
        user.own(self.controller.in_file)
        self.log = open(os.path.join(home, name + ".out"), "w+")
        self.proc = subprocess.Popen(user.prefix + [QUORIX, "--headless", "--sim", "--patch-clamp"], cwd=home,
                                     env=dict(os.environ, QUORIX_HOME=home), stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.number = 0
        self.name = name
        started = self.controller.wait_answer(0, timeout=120)
        check(started == ["Started"], "%s: the link starts: %r" % (name, started))


def said_since(session, before):
    with open(session.log.name) as f:
        return f.read()[before:]


def said_so_far(session):
    with open(session.log.name) as f:
        return len(f.read())


def replay(session, series, sweep, level=2):
    """The series (level 2) or the sweep (level 3) shown, as the Replay window shows it."""
    return session.ask(["SetTarget 1,%d,%d,1,%d, TRUE, FALSE" % (series, sweep, level)])


def replays(session, what, counts):
    """Every sweep of every series shown, as the Replay window shows it."""
    for series, sweeps in enumerate(counts, start=1):
        for sweep in range(1, sweeps + 1):
            answer = replay(session, series, sweep)
            if answer != ["Reply_SetTarget  Done"]:
                check(False, "%s: sweep %d of series %d replays: %r" % (what, sweep, series, answer))
                return


def sample_ends(pul):
    """(series, sweep, end of its samples in the .dat) of every sweep of the first group, in order."""
    walk = subprocess.run(["/usr/bin/python3", PUL_WALKER, "dump", pul], capture_output=True, text=True, timeout=60)
    check(walk.returncode == 0, "%s: the walker dumps it: %s" % (pul, walk.stdout[-300:]))
    ends = []
    series = sweep = 0
    for line in walk.stdout.splitlines():
        fields = line.split()
        if fields[0] == "2":
            series, sweep = series + 1, 0
        elif fields[0] == "3":
            sweep += 1
            ends.append([series, sweep, 0])
        elif fields[0] == "trace":
            offset, points, form, _, size, _ = (int(f) for f in fields[1:])
            check(size == 0, "%s: a short sweep's traces are not interleaved" % pul)
            ends[-1][2] = max(ends[-1][2], offset + points * {0: 2, 1: 4, 2: 4, 3: 8}[form])
    return ends


def modify_refused(session, home, path, what, why, closes=False):
    """A controller's MODIFY of a set that cannot be written answers
    error_access_denied and opens nothing; the notebook says why, naming the
    set; the set open before stays open, unless the refusal came once the
    set was loaded (closes), which the notebook and the reply say too."""
    between = os.path.join(home, "between.dat")
    session.ask(['OpenFile NEW "%s"' % between])
    before = said_so_far(session)
    answer = session.ask(['OpenFile MODIFY "%s"' % path])
    reply = 'error_access_denied, closed: "%s"' % between if closes else "error_access_denied"
    check(answer == [reply], "%s, MODIFY: refused: %r" % (what, answer))
    said = said_since(session, before)
    check(NOT_FOR_MODIFICATION + why in said and ('File: "%s"' % path) in said,
          "%s, MODIFY: the notebook says why, naming the set:\n%s" % (what, said[-1500:]))
    check("opened read-" not in said, "%s, MODIFY: nothing opened:\n%s" % (what, said[-1500:]))
    if closes:
        check(CLOSED in said, "%s, MODIFY: the notebook says the set open before was closed:\n%s"
              % (what, said[-1500:]))
    else:
        # Long lines of the notebook are broken at blanks: the words are compared.
        check("stays open read-write." in " ".join(said.split()) and CLOSED not in said,
              "%s, MODIFY: the set open before stays open:\n%s" % (what, said[-1500:]))
    # The set open before, an empty one, goes at its close as every empty set does.
    session.ask(['OpenFile NEW "%s"' % os.path.join(home, "between2.dat")])


def opens_read_only(session, home, path, counts, what, warning=None, why=None):
    modify_refused(session, home, path, what, why)
    for mode in ("READ",):
        # A set open is not opened a second time: another comes between.
        session.ask(['OpenFile NEW "%s"' % os.path.join(home, "between.dat")])
        before = said_so_far(session)
        answer = session.ask(['OpenFile %s "%s"' % (mode, path)])
        check(not any("error" in a for a in answer), "%s, %s: opened: %r" % (what, mode, answer))
        opened = said_since(session, before)
        check(READ_ONLY in opened and ("\n  \"%s\". " % path) in opened,
              "%s, %s: the notebook says it opened read-only:\n%s" % (what, mode, opened[-1500:]))
        check("read-write" not in opened, "%s, %s: not read-write:\n%s" % (what, mode, opened[-1500:]))
        if warning:
            check(warning in opened, "%s, %s: the notebook says what is missing:\n%s" % (what, mode, opened[-1500:]))
        check(session.sweeps() == counts, "%s, %s: every series and sweep: %r" % (what, mode, session.sweeps()))
        replays(session, "%s, %s" % (what, mode), counts)
        replayed = said_since(session, before)
        check("Error" not in replayed and "Tree.Load" not in replayed,
              "%s, %s: no error while it replays:\n%s" % (what, mode, replayed[-1500:]))


def pul_sweeps(pul):
    """The sweep count of every series of a ".pul", by the independent reader."""
    walk = subprocess.run(["/usr/bin/python3", recorded.TREE_READER, pul, "0"], capture_output=True, text=True,
                          timeout=60)
    check(walk.returncode == 0, "%s: the independent reader walks it: %s" % (pul, walk.stdout[-300:]))
    return [int(line.split()[3]) for line in walk.stdout.splitlines() if line.split()[:2] == ["record", "2"]]


def snapshot(folder, prefix):
    files = {}
    for name in sorted(os.listdir(folder)):
        if name.startswith(prefix):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
    return files


def main():
    with tempfile.TemporaryDirectory() as base:
        os.chmod(base, 0o755)
        home = os.path.join(base, "home")
        os.makedirs(home, 0o700)
        folder = os.path.join(home, "batch")
        os.makedirs(folder, 0o700)
        data = os.path.join(home, "Data")
        first_start(home)
        switch_on_batch_link(home, folder)

        # 1. A set recorded and the program quit.
        session = Session(home, folder, "kept")
        session.ask(['OpenFile NEW "kept.dat"'])
        session.run("Test")
        session.run("IV")
        counts = session.sweeps()
        check(counts == [1, 15], "kept: the recording made its sweeps: %r" % counts)
        check(session.end() == 0, "kept: exit status 0")

        # 2. A set whose ".dat" is removed from a shell while it is open.
        session = Session(home, folder, "removed")
        session.ask(['OpenFile NEW "removed.dat"'])
        session.run("Test")
        session.run("IV")
        os.remove(os.path.join(data, "removed.dat"))
        before = said_so_far(session)
        session.run("Test")
        told = said_since(session, before)
        check(GONE in told and ('File: "%s"' % os.path.join(data, "removed.dat")) in told,
              "removed: the notebook names the file that is gone:\n%s" % told[-1500:])
        check(session.end() == 0, "removed: exit status 0")
        for extension in (".pul", ".pgf", ".mrk"):
            check(os.path.exists(os.path.join(data, "removed" + extension)),
                  "removed: the quit keeps its %s file" % extension)
        if os.path.exists(os.path.join(data, "removed.pul")):
            kept = pul_sweeps(os.path.join(data, "removed.pul"))
            check(kept == [1, 15], "removed: its .pul holds the sweeps recorded before: %r" % kept)

        # 3. The first set in separate files, copied without its ".pgf".
        session = Session(home, folder, "missing")
        session.ask(['OpenFile MODIFY "kept.dat"'])
        for extension in (".dat", ".pul"):
            shutil.copy(os.path.join(data, "kept" + extension), os.path.join(data, "nopgf" + extension))
        opens_read_only(session, home, os.path.join(data, "nopgf.dat"), counts, "without .pgf", MISSING,
                        "its stimulus file is missing.")
        check(session.end() == 0, "without .pgf: exit status 0")

        # 4. The first set in a folder of another user, who may read it but
        #    not write it.
        user = OtherUser()
        other = os.path.join(base, "other")
        os.makedirs(other, 0o700)
        user.own(other)
        proc = subprocess.Popen(user.prefix + [QUORIX, "--headless", "--sim", "--patch-clamp"], cwd=other,
                                env=dict(os.environ, QUORIX_HOME=other), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        for line in proc.stdout:
            if line.startswith(recorded.WELCOME):
                proc.send_signal(signal.SIGTERM)
        check(proc.wait(timeout=120) == 0, "the other user's first start ends with status 0")
        other_batch = os.path.join(other, "batch")
        os.makedirs(other_batch, 0o700)
        user.own(other_batch)
        switch_on_batch_link(other, other_batch)
        user.own(os.path.join(other, "Quorix.set"))
        colleague = os.path.join(other, "colleague")
        os.makedirs(colleague)
        for name in os.listdir(data):
            if name.startswith("kept."):
                shutil.copy(os.path.join(data, name), colleague)
                os.chmod(os.path.join(colleague, name), 0o644 if user.root else 0o444)
        # As root: the set is root's, in a folder the other user owns; as
        # the suite's own user: a folder it may not write.
        if user.root:
            user.own(colleague)
        else:
            os.chmod(colleague, 0o555)
        before = snapshot(colleague, "kept.")
        session = SessionAs(other, other_batch, "colleague", user)
        opens_read_only(session, other, os.path.join(colleague, "kept.dat"), counts, "another user's set",
                        why="this user may not write it: ")
        check(session.end() == 0, "another user's set: exit status 0")
        check(snapshot(colleague, "kept.") == before, "another user's set: its files are unchanged")
        if not user.root:
            os.chmod(colleague, 0o755)

        # 5. The first set in separate files, copied with its ".dat" cut short.
        session = Session(home, folder, "cut")
        session.ask(['OpenFile MODIFY "kept.dat"'])
        ends = sample_ends(os.path.join(data, "kept.pul"))
        # Its files as they lie now, unpacked: the first open of a copy closes it.
        kept = snapshot(data, "kept.")
        whole = kept.pop("kept.dat")
        check(len(ends) == 16 and ends[-1][2] <= len(whole), "cut: the sweeps' samples are in the .dat: %r" % ends[-3:])
        # Mid-sweep in the fifth sweep of "IV", right after its ninth, nothing.
        for name, length in (("cutmid", (ends[5][2] + ends[4][2]) // 2), ("cutafter", ends[9][2]), ("cutempty", 0)):
            for file, content in list(kept.items()) + [("kept.dat", whole[:length])]:
                with open(os.path.join(data, name + file[4:]), "wb") as f:
                    f.write(content)
            replayed = [e for e in ends if e[2] <= length]
            lacking = len(ends) - len(replayed)
            first = ends[len(replayed)]
            warning = ("The data file was cut short: the set is opened read-only, and %d of its 16 sweeps, whose "
                       "samples lie beyond its end, do not replay (the first: group 1, series %d, sweep %d)."
                       % (lacking, first[0], first[1]))
            path = os.path.join(data, name + ".dat")
            files = snapshot(data, name + ".")
            modify_refused(session, home, path, name, "the data file was cut short.", closes=True)
            for mode in ("READ",):
                session.ask(['OpenFile NEW "%s"' % os.path.join(home, "between.dat")])
                before = said_so_far(session)
                answer = session.ask(['OpenFile %s "%s"' % (mode, path)])
                check(not any("error" in a for a in answer), "%s, %s: opened: %r" % (name, mode, answer))
                opened = said_since(session, before)
                check(READ_ONLY in opened and "read-write" not in opened,
                      "%s, %s: the notebook says it opened read-only:\n%s" % (name, mode, opened[-1500:]))
                check(warning in opened, "%s, %s: the notebook counts the sweeps without samples:\n%s"
                      % (name, mode, opened[-1500:]))
                check(session.sweeps() == counts, "%s, %s: every series and sweep: %r" % (name, mode, session.sweeps()))
                for series, sweep, end in ends:
                    before = said_so_far(session)
                    answer = replay(session, series, sweep, 3)
                    shown = said_since(session, before)
                    if end <= length:
                        check(answer == ["Reply_SetTarget  Done"] and "Error" not in shown,
                              "%s, %s: sweep %d of series %d replays: %r\n%s" % (name, mode, sweep, series, answer,
                                                                                 shown[-800:]))
                    else:
                        check(answer == ["Reply_SetTarget  failed"] and BEYOND in shown,
                              "%s, %s: sweep %d of series %d says its samples are missing: %r\n%s"
                              % (name, mode, sweep, series, answer, shown[-800:]))
                check(session.state() == "Query_Idle", "%s, %s: the program goes on" % (name, mode))
            check(snapshot(data, name + ".") == files, "%s: its files are unchanged" % name)
        check(session.end() == 0, "cut: exit status 0")


main()
if recorded.failures:
    print("FAILED:\n" + "\n".join(recorded.failures))
    sys.exit(1)
print("ok")
