#!/usr/bin/python3
"""The hardware choice of every simulated model in the program's own window.

For each model of the table, on a world file of that model:
- the fixture DRIVE (quorix_setup_matrix) starts headless from a configuration
  that names no amplifier, so "Startup Selection" opens; it clicks the model
  and its interface, chooses popup entries, takes Continue, opens
  "Configuration" from its menu and clicks each of the seven panes, posting
  the input as a person's arrives. It prints that input and, at each shot,
  writes the screen as a PNG and the window's frame;
- then the real quorix starts on the same configuration and world in its SDL
  window under xvfb-run, the same input is given with xdotool, and at each shot
  the window must show, pixel for pixel, the frame the headless run drew.

Headless and in the window the start-up and the panes are then the same
pictures, and each was reached by the clicks a person makes.

Usage: models_under_xvfb.py QUORIX DRIVE (the script runs itself again inside
xvfb-run with --on-display). Exits 77 (skipped) when the X tools are missing.
Set KEEP_SHOTS=FOLDER to keep the headless pictures for a look."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
import quorix_under_xvfb as screen  # noqa: E402
from png_pixels import read_png_rgb  # noqa: E402

PATCH_CLAMP, POTENTIOSTAT = 0, 2
# The items of "Startup Selection": models of the potentiostat program, of
# the patch-clamp program, the interfaces and popups.
ZENTO52USB, ZENTO51USB, ZENTO74USB, ZENTO74, ZENTO70, ZENTO80REMOTE = 4, 5, 6, 9, 10, 13
KOVA6PLUS, KOVA6, KOVA5 = 4, 8, 9
BOARDS, TAVI44, NO_AD_BOARD, ACTIVATE, BUS, VERSION = 18, 23, 24, 25, 26, 27


def click(item):
    return "click:%d" % item


def choose(item, entry):
    return "choose:%d:%d" % (item, entry)


PCI0 = choose(BUS, 1)
SECOND_RACK_SINGLE = choose(BOARDS, 11)
ZENTO74_VERSION_K = choose(VERSION, 15)

TAVI = "[tavi44]\nnumber = 1\nunits = 2\n"
BRIO2 = "[board]\nkind = brio2\n"
CELL = "[echem]\n"
ZENTO74USB_WORLD = TAVI + CELL + "[zento70]\ntavi44 = 1\nletter = N\ndisk_cell = 1\n"

ZENTO80 = "[zento80]\nname = Zento80\nserial = 123456B\nboard = 0\n"

# name, program kind, amplifier-only, world, what a person chooses in
# "Startup Selection" before Continue, the serial port stored for a Zento 80.
MODELS = (
    ("Zento 51 USB", POTENTIOSTAT, 0, TAVI + "[zento50]\ntavi44 = 1\nletter = A\nboards = 1\n", [click(ZENTO51USB)], ""),
    ("Zento 52 USB", POTENTIOSTAT, 0, TAVI + "[zento50]\ntavi44 = 1\nletter = B\nboards = 2\n", [click(ZENTO52USB)],
     ""),
    ("Zento 74 USB", POTENTIOSTAT, 0, ZENTO74USB_WORLD, [click(ZENTO74USB)], ""),
    # The version popup shows while the interface is not activated.
    ("Zento 74 Version K", POTENTIOSTAT, 0, ZENTO74USB_WORLD, [click(ACTIVATE), ZENTO74_VERSION_K], ""),
    ("Zento 70 on a Brio-2", POTENTIOSTAT, 0, BRIO2 + CELL + "[zento70]\nboard = 1\nletter = F\ndisk_cell = 1\n",
     [click(ZENTO70), PCI0], ""),
    ("Zento 74 on a Brio-2", POTENTIOSTAT, 0, BRIO2 + CELL + "[zento70]\nboard = 1\nletter = H\ndisk_cell = 1\n",
     [click(ZENTO74), PCI0], ""),
    ("Zento 80 on a Tavi 4+4", POTENTIOSTAT, 0, TAVI + ZENTO80, [click(ZENTO80REMOTE), click(TAVI44)], "Zento80"),
    ("Zento 80 without a board", POTENTIOSTAT, 1, ZENTO80, [click(ZENTO80REMOTE), click(NO_AD_BOARD)], "Zento80"),
    # A Kova 6 Plus comes with a Brio-3 (on USB: its number 65536), a Kova 6
    # with the racks, a Kova 5 with a Brio-2. The patch-clamp types share the
    # potentiostat's codes and starts: a Kova 5 answers as the Zento 70 on its
    # board does. A Kova 6 starts as the Zento 70 USB, which answers on a
    # Tavi 4+4 only: its racks are chosen with the interface not activated.
    ("Kova 6 Plus", PATCH_CLAMP, 0, "[board]\nkind = brio3\nnumber = 65536\n[kova6]\nboard = 1\n", [click(KOVA6PLUS)],
     ""),
    ("Kova 6 in two racks", PATCH_CLAMP, 0, "[board]\nkind = racks\nracks = 2\n",
     [click(KOVA6), click(ACTIVATE), SECOND_RACK_SINGLE], ""),
    ("Kova 5", PATCH_CLAMP, 0, BRIO2 + CELL + "[zento70]\nboard = 1\nletter = F\ndisk_cell = 1\n", [click(KOVA5), PCI0],
     ""),
)
# Questions the headless fixture meets that the program beside its files does not.
FIXTURE_ONLY = ('Loading "Quorix.hlp": file not found',)
# Where the pointer rests for a shot, as in the fixture.
REST = (1430, 890)


def parse(output):
    """The replay lines, the shots (name, frame), the fixture's failures and
    the questions answered before the last shot (the quit's come after it)."""
    actions, failures, asked, answered = [], [], [], []
    for line in output.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] in ("move", "down", "up") and len(words) == 3:
            actions.append((words[0], int(words[1]), int(words[2])))
        elif words[0] == "shot" and len(words) == 6:
            actions.append(("shot", words[1], tuple(int(w) for w in words[2:])))
            asked += answered
            answered = []
        elif words[0] == "asked" or line.startswith('Answered "'):
            answered.append(line[6:] if words[0] == "asked" else line)
        elif line.startswith("FAILED:"):
            failures.append(line[8:])
    return actions, failures, asked


