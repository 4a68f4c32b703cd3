#!/usr/bin/python3
"""Runs the program as delivered (SCRIPT: started headless as quorix starts and
driven from its main loop) on stored configurations and simulated worlds, each
in a fresh folder that is also the user's folder: the whole script of platform
events on a Zento 52 on a Tavi 4+4, and the start of the other models, each
with its title and the height of its full view (charge and density items
hidden, amplifier-only mode, as delivered: for the Zento 70 family the size
table's).

Usage: pot_script.py SCRIPT STORE"""
import os
import subprocess
import sys
import tempfile

SCRIPT, STORE = sys.argv[1], sys.argv[2]
failures = []

# name, board, amplifier type, version letter, world, and for a start only its title and height
RUNS = (
    ("zento52", 3, 1, "B", "[tavi44]\n[zento50]\ntavi44 = 1\nletter = B\nboards = 2\n"
     "cell1.rs = 100\ncell1.cdl = 20e-6\ncell1.rct = 1e4\ncell1.eoc = 0.1\n", None, None),
    ("zento74", 3, 3, "N", "[tavi44]\n[zento70]\ntavi44 = 1\nletter = N\n", "Zento74_USB", 357),
    ("zento71", 3, 3, "L", "[tavi44]\n[zento70]\ntavi44 = 1\nletter = L\n", "Zento71_USB", 321),
    ("zento74k", 3, 3, "K", "[tavi44]\n[zento70]\ntavi44 = 1\nletter = K\n", "Zento74_USB", 337),
    ("zento80", 1, 5, "0", "[board]\nkind = brio3\n[zento80]\nserial = 123456B\n", "Zento80 Remote", 0),
    ("generic", 3, 9, "0", "[tavi44]\n", "Potentiostat", 0),
)

for name, board, ampl, version, world_text, title, height in RUNS:
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, QUORIX_HOME=folder)
        settings = os.path.join(folder, name + ".set")
        stored = subprocess.run([STORE, settings, "2", str(board), str(ampl), version], cwd=folder, env=env,
                                capture_output=True, timeout=120)
        if stored.returncode != 0:
            failures.append("%s: no configuration stored: %s" %
                            (name, (stored.stdout + stored.stderr).decode("utf-8", "replace")))
            continue
        world = os.path.join(folder, name + ".world")
        with open(world, "w") as f:
            f.write(world_text)
        command = [SCRIPT, world, settings] + ([title, str(height)] if title else [])
        try:
            run = subprocess.run(command, cwd=folder, env=env, capture_output=True, timeout=240)
        except subprocess.TimeoutExpired as e:
            failures.append("%s: the script did not end within 240 s: %s" %
                            (name, (e.stdout or b"").decode("utf-8", "replace")))
            continue
        output = (run.stdout + run.stderr).decode("utf-8", "replace")
        print("==== %s\n%s" % (name, output))
        if run.returncode != 0:
            failures.append("%s: exit code %d" % (name, run.returncode))

for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
