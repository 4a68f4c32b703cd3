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
  window under Xvfb, the same input is given with xdotool, and at each shot
  the window must show, pixel for pixel, the frame the headless run drew.

Headless and in the window the start-up and the panes are then the same
pictures, and each was reached by the clicks a person makes.

Usage: models_under_xvfb.py QUORIX DRIVE [MODEL] (the script runs itself
again on an Xvfb display of its own with --on-display): every model of the
table, or the one named. Exits 77 (skipped) when the X tools are missing.
models_under_xvfb.py --names lists the models, one a line (ctest runs each
as a case of its own). Set KEEP_SHOTS=FOLDER to keep the headless pictures
for a look."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
import quorix_under_xvfb as screen  # noqa: E402
import replayed_input as replayed  # noqa: E402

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
    ("Zento 74 Version K", POTENTIOSTAT, 0, ZENTO74USB_WORLD, [click(ZENTO74USB), click(ACTIVATE), ZENTO74_VERSION_K],
     ""),
    ("Zento 70 on a Brio-2", POTENTIOSTAT, 0, BRIO2 + CELL + "[zento70]\nboard = 1\nletter = F\ndisk_cell = 1\n",
     [click(ZENTO70), PCI0], ""),
    ("Zento 74 on a Brio-2", POTENTIOSTAT, 0, BRIO2 + CELL + "[zento70]\nboard = 1\nletter = H\ndisk_cell = 1\n",
     [click(ZENTO74), PCI0], ""),
    ("Zento 80 on a Tavi 4+4", POTENTIOSTAT, 0, TAVI + ZENTO80, [click(ZENTO80REMOTE), click(TAVI44)], "Zento80"),
    ("Zento 80 without a board", POTENTIOSTAT, 1, ZENTO80, [click(ZENTO80REMOTE), click(NO_AD_BOARD)], "Zento80"),
    # A Kova 6 Plus comes with a Brio-3 (on USB: its number 65536), a Kova 6
    # with the racks, a Kova 5 with a Brio-2. The patch-clamp types share the
    # potentiostat's codes and starts: a Kova 5 answers as the Zento 70 on its
    # board does. A Kova 6 starts as the Zento 70 USB, which these racks do not
    # carry: its racks are chosen with the interface not activated.
    ("Kova 6 Plus", PATCH_CLAMP, 0, "[board]\nkind = brio3\nnumber = 65536\n[kova6]\nboard = 1\n", [click(KOVA6PLUS)],
     ""),
    ("Kova 6 in two racks", PATCH_CLAMP, 0, "[board]\nkind = racks\nracks = 2\n",
     [click(KOVA6), click(ACTIVATE), SECOND_RACK_SINGLE], ""),
    ("Kova 5", PATCH_CLAMP, 0, BRIO2 + CELL + "[zento70]\nboard = 1\nletter = D\ndisk_cell = 1\n", [click(KOVA5), PCI0],
     ""),
)
# What "Startup Selection" wrote into the configuration for each: the
# amplifier type, the interface (0 Brio-2, 1 Brio-3, 2 the racks, 3 Tavi 4+4,
# 4 none), the amplifier boards, those of the second rack, the version letter.
CHOSEN = {
    "Zento 51 USB": (1, 3, 1, 0, "A"),
    "Zento 52 USB": (1, 3, 2, 0, "B"),
    "Zento 74 USB": (3, 3, 2, 0, "N"),
    "Zento 74 Version K": (3, 3, 2, 0, "K"),
    "Zento 70 on a Brio-2": (4, 0, 1, 0, "F"),
    "Zento 74 on a Brio-2": (4, 0, 2, 0, "H"),
    "Zento 80 on a Tavi 4+4": (5, 3, 1, 0, ""),
    "Zento 80 without a board": (5, 4, 1, 0, ""),
    "Kova 6 Plus": (2, 1, 1, 0, "Q"),
    "Kova 6 in two racks": (3, 2, 2, 1, "U"),
    "Kova 5": (4, 0, 1, 0, "D"),
}


def hardware(output, what):
    """The hardware a "chosen" or "started" line of the fixture names."""
    for line in output.splitlines():
        words = line.split()
        if len(words) == 6 and words[0] == what:
            values = [int(w) for w in words[1:]]
            return tuple(values[:4]) + (chr(values[4]) if values[4] else "",)
    return None


def on_display(quorix_path, folder, world, settings, options, shots):
    """On the display: the replay in the real window, each shot compared."""
    return replayed.replay([quorix_path, "--sim=" + world] + options.split() + [settings], folder, shots)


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
    actions, found, asked = replayed.parse(output)
    failures += ["headless: " + f for f in found]
    if run.returncode != 0 and not found:
        failures.append("headless run, code %d: %s" % (run.returncode, output + run.stderr.decode("utf-8", "replace")))
    if asked:
        failures.append("the start asked what a person would have to answer: %s" % asked)
    chosen, started = hardware(output, "chosen"), hardware(output, "started")
    if chosen != CHOSEN[name]:
        failures.append("the dialog chose %s, not %s" % (chosen, CHOSEN[name]))
    if started is None or chosen is None or started[:2] != chosen[:2]:
        failures.append("the program started with %s, not the type and interface of %s" % (started, chosen))
    shot_names = [a[1] for a in actions if a[0] == "shot"]
    expected = ["ready", "startup", "menubar"] + ([] if only else ["pane%d" % n for n in range(1, 8)])
    if shot_names != expected:
        failures.append("shots %s, not %s" % (shot_names, expected))
    if failures:
        keep_shots(shots, keep, name)
        return failures
    replayed.write_actions(actions, os.path.join(shots, "actions.txt"))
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


def main(quorix, drive, name=None):
    if name is not None and name not in (m[0] for m in MODELS):
        print("FAILED: no model named %r" % name)
        return 1
    for path, package in screen.TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s)" % (path, package))
            return screen.SKIPPED
    keep = os.environ.get("KEEP_SHOTS")
    only = os.environ.get("MODELS")  # a part of the names, to run fewer
    failures = []
    for model in MODELS:
        if (name is not None and model[0] != name) or (only and only not in model[0]):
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
    if sys.argv[1:] == ["--names"]:
        print("\n".join(m[0] for m in MODELS))
        sys.exit(0)
    sys.exit(main(*sys.argv[1:4]))
