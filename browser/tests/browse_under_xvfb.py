#!/usr/bin/python3
"""A person browses what was recorded, in the real quorix binary's window
under Xvfb, with the input xdotool gives: two series from the control
window into a new data file, the Replay window's tree clicked (a click
selects, a double click replays in the oscilloscope, shift marks), the
Parameters window's sweep pane given a typed label, the Trace Properties
giving trace 1 plus markers, and the first sweep replayed again with them.

The fixture BROWSE does the same headless, as the reference: it stores the
configuration, the key file and the protocol file, then runs the browse with
the input posted into its event queue, and writes each picture it looked at
and a script of the input (with the screen positions) and the looks. Here
the script is played against quorix with xdotool: each look must show, pixel
for pixel, the window the headless run showed (texts of the moment, the
recording dates and times, left out), and the oscilloscope the pixels of
trace 1's colour the headless run counted. Both runs use the same folder, so
that the data file has the same name and place.

Usage: browse_under_xvfb.py QUORIX BROWSE (the script runs itself again on an
Xvfb display of its own with --on-display). Exits 77 (skipped) when the X tools are missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
import quorix_under_xvfb as xvfb  # noqa: E402
from png_pixels import read_png_rgb  # noqa: E402

KINDS = ("patch-clamp", "potentiostat")
WIDTH, HEIGHT = xvfb.SCREEN_WIDTH, xvfb.SCREEN_HEIGHT
# Where the pointer rests before the screen is looked at, as in the fixture.
REST = (1430, 890)
# Another place off every window, beside it.
ASIDE = (1410, 890)
FIXTURE_SECONDS = 300
LOOK_SECONDS = 90
# No two clicks of a person's input at one place make a double click.
CLICK_GAP = 0.7
DISPLAY_RUN_SECONDS = 900


def xdo(*arguments):
    done = xvfb.tool([xvfb.XDOTOOL] + [str(a) for a in arguments])
    if done.returncode != 0:
        raise xvfb.Failure("xdotool %s: %s" % (" ".join(map(str, arguments)), done.stderr.decode("utf-8", "replace")))


def masked(width, pixels, rect, masks):
    """The rectangle's pixels, the masked rectangles within it blacked out."""
    left, top, right, bottom = rect
    w, h = right - left, bottom - top
    rows = [bytearray(pixels[((top + y) * width + left) * 3:((top + y) * width + right) * 3]) for y in range(h)]
    for m in masks:
        for y in range(max(m[1], top), min(m[3], bottom)):
            a, b = max(m[0], left) - left, min(m[2], right) - left
            if a < b:
                rows[y - top][a * 3:b * 3] = bytes((b - a) * 3)
    return b"".join(bytes(r) for r in rows), w, h


def count_colour(width, pixels, rect, colour):
    left, top, right, bottom = rect
    n = 0
    for y in range(top, bottom):
        row = pixels[(y * width + left) * 3:(y * width + right) * 3]
        n += sum(1 for x in range(0, len(row), 3) if row[x:x + 3] == colour)
    return n


