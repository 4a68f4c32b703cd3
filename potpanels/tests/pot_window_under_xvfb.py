#!/usr/bin/python3
"""The potentiostat window of a Zento 52 on a Tavi 4+4, as the program shows it
after start-up: the PNG a headless run writes of its screen must be, pixel for
pixel, what the X server shows in the program's window under xvfb-run. Both
runs use the same stored configuration and simulated world.

Usage: pot_window_under_xvfb.py QUORIX STORE (the script runs itself again
inside xvfb-run with --on-display). Exits 77 (skipped) when the X tools are
missing."""
import os
import subprocess
import sys
import tempfile

# The display checks the program's end-to-end tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
import quorix_under_xvfb as xvfb  # noqa: E402
from png_pixels import read_png_rgb  # noqa: E402

WORLD = "[tavi44]\n[zento50]\ntavi44 = 1\nletter = B\nboards = 2\n"
# The window's place and size as the configuration stores them after a first run.
LEFT, TOP = 0, 38


def window_pixels(width, pixels, w, h):
    return xvfb.crop(width, pixels, LEFT, TOP, w, h)


def main(quorix, store):
    for path, package in xvfb.TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return xvfb.SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        os.environ["QUORIX_HOME"] = folder
        settings = os.path.join(folder, "Zento52.set")
        stored = subprocess.run([store, settings, "2", "3", "1", "B"], cwd=folder, capture_output=True,
                                timeout=xvfb.RUN_SECONDS)
        if stored.returncode != 0 or not os.path.exists(settings):
            print("FAILED: no configuration stored: %s" % (stored.stdout + stored.stderr).decode("utf-8", "replace"))
            return 1
        world = os.path.join(folder, "zento52.world")
        with open(world, "w") as f:
            f.write(WORLD)
        reference = os.path.join(folder, "headless.png")
        run = subprocess.run([quorix, "--headless", "--sim=" + world, "--screenshot", reference, settings],
                             cwd=folder, capture_output=True, timeout=xvfb.RUN_SECONDS)
        output = (run.stdout + run.stderr).decode("utf-8", "replace")
        if run.returncode != 0 or not os.path.exists(reference):
            print("FAILED: headless screenshot run, code %d: %s" % (run.returncode, output))
            return 1
        if "NOT responding" in output:
            failures.append("the simulated Zento 52 did not answer: %s" % output)
        width, height, pixels = read_png_rgb(reference)
        # The window is there, with its title bar: not the bare desktop.
        corner = window_pixels(width, pixels, 234, 40)
        if len({corner[i:i + 3] for i in range(0, len(corner), 3)}) <= 2:
            failures.append("no potentiostat window at the top left of the headless screen")
        failures += xvfb.run_on_display(__file__, [quorix, folder, reference, settings, "--sim=" + world], folder,
                                        xvfb.DISPLAY_RUN_SECONDS)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[1] == "--on-display":
        xvfb.on_display_entry(xvfb.on_display)
    sys.exit(main(sys.argv[1], sys.argv[2]))
