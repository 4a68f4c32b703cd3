#!/usr/bin/python3
"""Runs the real quorix binary headless on a stimulus pool whose sequence "IV"
is damaged (the shipped multi-sequence pool with 134,217,743 sweeps in it,
the third argument): as delivered, --patch-clamp and --potentiostat each reach
their main loop and quit with exit status 0; the kinds that load the pool name
the damaged sequence in the notebook and keep the others; the delivered
amplifier-only start loads no pool."""
import os
import shutil
import subprocess
import sys
import tempfile

from quorix_run import WELCOME, run_until_welcome

QUORIX = sys.argv[1]
STORE_CONFIGURATION = sys.argv[2]
DAMAGED_POOL = sys.argv[3]
NAMED = 'Damaged sequence "IV" not loaded from "%s": NumberSweeps 134217743 is outside 1..32767.'
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def pool_of(settings):
    """The pool file a stored configuration names."""
    with open(settings, encoding="mac_roman") as f:
        for line in f:
            if line.startswith("PgfFile "):
                return line.split('"')[1]
    return ""


with tempfile.TemporaryDirectory() as folder:
    runs = [(2, [], False), (0, ["--patch-clamp"], True), (2, ["--potentiostat"], True)]
    for kind, options, loads in runs:
        settings = os.path.join(folder, "kind%d.set" % kind)
        if not os.path.exists(settings):
            made = subprocess.run([STORE_CONFIGURATION, settings, str(kind), "1"], cwd=folder,
                                  env=dict(os.environ, QUORIX_HOME=folder), capture_output=True, timeout=60)
            check(made.returncode == 0, "configuration of kind %d stored" % kind)
        pool = pool_of(settings)
        check(pool != "", "kind %d: the configuration names a pool" % kind)
        if pool == "":
            continue
        shutil.copyfile(DAMAGED_POOL, pool)
        code, lines, err = run_until_welcome(QUORIX, folder, options + [settings])
        what = " ".join(options) or "as delivered"
        check(code == 0, "%s: exit code %d (%s)" % (what, code, err))
        check(any(l.startswith(WELCOME) for l in lines), "%s reached its main loop" % what)
        named = NAMED % pool in lines
        check(named == loads, "%s: the damaged sequence named: %s" % (what, named))

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