class Person:
    """Plays the fixture's script: the input with xdotool, each look against
    the X screen until it shows what is looked for."""

    def __init__(self, folder, reference, quorix):
        self.folder, self.reference, self.quorix = folder, reference, quorix
        self.last_click = 0.0
        self.looks = 0

    def grab(self):
        w, h, pixels = xvfb.capture_root(self.folder)
        if (w, h) != (WIDTH, HEIGHT):
            raise xvfb.Failure("the X screen is %dx%d" % (w, h))
        return pixels

    def keep(self, pixels, name):
        """The screen, kept for whoever looks into a failure."""
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + pixels)
        return path

    def until(self, what, test):
        deadline = time.monotonic() + LOOK_SECONDS
        while True:
            pixels = self.grab()
            # A message of the start-up (a file the program looks for is
            # missing), answered headless by its OK button: a person presses Return.
            if self.looks == 1 and xvfb.startup_message_open(WIDTH, pixels):
                xdo("key", "Return")
                time.sleep(0.1)
                continue
            verdict = test(pixels)
            if verdict is None:
                return
            if self.quorix.poll() is not None:
                raise xvfb.Failure("quorix ended (code %d) while waiting for %s" % (self.quorix.returncode, what))
            if time.monotonic() > deadline:
                kept = self.keep(pixels, "display-%02d.ppm" % self.looks)
                raise xvfb.Failure("%s: %s (the screen is kept in %s)" % (what, verdict, kept))
            time.sleep(0.1)

    def rest(self):
        xdo("mousemove", *REST)

    def click(self, x, y, repeat=1, shift=False):
        gap = self.last_click + CLICK_GAP - time.monotonic()
        if gap > 0:
            time.sleep(gap)
        xdo("mousemove", x, y)
        if shift:
            xdo("keydown", "shift")
        xdo("click", "--repeat", repeat, "--delay", 80, 1)
        if shift:
            xdo("keyup", "shift")
        self.last_click = time.monotonic()
        self.rest()

    def play(self, line, following=""):
        words = line.split()
        if not words:
            return
        what = words[0]
        if what == "menu":
            # Dragged from the title in the bar to the item.
            x, y = int(words[1]), int(words[2])
            xdo("mousemove", x, 9, "mousedown", 1)
            time.sleep(0.2)
            xdo("mousemove", x, y)
            time.sleep(0.2)
            xdo("mouseup", 1)
            self.rest()
        elif what in ("click", "double", "shift"):
            self.click(int(words[1]), int(words[2]), 2 if what == "double" else 1, what == "shift")
        elif what == "drag":
            x1, y1, x2, y2 = map(int, words[1:5])
            xdo("mousemove", x1, y1, "mousedown", 1)
            time.sleep(0.2)
            xdo("mousemove", x2, y2)
            time.sleep(0.2)
            xdo("mouseup", 1)
            self.last_click = time.monotonic()
            self.rest()
        elif what == "key":
            xdo("key", "--clearmodifiers", words[1])
        elif what == "type":
            xdo("type", "--delay", 50, line.split(" ", 1)[1])
        elif what == "same":
            self.looks += 1
            name = words[1]
            rect = tuple(map(int, words[2:6]))
            masks = [tuple(map(int, words[i:i + 4])) for i in range(6, len(words), 4)]
            width, height, reference = read_png_rgb(os.path.join(self.reference, name))
            if (width, height) != (WIDTH, HEIGHT):
                raise xvfb.Failure("%s is %dx%d" % (name, width, height))
            expected, w, h = masked(width, reference, rect, masks)

            def same(pixels):
                shown, _, _ = masked(WIDTH, pixels, rect, masks)
                return None if shown == expected else xvfb.differences(expected, shown, w, h)
            self.until("the window as in the headless %s" % name, same)
        elif what == "colour":
            rect = tuple(map(int, words[1:5]))
            colour = bytes.fromhex(words[5])
            low, high = int(words[6]), int(words[7])

            def counted(pixels):
                n = count_colour(WIDTH, pixels, rect, colour)
                return None if low <= n <= high else "%d pixels of %s, not %d..%d" % (n, words[5], low, high)
            self.until("the oscilloscope's trace colour", counted)
        else:
            raise xvfb.Failure("unknown script line: %s" % line)
        # The program takes the input up before the next is given: it reads
        # its input in order, so once it draws its arrow where the pointer
        # rests next, it has done what came before. After a click the
        # pointer goes there anyway. After keys and typing it rests already:
        # it goes aside and back when more input follows (a look that
        # follows waits for the program's picture itself, and the pointer
        # stays, as in the headless run).
        looks = ("same", "colour")
        try:
            if what in ("key", "type") and following.split()[:1] and following.split()[0] not in looks:
                xvfb.pointer_taken(self.folder, self.quorix, *ASIDE)
                xvfb.pointer_taken(self.folder, self.quorix, *REST)
            elif what not in looks + ("key", "type"):
                xvfb.pointer_taken(self.folder, self.quorix, *REST)
        except xvfb.Failure as e:
            kept = self.keep(self.grab(), "display-after-%02d.ppm" % self.looks)
            raise xvfb.Failure("after \"%s\": %s (the screen is kept in %s)" % (line, e, kept))


