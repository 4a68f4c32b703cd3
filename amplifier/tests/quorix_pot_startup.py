#!/usr/bin/python3
"""The real quorix binary, headless with a simulated world, starting a
potentiostat: the start-up checks the amplifier for life. A Zento 52 (Tavi 4+4) and a
Zento 70 (Brio-2) that answer start without a question; a configured Zento 70 that is
not there is asked about, retried once and the program goes on ("Continue"
with the interface running, "Demo Mode" without), the question in the
notebook. A Zento 80 starts through its serial driver. Every run quits with 0
on SIGTERM.

Usage: quorix_pot_startup.py QUORIX STORE"""
import os
import subprocess
import sys
import tempfile

# The runner the program's end-to-end tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
from quorix_run import WELCOME, run_until_welcome  # noqa: E402

QUORIX = sys.argv[1]
STORE = sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(folder, world, settings):
    return run_until_welcome(QUORIX, folder, ["--sim=" + world, settings])


def start(name, board, ampl, version, world_text):
    """Stores a configuration of that amplifier on that interface, writes the
    world and runs the program; the notebook lines of the run."""
    with tempfile.TemporaryDirectory() as folder:
        settings = os.path.join(folder, name + ".set")
        done = subprocess.run([STORE, settings, "2", str(board), str(ampl), version], cwd=folder,
                              capture_output=True, timeout=60)
        check(done.returncode == 0, "%s: configuration stored" % name)
        world = os.path.join(folder, name + ".world")
        with open(world, "w") as f:
            f.write(world_text)
        code, lines, err = run(folder, world, settings)
        check(code == 0, "%s: exit code %d (%s)" % (name, code, err))
        check(any(l.startswith(WELCOME) for l in lines), "%s reached its main loop" % name)
        return lines


def between(lines, first, last):
    """The lines from the one starting with first up to the one starting with last."""
    begin = next((i for i, l in enumerate(lines) if l.startswith(first)), None)
    end = next((i for i, l in enumerate(lines) if l.startswith(last)), None)
    return lines[begin:end] if begin is not None and end is not None else []


# A Zento 52 (type 1, version B, two boards) on a Tavi 4+4 answers: no question.
lines = start("zento52", 3, 1, "B", "[tavi44]\n[zento50]\ntavi44 = 1\nletter = B\nboards = 2\n")
startup = between(lines, "Initializing Zento51_USB", "Initializing Potentiostat Window")
check(startup == ["Initializing Zento51_USB ... "], "Zento 52: the check for life passes quietly: %s" % startup)

# A Zento 70 (type 4, version F) with a cell on a Brio-2, whose one output
# word frames its commands and whose EEPROM answers on the input word, too.
lines = start("zento70", 0, 4, "F", "[board]\nkind = brio2\n[echem]\n[zento70]\nboard = 1\nletter = F\ndisk_cell = 1\n")
startup = between(lines, "Initializing Zento70", "Initializing Potentiostat Window")
check(startup == ["Initializing Zento70 ... "], "Zento 70: the check for life passes quietly: %s" % startup)

# The same configuration on a world without the potentiostat: the check for
# life fails, is retried once, and the program goes on.
lines = start("silent", 1, 4, "F", "[board]\nkind = brio3\n")
startup = between(lines, "Initializing Zento70", "Initializing Potentiostat Window")
check(any("Zento70 NOT responding" in l for l in startup), "silent Zento 70 reported: %s" % startup)
check(any(l.startswith('Answered "Continue"') for l in startup),
      "silent Zento 70: one retry, then Continue (the interface runs): %s" % startup)

# Without any board the interface does not run either: Demo Mode.
lines = start("noboard", 0, 4, "F", "# nothing attached\n")
startup = between(lines, "Initializing Zento70", "Initializing Potentiostat Window")
check(any(l.startswith('Answered "Demo Mode"') for l in startup), "no board: Demo Mode: %s" % startup)

# A Zento 80 (type 5) starts through its serial driver: with no port stored
# it asks for one, and headless goes on without the instrument.
lines = start("zento80", 1, 5, "0", "[board]\nkind = brio3\n[zento80]\nserial = 123456B\n")
startup = between(lines, "Initializing Zento80_Remote", "Initializing Potentiostat Window")
check(any(l.startswith("No valid serial port has been selected.") for l in startup),
      "Zento 80: the serial driver's start asks for a port: %s" % startup)

for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
