#!/usr/bin/python3
"""How fast the real quorix ends on SIGTERM while a question waits in its
window for a person: the About window, then the drawn "Font Size" prompt of
the notebook, each opened with the input a person gives (xdotool) on an Xvfb
display of the bench's own. The figure is the fastest of a few runs, from the
signal to the program's exit; the goal is 1 s.

The program runs as `make run` starts it, on the simulated world (--sim), in
a user's folder of its own: a first, headless run there answers the first
start's questions with their defaults and stores the configuration.

Usage: quit_on_signal.py QUORIX [RUNS]"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "tests"))
import quorix_drawn_questions as drawn  # noqa: E402
import quorix_under_xvfb as screen  # noqa: E402

GOAL_SECONDS = 1.0
WAIT_SECONDS = 30


def once(quorix, folder, settings, title_x, item_y, prompt):
    """Seconds from SIGTERM to the end of a program with the question open."""
    quorix_run = drawn.start(quorix, folder, [settings], "bench")
    try:
        shown = drawn.Screen(folder, quorix_run)
        rest = drawn.through_startup_messages(shown)
        drawn.menu(title_x, item_y)
        if prompt:
            shown.wait("the prompt", drawn.question_shown(shown, drawn.PROMPT))
        else:
            shown.wait("the About window", lambda pixels: pixels != rest)
        start = time.monotonic()
        quorix_run.send_signal(signal.SIGTERM)
        code = quorix_run.wait(timeout=WAIT_SECONDS)
        took = time.monotonic() - start
        if code != 0:
            raise screen.Failure("exit code %d after SIGTERM" % code)
        return took
    finally:
        if quorix_run.poll() is None:
            quorix_run.kill()
            quorix_run.wait()


def main(quorix, runs):
    for path, package in screen.TOOLS:
        if not os.access(path, os.X_OK):
            print("quit_on_signal: %s is missing (Debian package %s)" % (path, package), file=sys.stderr)
            return 2
    quorix = os.path.abspath(quorix)
    with tempfile.TemporaryDirectory() as folder:
        os.environ["QUORIX_HOME"] = os.path.join(folder, "home")
        os.makedirs(os.environ["QUORIX_HOME"])
        first = subprocess.run([quorix, "--sim", "--headless", "--screenshot", os.path.join(folder, "first.png")],
                               cwd=folder, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        settings = os.path.join(os.environ["QUORIX_HOME"], "Quorix.set")
        if not os.path.exists(settings):
            print("quit_on_signal: the first run stored no configuration: %s" %
                  (first.stdout + first.stderr).decode("utf-8", "replace"), file=sys.stderr)
            return 1
        with screen.OwnDisplay(folder) as display:
            os.environ["DISPLAY"] = display.display
            for what, title_x, item_y, prompt in (("the About window", drawn.QUORIX_MENU, drawn.ABOUT_ITEM, False),
                                                  ("a drawn prompt", drawn.NOTEBOOK_MENU, drawn.FONT_SIZE_ITEM, True)):
                best = min(once(quorix, folder, settings, title_x, item_y, prompt) for _ in range(runs))
                print("quit on SIGTERM with %s open: %.3f s, fastest of %d (goal <= %g s): %s" %
                      (what, best, runs, GOAL_SECONDS, "met" if best <= GOAL_SECONDS else "not met"), flush=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3))
    except (screen.Failure, subprocess.TimeoutExpired, OSError) as e:
        print("quit_on_signal: %s" % e, file=sys.stderr)
        sys.exit(1)
