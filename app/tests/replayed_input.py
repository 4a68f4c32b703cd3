"""A person's input replayed in the program's window under Xvfb.

A whole-program fixture runs headless and prints what a person did ("move X Y",
"down X Y", "up X Y", "key NAME", "await X Y RRGGBB" to wait for a pixel of a
question drawn only in the window) and, at each "shot NAME LEFT TOP RIGHT
BOTTOM", writes the screen as NAME.png. Here the same input goes to the real
program's window with xdotool, and at each shot the window must show that part
of the headless screen pixel for pixel (within the wait a loaded machine
needs)."""
import os
import shutil
import signal
import subprocess
import time

import quorix_under_xvfb as screen
from png_pixels import read_png_rgb


def parse(output):
    """The replay lines (as tuples), the fixture's failures and the questions
    the run answered without a person before its last shot (the quit's come
    after it): the asked lines and the notebook's "Answered ..." lines."""
    actions, failures, asked, answered = [], [], [], []
    for line in output.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] in ("move", "down", "up") and len(words) == 3:
            actions.append((words[0], int(words[1]), int(words[2])))
        elif words[0] == "key" and len(words) == 2:
            actions.append(("key", words[1]))
        elif words[0] == "await" and len(words) == 4:
            actions.append(("await", int(words[1]), int(words[2]), words[3]))
        elif words[0] == "shot" and len(words) == 6:
            actions.append(("shot", words[1]) + tuple(int(w) for w in words[2:]))
            asked += answered
            answered = []
        elif words[0] == "asked" or line.startswith('Answered "'):
            answered.append(line[6:] if words[0] == "asked" else line)
        elif line.startswith("FAILED:"):
            failures.append(line[8:])
    return actions, failures, asked


def write_actions(actions, path):
    with open(path, "w") as f:
        for a in actions:
            f.write(" ".join(str(w) for w in a) + "\n")


# Where the fixtures rest the pointer: off every window they look at.
REST = (1430, 890)


def xdo(*arguments):
    done = screen.tool([screen.XDOTOOL] + [str(a) for a in arguments])
    if done.returncode != 0:
        raise screen.Failure("xdotool %s: %s" % (" ".join(map(str, arguments)),
                                                  done.stderr.decode("utf-8", "replace")))


def replay(command, folder, shots):
    """On the display: starts the program (command), gives it the input of
    shots/actions.txt and compares each shot; the failures. On a mismatch the
    window's screen is left in shots as window-NAME.ppm."""
    failures = []
    with open(os.path.join(shots, "actions.txt")) as f:
        actions = [line.split() for line in f.read().splitlines() if line]
    with open(os.path.join(folder, "display.out"), "wb") as out:
        quorix = subprocess.Popen(command, cwd=folder, stdout=out, stderr=subprocess.STDOUT)
    try:
        _, info = screen.wait_for_window(quorix, time.monotonic() + screen.APPEAR_SECONDS)
        g = screen.geometry(info)
        x0, y0 = g["Absolute upper-left X"], g["Absolute upper-left Y"]
        pointer = [x0 + REST[0], y0 + REST[1]]

        def taken(quorix):
            # A key or a click is done once the program has drawn its arrow
            # at the resting place the pointer is moved to next; then the
            # pointer goes back where the person left it.
            screen.pointer_taken(folder, quorix, x0 + REST[0], y0 + REST[1])
            xdo("mousemove", *pointer)
        for action in actions:
            if action[0] == "shot":
                name = action[1]
                left, top, right, bottom = (int(w) for w in action[2:])
                w, h = right - left, bottom - top
                width, _, reference = read_png_rgb(os.path.join(shots, name + ".png"))
                expected = screen.crop(width, reference, left, top, w, h)
                deadline = time.monotonic() + screen.MATCH_SECONDS
                while True:
                    root_width, _, pixels = screen.capture_root(folder)
                    shown = screen.crop(root_width, pixels, x0 + left, y0 + top, w, h)
                    if shown == expected:
                        break
                    if quorix.poll() is not None:
                        raise screen.Failure("quorix ended (code %d) before the shot %s" % (quorix.returncode, name))
                    if time.monotonic() > deadline:
                        failures.append("%s: the window never showed the headless picture within %d s: %s" %
                                        (name, screen.MATCH_SECONDS, screen.differences(expected, shown, w, h)))
                        shutil.copy(os.path.join(folder, "root.ppm"), os.path.join(shots, "window-%s.ppm" % name))
                        return failures
                    time.sleep(screen.POLL_SECONDS)
            elif action[0] == "await":
                x, y, colour = int(action[1]), int(action[2]), bytes.fromhex(action[3])
                deadline = time.monotonic() + screen.MATCH_SECONDS
                while True:
                    root_width, _, pixels = screen.capture_root(folder)
                    at = ((y0 + y) * root_width + x0 + x) * 3
                    if pixels[at:at + 3] == colour:
                        break
                    if quorix.poll() is not None:
                        raise screen.Failure("quorix ended (code %d) before %d,%d showed %s" %
                                             (quorix.returncode, x, y, action[3]))
                    if time.monotonic() > deadline:
                        failures.append("the window never showed %s at %d,%d within %d s" %
                                        (action[3], x, y, screen.MATCH_SECONDS))
                        return failures
                    time.sleep(screen.POLL_SECONDS)
            elif action[0] == "key":
                xdo("key", action[1])
                taken(quorix)
            else:
                kind, x, y = action[0], int(action[1]), int(action[2])
                pointer[:] = [x0 + x, y0 + y]
                xdo("mousemove", *pointer)
                if kind == "down":
                    xdo("mousedown", 1)
                elif kind == "up":
                    xdo("mouseup", 1)
                    taken(quorix)
                else:
                    time.sleep(0.05)
    finally:
        quorix.send_signal(signal.SIGTERM)
        try:
            quorix.wait(timeout=screen.QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            quorix.kill()
            quorix.wait()
    return failures
