#!/usr/bin/python3
"""The Markers, calculator and I/O control windows of the patch clamp, shown at
start by the stored configuration: the PNG a headless run writes of its screen
must be, pixel for pixel, what the X server shows in the program's window under
xvfb-run. Both runs use the same configuration and the simulated world.

Usage: tool_windows_under_xvfb.py QUORIX STORE (the script runs itself again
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

# Inside each window as the configuration places it (left, top, width, height):
# its items, not the bare desktop.
WINDOWS = (("Markers", 1050, 75, 300, 120), ("Calculator", 910, 300, 300, 80), ("I/O Control", 105, 495, 220, 300))


def main(quorix, store):
    for path, package in xvfb.TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return xvfb.SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        os.environ["QUORIX_HOME"] = folder
        settings = os.path.join(folder, "Tools.set")
        stored = subprocess.run([store, settings], cwd=folder, capture_output=True, timeout=xvfb.RUN_SECONDS)
        if stored.returncode != 0 or not os.path.exists(settings):
            print("FAILED: no configuration stored: %s" % (stored.stdout + stored.stderr).decode("utf-8", "replace"))
            return 1
        reference = os.path.join(folder, "headless.png")
        run = subprocess.run([quorix, "--patch-clamp", "--headless", "--sim", "--screenshot", reference, settings],
                             cwd=folder, capture_output=True, timeout=xvfb.RUN_SECONDS)
        output = (run.stdout + run.stderr).decode("utf-8", "replace")
        if run.returncode != 0 or not os.path.exists(reference):
            print("FAILED: headless screenshot run, code %d: %s" % (run.returncode, output))
            return 1
        width, height, pixels = read_png_rgb(reference)
        for name, left, top, w, h in WINDOWS:
            area = xvfb.crop(width, pixels, left, top, w, h)
            # Items drawn: text and frames in several colours, and dark pixels
            # for every item row, not a window still waiting for its update.
            colours = {area[i:i + 3] for i in range(0, len(area), 3)}
            dark = sum(1 for i in range(0, len(area), 3) if max(area[i:i + 3]) < 96)
            if len(colours) <= 2 or dark < w * h // 100:
                failures.append("the %s window shows no items in the headless screenshot (%d colours, %d dark)" %
                                (name, len(colours), dark))
        failures += xvfb.run_on_display(__file__, [quorix, folder, reference, settings, "--patch-clamp"], folder,
                                        xvfb.DISPLAY_RUN_SECONDS)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[1] == "--on-display":
        xvfb.on_display_entry(xvfb.on_display)
    sys.exit(main(sys.argv[1], sys.argv[2]))
