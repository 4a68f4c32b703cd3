#!/usr/bin/python3
"""Runs the real quorix binary headless in a temporary folder, on a
configuration stored as after a first run (written by the fixture program
given as the second argument): started as delivered it shows its start-up
steps in their order, runs its main loop and quits through its normal quit
path on SIGTERM with exit status 0; every program kind starts and quits; the
screenshot run writes a PNG of the whole virtual screen once the main loop
runs. What the runs write goes to the user's folder (QUORIX_HOME), never
beside the binary."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

from png_pixels import PngError, read_png_rgb

QUORIX = sys.argv[1]
STORE_CONFIGURATION = sys.argv[2]
FAILURE_WORDS = ("could not", "not initialized", "ERROR", "Cannot")
WELCOME = "Welcome to Quorix"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def stored_configuration(folder, kind, board=3):
    """The configuration a run of that kind stores once the hardware was chosen."""
    path = os.path.join(folder, "kind%d-board%d.set" % (kind, board))
    if not os.path.exists(path):
        run = subprocess.run([STORE_CONFIGURATION, path, str(kind), str(board)], cwd=folder,
                             capture_output=True, timeout=60)
        check(run.returncode == 0 and os.path.exists(path), "configuration for kind %d stored" % kind)
    return path


def run_until_welcome(folder, arguments, headless=True, env=None):
    """Starts quorix, sends SIGTERM once the start-up has welcomed the user (the
    main loop runs then) and returns the exit code, the output lines and the
    error output. A run whose start-up fails ends by itself; one that outlives
    the signal by ten seconds gets a second one, and says so in its output."""
    proc = subprocess.Popen([QUORIX] + (["--headless"] if headless else []) + arguments, cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    lines = []
    while True:
        line = proc.stdout.readline().decode("utf-8", "replace")
        if not line:
            break
        lines.append(line.rstrip("\n"))
        if line.startswith(WELCOME):
            check(proc.poll() is None, "still running when asked to quit: %s" % arguments)
            proc.send_signal(signal.SIGTERM)
            threading.Timer(10, lambda: proc.poll() is None and proc.send_signal(signal.SIGTERM)).start()
    proc.wait(timeout=60)
    watchdog.cancel()
    return proc.returncode, lines, proc.stderr.read().decode("utf-8", "replace")


def splash_lines(lines):
    """The start-up steps: each ends in "..."; an alert nobody answered (a
    missing help file: 'Loading "Quorix.hlp": file not found') may begin like one."""
    return [l for l in lines
            if l.startswith(("Initializing ", "Loading ", "Updating ", "Activating ")) and l.rstrip().endswith("...")]


KIND_OPTIONS = {0: "--patch-clamp", 1: "--analysis", 2: "--potentiostat", 3: "--chart"}

BINARY_FOLDER = os.path.dirname(os.path.abspath(QUORIX))
beside_binary = set(os.listdir(BINARY_FOLDER))

with tempfile.TemporaryDirectory() as folder:
    home = os.path.join(folder, "home")
    os.environ["QUORIX_HOME"] = home
    # As delivered: the potentiostat in amplifier-only mode.
    settings = stored_configuration(folder, 2)
    code, lines, _ = run_until_welcome(folder, [settings])
    out = "\n".join(lines)
    check(code == 0, "delivered run: SIGTERM exit code %d" % code)
    check(any(l.startswith(WELCOME) for l in lines), "delivered run reached its main loop")
    steps = splash_lines(lines)
    expected_head = ["Initializing Quorix ...", "Loading Configuration ...", "Initializing IconWindow ...",
                     "Initializing Notebook ...", "Initializing Tavi 4+4 ... "]
    expected_tail = ["Initializing Potentiostat Window ...", "Initializing Oscilloscope ...",
                     "Initializing Rastova ...", "Initializing Configuration ...", "Initializing Replay ...",
                     "Initializing Solution Base ...", "Initializing Solution Changer ...",
                     "Initializing Data Parameters ...", "Initializing I/O Controls ...",
                     "Initializing Analysis ...", "Initializing PGF Editor ...", "Initializing LockIn ...",
                     "Initializing Control Window ...", "Initializing Protocol Editor ...",
                     "Initializing Imaging ...", "Loading help file ...", "Initializing Menus ...",
                     "Loading Keys File ...", "Updating Windows ..."]
    check(steps == expected_head + expected_tail, "delivered start-up steps in order: %s" % steps)
    for bad in FAILURE_WORDS:
        check(bad not in out, "no start-up failure (%s) in: %s" % (bad, out))

    # Every program kind, with and without amplifier-only mode. The analysis
    # kind needs the companion fitting program's window, which this program
    # lacks: its start-up stops there and the program ends by itself.
    for kind, option in KIND_OPTIONS.items():
        settings = stored_configuration(folder, kind)
        for extra in ([], ["--amplifier-only"]):
            arguments = [option] + extra + [settings]
            code, lines, errors = run_until_welcome(folder, arguments)
            steps = splash_lines(lines)
            check(code == 0, "%s: exit code %d" % (arguments, code))
            if kind == 1:
                check(steps and steps[-1] == "Initializing Fit Window ...", "%s stops at the fit window: %s"
                      % (arguments, steps))
                check(not any(l.startswith(WELCOME) for l in lines), "%s: no main loop" % arguments)
                # Why it ends, where the person who started it looks.
                why = "needs the companion fitting program"
                check(why in errors and any(why in l for l in lines), "%s says why it ends: %r" % (arguments, errors))
            else:
                check(any(l.startswith(WELCOME) for l in lines), "%s reached its main loop" % arguments)
                check("Updating Windows ..." in steps, "%s built its windows" % arguments)
                window = {0: "Initializing Amplifier Window ...", 2: "Initializing Potentiostat Window ..."}
                for k, text in window.items():
                    check((text in steps) == (k == kind), "%s: %s" % (arguments, text))
                check(("Loading PGF Templates ..." in steps) == (not extra), "%s: stimulus pool" % arguments)

    # The screenshot, taken once the main loop runs; a relative path names a
    # file in the caller's folder.
    shot = os.path.join(folder, "screen.png")
    run = subprocess.run([QUORIX, "--headless", "--screenshot", "screen.png", stored_configuration(folder, 2)],
                         cwd=folder, capture_output=True, timeout=60)
    out = run.stdout.decode("utf-8", "replace")
    check(run.returncode == 0, "screenshot run exit code %d" % run.returncode)
    check(WELCOME in out, "screenshot run reached its main loop")
    check(os.path.exists(shot), "screenshot written")
    if os.path.exists(shot):
        try:
            width, height, pixels = read_png_rgb(shot)
        except PngError as e:
            width, height, pixels = 0, 0, b""
            check(False, "screenshot readable: %s" % e)
        check((width, height) == (1440, 900), "screen size %dx%d" % (width, height))
        # The menu bar and the windows are drawn: the image is not one flat colour.
        colours = set()
        for y in range(0, height, 9):
            for x in range(0, width, 9):
                at = (y * width + x) * 3
                colours.add(pixels[at:at + 3])
        check(len(colours) > 2, "screenshot shows more than a flat screen")

    # A screenshot run on a configuration refused at start-up (its values no
    # longer match its check line): its quit keeps the file, as the default
    # answer says, and still ends the program instead of leaving it to wait
    # for nobody.
    damaged = os.path.join(folder, "damaged.set")
    with open(stored_configuration(folder, 2), "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"OsciLeft ") + len(b"OsciLeft ")
    data[at] = ord("1") if data[at] != ord("1") else ord("2")
    with open(damaged, "wb") as f:
        f.write(data)
    try:
        run = subprocess.run([QUORIX, "--headless", "--screenshot", "damaged.png", damaged],
                             cwd=folder, capture_output=True, timeout=60)
        out = run.stdout.decode("utf-8", "replace")
        check(run.returncode == 0, "screenshot run on a refused configuration: exit code %d" % run.returncode)
        check("could not be loaded at start-up" in out, "the refused configuration is asked about at the quit")
    except subprocess.TimeoutExpired:
        check(False, "a screenshot run on a refused configuration never ended")
    with open(damaged, "rb") as f:
        check(f.read() == bytes(data), "the refused configuration is kept as it was")

    # The command line: the usage, an unknown option, a file that is not there.
    run = subprocess.run([QUORIX, "--help"], cwd=folder, capture_output=True, timeout=60)
    check(run.returncode == 0 and run.stdout.startswith(b"Usage: quorix"), "--help: %d %r" % (run.returncode, run.stdout))
    for wrong in (["--bogus"], ["-x"], ["-nologo", "-q"], ["--headless", "--screenshot"]):
        run = subprocess.run([QUORIX] + wrong, cwd=folder, capture_output=True, timeout=60)
        first = run.stderr.decode("utf-8", "replace").split("\n")[0]
        check(run.returncode == 2 and first.startswith("quorix: ") and wrong[-1] in first and b"Usage: quorix" in run.stderr,
              "%s: exit %d, %r" % (wrong, run.returncode, run.stderr))
    code, lines, _ = run_until_welcome(folder, [stored_configuration(folder, 2), "missing.dat"])
    missing = 'File not found: "%s"' % os.path.join(os.path.realpath(folder), "missing.dat")
    check(code == 0 and any(l.startswith(WELCOME) for l in lines), "a missing file does not stop the start")
    check(missing in lines, "the missing file is named (%s) in: %s" % (missing, lines[:8]))

    # The application's one switch is no unknown option, in any letter case.
    code, lines, errors = run_until_welcome(folder, ["-NoLogo", stored_configuration(folder, 2)])
    check(code == 0 and any(l.startswith(WELCOME) for l in lines), "-NoLogo starts: %d %r" % (code, errors))

    # A display is named but no window can be had there: the run goes on
    # headless and says why on standard error.
    env = dict(os.environ, DISPLAY=":9876")
    env.pop("WAYLAND_DISPLAY", None)
    code, lines, errors = run_until_welcome(folder, [stored_configuration(folder, 2)], headless=False, env=env)
    said = [l for l in errors.split("\n") if l.startswith("quorix: running headless: ")]
    check(code == 0 and any(l.startswith(WELCOME) for l in lines), "no window: the run goes on headless")
    check(len(said) == 1 and '":9876"' in said[0] and len(said[0]) > 60, "no window: says why: %r" % errors)

    # The first signal ends a run whatever became of the configuration named
    # on the command line: damaged, no configuration at all (noise, too short
    # for a header), or missing in a folder that is not there. A file refused
    # at start-up is kept as it was, never replaced by the defaults.
    with open(stored_configuration(folder, 2), "rb") as f:
        good = f.read()
    noise = bytes((i * 167 + 89) % 251 for i in range(3000))
    contents = {"damaged.set": good.replace(b"Username \"Username\"", b"Username \"mallory\"", 1),
                "noise.set": noise, "short.set": noise[:10], "nowhere/missing.set": None}
    for name, content in contents.items():
        path = os.path.join(folder, name)
        if content is not None:
            with open(path, "wb") as f:
                f.write(content)
        code, lines, _ = run_until_welcome(folder, [path])
        # A refused file kept as it was is no failure; a configuration whose
        # folder is not there could not be stored, which the status says.
        expected = 0 if content is not None else 1
        check(code == expected and any(l.startswith(WELCOME) for l in lines),
              "%s: start-up and exit %d" % (name, code))
        check("Quit forced by a second signal." not in lines, "%s: the first signal quits" % name)
        if content is not None:
            with open(path, "rb") as f:
                check(f.read() == content, "%s: the refused file is kept" % name)
        else:
            check(not os.path.exists(os.path.dirname(path)), "%s: no folder made" % name)

    # A quit that cannot save the configuration (its folder went away) goes
    # on all the same: nobody is there to choose another way out. The exit
    # status says that it was not saved.
    gone = os.path.join(folder, "gone")
    os.makedirs(gone)
    settings = os.path.join(gone, "Quorix.set")
    shutil.copy(stored_configuration(folder, 2), settings)
    proc = subprocess.Popen([QUORIX, "--headless", settings], cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    while True:
        line = proc.stdout.readline().decode("utf-8", "replace")
        if not line or line.startswith(WELCOME):
            break
    shutil.rmtree(gone)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGTERM)
    rest = proc.communicate(timeout=30)[0].decode("utf-8", "replace")
    watchdog.cancel()
    check(proc.returncode == 1 and "Quit forced by a second signal." not in rest,
          "the first signal ends a quit whose save failed: exit %s" % proc.returncode)

    # A relative QUORIX_HOME names a folder in the caller's folder, once: the
    # program changes its current folder as it runs, and every later use of
    # the name must still reach the same folder, never one nested inside it.
    relative = dict(os.environ, QUORIX_HOME="relhome")
    code, lines, _ = run_until_welcome(folder, ["--sim", "--patch-clamp"], env=relative)
    made = os.path.join(folder, "relhome")
    nested = [os.path.relpath(os.path.join(d, n), made) for d, names, _ in os.walk(made) for n in names
              if n == "relhome" or (n == "Data" and d != made)]
    check(code == 0 and any(l.startswith(WELCOME) for l in lines), "relative home: the run reached its main loop")
    check(os.path.isdir(os.path.join(made, "Data")) and os.path.isfile(os.path.join(made, "Quorix.set")),
          "relative home: %s holds Data and Quorix.set: %s" % (made, sorted(os.listdir(made))))
    check(not nested, "relative home: no folder nested inside it: %s" % nested)

    # The user's folder was made at the first start and holds what the runs wrote.
    check(os.path.isdir(home), "user's folder %s made" % home)

written_beside = set(os.listdir(BINARY_FOLDER)) - beside_binary
check(not written_beside, "nothing written beside the binary: %s" % sorted(written_beside))

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
