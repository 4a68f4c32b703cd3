#!/usr/bin/python3
"""Runs the real quorix binary headless in the patch-clamp kind with a start-up
protocol that holds a REPEAT: such a protocol cannot run at start-up, and the
alert that refuses it, answered by its default button since nobody sees it,
must not be silent: its text goes to standard error and to the notebook (whose
lines a headless run writes to standard output)."""
import os
import subprocess
import sys
import tempfile

from quorix_run import WELCOME, run_until_welcome

QUORIX = sys.argv[1]
STORE_CONFIGURATION = sys.argv[2]
REFUSAL = 'Startup Protocol Not a "non-blocking" protocol: "Loop".'
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as folder:
    settings = os.path.join(folder, "pc.set")
    # The protocol file is in the user's folder before the configuration is
    # made, so that the configuration names it there (a missing one is looked
    # for in the data folder).
    protocols = os.path.join(folder, "DefProt.pro")
    with open(protocols, "w") as f:
        f.write("PROTOCOL-FILE 9\n")
    made = subprocess.run([STORE_CONFIGURATION, settings, "0", "1"], cwd=folder,
                          env=dict(os.environ, QUORIX_HOME=folder), capture_output=True, timeout=60)
    check(made.returncode == 0, "configuration stored: %s" % (made.stdout + made.stderr).decode("utf-8", "replace"))
    with open(settings, "rb") as f:
        text = f.read()
    lines = text.split(b"\r") if b"\r" in text and b"\n" not in text else text.splitlines(keepends=False)
    ending = b"\r" if b"\r" in text and b"\n" not in text else b"\n"
    named = [l for l in lines if l.split(b" ")[0] == b"StartProtocol"]
    check(len(named) == 1, "the configuration has its start-up protocol key")
    # The changed file carries the check sum 0 of a configuration stored as a default one.
    changed = {b"StartProtocol": b'StartProtocol "Loop"', b"CRC": b"CRC 0"}
    lines = [changed.get(l.split(b" ")[0], l) for l in lines]
    with open(settings, "wb") as f:
        f.write(ending.join(lines) + ending)
    with open(protocols, "w") as f:
        f.write('PROTOCOL-FILE 9\n\nPROTOCOL  "Loop"\nREPEAT  ( 0.000s): 2 x 1.000s\nBeep  ( 0.000s)\nEND_REPEAT\n')

    code, out, err = run_until_welcome(QUORIX, folder, ["--patch-clamp", settings])
    check(code == 0, "exit status %d" % code)
    check(any(l.startswith(WELCOME) for l in out), "the start-up went on to its welcome")
    check(("quorix: " + REFUSAL) in err.splitlines(), "the refusal on standard error: %r" % err)
    check(REFUSAL in out, "the refusal in the notebook: %r" % out[-20:])

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
