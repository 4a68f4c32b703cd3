#!/usr/bin/python3
"""A person with a quick hand makes an analysis method in the real quorix
binary's SDL window under xvfb-run (patch clamp, --sim): the steps of
quorix_analysis_window.py, but each list choice ("On" for graph 1, the sweep
count for the entry's X axis) is one quick drag, the press, the move and the
release handed to the program together, as xdotool's own drag gives them.
After "IV" has run its five sweeps, Analysis Window 1 must show a pixel of
the entry's colour at each point's place (the places the headless run drew
them at), not stay blank.

Usage: quorix_analysis_quick_drags.py QUORIX SCRIPT (the script runs itself
again inside xvfb-run -a, a display of its own, with --on-display). Exits 77
(skipped) when the X tools are missing."""
import os
import subprocess
import sys
import tempfile

from quorix_analysis_window import RUN_SECONDS, SKIPPED, run_in_window
from quorix_under_xvfb import TOOLS, Failure, on_display_entry, run_on_display

OPTION, KIND = "--patch-clamp", 0
DISPLAY_RUN_SECONDS = 500


def on_display(quorix, window_folder, headless_folder):
    """Inside xvfb-run: the person's quick steps in the window."""
    try:
        run_in_window(quorix, OPTION, window_folder, "Quorix.set", os.path.join(headless_folder, "first", "script.txt"))
    except Failure as e:
        return [str(e)]
    return []


def main(quorix, script):
    for path, package in TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as top:
        window_folder = os.path.join(top, "window")
        headless_folder = os.path.join(top, "headless")
        for folder in (window_folder, headless_folder):
            os.makedirs(folder)
            with open(os.path.join(folder, "DefProt.pro"), "w") as f:
                f.write("PROTOCOL-FILE 9\n")
        for stage, folder in (("start", window_folder), ("quick", headless_folder)):
            done = subprocess.run([script, stage, str(KIND), folder], cwd=folder,
                                  env=dict(os.environ, QUORIX_HOME=folder), capture_output=True, timeout=RUN_SECONDS)
            if done.returncode != 0:
                failures.append("the headless %s failed (code %d): %s" %
                                (stage, done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")))
        if not failures:
            script_text = open(os.path.join(headless_folder, "first", "script.txt")).read()
            if "drag " not in script_text:
                failures.append("the headless run wrote no quick drag")
        if not failures:
            failures += run_on_display(__file__, [quorix, window_folder, headless_folder], top, DISPLAY_RUN_SECONDS)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--on-display":
        on_display_entry(on_display)
    sys.exit(main(sys.argv[1], sys.argv[2]))
