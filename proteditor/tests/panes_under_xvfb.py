#!/usr/bin/python3
"""The protocol editor's panes in the real program's window: a patch-clamp
start with the editor open on a Series, an IF and a CV event. For each, what
the X server shows of the editor's window under Xvfb must be, pixel for
pixel, what a headless run writes of it in its screenshot; and the three
headless screens must differ where the editor draws its pane, so each shows
its own. (The control window's clock runs on between the two runs, so only
the editor's window is compared.)

Each start gets its configuration and its protocol file from the fixture
program CONFIGURE (the editor shown in the screen's lower right corner, no
solution base and no data file asked for). The window run borrows its tools
from app/tests/quorix_under_xvfb.py.

Usage: panes_under_xvfb.py QUORIX CONFIGURE. Exits 77 (skipped) when the X
tools are missing."""
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
import quorix_under_xvfb as screen  # noqa: E402
from png_pixels import read_png_rgb  # noqa: E402

# Event types and what the pane's title says.
PANES = (("Series", 2), ("IF", 14), ("CV", 44))
BOARD = "1"
# The editor's window with its title bar, at 818, 478 (left, top, right,
# bottom), and where it draws its pane.
WINDOW = (816, 458, 1440, 900)
PANE = (1124, 600, 1436, 880)


def bare_event(path):
    """The CV's insertion wraps it in a REPEAT; the event alone, first in its
    protocol, makes the editor open on its own pane."""
    with open(path) as f:
        lines = f.read().split("\n")
    kept = [line.strip() if line.strip().startswith("CV ") else line for line in lines
            if not line.startswith(("REPEAT", "END_REPEAT"))]
    with open(path, "w") as f:
        f.write("\n".join(kept))


def on_display(quorix_path, folder, reference_path, settings):
    """On the display: the editor's window on the X screen against the same
    region of the headless screenshot."""
    failures = []
    _, _, reference = read_png_rgb(reference_path)
    left, top, right, bottom = WINDOW
    w, h = right - left, bottom - top
    expected = screen.crop(screen.SCREEN_WIDTH, reference, left, top, w, h)
    log = os.path.join(folder, "display.out")
    with open(log, "wb") as out:
        quorix = subprocess.Popen([quorix_path, "--sim", "--patch-clamp", settings], cwd=folder, stdout=out,
                                  stderr=subprocess.STDOUT)
    try:
        _, info = screen.wait_for_window(quorix, time.monotonic() + screen.APPEAR_SECONDS)
        g = screen.geometry(info)
        x0, y0 = g["Absolute upper-left X"], g["Absolute upper-left Y"]
        deadline = time.monotonic() + screen.MATCH_SECONDS
        while True:
            root_width, _, pixels = screen.capture_root(folder)
            shown = screen.crop(root_width, pixels, x0 + left, y0 + top, w, h)
            if shown == expected:
                break
            if quorix.poll() is not None:
                raise screen.Failure("quorix ended (code %d) while its window was compared" % quorix.returncode)
            if time.monotonic() > deadline:
                failures.append("the editor never showed its headless drawing within %d s: %s" %
                                (screen.MATCH_SECONDS, screen.differences(expected, shown, w, h)))
                break
            time.sleep(screen.POLL_SECONDS)
    finally:
        quorix.send_signal(signal.SIGTERM)
        try:
            quorix.wait(timeout=screen.QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            quorix.kill()
            quorix.wait()
    return failures


def main(quorix, configure):
    for path, package in screen.TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return screen.SKIPPED
    failures = []
    panes = {}
    for name, event in PANES:
        with tempfile.TemporaryDirectory() as folder:
            os.environ["QUORIX_HOME"] = folder
            settings = os.path.join(folder, "Quorix.set")
            protocols = os.path.join(folder, "DefProt.pro")
            made = subprocess.run([configure, settings, BOARD, protocols, str(event)], cwd=folder,
                                  capture_output=True, timeout=screen.RUN_SECONDS)
            if made.returncode != 0:
                failures.append("%s: no configuration made: %r" % (name, made.stdout + made.stderr))
                continue
            if name == "CV":
                bare_event(protocols)
            reference = os.path.join(folder, "headless.png")
            run = subprocess.run([quorix, "--headless", "--sim", "--screenshot", reference, "--patch-clamp",
                                  settings], cwd=folder, capture_output=True, timeout=screen.RUN_SECONDS)
            if run.returncode != 0 or not os.path.exists(reference):
                failures.append("%s: headless screenshot run, code %d: %s" %
                                (name, run.returncode, (run.stdout + run.stderr).decode("utf-8", "replace")))
                continue
            width, _, pixels = read_png_rgb(reference)
            left, top, right, bottom = PANE
            panes[name] = screen.crop(width, pixels, left, top, right - left, bottom - top)
            found = screen.run_on_display(__file__, [quorix, folder, reference, settings], folder,
                                          screen.DISPLAY_RUN_SECONDS)
            failures += ["%s: %s" % (name, f) for f in found]
    if len(panes) == len(PANES):
        names = list(panes)
        for i, first in enumerate(names):
            for second in names[i + 1:]:
                if panes[first] == panes[second]:
                    failures.append("the editor's pane region is the same for %s and %s" % (first, second))
        for name, pixels in panes.items():
            if len({pixels[i:i + 3] for i in range(0, len(pixels), 3 * 7)}) <= 3:
                failures.append("%s: the pane region is nearly flat" % name)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--on-display":
        screen.on_display_entry(on_display)
    sys.exit(main(sys.argv[1], sys.argv[2]))
