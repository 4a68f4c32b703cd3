#!/usr/bin/python3
"""Two programs on one user's folder (QUORIX_HOME). The real quorix, headless,
in the patch-clamp kind on the simulated lab, twice:

1. program A, driven through the batch link, and program B, which finds the
   link in use and only reads the configuration, both start on the same
   "Quorix.set";
2. A's display option "Overlay Sweeps" (on by default) is switched off, as
   a person does in its menu, and A quits by SIGTERM ("Save and Exit"): the file holds it;
3. B quits later by SIGTERM, its quit question also taking "Save and Exit":
   B loaded the file before A stored it, so B keeps A's file as it is, and
   says so in the notebook and on standard error; it ends with status 0;
4. a program started after that loads A's configuration and stores it at its
   quit without a word about another program.

Usage: quorix_two_programs.py QUORIX"""
import os
import signal
import subprocess
import sys
import tempfile
import time

import quorix_recorded_set as recorded
from quorix_recorded_set import Session, check, prepared

QUORIX = recorded.QUORIX
WELCOME = "Welcome to Quorix"
KEPT = "Configuration not saved: \"%s\" is kept as the other program saved it."
OFF = b"OverlaySweeps  FALSE"
QUESTION = "The Configuration file \"%s\" was saved by another program after this one loaded it."


class Reader:
    """Program B: started on the folder, its notebook and its standard error
    in files of their own."""

    def __init__(self, home, name):
        self.out_path = os.path.join(home, name + ".out")
        self.err_path = os.path.join(home, name + ".err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([QUORIX, "--headless", "--sim", "--patch-clamp"], cwd=home,
                                         env=dict(os.environ, QUORIX_HOME=home), stdout=out, stderr=err)
        end = time.time() + 120
        while time.time() < end and WELCOME not in self.output() and self.proc.poll() is None:
            time.sleep(0.05)
        check(WELCOME in self.output(), "%s: the start-up welcomes the user" % name)

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def errors(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def end(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait()


def main():
    with tempfile.TemporaryDirectory() as home:
        folder = prepared(home)
        settings = os.path.join(home, "Quorix.set")

        a = Session(home, folder, "A")
        b = Reader(home, "B")
        check("batch link in use by another program" in b.output(), "B runs without the link A holds")
        answer = a.ask(['Set @ Display "Overlay Sweeps"', 'Get @ Display "Overlay Sweeps"'])
        check(answer[-1:] == ["Reply_Get  NotChecked, Enabled"], "A: the option is off: %r" % answer)
        code = a.end()
        check(code == 0, "A: exit status %d" % code)
        with open(settings, "rb") as f:
            stored = f.read()
        check(OFF in stored, "A stored the option in %s" % settings)

        code = b.end()
        check(code == 0, "B: exit status %d" % code)
        with open(settings, "rb") as f:
            check(f.read() == stored, "B left the file A stored as it was")
        kept = KEPT % settings
        question = QUESTION % settings
        check(("quorix: " + kept) in b.errors().splitlines(), "B: the kept file on standard error: %r" % b.errors())
        check(("quorix: " + question) in b.errors().splitlines(), "B: the question on standard error")
        check(kept in b.output().splitlines(), "B: the kept file in the notebook")

        c = Reader(home, "C")
        code = c.end()
        check(code == 0, "C: exit status %d" % code)
        check("another program" not in c.errors(), "C: nothing said of another program: %r" % c.errors())
        with open(settings, "rb") as f:
            check(f.read() == stored, "C stored the configuration it loaded, A's")
    return 1 if recorded.failures else 0


if __name__ == "__main__":
    sys.exit(main())
