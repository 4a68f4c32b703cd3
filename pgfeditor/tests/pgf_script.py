#!/usr/bin/python3
"""Runs the program as delivered (SCRIPT: started headless as quorix starts and
driven from its main loop) on a stored configuration and the simulated world,
for the patch clamp and the potentiostat, each in a fresh folder that is also
the user's folder: the edit of a sequence, its run and SAVE; then a fresh
start on the saved pool, whose sequence the control window runs, and the
pictures of the sequence as it is changed further, each read against the
pool saved with it (pgf_picture.py).

Usage: pgf_script.py SCRIPT STORE [patch-clamp|potentiostat] (without the
third argument both are run)"""
import os
import subprocess
import sys
import tempfile

import pgf_picture

SCRIPT, STORE = sys.argv[1], sys.argv[2]
ONLY = sys.argv[3].replace("-", " ") if len(sys.argv) > 3 else None
failures = []

# name, program kind, AD/DA board, amplifier and its version: the hardware a
# first run of each kind chooses by default.
RUNS = (("patch clamp", 0, 3, 1, "C"), ("potentiostat", 2, 3, 3, "L"))
# The pictures the "again" run saves: as loaded and after each of seven changes.
PICTURES = 8


def run(name, command, folder, env):
    try:
        done = subprocess.run(command, cwd=folder, env=env, capture_output=True, timeout=240)
    except subprocess.TimeoutExpired as e:
        failures.append("%s: the script did not end within 240 s: %s" % (name, (e.stdout or b"").decode("utf-8", "replace")))
        return False
    output = (done.stdout + done.stderr).decode("utf-8", "replace")
    print("==== %s\n%s" % (name, output))
    if done.returncode != 0:
        failures.append("%s: exit code %d" % (name, done.returncode))
        return False
    return True


for name, kind, board, amplifier, version in RUNS:
    if ONLY is not None and name != ONLY:
        continue
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, QUORIX_HOME=folder)
        # The protocol file is in the user's folder before the configuration
        # is made, so that the configuration names it there.
        with open(os.path.join(folder, "DefProt.pro"), "w") as f:
            f.write("PROTOCOL-FILE 9\n")
        settings = os.path.join(folder, "kind%d.set" % kind)
        stored = subprocess.run([STORE, settings, str(kind), str(board), str(amplifier), version], cwd=folder, env=env,
                                capture_output=True, timeout=120)
        if stored.returncode != 0:
            failures.append("%s: no configuration stored: %s" %
                            (name, (stored.stdout + stored.stderr).decode("utf-8", "replace")))
            continue
        pool = os.path.join(folder, "Edited.pgf")
        run(name + ", edit", [SCRIPT, str(kind), settings, pool, "edit"], folder, env)
        picture = os.path.join(folder, "Picture")
        if not run(name + ", again", [SCRIPT, str(kind), settings, pool, "again", picture], folder, env):
            continue
        k = 0
        while os.path.exists("%s-%d.png" % (picture, k)):
            found = pgf_picture.check("%s-%d.png" % (picture, k), "%s-%d.pgf" % (picture, k), "Steps")
            failures += ["%s, picture %d: %s" % (name, k, f) for f in found]
            k += 1
        if k != PICTURES:
            failures.append("%s: %d pictures saved, not %d" % (name, k, PICTURES))

for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
