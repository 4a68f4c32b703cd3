#!/usr/bin/python3
"""A recorded set opens again. The real quorix, headless, in the patch-clamp
kind on the simulated lab, in a fresh user folder (QUORIX_HOME):

1. a first start makes the configuration (quit by SIGTERM, whose quit
   question takes "Save and Exit"); the batch link is then switched on in it
   as the configuration window would, so that a controlling program can work
   the program as a person does with its menus and buttons;
2. a set is recorded ("Test", then "IV") and the program quits with
   "Save and Exit";
3. a second set is recorded and the program is ended by SIGTERM while "IV"
   still runs;
4. the program starts again and opens each set read-only and for modifying:
   no tree is refused, and every series holds the sweeps the set's ".pul"
   holds (read by an independent tree reader) and, for the set that was
   closed normally, the sweeps the recording made.

Usage: quorix_recorded_set.py QUORIX"""
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "remote", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "storage", "tests"))
from batch_peer import Controller  # noqa: E402
import set_checksum  # noqa: E402

QUORIX = os.path.abspath(sys.argv[1])
TREE_READER = os.path.join(HERE, "..", "..", "storage", "tests", "tree_reader.py")
WELCOME = b"Welcome to Quorix"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def first_start(home):
    """A fresh user folder: the start-up makes the configuration, the quit stores it."""
    proc = subprocess.Popen([QUORIX, "--headless", "--sim", "--patch-clamp"], cwd=home,
                            env=dict(os.environ, QUORIX_HOME=home), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    for line in proc.stdout:
        if line.startswith(WELCOME):
            proc.send_signal(signal.SIGTERM)
    check(proc.wait(timeout=120) == 0, "the first start ends with status 0")
    check(os.path.exists(os.path.join(home, "Quorix.set")), "the first start stored its configuration")


def switch_on_batch_link(home, folder, more=None, settings=None):
    """The configuration's batch link as a polling receiver on folder, with
    the configuration file's check line made anew; more: other keys of the
    configuration with their new values, as it writes them; settings: the
    configuration file, when not the user folder's own."""
    path = settings or os.path.join(home, "Quorix.set")
    with open(path, "rb") as f:
        data = f.read()
    ending = b"\r\n" if b"\r\n" in data else (b"\r" if b"\n" not in data else b"\n")
    values = {b"BatchCommKind": b"1", b"BatchCommPolling": b" TRUE",
              b"BatchCommPath": b'"' + folder.encode() + b'/"'}
    values.update(more or {})
    lines = []
    for line in set_checksum.split_lines(data):
        key = line.split(b" ", 1)[0]
        if key == b"CRC":
            continue
        if key in values:
            line = key + b" " + values.pop(key)
        lines.append(line)
    check(not values, "the configuration names the batch link's keys: %r" % values)
    total = 0
    for line in lines:
        if line:
            total = (total + set_checksum.line_sum(line)) % (1 << 32)
    lines.append(b"CRC %d" % total)
    with open(path, "wb") as f:
        f.write(ending.join(lines) + ending)


class Session:
    """The program started on the user folder, driven through the batch link."""

    def __init__(self, home, folder, name, arguments=()):
        self.controller = Controller(folder)
        self.controller.write_raw(b"")
        self.log = open(os.path.join(home, name + ".out"), "w+")
        self.proc = subprocess.Popen([QUORIX, "--headless", "--sim", "--patch-clamp", *arguments], cwd=home,
                                     env=dict(os.environ, QUORIX_HOME=home), stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.number = 0
        self.name = name
        started = self.controller.wait_answer(0, timeout=120)
        check(started == ["Started"], "%s: the link starts: %r" % (name, started))

    def ask(self, lines, timeout=60.0):
        self.number += 2
        answer = self.controller.ask(self.number, lines, timeout)
        return answer if answer is not None else ["(no answer)"]

    def state(self):
        answer = self.ask(["Query"])
        return answer[-1] if answer else ""

    def run(self, sequence, until_idle=True):
        answer = self.ask(["ExecuteSequence " + sequence])
        check(answer == ["Reply_ExecuteSequence  Done"], "%s: %s started: %r" % (self.name, sequence, answer))
        if not until_idle:
            return
        end = time.time() + 120
        while time.time() < end and self.state() != "Query_Idle":
            time.sleep(0.05)
        check(self.state() == "Query_Idle", "%s: %s ends" % (self.name, sequence))

    def children(self, numbers, level):
        """The count of the target's children, None when refused."""
        answer = self.ask(["GetChildren %s, %d" % (", ".join(str(n) for n in numbers), level)])
        text = answer[0] if answer else ""
        try:
            return int(text.split()[-1]) if text.startswith("Reply_GetChildren") else None
        except ValueError:
            return None

    def sweeps(self):
        """The sweep count of every series of the open set, group by group."""
        counts = []
        groups = self.children((1, 1, 1, 1), 0) or 0
        for g in range(1, groups + 1):
            for s in range(1, (self.children((g, 1, 1, 1), 1) or 0) + 1):
                counts.append(self.children((g, s, 1, 1), 2))
        return counts

    def end(self, signalled=True):
        if signalled:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        self.log.seek(0)
        self.output = self.log.read()
        self.log.close()
        return code


def stored_sweeps(path):
    """The sweep count of every series in the set's ".pul", read by the
    independent tree reader: from the bundle's directory, or beside it."""
    with open(path, "rb") as f:
        data = f.read()
    target, offset = path[:-4] + ".pul", 0
    if data[:4] == b"DAT2":
        for at in range(64, 64 + 16 * 12, 16):
            start, length = int.from_bytes(data[at:at + 4], "little"), int.from_bytes(data[at + 4:at + 8], "little")
            if data[at + 8:at + 12] == b".pul" and length > 0:
                target, offset = path, start
    walk = subprocess.run(["/usr/bin/python3", TREE_READER, target, str(offset)], capture_output=True, text=True,
                          timeout=60)
    check(walk.returncode == 0, "%s: the independent reader walks the .pul: %s" % (path, walk.stdout[-300:]))
    counts = []
    for line in walk.stdout.splitlines():
        fields = line.split()
        if fields[:2] == ["record", "2"]:
            counts.append(int(fields[3]))
    return counts


def prepared(home, more=None):
    """A fresh user folder after its first start, the batch link on (more:
    other configuration keys): the batch folder."""
    os.chmod(home, 0o700)
    folder = os.path.join(home, "batch")
    os.makedirs(folder, 0o700)
    first_start(home)
    switch_on_batch_link(home, folder, more)
    return folder


def main():
    with tempfile.TemporaryDirectory() as home:
        folder = prepared(home)

        # A set recorded and the program quit with "Save and Exit".
        session = Session(home, folder, "saved")
        session.ask(['OpenFile NEW "saved.dat"'])
        session.run("Test")
        session.run("IV")
        recorded = session.sweeps()
        check(recorded == [1, 15], "saved: the recording made its sweeps: %r" % recorded)
        code = session.end()
        check(code == 0, "saved: exit status %d" % code)
        check('Answered "Save and Exit"' in session.output, "saved: the quit took \"Save and Exit\"")

        # A set whose recording is ended by SIGTERM in the middle of "IV".
        session = Session(home, folder, "signalled")
        session.ask(['OpenFile NEW "signalled.dat"'])
        session.run("Test")
        session.run("IV", until_idle=False)
        end = time.time() + 60
        while time.time() < end and (session.children((1, 2, 1, 1), 2) or 0) < 3:
            time.sleep(0.05)
        running = session.state()
        code = session.end()
        check(running in ("Query_Acquiring", "Query_Aq_Waiting"), "signalled: ended during the series: %s" % running)
        check(code == 0, "signalled: exit status %d" % code)

        data = os.path.join(home, "Data")
        expected = {"saved.dat": recorded, "signalled.dat": stored_sweeps(os.path.join(data, "signalled.dat"))}
        check(stored_sweeps(os.path.join(data, "saved.dat")) == recorded, "saved: the file holds what was recorded")
        partial = expected["signalled.dat"]
        check(len(partial) == 2 and partial[0] == 1 and 3 <= partial[1] < 15,
              "signalled: the file holds the sweeps made before the signal: %r" % partial)

        # Opened again, read-only and for modifying.
        session = Session(home, folder, "reopened")
        # A set open is not opened a second time: the other set comes between.
        for mode, said in (("READ", "Existing File opened read-only: "),
                           ("MODIFY", "Existing file opened read-write: ")):
            for name in ("saved.dat", "signalled.dat"):
                before = len(open(session.log.name).read())
                answer = session.ask(['OpenFile %s "%s"' % (mode, name)])
                check(not any("error" in a for a in answer), "%s %s: %r" % (mode, name, answer))
                counts = session.sweeps()
                check(counts == expected[name], "%s %s: every stored sweep: %r, the file %r" %
                      (mode, name, counts, expected[name]))
                opened = open(session.log.name).read()[before:]
                check(said in opened, "%s %s: the notebook says it opened:\n%s" % (mode, name, opened[-1200:]))
                check("Error reading" not in opened and "Tree.Load" not in opened,
                      "%s %s: no tree refused:\n%s" % (mode, name, opened[-1200:]))
        code = session.end()
        check(code == 0, "reopened: exit status %d" % code)


if __name__ == "__main__":
    main()
    if failures:
        print("FAILED:\n" + "\n".join(failures))
        sys.exit(1)
    print("ok")
