#!/usr/bin/python3
"""Runs the real quorix binary headless in a temporary folder with a data set
named on its command line (written by the fixture program given as the third
argument, as this program lays sets out): it opens the set read-only, says so
in the notebook, reads its trees without a complaint, and leaves every file of
the set as it was; a bundle stays a bundle ("DAT2"). A set whose ".pul" was
cut short is reported by its failure alone; one whose ".dat" was cut short
opens read-only all the same, and the warning counts the sweeps without
their samples."""
import os
import subprocess
import sys
import tempfile

from quorix_run import run_until_welcome

QUORIX = sys.argv[1]
STORE_CONFIGURATION = sys.argv[2]
STORE_DATA_SET = sys.argv[3]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def snapshot(folder):
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and name.startswith("x."):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def run(folder, arguments):
    """quorix until its start-up has welcomed the user, then SIGTERM; the output lines."""
    code, lines, _ = run_until_welcome(QUORIX, folder, arguments)
    return code, lines


def one_set(how):
    with tempfile.TemporaryDirectory() as folder:
        settings = os.path.join(folder, "kind0.set")
        made = subprocess.run([STORE_CONFIGURATION, settings, "0", "3"], cwd=folder, capture_output=True,
                              timeout=60)
        check(made.returncode == 0, "%s: configuration stored" % how)
        data = os.path.join(folder, "x.dat")
        made = subprocess.run([STORE_DATA_SET, data, how], cwd=folder, capture_output=True, timeout=60)
        check(made.returncode == 0 and os.path.exists(data), "%s: data set written" % how)
        before = snapshot(folder)
        code, lines = run(folder, ["--patch-clamp", settings, data])
        text = "\n".join(lines)
        check(code == 0, "%s: exit status %s" % (how, code))
        check("Existing File opened read-only: " in lines, "%s: opened read-only:\n%s" % (how, text))
        check('  "%s". ' % data in lines, "%s: the path in the notebook:\n%s" % (how, text))
        for word in (" Tree: ", "Error defining", "write pointer", "Cannot open", "lies beyond"):
            check(word not in text, "%s: no complaint %r:\n%s" % (how, word, text))
        check(snapshot(folder) == before, "%s: the set's files are unchanged" % how)
        with open(data, "rb") as f:
            signature = f.read(4)
        check(signature == (b"DAT2" if how == "bundle" else b"DAT1"), "%s: signature %r" % (how, signature))


def damaged_set(what):
    """A set whose .pul or .dat was cut short: for the .pul the notebook
    reports the failure alone, never the set as opened; the .dat's set opens
    read-only with the warning. The files stay as they were."""
    with tempfile.TemporaryDirectory() as folder:
        settings = os.path.join(folder, "kind0.set")
        subprocess.run([STORE_CONFIGURATION, settings, "0", "3"], cwd=folder, capture_output=True, timeout=60)
        data = os.path.join(folder, "x.dat")
        made = subprocess.run([STORE_DATA_SET, data, "separate"], cwd=folder, capture_output=True, timeout=60)
        check(made.returncode == 0, "%s: data set written" % what)
        damaged = os.path.join(folder, "x" + what)
        with open(damaged, "rb") as f:
            content = f.read()
        with open(damaged, "wb") as f:
            f.write(content[:len(content) - 8])
        before = snapshot(folder)
        code, lines = run(folder, ["--patch-clamp", settings, data])
        text = "\n".join(lines)
        check(code == 0, "%s cut: exit status %s" % (what, code))
        if what == ".pul":
            check(not any("opened read-" in l for l in lines), "%s cut: not reported as opened:\n%s" % (what, text))
            failure = "Error reading Pulsed Tree: "
        else:
            check("Existing File opened read-only: " in lines, "%s cut: opened read-only:\n%s" % (what, text))
            # Both sweeps' samples lie in the last 8 bytes.
            failure = "The data file was cut short: the set is opened read-only, and 2 of its 2 sweeps"
        check(any(l.startswith(failure) for l in lines), "%s cut: said in the notebook:\n%s" % (what, text))
        check(snapshot(folder) == before, "%s cut: the set's files are unchanged" % what)


one_set("bundle")
one_set("separate")
damaged_set(".pul")
damaged_set(".dat")
if failures:
    print("FAILED:\n" + "\n".join(failures))
    sys.exit(1)
print("ok")
