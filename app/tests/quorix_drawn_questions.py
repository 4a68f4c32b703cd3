#!/usr/bin/python3
"""The drawn questions of the real quorix binary in its SDL window, driven
under Xvfb with the input a person gives (xdotool):

- started on a configuration file that is missing, the program asks what to
  do; a click on the choice's second button ("Find File") opens the drawn file
  dialog, in which the ".set" stored beside the missing one is opened;
- "Font Size..." of the Notebook menu shows its prompt; typing 14 and Return
  changes the notebook's font, Esc in it changes nothing;
- the quit question is cancelled by Esc, and answered by a click on its
  second button ("Exit"), which quits without saving the configuration;
- "Save As..." of the notebook saves it into a folder chosen in the dialog
  (selected, then entered by Return);
- each question shown is, pixel for pixel, what the program draws of it
  headless (the fixture DRAWN draws it);
- SIGTERM with the About window or a prompt open ends the program with code 0
  (how fast is a figure of `make bench`, bench/quit_on_signal.py; here the
  bound is the room a slow build needs).

Usage: quorix_drawn_questions.py QUORIX STORE DRAWN (the script runs itself
again on an Xvfb display of its own with --on-display). Exits 77 (skipped)
when the X tools are missing."""
import os
import signal
import subprocess
import sys
import tempfile
import time

from png_pixels import read_png_rgb
from quorix_under_xvfb import (Failure, capture_root, crop, differences, on_display_entry, pointer_taken, run_on_display,
                               startup_message_open, tool, wait_for_window)

SKIPPED = 77
XVFB = "/usr/bin/Xvfb"
XDOTOOL = "/usr/bin/xdotool"
TOOLS = ((XVFB, "xvfb"), ("/usr/bin/import", "imagemagick"), ("/usr/bin/xwininfo", "x11-utils"),
         (XDOTOOL, "xdotool"))
WIDTH, HEIGHT = 1440, 900
MENU_BAR = 20
RUN_SECONDS = 60
SHOW_SECONDS = 30
# What a signal may take to end the program on a slow (sanitized, loaded)
# build; the speed itself is measured by make bench.
QUIT_SECONDS = 10.0
DISPLAY_RUN_SECONDS = 300
POLL_SECONDS = 0.1
# Where the pointer rests while the screen is compared: off every question,
# as the fixture's pointer.
REST = (WIDTH - 10, HEIGHT - 10)


