#!/usr/bin/python3
"""Runs the real quorix binary headless with the simulated world attached
(--sim), in a temporary folder that is also its user folder (QUORIX_HOME):
it starts with the world in QUORIX_HOME/sim, reaches its main loop and quits
with exit status 0 on SIGTERM; a world file is read, a bad one is refused
with its line named and exit status 2; without --sim no world is made."""
import os
import subprocess
import sys
import tempfile

from quorix_run import WELCOME, run_until_welcome

QUORIX = sys.argv[1]
STORE_CONFIGURATION = sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(folder, arguments):
    """Starts quorix and sends SIGTERM once it welcomes the user; returns the
    exit code, stdout lines and stderr text."""
    return run_until_welcome(QUORIX, folder, arguments)


def stored_configuration(folder, kind, board):
    path = os.path.join(folder, "kind%d-board%d.set" % (kind, board))
    done = subprocess.run([STORE_CONFIGURATION, path, str(kind), str(board)], cwd=folder,
                          capture_output=True, timeout=60)
    check(done.returncode == 0 and os.path.exists(path), "configuration stored")
    return path


with tempfile.TemporaryDirectory() as folder:
    # As delivered, the world following the configuration.
    code, lines, err = run(folder, ["--sim"])
    check(code == 0, "--sim: exit code %d (%s)" % (code, err))
    check(any(l.startswith(WELCOME) for l in lines), "--sim reached its main loop")
    check(os.path.isdir(os.path.join(folder, "sim", "VORN Tavi44 1-1")), "the Tavi 4+4 volume lives in the world")

    # A Brio-3 configuration: the framework is there with the world.
    settings = stored_configuration(folder, 2, 1)
    code, lines, err = run(folder, ["--sim", settings])
    out = "\n".join(lines)
    check(code == 0, "Brio-3 with --sim: exit code %d (%s)" % (code, err))
    check("Brio Library not found" not in out, "the framework is found with the world: %s" % out)

    # A world file.
    world = os.path.join(folder, "lab.world")
    with open(world, "w") as f:
        f.write("# one Brio-3 with its errors and an amplifier EEPROM\n[board]\nkind = brio3\n"
                "adc0.gain = 1.003\ndac0.offset = 0.002\n[eeprom]\nkind = paged\nfile = kova.eep\n"
                "[cell]\ncommand = 1\nmonitor = 1\n[tavi44]\nnumber = 7\nunits = 2\n")
    code, lines, err = run(folder, ["--sim=" + world])
    check(code == 0, "--sim=world: exit code %d (%s)" % (code, err))
    check(any(l.startswith(WELCOME) for l in lines), "--sim=world reached its main loop")
    check(os.path.isdir(os.path.join(folder, "sim", "VORN Tavi44 7-2")), "the world file's second Tavi 4+4 unit")

    # A bad world file is refused before the program starts.
    with open(world, "w") as f:
        f.write("[board]\nkind = brio4\n")
    code, lines, err = run(folder, ["--sim=" + world])
    check(code == 2, "bad world file: exit code %d" % code)
    check("line 2" in err and "brio2, brio3 or racks" in err, "bad world file names its line: %s" % err)
    check(not any(l.startswith(WELCOME) for l in lines), "bad world file: the program did not start")

with tempfile.TemporaryDirectory() as folder:
    code, lines, err = run(folder, [])
    check(code == 0, "without --sim: exit code %d" % code)
    check(not os.path.exists(os.path.join(folder, "sim")), "without --sim no world is made")

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
