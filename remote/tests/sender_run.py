#!/usr/bin/python3
"""The real quorix (headless, simulated potentiostat) as the polling sender
of the batch link, and the Python slave (slave_peer.py) as its receiver: the
program writes "K5Batch.In", the slave answers in "K5Batch.Out". The sender
starts the link with its "Started" block (and acknowledges the slave's own),
keeps the slave busy with
heartbeats under block numbers that go up by 2 (the slave answering under the
same number), and, once the slave is gone, notes "Slave application not
answering." in the notebook after its seventh missed answer and goes on
running."""
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
QUORIX = sys.argv[1]
CONFIGURE = sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def signature(path):
    """The number of a complete block at the start of the file, else None."""
    try:
        with open(path, "rb") as f:
            head = f.read(9)
    except OSError:
        return None
    if len(head) == 9 and head[:1] == b"+" and head[1:].isdigit():
        return int(head[1:])
    return None


def wait_for(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.01)
    return False


with tempfile.TemporaryDirectory() as home:
    os.chmod(home, 0o700)
    folder = os.path.join(home, "batch")
    os.makedirs(folder, 0o700)
    settings = os.path.join(home, "sender.set")
    env = dict(os.environ, QUORIX_HOME=home)
    made = subprocess.run([CONFIGURE, settings, "2", "3", folder + "/", "0", "1"], cwd=home, env=env,
                          capture_output=True, timeout=60)
    check(made.returncode == 0, "configuration written: %r" % made.stderr)

    samples = os.path.join(home, "slave.dat")
    with open(samples, "wb") as f:
        f.write(b"\0" * 400)
    received = os.path.join(home, "slave.log")
    slave = subprocess.Popen([sys.executable, os.path.join(HERE, "slave_peer.py"), folder, samples, "--seconds",
                              "120", "--log", received])
    out = open(os.path.join(home, "quorix.out"), "w+")
    quorix = subprocess.Popen([QUORIX, "--headless", "--sim", "--potentiostat", settings], cwd=home, env=env,
                              stdout=out, stderr=subprocess.STDOUT)
    in_file = os.path.join(folder, "K5Batch.In")
    out_file = os.path.join(folder, "K5Batch.Out")
    try:
        # The sender's blocks as they come, until three heartbeats went by.
        seen = []

        def heartbeats():
            number = signature(in_file)
            if number is not None and (not seen or seen[-1] != number):
                seen.append(number)
            try:
                with open(received) as f:
                    return f.read().count("Heartbeat") >= 3
            except OSError:
                return False

        check(wait_for(heartbeats, 60), "three heartbeats reached the slave")
        with open(received) as f:
            lines = f.read().split("\n")
        # The slave's own "Started" block is acknowledged first; a slave that
        # looked at the in-file before the sender's "Started" block was whole
        # reads that block first.
        check(lines[0] in ("acknowledged", "Started"), "the link starts with a Started block: %r" % lines[:3])
        check(len(seen) >= 2 and all(n % 2 == 0 for n in seen), "block numbers are even: %r" % seen)
        check(all(b - a == 2 for a, b in zip(seen, seen[1:]) if b > a) and seen == sorted(seen),
              "block numbers go up by 2: %r" % seen)
        # The slave answers under the sender's number; the sender's next
        # block follows that answer.
        check(wait_for(lambda: signature(out_file) is not None and signature(out_file) == signature(in_file), 10),
              "the slave's answer carries the sender's number")

        # The slave dies: seven missed answers later the notebook says so.
        slave.send_signal(signal.SIGKILL)
        slave.wait()

        def noted():
            out.flush()
            with open(out.name) as f:
                return "Slave application not answering." in f.read()

        check(wait_for(noted, 60), "\"Slave application not answering.\" noted after the slave died")
        check(quorix.poll() is None, "the program goes on without its slave")
    finally:
        if slave.poll() is None:
            slave.kill()
            slave.wait()
        quorix.send_signal(signal.SIGTERM)
        try:
            quorix.wait(30)
        except subprocess.TimeoutExpired:
            quorix.kill()
            quorix.wait()
        out.seek(0)
        if failures:
            print(out.read()[-4000:])
        out.close()

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
