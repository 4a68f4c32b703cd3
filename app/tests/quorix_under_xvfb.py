#!/usr/bin/python3
"""Runs the real quorix binary with a display: under Xvfb it must open its
SDL window, undecorated at the screen's corner and of the virtual screen's
size, and what the X server shows there must be, pixel for pixel, the PNG a
headless run writes of its screen after start-up. SIGTERM must then end it
through its normal quit path.

With a display the program prints nothing, so the test waits for the window to
be mapped and then captures the X screen until it shows the headless picture:
before start-up the window shows the bare desktop, so reaching the picture
means the program started and runs its loop, with its signal handlers in place.

Nothing of the window is left out of the comparison. The program draws its own
cursor into the screen image and hides the X cursor over its window (which
import would not capture anyway); the X server's pointer starts at the centre of the screen, which is where the program
starts its pointer, so both pictures have the cursor at the same place. Should
the two ever disagree there, the test fails and names the area.

Both runs start on a configuration stored as after a first run (written by
the fixture program STORE), so that the program builds its windows rather
than asking for the hardware.

Usage: quorix_under_xvfb.py QUORIX STORE (the script runs itself again on an
Xvfb display of its own with --on-display). Exits 77 (skipped) when the X tools are missing."""
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

from png_pixels import PngError, read_png_rgb

SKIPPED = 77
PYTHON = "/usr/bin/python3"
XVFB = "/usr/bin/Xvfb"
IMPORT = "/usr/bin/import"
XWININFO = "/usr/bin/xwininfo"
XDOTOOL = "/usr/bin/xdotool"
TOOLS = ((XVFB, "xvfb"), (IMPORT, "imagemagick"), (XWININFO, "x11-utils"), (XDOTOOL, "xdotool"))
SCREEN_WIDTH, SCREEN_HEIGHT = 1440, 900
TITLE = "Quorix"
# Bounds for a loaded two-core machine; the polls end as soon as the thing
# waited for is there.
RUN_SECONDS = 60
APPEAR_SECONDS = 60
MATCH_SECONDS = 60
QUIT_SECONDS = 30
TOOL_SECONDS = 30
DISPLAY_RUN_SECONDS = 240
SERVER_SECONDS = 60
POLL_SECONDS = 0.05
FAILURE_WORDS = ("could not", "not initialized", "ERROR", "Cannot")


class Failure(Exception):
    pass


