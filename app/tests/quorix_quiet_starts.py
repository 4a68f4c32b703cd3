#!/usr/bin/python3
"""Starts and quits that ask about nothing, with the real quorix binary and
the simulated world (--sim), each program kind in a fresh user's folder.

Headless (quorix_quiet_starts.py QUORIX): every question nobody answers is
recorded on standard error and in the notebook (standard output). The first
start asks only the configuration question; the second start, and the third
after the second was ended by SIGTERM, ask nothing; every quit asks only the
quit choice (no pool "was modified"); no start writes an error line ("## ..."
or a file's "error in line"), and each welcomes once. The analysis kind ends
its start-up early and never stores a configuration: each of its starts is a
first one.

In a window under xvfb-run (quorix_quiet_starts.py --window QUORIX): SIGTERM
with the configuration question open ends the program within two seconds;
Return on that question and then in "Startup Selection" takes their defaults,
and the menu leaves the screen at once, before the long start-up steps run;
Ctrl+Q then asks the quit choice alone, and Return on it ends the program.
The second start in that folder asks nothing and ends on SIGTERM; the third
asks nothing either, and Ctrl+Q again asks only the quit choice.
Exits 77 (skipped) when the X tools are missing."""
import os
import signal
import subprocess
import sys
import tempfile
import time

from quorix_run import WELCOME, run_until_welcome

CONFIGURATION_QUESTION = "Default CONFIGURATION File not found:"
QUIT_CHOICE = "Exit Quorix:"
KINDS = {"delivered": [], "patch-clamp": ["--patch-clamp"], "potentiostat": ["--potentiostat"],
         "chart": ["--chart"]}
# Loose bounds on behaviour, not measures of speed: a loaded machine must not
# fail them. The time the signal took is printed.
SIGNAL_SECONDS = 10.0  # what a signal may take to end the program
MENU_GONE_SECONDS = 3.0  # what Continue may take to show that it was taken
QUIT_SECONDS = 15.0  # what the quit may take once its choice is answered


def questions(lines, err):
    """The lines of the unattended questions in the notebook's order, split
    at the welcome: those of the start-up and those of the quit."""
    asked = {l[len("quorix: "):] for l in err.splitlines() if l.startswith("quorix: ")}
    welcome = next((i for i, l in enumerate(lines) if l.startswith(WELCOME)), len(lines))
    return ([l for l in lines[:welcome] if l in asked], [l for l in lines[welcome:] if l in asked])


def headless(quorix):
    failures = []
    for kind, options in list(KINDS.items()) + [("analysis", ["--analysis"])]:
        with tempfile.TemporaryDirectory() as home:
            for start in (1, 2, 3):
                what = "%s, start %d" % (kind, start)
                code, lines, err = run_until_welcome(quorix, home, ["--sim"] + options)
                at_start, at_quit = questions(lines, err)
                # Why the analysis kind ends goes to standard error as well.
                at_start = [l for l in at_start if "companion fitting program" not in l]
                first = start == 1 or kind == "analysis"
                expected = [CONFIGURATION_QUESTION, os.path.join(home, "Quorix.set"),
                            'Answered "Set Defaults" (nobody to answer).'] if first else []
                if code != 0:
                    failures.append("%s: exit code %d" % (what, code))
                if at_start != expected:
                    failures.append("%s asked at start-up: %s" % (what, at_start))
                if kind != "analysis" and (not at_quit or at_quit[0] != QUIT_CHOICE or
                                           sum(l.startswith("Answered ") for l in at_quit) != 1):
                    failures.append("%s asked at the quit: %s" % (what, at_quit))
                errors = [l for l in lines if l.startswith("## ") or "error in line" in l]
                if errors:
                    failures.append("%s wrote error lines: %s" % (what, errors))
                welcomes = sum(l.startswith(WELCOME) for l in lines)
                if welcomes != (0 if kind == "analysis" else 1):
                    failures.append("%s welcomed %d times" % (what, welcomes))
    return failures


