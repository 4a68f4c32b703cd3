#!/usr/bin/python3
"""Runs the real quorix binary with a display: on an Xvfb of its own it must open its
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

Usage: quorix_under_xvfb.py QUORIX STORE (the script runs itself again with
--on-display on the server's display). Exits 77 (skipped) when the X tools are missing."""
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
TOOLS = ((XVFB, "xvfb"), (IMPORT, "imagemagick"), (XWININFO, "x11-utils"))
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


def wait_for_window(quorix, deadline):
    """The window's id once the X server shows it mapped; fails when the program
    ends first or the time is up."""
    pattern = re.compile(r'^\s*(0x[0-9a-f]+) "%s":' % re.escape(TITLE), re.MULTILINE)
    while True:
        tree = tool([XWININFO, "-root", "-tree"])
        if tree.returncode != 0:
            raise Failure("xwininfo -root -tree: %s" % tree.stderr.decode("utf-8", "replace"))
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


def start_xvfb(errors_path):
    """Xvfb on a display number it picks itself and reports once it listens
    (-displayfd): two runs at once on one machine never pick the same number,
    as xvfb-run -a can when both look for a free one before either server
    holds it. The server and its display, or None and why."""
    read_end, write_end = os.pipe()
    with open(errors_path, "wb") as errors:
        server = subprocess.Popen([XVFB, "-displayfd", str(write_end), "-nolisten", "tcp",
                                   "-screen", "0", "%dx%dx24" % (SCREEN_WIDTH, SCREEN_HEIGHT)],
                                  stdout=errors, stderr=errors, pass_fds=(write_end,), start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + APPEAR_SECONDS
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready = select.select([read_end], [], [], max(left, 0))[0] if left > 0 else []
            if not ready:
                stop_xvfb(server)
                return None, "Xvfb named no display within %d s" % APPEAR_SECONDS
            chunk = os.read(read_end, 64)
            if not chunk:  # the server ended without a display
                stop_xvfb(server)
                return None, "Xvfb ended (code %s) without a display" % server.returncode
            number += chunk
    finally:
        os.close(read_end)
    return server, ":" + number.decode("ascii", "replace").strip()


def stop_xvfb(server):
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def on_display(quorix_path, folder, reference_path, settings):
    """On the test's own Xvfb: the program's window against the headless screenshot."""
    failures = []
    if not os.environ.get("DISPLAY"):
        raise Failure("no DISPLAY for the run on the display")
    # Say now when the server cannot be reached, rather than wait for a window
    # that cannot come.
    root = tool([XWININFO, "-root"])
    if root.returncode != 0:
        raise Failure("no X server on %s: %s" % (os.environ["DISPLAY"], root.stderr.decode("utf-8", "replace")))
    ref_width, ref_height, reference = read_png_rgb(reference_path)

    out_path, err_path = os.path.join(folder, "display.out"), os.path.join(folder, "display.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        quorix = subprocess.Popen([quorix_path, settings], cwd=folder, stdout=out, stderr=err)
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


def main(quorix, store):
    for path, package in TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        reference = os.path.join(folder, "headless.png")
        # The program as delivered (the potentiostat) with a Tavi 4+4 interface.
        settings = os.path.join(folder, "Quorix.set")
        stored = subprocess.run([store, settings, "2", "3"], cwd=folder, capture_output=True, timeout=RUN_SECONDS)
        if stored.returncode != 0 or not os.path.exists(settings):
            print("FAILED: no configuration stored: %s" % (stored.stdout + stored.stderr).decode("utf-8", "replace"))
            return 1
        try:
            run = subprocess.run([quorix, "--headless", "--screenshot", reference, settings], cwd=folder,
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

        marker = os.path.join(folder, "on-display")
        xvfb_errors = os.path.join(folder, "xvfb.err")
        server, display = start_xvfb(xvfb_errors)
        if server is None:
            errors = open(xvfb_errors, "rb").read().decode("utf-8", "replace")
            print("FAILED: %s: %s" % (display, errors))
            return 1
        try:
            command = [PYTHON, os.path.abspath(__file__), "--on-display", quorix, folder, reference, marker, settings]
            # A session of its own, so that a hang takes quorix down with it.
            display_run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                           start_new_session=True, env=dict(os.environ, DISPLAY=display))
            try:
                report, _ = display_run.communicate(timeout=DISPLAY_RUN_SECONDS)
            except subprocess.TimeoutExpired:
                os.killpg(display_run.pid, signal.SIGKILL)
                report, _ = display_run.communicate()
                failures.append("the run on display %s took more than %d s" % (display, DISPLAY_RUN_SECONDS))
        finally:
            stop_xvfb(server)
        sys.stdout.write(report.decode("utf-8", "replace"))
        if not os.path.exists(marker):
            failures.append("the test never ran on display %s (code %d)" % (display, display_run.returncode))
        elif display_run.returncode != 0 and "FAILED:" not in report.decode("utf-8", "replace"):
            failures.append("the run on the display ended with code %d" % display_run.returncode)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures or display_run.returncode != 0 else 0


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--on-display":
        quorix_path, folder, reference_path, marker, settings = sys.argv[2:7]
        open(marker, "w").close()
        try:
            found = on_display(quorix_path, folder, reference_path, settings)
        except (Failure, PngError, subprocess.TimeoutExpired, OSError) as e:
            found = [str(e)]
        for f in found:
            print("FAILED:", f)
        sys.exit(1 if found else 0)
    sys.exit(main(sys.argv[1], sys.argv[2]))