def on_display(quorix_path, folder, kind):
    """On the display: the script played against quorix in its window."""
    if not os.environ.get("DISPLAY"):
        raise xvfb.Failure("no DISPLAY given")
    run = os.path.join(folder, "run")
    reference = os.path.join(folder, "reference")
    env = dict(os.environ, QUORIX_HOME=run)
    out_path, err_path = os.path.join(folder, "display.out"), os.path.join(folder, "display.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        quorix = subprocess.Popen([quorix_path, "--sim", "--" + kind, os.path.join(run, "Quorix.set")], cwd=run,
                                  env=env, stdout=out, stderr=err)
    failures = []
    try:
        xvfb.wait_for_window(quorix, time.monotonic() + xvfb.APPEAR_SECONDS)
        person = Person(folder, reference, quorix)
        person.rest()
        with open(os.path.join(reference, "script.txt")) as f:
            lines = [l.rstrip("\n") for l in f]
        for line, following in zip(lines, lines[1:] + [""]):
            person.play(line, following)
        if quorix.poll() is not None:
            raise xvfb.Failure("quorix ended (code %d) before it was asked to quit" % quorix.returncode)
    except xvfb.Failure as e:
        failures.append(str(e))
    finally:
        if quorix.poll() is None:
            quorix.terminate()
            try:
                quorix.wait(timeout=xvfb.QUIT_SECONDS)
            except subprocess.TimeoutExpired:
                failures.append("quorix still running %d s after SIGTERM" % xvfb.QUIT_SECONDS)
                quorix.kill()
                quorix.wait()
    if failures:
        output = (open(out_path, "rb").read() + open(err_path, "rb").read()).decode("utf-8", "replace")
        failures.append("the program's output: %s" % output[-3000:])
    return failures


def fresh(fixture, kind, run):
    """The run's folder with the stored files alone: the configuration names
    the folder it lives in. None, or what went wrong."""
    shutil.rmtree(run, ignore_errors=True)
    os.makedirs(run)
    stored = subprocess.run([fixture, "store", run, kind], cwd=run, capture_output=True,
                            env=dict(os.environ, QUORIX_HOME=run), timeout=xvfb.RUN_SECONDS)
    if stored.returncode != 0:
        return "%s: nothing stored: %s" % (kind, (stored.stdout + stored.stderr).decode("utf-8", "replace"))
    return None


def browse(quorix, fixture, kind):
    # KEEP=folder keeps the runs' folders there, for whoever looks into a failure.
    keep = os.environ.get("KEEP")
    if keep:
        folder = os.path.join(keep, kind)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        return browse_in(quorix, fixture, kind, folder)
    with tempfile.TemporaryDirectory() as folder:
        return browse_in(quorix, fixture, kind, folder)


def browse_in(quorix, fixture, kind, folder):
    run = os.path.join(folder, "run")
    reference = os.path.join(folder, "reference")
    failed = fresh(fixture, kind, run)
    if failed:
        return [failed]
    try:
        headless = subprocess.run([fixture, "browse", run, kind], cwd=run, capture_output=True,
                                  env=dict(os.environ, QUORIX_HOME=run), timeout=FIXTURE_SECONDS)
    except subprocess.TimeoutExpired:
        return ["%s: the headless browse took more than %d s" % (kind, FIXTURE_SECONDS)]
    output = (headless.stdout + headless.stderr).decode("utf-8", "replace")
    if headless.returncode != 0:
        return ["%s: the headless browse, code %d: %s" % (kind, headless.returncode, output[-3000:])]
    os.makedirs(reference)
    for name in os.listdir(run):
        if name.startswith("shot-") or name == "script.txt":
            shutil.move(os.path.join(run, name), reference)
    failed = fresh(fixture, kind, run)
    if failed:
        return [failed]
    found = xvfb.run_on_display(__file__, [quorix, folder, kind], folder, DISPLAY_RUN_SECONDS)
    return ["%s: %s" % (kind, f) for f in found]


def main(quorix, fixture):
    for path, package in xvfb.TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return xvfb.SKIPPED
    failures = []
    for kind in KINDS:
        failures += browse(quorix, fixture, kind)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--on-display":
        xvfb.on_display_entry(on_display)
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
