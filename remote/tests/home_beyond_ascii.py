#!/usr/bin/python3
"""The whole program in a user's folder named beyond ASCII, driven through the
batch link by a controller that writes UTF-8: in "Mess ü Ω" the simulated
potentiostat starts on its Tavi 4+4 unit, a series of a step records, its
export named with é and Ω lies on the disk under that name in UTF-8 with the
current the step drew, the data file opens again with its series, and the
link answers until "Shutdown". A user's folder whose name Mac OS Roman
cannot spell (Cyrillic) ends the start with the reason, and nothing is
written into the folder the program was started from.

Usage: home_beyond_ascii.py QUORIX CONFIGURE"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from batch_peer import start_program  # noqa: E402

QUORIX = os.path.abspath(sys.argv[1])
CONFIGURE = os.path.abspath(sys.argv[2])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def unspellable_home(top):
    started_in = os.path.join(top, "caller")
    os.mkdir(started_in)
    home = os.path.join(top, "Дом")
    env = dict(os.environ, QUORIX_HOME=home)
    try:
        run = subprocess.run([QUORIX, "--headless", "--sim", "--patch-clamp"], cwd=started_in, env=env,
                             capture_output=True, timeout=30)
        status, error = run.returncode, run.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        status, error = None, ""
    check(status == 2, "a user's folder Mac OS Roman cannot spell ends the start: status %r" % status)
    check(home in error and "Mac OS Roman" in error, "the reason names the folder: %r" % error)
    check(os.listdir(started_in) == [], "nothing written where the program was started: %r" % os.listdir(started_in))


def home_named_beyond_ascii(top):
    home = os.path.join(top, "Mess ü Ω")
    os.mkdir(home, 0o700)
    c, proc, _ = start_program(QUORIX, CONFIGURE, home, encoding="utf-8")
    number = [0]

    def ask(lines, timeout=30.0):
        number[0] += 2
        answer = c.ask(number[0], lines, timeout)
        return answer if answer is not None else []

    try:
        check(c.wait_answer(0, timeout=90) == ["Started"], "the link starts")
        answer = ask(['OpenFile NEW "Exp.dat"', "GetParameters DataFile"])
        data_file = os.path.join(home, "Data", "Exp.dat")
        check(answer == ['Reply_GetParameters "%s"' % data_file], "the new data file in the user's folder: %r" % answer)
        check(os.path.isfile(data_file), "the data file on the disk under the folder's UTF-8 name")

        answer = ask(["ListSequences"])
        first = answer[0].split('"')[1] if answer and '"' in answer[0] else ""
        answer = ask(['NewSequence "%s", Step, 0, 0, 1, 2, 0.01, 0, 0.02, -0.05' % first, "ExecuteSequence Step"])
        check(answer == ["Reply_NewSequence  Done", "Reply_ExecuteSequence  Done"], "the series started: %r" % answer)
        state = []
        end = time.time() + 60
        while time.time() < end and state[-1:] != ["Query_Idle"]:
            state = [a for a in ask(["Query"]) if a.startswith("Query_")]
            time.sleep(0.05)
        check(state == ["Query_Idle"], "the series ends: %r" % state)

        answer = ask(['Export OVERWRITE "Exp é Ω 1.asc"'])
        check(answer == ["Reply_Export Done"], "the export: %r" % answer)
        exported = os.path.join(home, "Data", "Exp é Ω 1.asc")
        samples = []
        if os.path.isfile(exported):
            with open(exported, encoding="utf-8") as f:
                for line in f.read().replace("\r", "\n").split("\n"):
                    try:
                        samples.append([float(x) for x in line.replace(",", " ").split()][-1])
                    except (ValueError, IndexError):
                        continue
        check(len(samples) > 10 and max(samples) > min(samples),
              "the export's file holds the recorded current: %d samples in %r" %
              (len(samples), os.listdir(os.path.dirname(exported))))

        answer = ask(['OpenFile NEW "Other.dat"', 'OpenFile READ "Exp.dat"', "GetParameters DataFile",
                      "GetLabel 1,1,1,1,2", "GetChildren 1,1,1,1,2"])
        check(answer == ['Reply_GetParameters "%s"' % data_file, 'Reply_GetLabel  "Step"', "Reply_GetChildren  1"],
              "the data file opens again with its series of one sweep: %r" % answer)

        check(ask(["Shutdown"]) == ["Reply_Shutdown Done"], "Shutdown answered")
        check(proc.wait(timeout=60) == 0, "exit status 0 after Shutdown")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        proc.log.seek(0)
        output = proc.log.read()
        proc.log.close()
    for fault in ("No Device", "cannot be made", "failed to start"):
        check(fault not in output, "%r not in the notebook: %s" % (fault, output[-1500:]))
    check(os.path.isdir(os.path.join(home, "sim", "VORN Tavi44 1-1")), "the Tavi 4+4 unit's volume in the user's folder")


with tempfile.TemporaryDirectory() as top:
    unspellable_home(top)
    home_named_beyond_ascii(top)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
