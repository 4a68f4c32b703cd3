#!/usr/bin/python3
"""The real quorix (headless, simulated patch clamp) as a user who is not root
would run it, with the stimulus pool's file in three states. Root ignores file
modes, so a run of the suite as root starts the program as "nobody" (setpriv)
on a user's folder that "nobody" owns; an ordinary user runs it as himself.

- A fresh user's folder: the shipped default pool beside the program (root's,
  0644: readable, not writable) loads, and the pool the start stores in the
  user's folder holds its sequences "IV" and "Ramp".
- The pool file made read-only (0444) while the program runs, the pool then
  changed through the batch link and the program quit by SIGTERM: the file
  keeps its bytes and its mode, standard output (the notebook) and standard
  error name the file and the reason, and the exit status is 1.
- A pool file the user cannot read at the start (root's 0600; 0000 when run
  as an ordinary user): the pool that stands in for it, changed and saved at
  the quit, does not replace it; the exit status is 1.

Usage: quorix_kept_pools.py QUORIX CONFIGURE (the batch configuration
writer). Exits 77 (skipped) when root cannot start a program as "nobody"."""
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "remote", "tests"))
from batch_peer import Controller  # noqa: E402
from quorix_run import WELCOME  # noqa: E402

QUORIX = os.path.abspath(sys.argv[1])
CONFIGURE = os.path.abspath(sys.argv[2])
SHIPPED_POOL = os.path.join(os.path.dirname(QUORIX), "Setup_Protocols", "DefPgf_Single.pgf")
# Changes the first channel of "Test" to what it already is: enough for the
# pool to count as modified, and valid in the shipped pool and the stand-in.
CHANGE = "SetPGF TARGET=Test SOURCE=Test CHANNEL=1 DAC=2 ADC=4"
failures = []

AS_ROOT = os.geteuid() == 0
if AS_ROOT:
    if shutil.which("setpriv") is None:
        print("setpriv missing: cannot run as a user who is not root")
        sys.exit(77)
    try:
        NOBODY = pwd.getpwnam("nobody")
    except KeyError:
        print("no user nobody")
        sys.exit(77)
    AS_USER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
else:
    AS_USER = []


def check(condition, what):
    if not condition:
        failures.append(what)


def give_to_user(home):
    """The folder and all in it the user's who runs the program."""
    if not AS_ROOT:
        return
    for folder, names, files in os.walk(home):
        for name in names + files:
            os.lchown(os.path.join(folder, name), NOBODY.pw_uid, NOBODY.pw_gid)
    os.chown(home, NOBODY.pw_uid, NOBODY.pw_gid)


def configured(settings, key):
    with open(settings, encoding="mac_roman") as f:
        for line in f:
            if line.startswith(key + " "):
                return line.split('"')[1]
    return ""


