#!/usr/bin/python3
"""A person makes an analysis method in the real quorix binary's SDL window
under Xvfb and sees it run, with the input xdotool gives, for the patch
clamp (--patch-clamp) and the potentiostat (--potentiostat) on the simulated
world (--sim):

- "Analysis" from the window list; "New", the method named "IV-Mean" in the
  drawn prompt, "No" to copying the settings; its function made a Mean of
  trace 1 in the "Function Type" dialog, a second one the sweep count; graph
  1 switched on in Analysis Window 1 with the mean against the sweep count;
  saved as "Mean.onl" through the drawn file dialog;
- the "IV" button of the control window runs the five sweeps, and Analysis
  Window 1 shows a point of the entry's colour for each;
- a fresh start on a configuration naming "Mean.onl" analyses the IV series
  with that method.

The fixture SCRIPT runs the same person headless first and writes down each
action with the places it clicked, and the screen it saw before each: the
window in front must show, pixel for pixel, what the headless run showed
there.

Usage: quorix_analysis_window.py QUORIX SCRIPT (the script runs itself again
on an Xvfb display of its own with --on-display). Exits 77 (skipped) when the X tools are
missing."""
import os
import signal
import subprocess
import sys
import tempfile
import time

from png_pixels import read_png_rgb
from quorix_drawn_questions import (HEIGHT, WIDTH, Screen, centred, key, question_shown, through_startup_messages,
                                    xdo)
from quorix_under_xvfb import (TOOLS, Failure, crop, differences, on_display_entry, run_on_display,
                               wait_for_window)

SKIPPED = 77
KINDS = (("--patch-clamp", 0), ("--potentiostat", 2))
RUN_SECONDS = 300
SHOW_SECONDS = 60
SERIES_SECONDS = 180
QUIT_SECONDS = 10
DISPLAY_RUN_SECONDS = 800
POLL_SECONDS = 0.1
STEP_PAUSE = 0.15

# The drawn questions: the name prompt (DLOG 150), the Yes/No alert (ALRT
# 133) and the file dialog.
PROMPT = centred(400, 116)
YES_NO = centred(420, 126)
FILE = centred(490, 358)


def same_screen(screen, reference, rect, title):
    """Waits until the window in front (rect, global) shows what the headless
    run showed there."""
    width, _, expected_all = read_png_rgb(reference)
    left, top, right, bottom = rect
    left, top = max(0, left), max(0, top)
    right, bottom = min(WIDTH, right), min(HEIGHT, bottom)
    w, h = right - left, bottom - top
    expected = crop(width, expected_all, left, top, w, h)
    deadline = time.monotonic() + SHOW_SECONDS
    while True:
        shown = crop(WIDTH, screen.grab(), left, top, w, h)
        if shown == expected:
            return
        if screen.quorix.poll() is not None:
            raise Failure("quorix ended (code %d) while %s was compared" % (screen.quorix.returncode, title))
        if time.monotonic() > deadline:
            screen.grab("differs-" + os.path.basename(reference))
            raise Failure("%s (%s) never showed the headless screen within %d s: %s" %
                          (title, os.path.basename(reference), SHOW_SECONDS, differences(expected, shown, w, h)))
        time.sleep(POLL_SECONDS)


def points_shown(screen, colour, places):
    """Waits until each point has a pixel of its entry's colour at its place."""
    colour = bytes(colour)
    deadline = time.monotonic() + SERIES_SECONDS

    def seen(pixels, h, v):
        return any(screen.pixel(pixels, x, y) == colour
                   for x in range(max(0, h - 3), min(WIDTH, h + 4)) for y in range(max(0, v - 3), min(HEIGHT, v + 4)))

    while True:
        pixels = screen.grab()
        missing = [p for p in places if not seen(pixels, *p)]
        if not missing:
            return
        if screen.quorix.poll() is not None:
            raise Failure("quorix ended (code %d) while the points were looked for" % screen.quorix.returncode)
        if time.monotonic() > deadline:
            screen.grab("points-missing")
            raise Failure("%d of %d points never showed in Analysis Window 1: %s" % (len(missing), len(places),
                                                                                   missing))
        time.sleep(POLL_SECONDS)


