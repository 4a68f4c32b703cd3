#!/usr/bin/python3
"""The pulse generator editor's three views as a person chooses them, headless
and under Xvfb: the script fixture (SCRIPT, started as quorix starts)
opens the window through the window-switch list and clicks the condensed,
the cartoon and the full view's tab by platform events, saving the screen
after each and writing the events it posted with their places; then the real
quorix runs on the same configuration and simulated world under Xvfb,
xdotool plays the same events, and after each tab the X server must show the
window, pixel for pixel, as the headless screen showed it.

Usage: pgf_views_under_xvfb.py SCRIPT QUORIX STORE (the script runs itself
again on an Xvfb display of its own with --on-display). Exits 77 (skipped) when the X
tools are missing."""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
import quorix_under_xvfb as xvfb  # noqa: E402
from png_pixels import read_png_rgb  # noqa: E402

# The patch clamp on the hardware its first run chooses by default.
KIND, BOARD, AMPLIFIER, VERSION = 0, 3, 1, "C"
# The start-up's time to build its windows once the window is there.
STARTUP_SECONDS = 5


def settings_of(folder):
    return os.path.join(folder, "kind%d.set" % KIND)


def alert_open(width, pixels):
    """Whether a start-up message (an OK alert, centred across the screen) is
    shown: its black top edge runs across the screen's middle, white below it.
    Its size follows its text, so its edge is looked for, not its place."""
    def at(x, y):
        return pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
    middle = width // 2
    for y in range(40, 500):
        if all(at(x, y) == b"\x00\x00\x00" for x in (middle - 200, middle, middle + 200)) and \
                at(middle, y + 4) == b"\xff\xff\xff":
            return True
    return False


def menus_built(width, pixels):
    """Whether the menu bar shows the program's menus beside its first one:
    the menus are made near the end of the start-up."""
    def at(x, y):
        return pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
    return any(at(x, y) == b"\x00\x00\x00" for x in range(120, 600) for y in range(4, 14))


def wait_for_startup(quorix, folder):
    """Gives the start-up time to build its windows after the window appeared,
    answering its messages on the way (the control window's clock keeps the
    screen from ever standing still): done once no message has been seen for
    STARTUP_SECONDS after the menus are there."""
    quiet_since = time.monotonic()
    deadline = quiet_since + xvfb.APPEAR_SECONDS
    while time.monotonic() - quiet_since < STARTUP_SECONDS:
        width, _, pixels = xvfb.capture_root(folder)
        if xvfb.startup_message_open(width, pixels) or alert_open(width, pixels):
            xvfb.tool([xvfb.XDOTOOL, "key", "Return"])
            quiet_since = time.monotonic()
        elif not menus_built(width, pixels):
            quiet_since = time.monotonic()
        if quorix.poll() is not None:
            raise xvfb.Failure("quorix ended (code %d) during its start-up" % quorix.returncode)
        if time.monotonic() > deadline:
            raise xvfb.Failure("the start-up's messages went on for %d s" % xvfb.APPEAR_SECONDS)
        time.sleep(0.5)


POINTER = [None]


def play(line):
    """One event of the headless run with xdotool."""
    parts = line.split(" ", 1)
    what, rest = parts[0], parts[1] if len(parts) > 1 else ""
    if what in ("move", "click", "down", "up"):
        h, v = rest.split()
        # --sync waits for the pointer to move: a move to where it already
        # is would wait for xdotool's own time-out.
        if POINTER[0] != (h, v):
            xvfb.tool([xvfb.XDOTOOL, "mousemove", "--sync", h, v])
            POINTER[0] = (h, v)
        if what == "click":
            xvfb.tool([xvfb.XDOTOOL, "click", "1"])
        elif what == "down":
            xvfb.tool([xvfb.XDOTOOL, "mousedown", "1"])
        elif what == "up":
            xvfb.tool([xvfb.XDOTOOL, "mouseup", "1"])
        # The program takes its input once per pass of its loop.
        time.sleep(0.15)
    elif what == "type":
        xvfb.tool([xvfb.XDOTOOL, "type", "--delay", "50", rest])
    elif what == "key":
        xvfb.tool([xvfb.XDOTOOL, "key", rest])
        time.sleep(0.15)


