#!/usr/bin/python3
"""A controlling program on the batch link, written from the link's rules
alone: it drives the real quorix (headless, simulated potentiostat) as a
polling receiver through "K5Batch.In" and "K5Batch.Out" in a private folder.

A block is a signature line ("-" while it is written, "+" once complete, then
the block number in 8 digits), then one command a line; the answer comes
under the same number. The program must answer "Query_Idle", open a new data
file, describe its (empty) sweep, refuse paths outside its folders and the
open set, never run a block left unfinished by a dead controller or one that
was in the file before it started, and quit with exit status 0 after
answering "Shutdown"."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from batch_peer import start_program  # noqa: E402

QUORIX = sys.argv[1]
CONFIGURE = sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def scenario(display):
    """The whole session; headless, or in a window under xvfb-run."""
    where = "under xvfb-run: " if display else ""
    with tempfile.TemporaryDirectory() as home:
        # A block already in the file when the program starts is never run.
        c, proc, settings = start_program(QUORIX, CONFIGURE, home,
                                          [lambda ctl: ctl.write_raw(b"+00000007\nTerminate\n")], display)
        log = proc.log
        try:
            started = c.wait_answer(0, timeout=60)
            check_in(where, started == ["Started"], "the link starts with a Started block: %r" % started)

            answer = c.ask(8, ["Query"])
            check_in(where, answer == ["Query_Idle"], "Query_Idle, and block 7 was not run: %r" % answer)

            answer = c.ask(9, ["GetTime foo", "GetParameters SweepTime, Value-3, AD-16", "Echo", "Reply_Query_Idle"])
            check_in(where, answer == ['error_not_found: "GetTime "', "error_range", 'error_not_found: "Echo"'],
                  "errors answered, answers of the other side not: %r" % answer)

            answer = c.ask(10, ['OpenFile NEW "remote.dat"', "SweepInfo", "GetParameters DataFile"])
            check_in(where, answer is not None and len(answer) == 2, "OpenFile NEW answers nothing: %r" % answer)
            if answer and len(answer) == 2:
                check_in(where, answer[0] == "Reply_SweepInfo error_nil", "SweepInfo of a new file: %r" % answer[0])
                check_in(where, answer[1].startswith("Reply_GetParameters \"") and answer[1].endswith("remote.dat\""),
                      "the open data file: %r" % answer[1])

            # Paths the program must not follow.
            outside = tempfile.mkdtemp()
            os.symlink(outside, os.path.join(home, "Data", "out"))
            answer = c.ask(11, ['OpenFile READ "../../x.dat"', 'OpenFile READ "out/x.dat"',
                                'Export OVERWRITE "remote.dat"', 'Export OVERWRITE "%s/x.asc"' % outside])
            check_in(where, answer is not None and answer[:2] == ["error_access_denied", "error_access_denied"],
                  "paths out of the folders refused: %r" % answer)
            check_in(where, answer is not None and len(answer) == 4 and all(a.startswith("Reply_Export error: ") for a in answer[2:]),
                  "export onto the open set or outside refused: %r" % answer)
            check_in(where, os.listdir(outside) == [], "nothing written outside")
            os.rmdir(outside)

            # A controller dies in the middle of its block: the block never runs;
            # the next controller is served at once.
            fd = os.open(c.in_file, os.O_RDWR)
            os.write(fd, b"-00000020\nShutdown\n")
            os.ftruncate(fd, len(b"-00000020\nShutdown\n"))
            os.close(fd)
            time.sleep(1.0)
            check_in(where, proc.poll() is None, "an unfinished block did not run")
            t0 = time.time()
            answer = c.ask(21, ["Query"])
            check_in(where, answer == ["Query_Idle"] and time.time() - t0 < 1.0,
                  "a new controller served within a second: %r" % answer)

            stamp = os.stat(settings).st_mtime_ns
            time.sleep(0.05)
            answer = c.ask(22, ["Shutdown", "Query"])
            check_in(where, answer == ["Reply_Shutdown Done"], "Shutdown answered, and the rest of its block not run: %r" % answer)
            code = proc.wait(timeout=60)
            check_in(where, code == 0, "exit status after Shutdown: %d" % code)
            check_in(where, os.stat(settings).st_mtime_ns != stamp, "the configuration stored on exit (StoreOnExit)")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            log.seek(0)
            output = log.read()
            log.close()
        if not display:  # the notebook reaches standard output only headless
            check_in(where, "Batch processing started as receiver, polling." in output, "the start in the notebook")
        check_in(where, "Exit Quorix" not in output, "no exit question: %s" % output[-800:])


def check_in(where, condition, what):
    check(condition, where + what)


scenario(False)
if shutil.which("xvfb-run"):
    scenario(True)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
