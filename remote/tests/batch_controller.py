#!/usr/bin/python3
"""A controlling program on the batch link, written from the link's rules
alone: it drives the real quorix (headless, simulated potentiostat) as a
polling receiver through "K5Batch.In" and "K5Batch.Out" in a private folder.

A block is a signature line ("-" while it is written, "+" once complete, then
the block number in 8 digits), then one command a line; the answer comes
under the same number. The program must answer "Query_Idle", open a new data
file, describe its (empty) sweep, run a whole experiment (a 3-sweep copy of a
sequence, its analysis results sent, its samples where "SweepInfoExt" says), refuse paths outside its folders and the
open set, never run a block left unfinished by a dead controller or one that
was in the file before it started, answer as README's table of commands shows
where the table gives a reply word for word, and quit with exit status 0 after
answering "Shutdown". In its window the questions stay the person's: the
controller's first block waits until the person has closed the start-up "Get
File" window, a file dialog chosen from the menu waits for the person and opens
the set chosen in it, while what the controller's commands ask is answered by
default at once.

Usage: batch_controller.py QUORIX CONFIGURE [--window STORE_DATA_SET]:
headless, or with --window in its window on an Xvfb display of its own, the
person's set written by the fixture STORE_DATA_SET; exits 77 (skipped) when
Xvfb or the X tools are missing."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
from batch_peer import start_program  # noqa: E402
import quorix_under_xvfb as screen  # noqa: E402
import quorix_drawn_questions as drawn  # noqa: E402

QUORIX = sys.argv[1]
CONFIGURE = sys.argv[2]
STORE_DATA_SET = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--window" else None
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def scenario(display):
    """The whole session; headless, or in a window on the X display named."""
    where = "in a window: " if display else ""
    with tempfile.TemporaryDirectory() as home:
        if display:
            # A set of the person's, beside those the controller makes.
            os.makedirs(os.path.join(home, "Data"))
            subprocess.run([STORE_DATA_SET, os.path.join(home, "Data", "person.dat"), "separate"], check=True,
                           capture_output=True, timeout=60)
        # A block already in the file when the program starts is never run.
        c, proc, settings = start_program(QUORIX, CONFIGURE, home,
                                          [lambda ctl: ctl.write_raw(b"+00000007\nTerminate\n")], display)
        log = proc.log
        try:
            started = c.wait_answer(0, timeout=60)
            check_in(where, started == ["Started"], "the link starts with a Started block: %r" % started)

            if display:
                answer = getfile_holds_the_link(c, proc, home, where)
            else:
                answer = c.ask(8, ["Query"])
            check_in(where, answer == ["Query_Idle"], "Query_Idle, and block 7 was not run: %r" % answer)

            answer = c.ask(9, ["GetTime foo", "GetParameters SweepTime, Value-3, AD-16", "Echo", "Reply_Query_Idle"])
            check_in(where, answer == ['error_not_found: "GetTime "', "error_range", 'error_not_found: "Echo"'],
                  "errors answered, answers of the other side not: %r" % answer)

            answer = c.ask(10, ['OpenFile NEW "remote.dat"', "SweepInfo", "GetParameters DataFile"])
            check_in(where, answer is not None and len(answer) == 2, "OpenFile NEW answers nothing: %r" % answer)
            if answer and len(answer) == 2:
                check_in(where, answer[0] == "Reply_SweepInfo error_nil", "SweepInfo of a new file: %r" % answer[0])
                check_in(where, answer[1].startswith("Reply_GetParameters \"") and answer[1].endswith("remote.dat\""),
                      "the open data file: %r" % answer[1])

            if not display:
                experiment(c, home, where)
                readme_says(c, where)

            # Paths the program must not follow.
            outside = tempfile.mkdtemp()
            os.symlink(outside, os.path.join(home, "Data", "out"))
            answer = c.ask(11, ['OpenFile READ "../../x.dat"', 'OpenFile READ "out/x.dat"',
                                'Export OVERWRITE "remote.dat"', 'Export OVERWRITE "%s/x.asc"' % outside])
            check_in(where, answer is not None and answer[:2] == ["error_access_denied", "error_access_denied"],
                  "paths out of the folders refused: %r" % answer)
            check_in(where, answer is not None and len(answer) == 4 and all(a.startswith("Reply_Export error: ") for a in answer[2:]),
                  "export onto the open set or outside refused: %r" % answer)
            check_in(where, os.listdir(outside) == [], "nothing written outside")
            os.rmdir(outside)

            # A controller dies in the middle of its block: the block never runs;
            # the next controller is served at once.
            fd = os.open(c.in_file, os.O_RDWR)
            os.write(fd, b"-00000020\nShutdown\n")
            os.ftruncate(fd, len(b"-00000020\nShutdown\n"))
            os.close(fd)
            time.sleep(1.0)
            check_in(where, proc.poll() is None, "an unfinished block did not run")
            t0 = time.time()
            answer = c.ask(21, ["Query"])
            check_in(where, answer == ["Query_Idle"] and time.time() - t0 < 1.0,
                  "a new controller served within a second: %r" % answer)

            if display:
                person_at_the_window(c, proc, home, where)

            stamp = os.stat(settings).st_mtime_ns
            time.sleep(0.05)
            answer = c.ask(22, ["Shutdown", "Query"])
            check_in(where, answer == ["Reply_Shutdown Done"], "Shutdown answered, and the rest of its block not run: %r" % answer)
            code = proc.wait(timeout=60)
            check_in(where, code == 0, "exit status after Shutdown: %d" % code)
            check_in(where, os.stat(settings).st_mtime_ns != stamp, "the configuration stored on exit (StoreOnExit)")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            log.seek(0)
            output = log.read()
            log.close()
        if not display:  # the notebook reaches standard output only headless
            check_in(where, "Batch processing started as receiver, polling." in output, "the start in the notebook")
        check_in(where, "Exit Quorix" not in output, "no exit question: %s" % output[-800:])


def experiment(c, home, where):
    """A whole experiment: a 3-sweep copy of the pool's first sequence made,
    run and watched to its end, the analysis' results received, and the
    samples read from the data file where "SweepInfoExt" says they lie equal
    to what "Export" writes as text."""
    import numpy

    number = [100]

    def ask(lines, timeout=30.0):
        number[0] += 2
        answer = c.ask(number[0], lines, timeout)
        return answer if answer is not None else []

    answer = ask(["ListSequences"])
    check_in(where, len(answer) == 1 and answer[0].startswith('Reply_ListSequences  "'), "the pool: %r" % answer)
    first = answer[0].split('"')[1] if answer and '"' in answer[0] else ""
    answer = ask(['NewSequence "%s", Three, 0, 0, 3, 2, 0.01, 0, 0.02, -0.05' % first, "SendOnlineAnalysis ALL",
                  "ExecuteSequence Three"])
    check_in(where, answer == ["Reply_NewSequence  Done", "Reply_ExecuteSequence  Done"],
             "a 3-sweep copy made and started: %r" % answer)
    states, results = [], []
    end = time.time() + 60
    while time.time() < end:
        answer = ask(["Query"])
        results += [a for a in answer if not a.startswith("Query_")]
        states += [a for a in answer if a.startswith("Query_")]
        if states and states[-1] == "Query_Idle":
            break
        time.sleep(0.05)
    check_in(where, states and states[-1] == "Query_Idle", "the series ends: %r" % states[-5:])
    check_in(where, all(s in ("Query_Acquiring", "Query_Aq_Waiting", "Query_Running", "Query_Idle") for s in states),
             "only acquiring, then idle: %r" % sorted(set(states)))
    # The results arrive with the next answers, at the latest with this one.
    results += [a for a in ask(["Query"]) if not a.startswith("Query_")]
    check_in(where, len(results) > 0, "the online analysis sent its results")

    answer = ask(["SweepInfoExt", "GetParameters DataFile"])
    check_in(where, len(answer) == 2 and answer[0].startswith("Reply_SweepInfoExt Query_Idle, 1_1_3; "),
             "the last sweep described: %r" % answer[:1])
    if len(answer) != 2 or not answer[0].startswith("Reply_SweepInfoExt Query_Idle"):
        return
    data_file = answer[1].split('"')[1]
    traces = answer[0].split("; ")[1:]
    stored = []
    for t in traces:
        f = [x.strip() for x in t.split(", ")]
        points, scaler, int_offset, offset = int(f[1]), float(f[3]), float(f[4]), int(f[7])
        size, skip, fmt, little, temporary = int(f[8]), int(f[9]), int(f[10]), f[11] == "1", f[12] == "1"
        check_in(where, not temporary and size == 0 and skip == 0, "samples of trace %s in the file" % f[0])
        kind = {0: "i2", 1: "i4", 2: "f4", 3: "f8"}[fmt]
        raw = numpy.fromfile(data_file, dtype=("<" if little else ">") + kind, count=points, offset=offset)
        stored.append(raw * scaler + int_offset if fmt < 2 else raw.astype(float))
    answer = ask(['Export OVERWRITE "remote.asc"'])
    check_in(where, answer == ["Reply_Export Done"], "the export: %r" % answer)
    exported = os.path.join(os.path.dirname(data_file), "remote.asc")
    rows = []
    if os.path.exists(exported):
        with open(exported, encoding="utf-8") as f:
            for line in f.read().replace("\r", "\n").split("\n"):
                try:
                    row = [float(x) for x in line.replace(",", " ").split()]
                    if row:
                        rows.append(row)
                except ValueError:
                    continue
    check_in(where, os.path.exists(exported) and len(rows) > 0, "an exported sweep to compare")
    columns = numpy.array([r for r in rows if len(r) == len(rows[-1])]).T if rows else numpy.zeros((0, 0))
    for k, samples in enumerate(stored):
        # The last sweep's columns: the index, the time, then one per trace.
        column = columns[2 + k][-len(samples):] if columns.shape[0] > 2 + k else numpy.zeros(0)
        check_in(where, len(column) == len(samples) and numpy.ptp(samples) > 0
                 and numpy.allclose(column, samples, rtol=1e-6, atol=1e-12),
                 "trace %d read by its offsets equals the export: %d samples %r, exported %d %r" %
                 (k + 1, len(samples), sorted(set(samples))[:3], len(column), sorted(set(column))[:3]))


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_says(c, where):
    """README's table of the link's commands, taken word for word: the reply
    a row shows is the program's, and where a row names an error, so does the
    program."""
    rows = {}
    with open(README, encoding="utf-8") as f:
        for line in f:
            if line.startswith("| `"):
                rows.setdefault(line.split("`")[1], line)
    cases = [
        # command, its row, the program's reply, as the row shows it
        ("ConnectionIdentify", "ConnectionIdentify",
         "ConnectionProperties Receiver, Polling, Connections= 1, Target= 1, Sleep=  100.00m", None),
        ("GetItemStatus Control Stop", "GetItemStatus ",
         "Reply_GetItemStatus Stop  = Enabled, Visible, Executable", "GetItemStatus Stop  = Enabled, Visible, Executable"),
        ('GetItemStatus @ File "Open Read Only..."', "GetItemStatus ", "Reply_GetItemStatus  NotChecked, Enabled",
         "GetItemStatus  NotChecked, Enabled"),
        ("SystemEvent Window Control Activate", "SystemEvent ", None, "`-`"),
        ("SystemEvent Window Notebook Activate", "SystemEvent ", 'error_range: "SystemEvent "', "`error_range`"),
        ("ShowWindow Notebook", "ShowWindow ", "Reply_ShowWindow  Done", "ShowWindow  Done"),
    ]
    number = 200
    for command, row, reply, shown in cases:
        number += 2
        answer = c.ask(number, [command])
        check_in(where, answer == ([reply] if reply else []), "%s answers %r: %r" % (command, reply, answer))
        check_in(where, (shown or reply) in rows.get(row, ""),
                 "README's row of %s shows %r: %r" % (row.strip(), shown or reply, rows.get(row)))


# The start-up "Get File" window's button "Quit" ("Quit without change"), as
# the delivered configuration places the window.
GETFILE_QUIT = (335, 226)


def getfile_holds_the_link(c, proc, home, where):
    """The start-up "Get File" window is the person's question: the
    controller's block waits while it stands open and is answered once the
    person has closed it. Returns the answer."""
    shots = os.path.join(home, "getfile-shots")
    os.makedirs(shots)
    c.send(8, ["Query"])
    check_in(where, c.wait_answer(8, timeout=3.0) is None, "no answer while \"Get File\" waits for the person")
    drawn.click(GETFILE_QUIT)
    drawn.taken(shots, proc)
    return c.wait_answer(8)


# The File menu's title and its item "Open Read Only..." in the window.
FILE_MENU, OPEN_READ_ONLY_ITEM = 89, 48


def person_at_the_window(c, proc, home, where):
    """File > "Open Read Only..." while the link is on: the dialog shows and
    waits for the person, who opens "person.dat" in it (in place of the
    controller's open set); then the controller's command raises an alert
    nobody sees, answered at once by default."""
    shots = os.path.join(home, "shots")
    os.makedirs(shots)
    looked = drawn.Screen(shots, proc)
    drawn.menu(FILE_MENU, OPEN_READ_ONLY_ITEM)
    framed = drawn.question_shown(looked, drawn.FILE)

    def shown(pixels):
        """The file dialog is up: its content framed where it stands, and its
        default button "Open" (local 326, 400, 346, 470) in its black ring."""
        y = drawn.FILE[1] + 336
        row = [looked.pixel(pixels, drawn.FILE[0] + x, y) for x in range(396, 402)]
        black, white = b"\x00\x00\x00", b"\xff\xff\xff"
        return framed(pixels) and row == [black, black, black, white, black, white]
    looked.wait("the file dialog", shown)
    time.sleep(3.0)
    check_in(where, shown(looked.grab("file-dialog")), "the file dialog waits for the person")
    # The folder of the data files lists person.dat first, then remote.dat.
    drawn.click(drawn.FILE_FIRST_ROW)
    drawn.click(drawn.FILE_CONFIRM)
    # Once it has drawn the pointer moved aside, it has taken the clicks.
    drawn.taken(shots, proc)
    sent = time.time()
    answer = c.ask(32, ['Set @ Display "Subtract Ref. Series"', "GetParameters DataFile", "Query"])
    check_in(where, answer is not None and time.time() - sent < 5.0,
             "a command whose alert nobody sees answered at once: %r" % answer)
    check_in(where, answer is not None and len(answer) == 2 and answer[0].endswith('person.dat"')
             and answer[1] == "Query_Idle", "the set the person chose is open: %r" % answer)
    pixels = looked.grab("after-the-command")
    check_in(where, not drawn.startup_message_open(drawn.WIDTH, pixels), "no alert left open in the window")


def check_in(where, condition, what):
    check(condition, where + what)


if "--window" in sys.argv[3:]:
    for path, package in screen.TOOLS:
        if not os.access(path, os.X_OK):
            print("SKIPPED: %s missing (Debian package %s): the window scenario did not run" % (path, package))
            sys.exit(screen.SKIPPED)
    with tempfile.TemporaryDirectory() as server_folder:
        try:
            with screen.OwnDisplay(server_folder) as own:
                # The person's input and the looks at the screen go to it.
                os.environ["DISPLAY"] = own.display
                scenario(own.display)
        except screen.Failure as e:
            check(False, str(e))
else:
    scenario(None)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
