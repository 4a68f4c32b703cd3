#!/usr/bin/python3
"""The Markers, calculator and I/O control windows of the patch clamp, shown at
start by the stored configuration: the PNG a headless run writes of its screen
must be, pixel for pixel, what the X server shows in the program's window under
Xvfb. Both runs use the same configuration and the simulated world.

Then the Solution Base editor, the solution changer and the equation editor,
opened from the menus: the fixture MENUS chooses them headless as a person
does and writes each as a shot; the same input, replayed with xdotool in the
window under Xvfb, must show each window pixel for pixel as headless.

Usage: tool_windows_under_xvfb.py QUORIX STORE MENUS (the script runs itself
again on an Xvfb display of its own with --on-display). Exits 77 (skipped) when the X tools
are missing."""
import os
import shutil
import subprocess
import sys
import tempfile

# The display checks the program's end-to-end tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
import quorix_under_xvfb as xvfb  # noqa: E402
import replayed_input as replayed  # noqa: E402
from png_pixels import read_png_rgb  # noqa: E402

# Inside each window as the configuration places it (left, top, width, height):
# its items, not the bare desktop.
WINDOWS = (("Markers", 1050, 75, 300, 120), ("Calculator", 910, 300, 300, 80), ("I/O Control", 105, 495, 220, 300))


# The questions of the menu run, each answered in the window by the input the
# fixture printed for it: Edit for the empty equation.
MENU_QUESTIONS = ("Apply Equation to Trace Buffer 1:",)
MENU_SHOTS = ["menubar", "editor", "changer", "equation"]


def menus_on_display(quorix, folder, settings, shots):
    """On the display: the menu run replayed in the window."""
    return replayed.replay([quorix, "--sim", "--patch-clamp", settings], folder, shots)


def opened_from_menus(quorix, menus):
    """The three windows chosen from the menus, headless and in the window."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        home = os.path.join(folder, "home")
        shots = os.path.join(folder, "shots")
        os.makedirs(shots)

        def fresh_home():
            # Both runs in the same folder: the windows show its paths.
            shutil.rmtree(home, ignore_errors=True)
            os.makedirs(home)
            os.environ["QUORIX_HOME"] = home
            settings = os.path.join(home, "Quorix.set")
            stored = subprocess.run([menus, "store", settings], cwd=home, capture_output=True,
                                    timeout=xvfb.RUN_SECONDS)
            if stored.returncode != 0:
                raise xvfb.Failure("no configuration stored: %r" % (stored.stdout + stored.stderr))
            return settings

        settings = fresh_home()
        run = subprocess.run([menus, "drive", settings, shots], cwd=home, capture_output=True,
                             timeout=xvfb.RUN_SECONDS)
        output = run.stdout.decode("utf-8", "replace")
        actions, found, asked = replayed.parse(output)
        failures += ["headless: " + f for f in found]
        if run.returncode != 0 and not found:
            failures.append("headless run, code %d: %s" % (run.returncode, output + run.stderr.decode("utf-8", "replace")))
        unexpected = [q for q in asked if not q.startswith(MENU_QUESTIONS) and not q.startswith('Answered "Edit"')]
        if unexpected:
            failures.append("the menu run asked what the window run does not answer: %s" % unexpected)
        names = [a[1] for a in actions if a[0] == "shot"]
        if names != MENU_SHOTS:
            failures.append("shots %s, not %s" % (names, MENU_SHOTS))
        if failures:
            return failures
        replayed.write_actions(actions, os.path.join(shots, "actions.txt"))
        settings = fresh_home()
        return xvfb.run_on_display(__file__, ["--menus", quorix, home, settings, shots], folder,
                                   xvfb.DISPLAY_RUN_SECONDS)


def main(quorix, store, menus):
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
    try:
        failures += ["menus: " + f for f in opened_from_menus(quorix, menus)]
    except (xvfb.Failure, subprocess.TimeoutExpired, OSError) as e:
        failures.append("menus: %s" % e)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[1] == "--on-display" and sys.argv[2] == "--menus":
        del sys.argv[2]
        xvfb.on_display_entry(menus_on_display)
    if len(sys.argv) == 8 and sys.argv[1] == "--on-display":
        xvfb.on_display_entry(xvfb.on_display)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