def centred(width, height):
    """The content rectangle (left, top, right, bottom) of a drawn question:
    centred across the screen, in the upper third below the menu bar."""
    left = max(0, (WIDTH - width) // 2)
    top = max(MENU_BAR + 20, MENU_BAR + (HEIGHT - MENU_BAR - height) // 3)
    return left, top, left + width, top + height


# The questions' windows (their templates' sizes) and the items clicked.
CHOICE = centred(440, 136)          # DLOG 137
PROMPT = centred(400, 116)          # DLOG 150
FILE = centred(490, 358)


def at(rect, top, left, bottom, right):
    """The centre of an item (local rectangle) of a question."""
    return rect[0] + (left + right) // 2, rect[1] + (top + bottom) // 2


CHOICE_BUTTON = {1: at(CHOICE, 106, 330, 126, 420), 2: at(CHOICE, 106, 220, 126, 310),
                 3: at(CHOICE, 106, 110, 126, 200)}
FILE_CONFIRM = at(FILE, 326, 400, 346, 470)
FILE_FIRST_ROW = (FILE[0] + 100, FILE[1] + 60 + 1 + 8)


def xdo(*arguments):
    done = tool([XDOTOOL] + [str(a) for a in arguments])
    if done.returncode != 0:
        raise Failure("xdotool %s: %s" % (" ".join(map(str, arguments)), done.stderr.decode("utf-8", "replace")))


def click(point, double=False):
    xdo("mousemove", point[0], point[1], "click", "--repeat", 2 if double else 1, "--delay", 80, 1)
    xdo("mousemove", *REST)


def key(name):
    xdo("key", "--clearmodifiers", name)


# Another place off every window, beside the resting place.
ASIDE = (REST[0] - 20, REST[1])


def taken(folder, quorix):
    """Waits until the program has taken up the input given so far: it reads
    its input in order, so once it draws its cursor where the pointer went
    aside, and again where it rests, it has done what came before."""
    try:
        pointer_taken(folder, quorix, *ASIDE)
        pointer_taken(folder, quorix, *REST)
    except Failure:
        # A program that ended has taken up all it will; the caller says
        # whether it should have.
        if quorix.poll() is None:
            raise


def menu(title_x, item_y):
    """Chooses an item the way a person drags through a menu."""
    xdo("mousemove", title_x, 9, "mousedown", 1)
    time.sleep(0.2)
    xdo("mousemove", title_x + 15, item_y)
    time.sleep(0.2)
    xdo("mouseup", 1)
    xdo("mousemove", *REST)


class Screen:
    def __init__(self, folder, quorix):
        self.folder, self.quorix, self.shots = folder, quorix, 0

    def grab(self, name=None):
        w, h, pixels = capture_root(self.folder)
        if (w, h) != (WIDTH, HEIGHT):
            raise Failure("the X screen is %dx%d" % (w, h))
        if name:
            # Kept for whoever looks into a failure.
            self.shots += 1
            with open(os.path.join(self.folder, "%02d-%s.ppm" % (self.shots, name)), "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
        return pixels

    def region(self, pixels, rect):
        return crop(WIDTH, pixels, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1])

    def pixel(self, pixels, x, y):
        return pixels[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3]

    def wait(self, what, test, seconds=SHOW_SECONDS):
        deadline = time.monotonic() + seconds
        while True:
            pixels = self.grab()
            if test(pixels):
                return pixels
            if self.quorix.poll() is not None:
                raise Failure("quorix ended (code %d) while waiting for %s" % (self.quorix.returncode, what))
            if time.monotonic() > deadline:
                self.grab("missing-" + what.replace(" ", "-"))
                raise Failure("%s never showed within %d s" % (what, seconds))
            time.sleep(POLL_SECONDS)


def question_shown(screen, rect):
    """A drawn question's content stands at rect: white inside, its frame
    black just outside it."""
    def test(pixels):
        inside = screen.pixel(pixels, rect[0] + 4, rect[1] + 4)
        frame = [screen.pixel(pixels, rect[0] - dx, rect[1] + 10) for dx in range(1, 7)]
        return inside == b"\xff\xff\xff" and b"\x00\x00\x00" in frame
    return test


def changed_pixels(a, b):
    """How many pixels differ between two screens."""
    count = 0
    row = WIDTH * 3
    for y in range(HEIGHT):
        ra, rb = a[y * row:(y + 1) * row], b[y * row:(y + 1) * row]
        if ra != rb:
            count += sum(1 for x in range(0, row, 3) if ra[x:x + 3] != rb[x:x + 3])
    return count


# A blinking text caret changes fewer pixels than this; anything the test
# looks for changes more.
CARET_PIXELS = 300


def through_startup_messages(screen):
    """Answers the messages of the start-up (help or key file missing) with
    Return until the screen has stayed without one, and without changes
    beyond a blinking caret, for two seconds."""
    quiet_since, last = time.monotonic(), None
    deadline = time.monotonic() + RUN_SECONDS
    while time.monotonic() < deadline:
        pixels = screen.grab()
        if startup_message_open(WIDTH, pixels):
            key("Return")
            quiet_since = time.monotonic()
        elif last is None or changed_pixels(pixels, last) > CARET_PIXELS:
            quiet_since = time.monotonic()
        elif time.monotonic() - quiet_since > 2.0:
            return pixels
        last = pixels
        if screen.quorix.poll() is not None:
            raise Failure("quorix ended (code %d) during its start-up" % screen.quorix.returncode)
        time.sleep(POLL_SECONDS)
    raise Failure("the start-up never came to rest within %d s" % RUN_SECONDS)


def same_as_headless(screen, pixels, drawn, folder, name, arguments, failures):
    """The question on the screen against the fixture's headless drawing of it."""
    reference = os.path.join(folder, "headless-%s.png" % name)
    run = subprocess.run([drawn, reference] + arguments, capture_output=True, timeout=RUN_SECONDS)
    if run.returncode != 0:
        failures.append("the fixture drew no %s (code %d): %s" % (name, run.returncode, run.stderr.decode()))
        return
    left, top, right, bottom = map(int, run.stdout.split())
    width, height, expected_all = read_png_rgb(reference)
    w, h = right - left, bottom - top
    expected = bytearray(crop(width, expected_all, left, top, w, h))
    # The frame's rounded corners let what lies behind show through: those
    # pixels (the desktop's colour headless) are not the question's.
    desktop = expected_all[(height - 1) * width * 3:(height - 1) * width * 3 + 3]
    behind = [i for i in range(0, len(expected), 3) if expected[i:i + 3] == desktop]
    # The window may still be composing the question when it first shows.
    deadline = time.monotonic() + 3.0
    while True:
        shown = bytearray(screen.region(pixels, (left, top, right, bottom)))
        for i in behind:
            shown[i:i + 3] = desktop
        if shown == expected:
            return
        if time.monotonic() > deadline:
            for kind, image in (("headless", expected), ("window", shown)):
                with open(os.path.join(folder, "%s-%s.ppm" % (name.replace(" ", "-"), kind)), "wb") as f:
                    f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(image))
            failures.append("the %s differs from its headless drawing: %s" % (name, differences(expected, shown, w, h)))
            return
        time.sleep(POLL_SECONDS)
        pixels = screen.grab()


def ends_on_signal(quorix, failures, what):
    quorix.send_signal(signal.SIGTERM)
    try:
        quorix.wait(timeout=QUIT_SECONDS)
    except subprocess.TimeoutExpired:
        failures.append("SIGTERM with %s open: still running after %g s" % (what, QUIT_SECONDS))
        return
    if quorix.returncode != 0:
        failures.append("SIGTERM with %s open: exit code %d" % (what, quorix.returncode))


def start(quorix_path, folder, arguments, name):
    out = open(os.path.join(folder, name + ".out"), "wb")
    # With the simulated world the interface and amplifier answer at start-up,
    # so no question of a missing board comes before the ones tested here.
    quorix = subprocess.Popen([quorix_path, "--sim"] + arguments, cwd=folder, stdout=out, stderr=subprocess.STDOUT)
    try:
        wait_for_window(quorix, time.monotonic() + RUN_SECONDS)
    except BaseException:
        # A program whose window never came must not outlive the test.
        if quorix.poll() is None:
            quorix.kill()
            quorix.wait()
        raise
    xdo("mousemove", *REST)
    return quorix


# Menu titles (x) and items (y) of the program as delivered.
QUORIX_MENU, WINDOWS_MENU, NOTEBOOK_MENU = 38, 150, 225
ABOUT_ITEM, QUIT_ITEM = 29, 55
SHOW_NOTEBOOK_ITEM = 65
SAVE_AS_ITEM, FONT_SIZE_ITEM = 47, 189
QUIT_MESSAGE = ("Exit Quorix:\r- Exit:\r    don't save Configuration file.\r- Save and Exit:\r"
                "    save Configuration file.")


def questions_of_a_session(quorix_path, drawn, folder, store, failures):
    configs = os.path.join(folder, "configs")
    os.makedirs(configs)
    stored = os.path.join(configs, "stored.set")
    made = subprocess.run([store, stored, "2", "3"], cwd=folder, capture_output=True, timeout=RUN_SECONDS)
    if made.returncode != 0:
        raise Failure("no configuration stored: %s" % (made.stdout + made.stderr).decode())
    quorix = start(quorix_path, folder, [os.path.join(configs, "missing.set")], "session")
    screen = Screen(folder, quorix)
    try:
        # The configuration is missing: "Quit", "Find File", "Set Defaults";
        # the question names the file it looked for on its second line.
        pixels = screen.wait("the choice about the missing configuration", question_shown(screen, CHOICE))
        same_as_headless(screen, pixels, drawn, folder, "configuration choice",
                         ["choice", "Default CONFIGURATION File not found:\r" + os.path.join(configs, "missing.set"),
                          "Quit", "Find File", "Set Defaults", "3"],
                         failures)
        click(CHOICE_BUTTON[2])
        pixels = screen.wait("the file dialog", question_shown(screen, FILE))
        same_as_headless(screen, pixels, drawn, folder, "open dialog",
                         ["open", configs + "/", "Configuration file", "*.set"], failures)
        # The folder of the missing file lists the stored one alone.
        click(FILE_FIRST_ROW)
        click(FILE_CONFIRM)
        through_startup_messages(screen)

        menu(WINDOWS_MENU, SHOW_NOTEBOOK_ITEM)
        before = through_startup_messages(screen)
        screen.grab("notebook")

        menu(NOTEBOOK_MENU, FONT_SIZE_ITEM)
        pixels = screen.wait("the font size prompt", question_shown(screen, PROMPT))
        screen.grab("font-size")
        same_as_headless(screen, pixels, drawn, folder, "font size prompt", ["prompt", "Notebook Font Size:", "10"],
                         failures)
        xdo("type", "--delay", 50, "14")
        key("Return")
        changed = through_startup_messages(screen)
        screen.grab("font-14")
        if changed_pixels(changed, before) <= CARET_PIXELS:
            failures.append("the notebook looks the same after its font size became 14")

        # Esc in the prompt changes nothing.
        menu(NOTEBOOK_MENU, FONT_SIZE_ITEM)
        screen.wait("the font size prompt again", question_shown(screen, PROMPT))
        xdo("type", "--delay", 50, "20")
        key("Escape")
        if changed_pixels(through_startup_messages(screen), changed) > CARET_PIXELS:
            failures.append("Esc in the font size prompt changed the screen")

        # Save As opens in the user's folder; the notebook goes into its
        # folder "chosen", selected and entered by Return (as a double click
        # enters it), not saved beside it under the default name. A name the
        # file system refuses keeps the dialog open.
        chosen = os.path.join(os.environ["QUORIX_HOME"], "chosen")
        os.makedirs(chosen)
        home_before = set(os.listdir(os.environ["QUORIX_HOME"]))
        menu(NOTEBOOK_MENU, SAVE_AS_ITEM)
        screen.wait("the save dialog", question_shown(screen, FILE))
        click(FILE_FIRST_ROW)
        key("Return")
        taken(folder, quorix)
        if not question_shown(screen, FILE)(screen.grab("save-folder-entered")):
            failures.append("Return with a folder selected ended the save dialog")
        added = set(os.listdir(os.environ["QUORIX_HOME"])) - home_before
        if added:
            failures.append("Return with a folder selected saved beside it: %s" % sorted(added))
        xdo("type", "--delay", 50, "no/name")
        key("Return")
        taken(folder, quorix)
        if not question_shown(screen, FILE)(screen.grab("save-refused")):
            failures.append("the save dialog took the name \"no/name\"")
        key("ctrl+a")
        xdo("type", "--delay", 50, "kept.txt")
        screen.grab("save-dialog")
        key("Return")
        through_startup_messages(screen)
        saved_notebook = os.path.join(chosen, "kept.txt")
        if not os.path.exists(saved_notebook):
            failures.append("the notebook was not saved into the chosen folder: %s" % os.listdir(chosen))
        elif b"Welcome to Quorix" not in open(saved_notebook, "rb").read():
            failures.append("the saved notebook lacks its text")

        # The quit question: Esc is its Cancel, the program goes on.
        menu(QUORIX_MENU, QUIT_ITEM)
        pixels = screen.wait("the quit question", question_shown(screen, CHOICE))
        same_as_headless(screen, pixels, drawn, folder, "quit question",
                         ["choice", QUIT_MESSAGE, "Save and Exit", "Exit", "Cancel", "1"], failures)
        key("Escape")
        taken(folder, quorix)
        if quorix.poll() is not None:
            failures.append("Esc in the quit question quit the program (code %d)" % quorix.returncode)
            return
        # Its second button, "Exit", quits without saving the configuration.
        saved = open(stored, "rb").read()
        menu(QUORIX_MENU, QUIT_ITEM)
        screen.wait("the quit question again", question_shown(screen, CHOICE))
        click(CHOICE_BUTTON[2])
        try:
            quorix.wait(timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("quorix still running after Exit in the quit question")
        if quorix.returncode != 0:
            failures.append("Exit in the quit question: code %d" % quorix.returncode)
        if open(stored, "rb").read() != saved:
            failures.append("Exit (without saving) rewrote the configuration")
    finally:
        if quorix.poll() is None:
            quorix.kill()
            quorix.wait()


def signal_while_open(quorix_path, folder, store, failures):
    """SIGTERM with the About window, then with a drawn prompt open."""
    settings = os.path.join(folder, "Quorix.set")
    made = subprocess.run([store, settings, "2", "3"], cwd=folder, capture_output=True, timeout=RUN_SECONDS)
    if made.returncode != 0:
        raise Failure("no configuration stored: %s" % (made.stdout + made.stderr).decode())
    for what, title_x, item_y, rect in (("the About window", QUORIX_MENU, ABOUT_ITEM, None),
                                        ("a drawn prompt", NOTEBOOK_MENU, FONT_SIZE_ITEM, PROMPT)):
        quorix = start(quorix_path, folder, [settings], "signal")
        screen = Screen(folder, quorix)
        try:
            rest = through_startup_messages(screen)
            menu(title_x, item_y)
            if rect is not None:
                screen.wait(what, question_shown(screen, rect))
            else:
                screen.wait(what, lambda pixels: pixels != rest)
            screen.grab("signal-" + what.split()[-2])
            ends_on_signal(quorix, failures, what)
        finally:
            if quorix.poll() is None:
                quorix.kill()
                quorix.wait()


def on_display(quorix_path, store, drawn, folder):
    """On the display: the questions of a session, then the signals."""
    if not os.environ.get("DISPLAY"):
        raise Failure("no DISPLAY given")
    failures = []
    os.environ["QUORIX_HOME"] = os.path.join(folder, "home")
    os.makedirs(os.environ["QUORIX_HOME"], exist_ok=True)
    session = os.path.join(folder, "session")
    os.makedirs(session)
    questions_of_a_session(quorix_path, drawn, session, store, failures)
    quitting = os.path.join(folder, "quitting")
    os.makedirs(quitting)
    signal_while_open(quorix_path, quitting, store, failures)
    return failures


def main(quorix, store, drawn):
    for path, package in TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return SKIPPED
    keep = os.environ.get("QUORIX_KEEP_SHOTS")
    folder = keep if keep else tempfile.mkdtemp(prefix="quorix-drawn-")
    try:
        failures = run_on_display(__file__, [quorix, store, drawn, folder], folder, DISPLAY_RUN_SECONDS)
        for f in failures:
            print("FAILED:", f)
        return 1 if failures else 0
    finally:
        if not keep:
            subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--on-display":
        on_display_entry(on_display)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