def read_ppm(path):
    """Width, height and the RGB bytes of a binary 8-bit PPM (what import writes)."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("%s: not an 8-bit binary PPM (%r)" % (path, fields))
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:pos + width * height * 3]
    if len(pixels) != width * height * 3:
        raise Failure("%s: %d bytes of pixels for %dx%d" % (path, len(pixels), width, height))
    return width, height, pixels


def crop(width, pixels, left, top, w, h):
    return b"".join(pixels[((top + y) * width + left) * 3:((top + y) * width + left + w) * 3] for y in range(h))


def differences(expected, got, w, h):
    """How many pixels differ, their bounding box and the first of them."""
    count, box, first = 0, None, None
    for y in range(h):
        row = slice(y * w * 3, (y + 1) * w * 3)
        if expected[row] == got[row]:
            continue
        for x in range(w):
            at = (y * w + x) * 3
            if expected[at:at + 3] != got[at:at + 3]:
                count += 1
                if first is None:
                    first = (x, y, expected[at:at + 3].hex(), got[at:at + 3].hex())
                box = (x, y, x, y) if box is None else (min(box[0], x), box[1], max(box[2], x), y)
    return "%d pixels differ within x %d..%d, y %d..%d; first at (%d,%d): headless %s, window %s" % (
        (count,) + (box[0], box[2], box[1], box[3]) + first)


def tool(arguments):
    return subprocess.run(arguments, capture_output=True, timeout=TOOL_SECONDS)


def startup_message_open(width, pixels):
    """Whether the window shows a message of the start-up (a file the program
    looks for is missing): the program draws it as an OK alert, centred in the
    upper third of its screen, where a person answers it; headless the OK
    button answered it. Its content is white and its OK button's ring black."""
    left = (SCREEN_WIDTH - 420) // 2
    top = max(40, 20 + (SCREEN_HEIGHT - 20 - 126) // 3)

    def at(x, y):
        return pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
    return at(left + 4, top + 4) == b"\xff\xff\xff" and at(left + 365, top + 93) == b"\x00\x00\x00"


def wait_for_window(quorix, deadline):
    """The window's id once the X server shows it mapped; fails when the program
    ends first or the time is up."""
    pattern = re.compile(r'^\s*(0x[0-9a-f]+) "%s":' % re.escape(TITLE), re.MULTILINE)
    while True:
        tree = tool([XWININFO, "-root", "-tree"])
        if tree.returncode != 0:
            # A window that goes while the tree is walked (one being made
            # or unmapped) fails the walk: ask again, until the time is up.
            if time.monotonic() > deadline:
                raise Failure("xwininfo -root -tree: %s" % tree.stderr.decode("utf-8", "replace"))
            time.sleep(POLL_SECONDS)
            continue
        match = pattern.search(tree.stdout.decode("utf-8", "replace"))
        if match:
            info = tool([XWININFO, "-id", match.group(1)])
            # The window may have gone between the two calls: ask again then.
            if info.returncode == 0 and b"Map State: IsViewable" in info.stdout:
                return match.group(1), info.stdout.decode("utf-8", "replace")
        if quorix.poll() is not None:
            raise Failure("quorix ended (code %d) before its window appeared" % quorix.returncode)
        if time.monotonic() > deadline:
            raise Failure("no mapped window titled %s within %d s" % (TITLE, APPEAR_SECONDS))
        time.sleep(POLL_SECONDS)


# The cursors the program draws itself into its screen at the pointer, each
# with its hot spot (row, column): "#" black, "." white, blank the
# background. The arrow, and the I-beam while a text field is being edited.
ARROW = ("..", ".#.", ".##.", ".###.", ".####.", ".#####.", ".######.", ".#######.", ".########.",
         ".#####.....", ".##.##.", ".#. .##.", "..  .##.", "     .##.", "     .##.", "      ..")
IBEAM = (".##.##.", "...#...") + ("  .#.",) * 11 + ("...#...", ".##.##.")
CURSORS = ((ARROW, 1, 1), (IBEAM, 8, 3))


def cursor_at(width, height, pixels, x, y, art=ARROW, hot_row=1, hot_column=1):
    """Whether the screen shows the cursor drawn by art with its hot spot at
    x, y (the part of it on the screen)."""
    for row, line in enumerate(art):
        for column, mark in enumerate(line):
            h, v = x + column - hot_column, y + row - hot_row
            if mark == " " or not (0 <= h < width and 0 <= v < height):
                continue
            at = (v * width + h) * 3
            if pixels[at:at + 3] != (b"\x00\x00\x00" if mark == "#" else b"\xff\xff\xff"):
                return False
    return True


def pointer_taken(folder, quorix, x, y):
    """Moves the pointer to x, y (a place off every window) and waits until
    the program draws its cursor there: it reads its input in order, so by
    then it has taken up every key and click given before, and drawn what
    they did."""
    tool([XDOTOOL, "mousemove", str(x), str(y)])
    deadline = time.monotonic() + MATCH_SECONDS
    while True:
        width, height, pixels = capture_root(folder)
        if any(cursor_at(width, height, pixels, x, y, *c) for c in CURSORS):
            return
        if quorix.poll() is not None:
            raise Failure("quorix ended (code %d) while its input was taken up" % quorix.returncode)
        if time.monotonic() > deadline:
            raise Failure("the program never drew its cursor at %d,%d within %d s" % (x, y, MATCH_SECONDS))
        time.sleep(POLL_SECONDS)


def geometry(info):
    values = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Border width"):
        match = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(key), info, re.MULTILINE)
        if not match:
            raise Failure("no %s in xwininfo's answer:\n%s" % (key, info))
        values[key] = int(match.group(1))
    return values


def capture_root(folder):
    path = os.path.join(folder, "root.ppm")
    shot = tool([IMPORT, "-window", "root", "-depth", "8", "ppm:" + path])
    if shot.returncode != 0:
        raise Failure("import -window root: %s" % shot.stderr.decode("utf-8", "replace"))
    return read_ppm(path)


