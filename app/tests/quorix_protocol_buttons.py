#!/usr/bin/python3
"""Runs the real quorix binary headless (--screenshot) in the patch-clamp kind
with a protocol file in the user's folder: the control window's first
protocol button shows the protocol the start-up loaded, not the empty pool's
"Prot-1". Two runs whose files name different protocols must draw that
button differently."""
import os
import subprocess
import sys
import tempfile

from png_pixels import read_png_rgb

QUORIX = sys.argv[1]
STORE_CONFIGURATION = sys.argv[2]
# The first protocol button of the control window at its delivered place.
BUTTON = (104, 546, 170, 561)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def button_pixels(folder, protocol):
    with open(os.path.join(folder, "DefProt.pro"), "w") as f:
        f.write('PROTOCOL-FILE 9\n\nPROTOCOL  "%s"\nBeep  ( 0.000s)\n' % protocol)
    shot = os.path.join(folder, "screen.png")
    if os.path.exists(shot):
        os.remove(shot)
    run = subprocess.run([QUORIX, "--screenshot", shot, "--patch-clamp", os.path.join(folder, "pc.set")],
                         cwd=folder, env=dict(os.environ, QUORIX_HOME=folder), capture_output=True, timeout=120)
    check(run.returncode == 0 and os.path.exists(shot), "%s: screenshot run exit code %d" % (protocol, run.returncode))
    if not os.path.exists(shot):
        return b""
    width, _, pixels = read_png_rgb(shot)
    left, top, right, bottom = BUTTON
    return b"".join(pixels[(y * width + left) * 3:(y * width + right) * 3] for y in range(top, bottom))


with tempfile.TemporaryDirectory() as folder:
    # The protocol file is in the user's folder before the configuration is
    # made, so that the configuration names it there (a missing one is looked
    # for in the data folder).
    with open(os.path.join(folder, "DefProt.pro"), "w") as f:
        f.write("PROTOCOL-FILE 9\n")
    made = subprocess.run([STORE_CONFIGURATION, os.path.join(folder, "pc.set"), "0", "1"], cwd=folder,
                          env=dict(os.environ, QUORIX_HOME=folder), capture_output=True, timeout=60)
    check(made.returncode == 0, "configuration stored")
    alpha = button_pixels(folder, "Alpha")
    omega = button_pixels(folder, "WWWWWW")
    check(len(alpha) > 0 and len(alpha) == len(omega), "the button's region was read")
    check(len(set(alpha[i:i + 3] for i in range(0, len(alpha), 3))) > 1, "the button's region shows a drawn button")
    check(alpha != omega, "the protocol button shows the loaded protocol's name")

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