class Run:
    """The program started as the user on the user's folder home, its output
    collected while it runs."""

    def __init__(self, home, arguments):
        env = dict(os.environ, QUORIX_HOME=home, HOME=home)
        self.proc = subprocess.Popen(AS_USER + [QUORIX, "--headless", "--sim", "--patch-clamp"] + arguments,
                                     cwd=home, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.watchdog = threading.Timer(120, self.proc.kill)
        self.watchdog.start()
        self.welcomed = threading.Event()
        self.lines, self.err = [], []
        self.readers = [threading.Thread(target=self.read_out), threading.Thread(target=self.read_err)]
        for reader in self.readers:
            reader.start()

    def read_out(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.lines.append(line)
            if line.startswith(WELCOME):
                self.welcomed.set()
        self.welcomed.set()

    def read_err(self):
        self.err.append(self.proc.stderr.read().decode("utf-8", "replace"))

    def quit(self):
        """SIGTERM, as a person's Ctrl-C; the exit status."""
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=120)
        self.watchdog.cancel()
        for reader in self.readers:
            reader.join()
        return self.proc.returncode


def shipped_pool_loads():
    with tempfile.TemporaryDirectory() as home:
        os.chmod(home, 0o700)
        give_to_user(home)
        run = Run(home, [])
        run.welcomed.wait(120)
        code = run.quit()
        out = "\n".join(run.lines)
        check(code == 0, "fresh start: exit status %d: %s" % (code, run.err))
        check("opening file failed" not in out + run.err[0], "fresh start: a file not opened:\n" + run.err[0])
        pool = configured(os.path.join(home, "Quorix.set"), "PgfFile")
        check(os.path.isfile(pool), "fresh start: the pool stored in the user's folder: %r" % pool)
        if os.path.isfile(pool):
            with open(pool, "rb") as f:
                data = f.read()
            for name in (b"IV", b"Ramp"):
                check(name + b"\0" in data, "fresh start: the shipped sequence %s in the pool" % name.decode())


def quit_after_change(home, settings, before_start=None, after_start=None):
    """The program on the batch-linked configuration, the pool changed by the
    controller, then SIGTERM: the exit status, standard output and error."""
    folder = os.path.join(home, "batch")
    controller = Controller(folder)
    # The receiver reads an in-file of its user's that exists: an empty one is no block.
    controller.write_raw(b"")
    give_to_user(home)
    if before_start:
        before_start()
    run = Run(home, [settings])
    started = controller.wait_answer(0, timeout=90)
    check(started == ["Started"], "the batch link started: %r" % started)
    if after_start:
        after_start()
    answer = controller.ask(1, [CHANGE])
    check(answer == [], "the pool changed: %r" % answer)
    code = run.quit()
    return code, run.lines, run.err[0]


def batch_home(home):
    """A configuration with the batch link on in home, and its pool file."""
    os.chmod(home, 0o700)
    folder = os.path.join(home, "batch")
    os.makedirs(folder, 0o700)
    settings = os.path.join(home, "batch.set")
    made = subprocess.run([CONFIGURE, settings, "0", "1", folder + "/"], cwd=home,
                          env=dict(os.environ, QUORIX_HOME=home), capture_output=True, timeout=60)
    check(made.returncode == 0, "configuration written: %r" % made.stderr)
    pool = configured(settings, "PgfFile")
    os.makedirs(os.path.dirname(pool), exist_ok=True)
    shutil.copyfile(SHIPPED_POOL, pool)
    return settings, pool


def read_only_pool_kept():
    with tempfile.TemporaryDirectory() as home:
        settings, pool = batch_home(home)
        with open(pool, "rb") as f:
            before = f.read()
        code, lines, err = quit_after_change(home, settings, after_start=lambda: os.chmod(pool, 0o444))
        with open(pool, "rb") as f:
            check(f.read() == before, "read-only pool: its bytes are kept")
        check(stat.S_IMODE(os.stat(pool).st_mode) == 0o444, "read-only pool: its mode is kept")
        said = 'PGF-pool not saved to "%s": write permissions error.' % pool
        check(said in lines, "read-only pool: the notebook says %r:\n%s" % (said, "\n".join(lines[-12:])))
        check("quorix: " + said in err.splitlines(), "read-only pool: standard error says %r:\n%s" % (said, err))
        check(code == 1, "read-only pool: exit status %d" % code)


def unreadable_pool_kept():
    with tempfile.TemporaryDirectory() as home:
        settings, pool = batch_home(home)
        kept = []

        def keep_out():
            if AS_ROOT:
                os.chown(pool, 0, 0)
                os.chmod(pool, 0o600)
            else:
                os.chmod(pool, 0)
            kept.append(os.stat(pool))

        code, lines, err = quit_after_change(home, settings, before_start=keep_out)
        err_lines = [line[len("quorix: "):] for line in err.splitlines() if line.startswith("quorix: ")]
        # A save replaces the file by a rename: another inode, owner or mode.
        after = os.stat(pool)
        for field in ("st_ino", "st_uid", "st_mode", "st_size", "st_mtime_ns"):
            check(getattr(after, field) == getattr(kept[0], field), "unreadable pool: its %s is kept" % field)
        if AS_ROOT:
            with open(pool, "rb") as f, open(SHIPPED_POOL, "rb") as shipped:
                check(f.read() == shipped.read(), "unreadable pool: its bytes are kept")
        question = 'The PGF-pool file "%s" could not be loaded.' % pool
        said = 'PGF-pool not saved to "%s".' % pool
        for text in (question, said):
            check(text in lines, "unreadable pool: the notebook says %r:\n%s" % (text, "\n".join(lines[-12:])))
            check(text in err_lines, "unreadable pool: standard error says %r:\n%s" % (text, err))
        check(code == 1, "unreadable pool: exit status %d" % code)


shipped_pool_loads()
read_only_pool_kept()
unreadable_pool_kept()
for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