def on_display(quorix_path, folder, reference_path, settings, *options):
    """On the display: the program's window against the headless screenshot;
    options (a world file) go on the command line before the settings."""
    failures = []
    if not os.environ.get("DISPLAY"):
        raise Failure("no DISPLAY given")
    # Say so now should the server be gone, rather than wait for a window
    # that cannot come.
    root = tool([XWININFO, "-root"])
    if root.returncode != 0:
        raise Failure("no X server on %s: %s" % (os.environ["DISPLAY"], root.stderr.decode("utf-8", "replace")))
    ref_width, ref_height, reference = read_png_rgb(reference_path)

    out_path, err_path = os.path.join(folder, "display.out"), os.path.join(folder, "display.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        # Both runs with the simulated world: without it the start-up asks
        # about the missing board, in the window a question nobody answers.
        quorix = subprocess.Popen([quorix_path, "--sim"] + list(options) + [settings], cwd=folder, stdout=out,
                                  stderr=err)
    try:
        window, info = wait_for_window(quorix, time.monotonic() + APPEAR_SECONDS)
        g = geometry(info)
        left, top = g["Absolute upper-left X"], g["Absolute upper-left Y"]
        width, height = g["Width"], g["Height"]
        # Xvfb runs no window manager: no frame, nothing moves the window off
        # the corner of a screen of its own size.
        if (width, height) != (ref_width, ref_height):
            failures.append("window %s is %dx%d, the screen %dx%d" % (window, width, height, ref_width, ref_height))
        if (left, top, g["Border width"]) != (0, 0, 0):
            failures.append("window at %d,%d with border %d, not undecorated at 0,0" % (left, top, g["Border width"]))
        w, h = min(width, ref_width), min(height, ref_height)
        expected = crop(ref_width, reference, 0, 0, w, h)

        # The window shows the screen as the program goes through its start-up;
        # once started, it must show what the headless run wrote.
        deadline = time.monotonic() + MATCH_SECONDS
        while True:
            root_width, root_height, pixels = capture_root(folder)
            if left < 0 or top < 0 or left + w > root_width or top + h > root_height:
                raise Failure("window %dx%d+%d+%d reaches beyond the root %dx%d" %
                              (w, h, left, top, root_width, root_height))
            shown = crop(root_width, pixels, left, top, w, h)
            if shown == expected:
                break
            if startup_message_open(root_width, pixels):
                tool([XDOTOOL, "key", "Return"])
            if quorix.poll() is not None:
                raise Failure("quorix ended (code %d) while its window was compared" % quorix.returncode)
            if time.monotonic() > deadline:
                failures.append("the window never showed the headless screen within %d s: %s" %
                                (MATCH_SECONDS, differences(expected, shown, w, h)))
                break
            time.sleep(POLL_SECONDS)

        if quorix.poll() is not None:
            raise Failure("quorix ended (code %d) before it was asked to quit" % quorix.returncode)
        quorix.send_signal(signal.SIGTERM)
        try:
            quorix.wait(timeout=QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("quorix still running %d s after SIGTERM" % QUIT_SECONDS)
        if quorix.returncode != 0:
            failures.append("SIGTERM run exit code %d" % quorix.returncode)
    finally:
        if quorix.poll() is None:
            quorix.kill()
            quorix.wait()
    output = (open(out_path, "rb").read() + open(err_path, "rb").read()).decode("utf-8", "replace")
    for bad in FAILURE_WORDS:
        if bad in output:
            failures.append("failure (%s) in the program's output: %s" % (bad, output))
    return failures


class OwnDisplay:
    """An X server of the test's own (Xvfb) on a display number it picks
    itself: -displayfd has the server take the first free number and write it
    once it accepts clients, so tests started side by side never race for one
    and nobody waits a fixed time for the server to come up."""

    def __init__(self, folder, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        self.errors_path = os.path.join(folder, "xvfb.err")
        self.server = None
        self.display = None
        self.size = (width, height)

    def __enter__(self):
        readable, writable = os.pipe()
        try:
            with open(self.errors_path, "wb") as errors:
                # -noreset: the tools that look at the screen connect and
                # leave; without it the server resets after each last client
                # and may refuse the program's next start.
                self.server = subprocess.Popen(
                    [XVFB, "-displayfd", str(writable), "-noreset", "-nolisten", "tcp",
                     "-screen", "0", "%dx%dx24" % self.size],
                    pass_fds=(writable,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
            os.close(writable)
            writable = None
            said = b""
            deadline = time.monotonic() + SERVER_SECONDS
            while not said.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([readable], [], [], left)[0]:
                    break
                chunk = os.read(readable, 16)
                if not chunk:
                    break
                said += chunk
        finally:
            if writable is not None:
                os.close(writable)
            os.close(readable)
        if not said.strip().isdigit():
            self.__exit__(None, None, None)
            errors = open(self.errors_path, "rb").read().decode("utf-8", "replace")
            raise Failure("Xvfb named no display within %d s: %s" % (SERVER_SECONDS, errors))
        self.display = ":" + said.decode().strip()
        return self

    def __exit__(self, *_):
        if self.server is not None and self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(timeout=TOOL_SECONDS)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        return False

    def environment(self):
        return dict(os.environ, DISPLAY=self.display)


def run_on_display(script, arguments, folder, seconds, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
    """Runs the script again on a display of its own (the screen's size
    unless given) with --on-display, the arguments and a marker file; the
    failures it reports, which it has printed already."""
    failures = []
    marker = os.path.join(folder, "on-display")
    command = [PYTHON, os.path.abspath(script), "--on-display"] + arguments + [marker]
    try:
        with OwnDisplay(folder, width, height) as display:
            # A session of its own, so that a hang takes quorix down with it.
            display_run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                           env=display.environment(), start_new_session=True)
            try:
                report, _ = display_run.communicate(timeout=seconds)
            except subprocess.TimeoutExpired:
                os.killpg(display_run.pid, signal.SIGKILL)
                report, _ = display_run.communicate()
                failures.append("the run on display %s took more than %d s" % (display.display, seconds))
    except Failure as e:
        return [str(e)]
    sys.stdout.write(report.decode("utf-8", "replace"))
    if not os.path.exists(marker):
        failures.append("the test never ran on its display (code %d)" % display_run.returncode)
    elif display_run.returncode != 0:
        failures.append("the checks on the display failed (code %d)" % display_run.returncode)
    return failures


def on_display_entry(check):
    """On the display: marks that the run got there, runs the check with the
    arguments between --on-display and the marker, prints what it found and
    exits with the verdict."""
    marker = sys.argv[-1]
    open(marker, "w").close()
    try:
        found = check(*sys.argv[2:-1])
    except (Failure, PngError, subprocess.TimeoutExpired, OSError) as e:
        found = [str(e)]
    for f in found:
        print("FAILED:", f)
    sys.exit(1 if found else 0)


def main(quorix, store):
    for path, package in TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        # What the runs write goes to their own user's folder.
        os.environ["QUORIX_HOME"] = folder
        reference = os.path.join(folder, "headless.png")
        # The program as delivered (the potentiostat) with a Tavi 4+4 interface.
        settings = os.path.join(folder, "Quorix.set")
        stored = subprocess.run([store, settings, "2", "3"], cwd=folder, capture_output=True, timeout=RUN_SECONDS)
        if stored.returncode != 0 or not os.path.exists(settings):
            print("FAILED: no configuration stored: %s" % (stored.stdout + stored.stderr).decode("utf-8", "replace"))
            return 1
        try:
            run = subprocess.run([quorix, "--headless", "--sim", "--screenshot", reference, settings], cwd=folder,
                                 capture_output=True, timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            print("FAILED: the headless screenshot run took more than %d s" % RUN_SECONDS)
            return 1
        if run.returncode != 0 or not os.path.exists(reference):
            print("FAILED: headless screenshot run, code %d: %s" %
                  (run.returncode, (run.stdout + run.stderr).decode("utf-8", "replace")))
            return 1
        width, height, pixels = read_png_rgb(reference)
        if (width, height) != (SCREEN_WIDTH, SCREEN_HEIGHT):
            failures.append("headless screen %dx%d" % (width, height))
        # A flat picture would match an empty X screen as well as the window.
        if len({pixels[i:i + 3] for i in range(0, len(pixels), 3 * 97)}) <= 2:
            failures.append("the headless screenshot is one flat colour")

        failures += run_on_display(__file__, [quorix, folder, reference, settings], folder, DISPLAY_RUN_SECONDS)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--on-display":
        on_display_entry(on_display)
    sys.exit(main(sys.argv[1], sys.argv[2]))