def replay(screen, script):
    """The headless person's actions, in order, with the input a person gives."""
    folder = os.path.dirname(script)
    pointer = (WIDTH // 2, HEIGHT // 2)
    for line in open(script).read().splitlines():
        word, rest = line.split(" ", 1)
        values = rest.split()
        if word in ("move", "click", "down", "up"):
            h, v = int(values[0]), int(values[1])
            action = {"move": [], "click": ["click", 1], "down": ["mousedown", 1], "up": ["mouseup", 1]}[word]
            xdo("mousemove", h, v, *action)
            pointer = (h, v)
        elif word == "drag":
            # One quick drag: the press, the move and the release reach the
            # program together.
            h1, v1, h2, v2 = map(int, values)
            xdo("mousemove", h1, v1, "mousedown", 1, "mousemove", "--sync", h2, v2, "mouseup", 1)
            pointer = (h2, v2)
        elif word == "menu":
            title, h, v = map(int, values)
            xdo("mousemove", title, 9, "mousedown", 1)
            time.sleep(0.3)
            xdo("mousemove", h, v)
            time.sleep(0.3)
            xdo("mouseup", 1)
            # Back where the headless pointer stayed (it chose from the queue).
            xdo("mousemove", *pointer)
        elif word == "prompt":
            screen.wait("the name prompt", question_shown(screen, PROMPT))
            key("ctrl+a")
            xdo("type", "--delay", 40, rest)
            key("Return")
        elif word == "key":
            screen.wait("the question", question_shown(screen, YES_NO))
            key(rest)
        elif word == "save":
            screen.wait("the file dialog", question_shown(screen, FILE))
            key("ctrl+a")
            xdo("type", "--delay", 40, rest)
            key("Return")
        elif word == "check":
            name, left, top, right, bottom = values[:5]
            same_screen(screen, os.path.join(folder, name), (int(left), int(top), int(right), int(bottom)),
                        " ".join(values[5:]))
        elif word == "points":
            places = [(int(values[i]), int(values[i + 1])) for i in range(3, len(values), 2)]
            points_shown(screen, [int(c) for c in values[:3]], places)
        else:
            raise Failure("%s: unknown action %s" % (script, line))
        time.sleep(STEP_PAUSE)


def run_in_window(quorix, option, folder, settings, script):
    quorix_run = subprocess.Popen([quorix, "--sim", option, os.path.join(folder, settings)], cwd=folder,
                                  env=dict(os.environ, QUORIX_HOME=folder), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
    try:
        wait_for_window(quorix_run, time.monotonic() + RUN_SECONDS)
        screen = Screen(folder, quorix_run)
        through_startup_messages(screen)
        replay(screen, script)
        quorix_run.send_signal(signal.SIGTERM)
        try:
            quorix_run.wait(timeout=QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("quorix still running %d s after SIGTERM" % QUIT_SECONDS)
    finally:
        if quorix_run.poll() is None:
            quorix_run.kill()
            quorix_run.wait()


def on_display(quorix, option, window_folder, headless_folder):
    """On the display: both runs in the window."""
    failures = []
    try:
        run_in_window(quorix, option, window_folder, "Quorix.set", os.path.join(headless_folder, "first", "script.txt"))
        if not os.path.exists(os.path.join(window_folder, "Mean.onl")):
            raise Failure("%s: no Mean.onl saved" % option)
        run_in_window(quorix, option, window_folder, "Again.set", os.path.join(headless_folder, "again", "script.txt"))
    except Failure as e:
        failures.append("%s: %s" % (option, e))
    return failures


def main(quorix, script):
    for path, package in TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as top:
        for option, kind in KINDS:
            window_folder = os.path.join(top, option[2:], "window")
            headless_folder = os.path.join(top, option[2:], "headless")
            for folder in (window_folder, headless_folder):
                os.makedirs(folder)
                # The protocol file lies in the user's folder before the
                # configuration is made, which then names it there.
                with open(os.path.join(folder, "DefProt.pro"), "w") as f:
                    f.write("PROTOCOL-FILE 9\n")
            for stage, folder in (("start", window_folder), ("run", headless_folder)):
                done = subprocess.run([script, stage, str(kind), folder], cwd=folder,
                                      env=dict(os.environ, QUORIX_HOME=folder), capture_output=True,
                                      timeout=RUN_SECONDS)
                if done.returncode != 0:
                    failures.append("%s: the headless %s failed (code %d): %s" %
                                    (option, stage, done.returncode, (done.stdout + done.stderr).decode("utf-8",
                                                                                                       "replace")))
            if failures:
                continue
            failures += run_on_display(__file__, [quorix, option, window_folder, headless_folder],
                                       os.path.join(top, option[2:]), DISPLAY_RUN_SECONDS)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--on-display":
        on_display_entry(on_display)
    sys.exit(main(sys.argv[1], sys.argv[2]))
