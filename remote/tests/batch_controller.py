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
import subprocess
import sys
import tempfile
import time

QUORIX = sys.argv[1]
CONFIGURE = sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


class Controller:
    def __init__(self, folder):
        self.in_file = os.path.join(folder, "K5Batch.In")
        self.out_file = os.path.join(folder, "K5Batch.Out")

    def write_raw(self, data):
        fd = os.open(self.in_file, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        with os.fdopen(fd, "r+b") as f:
            f.seek(0)
            f.write(data)
            f.truncate()
            f.flush()

    def send(self, number, lines):
        """Writes the block as the rules say: "-" first, the lines, the file
        cut after them, and the "+" over the minus last."""
        signature = b"%08d" % number
        fd = os.open(self.in_file, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        with os.fdopen(fd, "r+b") as f:
            f.seek(0)
            f.write(b"-" + signature + b"\n")
            f.flush()
            for line in lines:
                f.write(line.encode("mac_roman") + b"\n")
            f.truncate()
            f.seek(0)
            f.write(b"-" + signature + b"\n")
            f.seek(0)
            f.write(b"+")
            f.flush()

    def read_block(self):
        try:
            with open(self.out_file, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None, []
        lines = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")
        head = lines[0].decode("mac_roman")
        if not head.startswith("+"):
            return None, []
        body = []
        for line in lines[1:]:
            if not line or line.startswith(b"\0"):
                break
            body.append(line.decode("mac_roman"))
        try:
            return int(head[1:9]), body
        except ValueError:
            return None, []

    def wait_answer(self, number, timeout=15.0):
        end = time.time() + timeout
        while time.time() < end:
            got, body = self.read_block()
            if got == number:
                return body
            time.sleep(0.02)
        return None

    def ask(self, number, lines, timeout=15.0):
        self.send(number, lines)
        return self.wait_answer(number, timeout)


with tempfile.TemporaryDirectory() as home:
    os.chmod(home, 0o700)
    folder = os.path.join(home, "batch")
    os.mkdir(folder, 0o700)
    settings = os.path.join(home, "batch.set")
    env = dict(os.environ, QUORIX_HOME=home)
    done = subprocess.run([CONFIGURE, settings, "2", "3", folder + "/"], cwd=home, env=env,
                          capture_output=True, timeout=60)
    check(done.returncode == 0 and os.path.exists(settings), "configuration written: %s" % done.stderr)
    c = Controller(folder)
    # A block already in the file when the program starts is never run.
    c.write_raw(b"+00000007\nTerminate\n")
    log = open(os.path.join(home, "quorix.out"), "w+")
    proc = subprocess.Popen([QUORIX, "--headless", "--sim", "--potentiostat", settings], cwd=home, env=env,
                            stdout=log, stderr=subprocess.STDOUT)
    try:
        started = c.wait_answer(0, timeout=60)
        check(started == ["Started"], "the link starts with a Started block: %r" % started)

        answer = c.ask(8, ["Query"])
        check(answer == ["Query_Idle"], "Query_Idle, and block 7 was not run: %r" % answer)

        answer = c.ask(9, ["GetTime foo", "GetParameters SweepTime, Value-3, AD-16", "Echo", "Reply_Query_Idle"])
        check(answer == ['error_not_found: "GetTime "', "error_range", 'error_not_found: "Echo"'],
              "errors answered, answers of the other side not: %r" % answer)

        answer = c.ask(10, ['OpenFile NEW "remote.dat"', "SweepInfo", "GetParameters DataFile"])
        check(answer is not None and len(answer) == 2, "OpenFile NEW answers nothing: %r" % answer)
        if answer and len(answer) == 2:
            check(answer[0] == "Reply_SweepInfo error_nil", "SweepInfo of a new file: %r" % answer[0])
            check(answer[1].startswith("Reply_GetParameters \"") and answer[1].endswith("remote.dat\""),
                  "the open data file: %r" % answer[1])

        # Paths the program must not follow.
        outside = tempfile.mkdtemp()
        os.symlink(outside, os.path.join(home, "Data", "out"))
        answer = c.ask(11, ['OpenFile READ "../../x.dat"', 'OpenFile READ "out/x.dat"',
                            'Export OVERWRITE "remote.dat"', 'Export OVERWRITE "%s/x.asc"' % outside])
        check(answer is not None and answer[:2] == ["error_access_denied", "error_access_denied"],
              "paths out of the folders refused: %r" % answer)
        check(answer is not None and len(answer) == 4 and all(a.startswith("Reply_Export error: ") for a in answer[2:]),
              "export onto the open set or outside refused: %r" % answer)
        check(os.listdir(outside) == [], "nothing written outside")
        os.rmdir(outside)

        # A controller dies in the middle of its block: the block never runs;
        # the next controller is served at once.
        fd = os.open(c.in_file, os.O_RDWR)
        os.write(fd, b"-00000020\nShutdown\n")
        os.ftruncate(fd, len(b"-00000020\nShutdown\n"))
        os.close(fd)
        time.sleep(1.0)
        check(proc.poll() is None, "an unfinished block did not run")
        t0 = time.time()
        answer = c.ask(21, ["Query"])
        check(answer == ["Query_Idle"] and time.time() - t0 < 1.0,
              "a new controller served within a second: %r" % answer)

        stamp = os.stat(settings).st_mtime_ns
        time.sleep(0.05)
        answer = c.ask(22, ["Shutdown", "Query"])
        check(answer == ["Reply_Shutdown Done"], "Shutdown answered, and the rest of its block not run: %r" % answer)
        code = proc.wait(timeout=60)
        check(code == 0, "exit status after Shutdown: %d" % code)
        check(os.stat(settings).st_mtime_ns != stamp, "the configuration stored on exit (StoreOnExit)")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        log.seek(0)
        output = log.read()
        log.close()
    check("Batch processing started as receiver, polling." in output, "the start in the notebook")
    check("Exit Quorix" not in output, "no exit question: %s" % output[-800:])

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
