#!/usr/bin/python3
"""Stores a configuration of a Zento 52 on a Tavi 4+4, writes the simulated
world it runs on and runs the script of platform events (SCRIPT, the program
started as delivered and driven from its main loop) in a fresh folder that is
also the user's folder.

Usage: pot_script.py SCRIPT STORE"""
import os
import subprocess
import sys
import tempfile

SCRIPT, STORE = sys.argv[1], sys.argv[2]
WORLD = "[tavi44]\n[zento50]\ntavi44 = 1\nletter = B\nboards = 2\n"

with tempfile.TemporaryDirectory() as folder:
    env = dict(os.environ, QUORIX_HOME=folder)
    settings = os.path.join(folder, "Zento52.set")
    stored = subprocess.run([STORE, settings, "2", "3", "1", "B"], cwd=folder, env=env, capture_output=True,
                            timeout=120)
    if stored.returncode != 0:
        print("FAILED: no configuration stored: %s" % (stored.stdout + stored.stderr).decode("utf-8", "replace"))
        sys.exit(1)
    world = os.path.join(folder, "zento52.world")
    with open(world, "w") as f:
        f.write(WORLD)
    try:
        run = subprocess.run([SCRIPT, world, settings], cwd=folder, env=env, capture_output=True, timeout=240)
    except subprocess.TimeoutExpired as e:
        print("FAILED: the script did not end within 240 s")
        print((e.stdout or b"").decode("utf-8", "replace"))
        sys.exit(1)
    sys.stdout.write((run.stdout + run.stderr).decode("utf-8", "replace"))
    if run.returncode != 0:
        print("FAILED: exit code %d" % run.returncode)
    sys.exit(0 if run.returncode == 0 else 1)