def on_display(quorix_path, folder, events):
    failures = []
    if not os.environ.get("DISPLAY"):
        raise xvfb.Failure("no DISPLAY given")
    out_path, err_path = os.path.join(folder, "display.out"), os.path.join(folder, "display.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        quorix = subprocess.Popen([quorix_path, "--sim", "--patch-clamp", settings_of(folder)], cwd=folder,
                                  stdout=out, stderr=err)
    try:
        started = time.monotonic()
        xvfb.wait_for_window(quorix, time.monotonic() + xvfb.APPEAR_SECONDS)
        print("window after %.1f s" % (time.monotonic() - started), flush=True)
        wait_for_startup(quorix, folder)
        print("started after %.1f s" % (time.monotonic() - started), flush=True)
        shots = 0
        for line in open(events).read().splitlines():
            if not line.startswith("shot "):
                play(line)
                print("%.1f s: %s" % (time.monotonic() - started, line), flush=True)
                continue
            shots += 1
            _, path, left, top, right, bottom = line.split()
            left, top, right, bottom = int(left), int(top), int(right), int(bottom)
            ref_width, _, reference = read_png_rgb(path)
            w, h = right - left, bottom - top
            expected = xvfb.crop(ref_width, reference, left, top, w, h)
            deadline = time.monotonic() + xvfb.MATCH_SECONDS
            while True:
                width, _, pixels = xvfb.capture_root(folder)
                shown = xvfb.crop(width, pixels, left, top, w, h)
                if shown == expected:
                    break
                if quorix.poll() is not None:
                    raise xvfb.Failure("quorix ended (code %d) while its window was compared" % quorix.returncode)
                if time.monotonic() > deadline:
                    failures.append("%s: the window never showed the headless view within %d s: %s" %
                                    (os.path.basename(path), xvfb.MATCH_SECONDS,
                                     xvfb.differences(expected, shown, w, h)))
                    break
                time.sleep(xvfb.POLL_SECONDS)
        if shots != 3:
            failures.append("%d views compared, not 3" % shots)
        quorix.send_signal(signal.SIGTERM)
        try:
            quorix.wait(timeout=xvfb.QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise xvfb.Failure("quorix still running %d s after SIGTERM" % xvfb.QUIT_SECONDS)
    finally:
        if quorix.poll() is None:
            quorix.kill()
            quorix.wait()
    return failures


def main(script, quorix, store):
    for path, package in xvfb.TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return xvfb.SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        os.environ["QUORIX_HOME"] = folder
        # The protocol file is in the user's folder before the configuration
        # is made, so that the configuration names it there.
        with open(os.path.join(folder, "DefProt.pro"), "w") as f:
            f.write("PROTOCOL-FILE 9\n")
        stored = subprocess.run([store, settings_of(folder), str(KIND), str(BOARD), str(AMPLIFIER), VERSION], cwd=folder,
                                capture_output=True,
                                timeout=xvfb.RUN_SECONDS)
        if stored.returncode != 0:
            print("FAILED: no configuration stored: %s" % (stored.stdout + stored.stderr).decode("utf-8", "replace"))
            return 1
        events = os.path.join(folder, "events.txt")
        headless = subprocess.run([script, str(KIND), settings_of(folder), os.path.join(folder, "Views.pgf"), "views",
                                   os.path.join(folder, "View")], cwd=folder, capture_output=True,
                                  env=dict(os.environ, PGF_EVENTS=events), timeout=xvfb.DISPLAY_RUN_SECONDS)
        output = (headless.stdout + headless.stderr).decode("utf-8", "replace")
        print(output)
        if headless.returncode != 0:
            print("FAILED: the headless run, code %d" % headless.returncode)
            return 1
        failures += xvfb.run_on_display(__file__, [quorix, folder, events], folder, xvfb.DISPLAY_RUN_SECONDS)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--on-display":
        xvfb.on_display_entry(on_display)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