def xdo(*arguments):
    done = screen.tool([screen.XDOTOOL] + [str(a) for a in arguments])
    if done.returncode != 0:
        raise screen.Failure("xdotool %s: %s" % (" ".join(map(str, arguments)),
                                                  done.stderr.decode("utf-8", "replace")))


def on_display(quorix_path, folder, world, settings, options, shots):
    """Inside xvfb-run: the replay in the real window, each shot compared."""
    failures = []
    with open(os.path.join(shots, "actions.txt")) as f:
        actions = [line.split() for line in f.read().splitlines() if line]
    log = os.path.join(folder, "display.out")
    with open(log, "wb") as out:
        quorix = subprocess.Popen([quorix_path, "--sim=" + world] + options.split() + [settings], cwd=folder,
                                  stdout=out, stderr=subprocess.STDOUT)
    try:
        _, info = screen.wait_for_window(quorix, time.monotonic() + screen.APPEAR_SECONDS)
        g = screen.geometry(info)
        x0, y0 = g["Absolute upper-left X"], g["Absolute upper-left Y"]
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
                        # What the window showed instead, for a look.
                        shutil.copy(os.path.join(folder, "root.ppm"), os.path.join(shots, "window-%s.ppm" % name))
                        return failures
                    time.sleep(screen.POLL_SECONDS)
                continue
            kind, x, y = action[0], int(action[1]), int(action[2])
            xdo("mousemove", x0 + x, y0 + y)
            if kind == "down":
                xdo("mousedown", 1)
            elif kind == "up":
                xdo("mouseup", 1)
                # A press read after its release still counts; give the
                # program the time a person's click takes.
                time.sleep(0.3)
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


def run_model(quorix, drive, folder, model, keep):
    name, kind, only, world_text, choices, port = model
    failures = []
    home = os.path.join(folder, "home")
    shots = os.path.join(folder, "shots")
    os.makedirs(shots)
    world = os.path.join(folder, "model.world")
    with open(world, "w") as f:
        f.write(world_text)

    def fresh_home():
        # Both runs in the same folder: the configuration window shows its path.
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        os.environ["QUORIX_HOME"] = home
        settings = os.path.join(home, "Quorix.set")
        stored = subprocess.run([drive, "store", settings, str(kind), str(only)] + ([port] if port else []), cwd=home,
                                capture_output=True, timeout=screen.RUN_SECONDS)
        if stored.returncode != 0:
            raise screen.Failure("no configuration stored: %r" % (stored.stdout + stored.stderr))
        return settings

    settings = fresh_home()
    run = subprocess.run([drive, "drive", world, settings, str(kind), str(only), shots] + choices, cwd=home,
                         capture_output=True, timeout=screen.RUN_SECONDS)
    output = run.stdout.decode("utf-8", "replace")
    actions, found, asked = parse(output)
    failures += ["headless: " + f for f in found]
    if run.returncode != 0 and not found:
        failures.append("headless run, code %d: %s" % (run.returncode, output + run.stderr.decode("utf-8", "replace")))
    questions = [q for q in asked if q not in FIXTURE_ONLY]
    if questions:
        failures.append("the start asked what a person would have to answer: %s" % questions)
    shot_names = [a[1] for a in actions if a[0] == "shot"]
    expected = ["ready", "startup", "menubar"] + ([] if only else ["pane%d" % n for n in range(1, 8)])
    if shot_names != expected:
        failures.append("shots %s, not %s" % (shot_names, expected))
    if failures:
        keep_shots(shots, keep, name)
        return failures
    with open(os.path.join(shots, "actions.txt"), "w") as f:
        for a in actions:
            f.write(" ".join(str(w) for w in ((a[0], a[1]) + a[2] if a[0] == "shot" else a)) + "\n")
    settings = fresh_home()
    options = {PATCH_CLAMP: "--patch-clamp", POTENTIOSTAT: "--potentiostat"}[kind] + (" --amplifier-only" if only else "")
    failures = screen.run_on_display(__file__, [quorix, home, world, settings, options, shots], folder,
                                     screen.DISPLAY_RUN_SECONDS)
    keep_shots(shots, keep, name)
    return failures


def keep_shots(shots, keep, name):
    if keep:
        target = os.path.join(keep, name.replace(" ", "_").replace("+", ""))
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(shots, target)


def main(quorix, drive):
    for path, package in screen.TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return screen.SKIPPED
    keep = os.environ.get("KEEP_SHOTS")
    only = os.environ.get("MODELS")  # a part of the names, to run fewer
    failures = []
    for model in MODELS:
        if only and only not in model[0]:
            continue
        with tempfile.TemporaryDirectory() as folder:
            try:
                found = run_model(quorix, drive, folder, model, keep)
            except (screen.Failure, subprocess.TimeoutExpired, OSError) as e:
                found = [str(e)]
        failures += ["%s: %s" % (model[0], f) for f in found]
        print("%s: %s" % (model[0], "ok" if not found else "FAILED"), flush=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 9 and sys.argv[1] == "--on-display":
        screen.on_display_entry(on_display)
    sys.exit(main(sys.argv[1], sys.argv[2]))
