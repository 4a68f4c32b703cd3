#!/usr/bin/python3
"""Runs the real quorix binary headless in a temporary folder: the screenshot
run must write a PNG of the whole virtual screen and the notebook lines of the
start-up, and a plain run must end through its normal quit path on SIGTERM,
running its after-procedures."""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

QUORIX = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def read_png(path):
    """Width, height and the RGBA rows of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "PNG signature")
    pos, idat, width, height, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        check(zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "chunk CRC of " + kind.decode())
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            check(depth == 8, "8-bit samples")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    channels = {2: 3, 6: 4}[ctype]
    stride = width * channels
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


with tempfile.TemporaryDirectory() as folder:
    shot = os.path.join(folder, "screen.png")
    # A relative path names a file in the caller's folder.
    run = subprocess.run([QUORIX, "--headless", "--screenshot", "screen.png", "-nologo"], cwd=folder,
                         capture_output=True, timeout=60)
    out = run.stdout.decode("utf-8", "replace")
    check(run.returncode == 0, "screenshot run exit code %d" % run.returncode)
    check("Quorix started" in out, "start-up line in the notebook output")
    for bad in ("could not", "not initialized", "ERROR", "Cannot"):
        check(bad not in out, "no start-up failure (%s) in: %s" % (bad, out))
    check(os.path.exists(shot), "screenshot written")
    if os.path.exists(shot):
        width, height, channels, rows = read_png(shot)
        check((width, height) == (1440, 900), "screen size %dx%d" % (width, height))
        # The menu bar and the notebook console are drawn: the image is not
        # one flat colour.
        colours = set()
        for y in range(0, height, 9):
            row = rows[y]
            for x in range(0, width, 9):
                colours.add(row[x * channels:x * channels + 3])
        check(len(colours) > 2, "screenshot shows more than a flat screen")

    # A plain run waits in its loop until SIGTERM asks it to quit.
    proc = subprocess.Popen([QUORIX, "--headless", "/data/one.dat"], cwd=folder,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    lines = []
    while True:
        line = proc.stdout.readline().decode("utf-8", "replace")
        if not line:
            break
        lines.append(line)
        if "Quorix started" in line:
            check(proc.poll() is None, "still running when asked to quit")
            proc.send_signal(signal.SIGTERM)
    proc.wait(timeout=60)
    watchdog.cancel()
    out = "".join(lines)
    check(proc.returncode == 0, "SIGTERM run exit code %d" % proc.returncode)
    check('Command line: "/data/one.dat"' in out, "command line in the notebook output")
    check("Quorix ended" in out, "after-procedure ran at quit")
    check("Quorix ended" not in out.split("Quorix started")[0], "ended only after the start")
    for bad in ("could not", "not initialized", "ERROR", "Cannot"):
        check(bad not in out, "no start-up failure (%s) in: %s" % (bad, out))

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