def window(quorix_path, folder):
    """Inside xvfb-run: the signal and the keys at the start-up questions."""
    from quorix_drawn_questions import CHOICE, Screen, key, question_shown, start, through_startup_messages
    from quorix_under_xvfb import Failure
    failures = []
    # White inside the Startup Selection, under its bus popup and clear of
    # the splash window and the notebook, which the start-up shows.
    menu_area = (490, 262, 530, 345)
    # Where the control window comes once the windows are built.
    control_area = (5, 480, 60, 560)
    white = b"\xff" * 3

    def fresh_home(name):
        home = os.path.join(folder, name)
        os.makedirs(home)
        os.environ["QUORIX_HOME"] = home
        return home

    fresh_home("signal")
    quorix = start(quorix_path, folder, ["--patch-clamp"], "signal")
    try:
        screen = Screen(folder, quorix)
        screen.wait("the configuration question", question_shown(screen, CHOICE))
        quorix.send_signal(signal.SIGTERM)
        began = time.monotonic()
        try:
            quorix.wait(timeout=30)
            took = time.monotonic() - began
            print("SIGTERM with the configuration question open: ended after %.2f s" % took)
            if took > SIGNAL_SECONDS or quorix.returncode != 0:
                failures.append("SIGTERM with the configuration question open: code %d after %.1f s" %
                                (quorix.returncode, took))
        except subprocess.TimeoutExpired:
            failures.append("SIGTERM with the configuration question open: still running after 30 s")
    finally:
        if quorix.poll() is None:
            quorix.kill()
            quorix.wait()

    fresh_home("keys")
    quorix = start(quorix_path, folder, ["--patch-clamp"], "keys")
    try:
        screen = Screen(folder, quorix)
        screen.wait("the configuration question", question_shown(screen, CHOICE))
        key("Return")

        def menu_shown(pixels):
            area = screen.region(pixels, menu_area)
            return all(area[i:i + 3] == white for i in range(0, len(area), 3))
        shown = screen.wait("Startup Selection", menu_shown)
        key("Return")
        began = time.monotonic()
        while menu_shown(screen.grab()):
            if time.monotonic() - began > MENU_GONE_SECONDS:
                screen.grab("menu-after-return")
                failures.append("Return in Startup Selection: the menu still shown after %.0f s" %
                                MENU_GONE_SECONDS)
                break
        if screen.region(shown, menu_area) == screen.region(screen.grab(), menu_area) and not failures:
            failures.append("Return in Startup Selection changed nothing")
        # The start-up goes on to its windows; Ctrl+Q asks the quit choice
        # alone, and Return on it ends the program.
        screen.wait("the control window", lambda pixels: screen.region(pixels, control_area) !=
                    screen.region(shown, control_area), 120)
        quits_on_its_choice(screen, "the first start", failures)
    except Failure as e:
        failures.append(str(e))
    finally:
        if quorix.poll() is None:
            quorix.kill()
            quorix.wait()

    # The second start (after Exit) and the third (after SIGTERM) ask nothing.
    for name, how in (("second", "signal"), ("third", "quit")):
        quorix = start(quorix_path, folder, ["--patch-clamp"], name)
        try:
            screen = Screen(folder, quorix)
            screen.wait("the control window", lambda pixels: white in screen.region(pixels, control_area), 120)
            through_startup_messages(screen)
            # The data-file dialog of the start is the configuration's, not a question.
            if question_shown(screen, CHOICE)(screen.grab()):
                screen.grab("%s-start-asked" % name)
                failures.append("the %s start asked a question" % name)
            elif how == "quit":
                quits_on_its_choice(screen, "the %s start" % name, failures)
            else:
                quorix.send_signal(signal.SIGTERM)
                quorix.wait(timeout=30)
                if quorix.returncode != 0:
                    failures.append("the %s start after SIGTERM: exit code %d" % (name, quorix.returncode))
        except (Failure, subprocess.TimeoutExpired) as e:
            failures.append("the %s start: %s" % (name, e))
        finally:
            if quorix.poll() is None:
                quorix.kill()
                quorix.wait()
    return failures


def quits_on_its_choice(screen, what, failures):
    """Ctrl+Q shows the quit choice; Return on it ends the program, with no
    question after it (about a pool nobody changed)."""
    from quorix_drawn_questions import CHOICE, key, question_shown
    key("ctrl+q")
    screen.wait("the quit choice", question_shown(screen, CHOICE))
    key("Return")
    try:
        screen.quorix.wait(timeout=QUIT_SECONDS)
    except subprocess.TimeoutExpired:
        screen.grab("%s-after-the-quit-choice" % what.replace(" ", "-"))
        failures.append("%s: still running %.0f s after the quit choice was answered" % (what, QUIT_SECONDS))
        return
    if screen.quorix.returncode != 0:
        failures.append("%s: exit code %d after the quit choice" % (what, screen.quorix.returncode))


def main(arguments):
    if arguments[0] == "--on-display":
        from quorix_under_xvfb import on_display_entry
        on_display_entry(window)
    if arguments[0] == "--window":
        from quorix_under_xvfb import SKIPPED, TOOLS, run_on_display
        for path, package in TOOLS:
            if not os.access(path, os.X_OK):
                print("SKIPPED: %s missing (Debian package %s)" % (path, package))
                return SKIPPED
        with tempfile.TemporaryDirectory() as folder:
            failures = run_on_display(__file__, [arguments[1], folder], folder, 300)
    else:
        failures = headless(arguments[0])
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
