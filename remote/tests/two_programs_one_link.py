#!/usr/bin/python3
"""Two programs started on one user's folder with the batch link on in the
stored configuration: the first holds the link from its start, while it still
waits for the controller's "K5Batch.In"; the second, started while the first
waits, says on standard error and in its notebook that the batch link is in
use by another program, naming the folder, and runs without it. The
controller's blocks are run and answered once, by the first; the second's quit
leaves the first's files, and the first answers the next block. Once the first
has shut down, a program started on the folder takes the link.

Usage: two_programs_one_link.py QUORIX CONFIGURE"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from batch_peer import start_program  # noqa: E402

QUORIX = sys.argv[1]
CONFIGURE = sys.argv[2]
IN_USE = "batch link in use by another program"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def start_another(home, settings, name):
    """The program once more on the same folder and configuration, its
    standard output (the notebook, headless) and error kept apart."""
    out = open(os.path.join(home, name + ".out"), "w+")
    err = open(os.path.join(home, name + ".err"), "w+")
    env = dict(os.environ, QUORIX_HOME=home)
    proc = subprocess.Popen([QUORIX, "--headless", "--sim", "--potentiostat", settings], cwd=home, env=env,
                            stdout=out, stderr=err)
    proc.out, proc.err = out, err
    return proc


def text(f):
    f.flush()
    f.seek(0)
    return f.read()


def wait_for(f, what, timeout=60.0):
    end = time.time() + timeout
    while time.time() < end:
        if what in text(f):
            return True
        time.sleep(0.05)
    return False


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


with tempfile.TemporaryDirectory() as home:
    # The first program waits for its controller: no in-file yet.
    c, first, settings = start_program(QUORIX, CONFIGURE, home, [lambda ctl: os.unlink(ctl.in_file)])
    folder = os.path.dirname(c.in_file)
    second = third = None
    try:
        check(wait_for(first.log, "Batch processing waits for its file:"), "the first waits for its controller")
        second = start_another(home, settings, "second")
        check(wait_for(second.out, "Updating Windows ..."), "the second has started")
        said = '%s: "%s/"' % (IN_USE, folder)
        check(said in text(second.err), "the second says so on standard error: %r" % text(second.err)[-500:])
        notebook = text(second.out)
        check('Batch processing not started:\n  %s,\n  "%s/"\n' % (IN_USE, folder) in notebook,
              "the second says so in its notebook: %r" % notebook[-800:])

        # The controller comes: the first starts, the second stays off.
        c.write_raw(b"")
        check(c.wait_answer(0, timeout=30) == ["Started"], "the first starts once the controller's file is there")
        answer = c.ask(2, ['WriteToNotebook "block two"', "Query"])
        check(answer == ["Query_Idle"], "the first answers: %r" % answer)
        time.sleep(1.0)
        # The notebook line the command writes (the traffic lines quote it).
        check(text(first.log).splitlines().count("block two") == 1, "the block ran in the first")
        check("block two" not in text(second.out), "and not in the second")
        check("Started" not in text(second.out), "the second never started the link")

        # The second quits: the first's files stay, and it answers on.
        stop(second)
        check(sorted(f for f in os.listdir(folder) if f.startswith("K5Batch.I") or f.startswith("K5Batch.O")) ==
              ["K5Batch.In", "K5Batch.Out"], "the second's quit leaves the files: %r" % os.listdir(folder))
        answer = c.ask(4, ["Query"])
        check(answer == ["Query_Idle"], "the first answers after the second's quit: %r" % answer)

        answer = c.ask(6, ["Shutdown"])
        check(answer == ["Reply_Shutdown Done"], "Shutdown answered: %r" % answer)
        check(first.wait(timeout=60) == 0, "the first quits")

        # The link is free again: a program started now takes it.
        c.write_raw(b"")
        third = start_another(home, settings, "third")
        check(c.wait_answer(0, timeout=60) == ["Started"], "a later program takes the link")
        check(IN_USE not in text(third.err) + text(third.out), "and is not refused")
    finally:
        for proc in (first, second, third):
            if proc is not None:
                stop(proc)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
