#!/usr/bin/python3
"""Runs the program as delivered (RUN: started headless as quorix starts and
driven from its main loop by a service engineer's input) on stored
configurations and simulated worlds, each in a fresh folder that is also the
user's folder:
- a Zento 52 in engineering mode ("Z7Debug.On") on a Tavi 4+4 with the
  shipped limits: "Test All" with "Pausing" on waits after its first step;
  SIGTERM there ends the run and the program, with exit status 0;
- a Zento 58 (its Kova 6 board beside the Zento 51 board on a Brio-3) outside
  engineering mode: "Calibrate" offers both amplifiers and the second one's
  calibration is the Kova 6 board's, not the Zento 50 test chain.

Usage: service_run.py RUN STORE DATA"""
import os
import shutil
import subprocess
import sys
import tempfile

RUN, STORE, DATA = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []

# name, mode, board, amplifier type, version letter, world, markers, shipped files
RUNS = (
    ("zento52", "paused", 3, 1, "B", "[tavi44]\n[zento50]\ntavi44 = 1\nletter = B\nboards = 2\n",
     ["Z7Debug.On"], ["Ranges_1x0.ZN5"]),
    ("zento58", "zento58", 1, 1, "C",
     "[board]\nkind = brio3\n[zento50]\nboard = 1\nletter = C\nserial = 580001\n"
     "[kova6]\nboard = 1\nlatch = 1\nstim_dac = 2\nimon_adc = 4\nletter = Q\nserial = 654321\n",
     [], []),
)

for name, mode, board, ampl, version, world_text, markers, shipped in RUNS:
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, QUORIX_HOME=folder)
        settings = os.path.join(folder, name + ".set")
        stored = subprocess.run([STORE, settings, "2", str(board), str(ampl), version], cwd=folder, env=env,
                                capture_output=True, timeout=120)
        if stored.returncode != 0:
            failures.append("%s: no configuration stored: %s" %
                            (name, (stored.stdout + stored.stderr).decode("utf-8", "replace")))
            continue
        for marker in markers:
            open(os.path.join(folder, marker), "w").close()
        for f in shipped:
            shutil.copy(os.path.join(DATA, f), os.path.join(folder, f))
        world = os.path.join(folder, name + ".world")
        with open(world, "w") as f:
            f.write(world_text)
        try:
            run = subprocess.run([RUN, world, settings, mode], cwd=folder, env=env, capture_output=True, timeout=240)
        except subprocess.TimeoutExpired as e:
            failures.append("%s: the run did not end within 240 s: %s" %
                            (name, (e.stdout or b"").decode("utf-8", "replace")[-3000:]))
            continue
        output = (run.stdout + run.stderr).decode("utf-8", "replace")
        print("==== %s\n%s" % (name, output[-6000:]))
        if run.returncode != 0:
            failures.append("%s: exit code %d" % (name, run.returncode))

for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
