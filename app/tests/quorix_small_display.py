#!/usr/bin/python3
"""Runs the real quorix binary on a display smaller than its screen: under a
1024 x 768 Xvfb its SDL window takes the display's size, so the whole menu bar
(white across the top, its black bottom line) shows up to the display's right
edge, and SIGTERM still ends it through its normal quit path.

Usage: quorix_small_display.py QUORIX STORE (the script runs itself again
on an Xvfb display of its own with --on-display). Exits 77 (skipped) when the X tools are
missing."""
import os
import signal
import subprocess
import sys
import tempfile
import time

from quorix_under_xvfb import (Failure, TOOLS, capture_root, geometry, on_display_entry, run_on_display,
                               wait_for_window, APPEAR_SECONDS, QUIT_SECONDS, DISPLAY_RUN_SECONDS)

SKIPPED = 77
WIDTH, HEIGHT = 1024, 768
MENU_BAR_HEIGHT = 20


def on_display(quorix_path, folder, settings):
    output_path = os.path.join(folder, "display.out")
    with open(output_path, "wb") as output:
        quorix = subprocess.Popen([quorix_path, settings], cwd=folder, stdout=output, stderr=subprocess.STDOUT)
    try:
        _, info = wait_for_window(quorix, time.monotonic() + APPEAR_SECONDS)
        g = geometry(info)
        place = (g["Absolute upper-left X"], g["Absolute upper-left Y"], g["Width"], g["Height"])
        if place != (0, 0, WIDTH, HEIGHT):
            raise Failure("window at %s, not the whole %dx%d display" % (place, WIDTH, HEIGHT))
        # The bar is drawn at once; wait until its right end shows on the display.
        deadline = time.monotonic() + APPEAR_SECONDS
        while True:
            width, height, pixels = capture_root(folder)
            at = lambda x, y: pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
            right = WIDTH - 3
            if at(right, 5) == b"\xff\xff\xff" and at(right, MENU_BAR_HEIGHT - 1) == b"\x00\x00\x00":
                break
            if time.monotonic() > deadline:
                raise Failure("menu bar not shown at the right edge: %r %r" % (at(right, 5), at(right, 19)))
            time.sleep(0.1)
        quorix.send_signal(signal.SIGTERM)
        code = quorix.wait(timeout=QUIT_SECONDS)
        if code != 0:
            raise Failure("exit code %d after SIGTERM" % code)
        return []
    except Failure as e:
        with open(output_path, "rb") as output:
            said = output.read().decode("utf-8", "replace")[-2000:]
        raise Failure("%s (DISPLAY %s; the program said: %r)" % (e, os.environ.get("DISPLAY"), said))
    finally:
        if quorix.poll() is None:
            quorix.kill()
            quorix.wait()


def main(quorix, store):
    for path, package in TOOLS:
        if not os.path.exists(path):
            print("skipped: %s is missing (package %s)" % (path, package))
            return SKIPPED
    with tempfile.TemporaryDirectory() as folder:
        os.environ["QUORIX_HOME"] = folder
        settings = os.path.join(folder, "Quorix.set")
        stored = subprocess.run([store, settings, "2", "3"], cwd=folder, capture_output=True, timeout=60)
        if stored.returncode != 0:
            print("FAILED: configuration not stored:", stored.stderr.decode("utf-8", "replace"))
            return 1
        failures = run_on_display(__file__, [quorix, folder, settings], folder, DISPLAY_RUN_SECONDS, WIDTH, HEIGHT)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--on-display":
        on_display_entry(on_display)
    sys.exit(main(sys.argv[1], sys.argv[2]))
