#!/usr/bin/python3
"""Independent readers of the electrochemistry methods' files.

Usage: echem_files.py --fixture PROGRAM

Runs the fixture program (tests/fixtures/EchemFiles.cpp) in a temporary
folder and checks what it leaves:
- the ".EIS" calibration file, read with numpy.loadtxt: one line per
  frequency, the counter, the frequency and a phase and an attenuation per
  current range, every number followed by a blank, ten ranges in 235
  characters;
- the 96-byte scan block of every scan mode, walked field by field in
  little-endian order (the machine's order the program writes), with every
  byte the mode does not use 0; then big-endian blocks made here are read by
  the program as a byte-swapped data file's blocks.
Exits 1 naming the first fault.
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy

FREQUENCIES = [25000.0, 2500.0, 250.0, 25.0, 2.5, 0.25]
RANGES = 10

# The reals of the scan record in the order the fixture numbers them 1.25, 2.5, ...
REALS = ["xOrigin", "yOrigin", "zOrigin", "xStart", "yStart", "zStart", "xSlope", "ySlope", "scanSpeed",
         "stopLevel", "scanInterval", "hpglScaling", "minIncrement", "amplitude", "frequency", "breakAfterDelta",
         "yIncrement3D", "pullUpDistance", "piezoStepSize", "measureInterval", "calibrationInterval",
         "calibrationDistance"]
EXPECTED = dict((name, 1.25 * (i + 1)) for i, name in enumerate(REALS))
EXPECTED.update(scanAxis=3, scanAlternate=1, matrixXIndex=7, matrixYIndex=65000)

COMMON = {"xOrigin": 8, "yOrigin": 12, "zOrigin": 16, "xStart": 60, "yStart": 64, "zStart": 68}
ALTERNATE = ("scanAlternate", 4, "B")
AXIS = ("scanAxis", 6, "B")
MATRIX = [("matrixXIndex", 72, "H"), ("matrixYIndex", 74, "H")]


def real(name, offset):
    return (name, offset, "f")


CONST_DIST = [real("breakAfterDelta", 40), real("yIncrement3D", 44), real("pullUpDistance", 48),
              real("piezoStepSize", 52), real("measureInterval", 56)]
MODES = {
    0: [],
    1: [AXIS, real("scanSpeed", 28), real("amplitude", 32), real("frequency", 36), real("stopLevel", 40)],
    2: [AXIS, real("xSlope", 20), real("scanSpeed", 28), real("amplitude", 32), real("frequency", 36)],
    3: [ALTERNATE, AXIS, real("xSlope", 20), real("ySlope", 24), real("scanSpeed", 28), real("amplitude", 32),
        real("frequency", 36), real("scanInterval", 40), real("yIncrement3D", 44)],
    4: [ALTERNATE, real("xSlope", 20), real("ySlope", 24), real("scanSpeed", 28)] + MATRIX,
    5: [real("xSlope", 20), real("ySlope", 24), real("hpglScaling", 32), real("minIncrement", 36)],
    6: [ALTERNATE, AXIS, real("scanSpeed", 28), real("amplitude", 32), real("frequency", 36)] + CONST_DIST,
    7: [ALTERNATE, real("scanSpeed", 28)] + MATRIX + [real("amplitude", 32), real("frequency", 36)] + CONST_DIST,
    8: [AXIS, real("scanSpeed", 28), real("amplitude", 32), real("frequency", 36)],
    9: [AXIS, real("amplitude", 32), real("frequency", 36), real("calibrationInterval", 40),
        real("calibrationDistance", 44)],
    10: [],
    11: [ALTERNATE, AXIS, real("xSlope", 20), real("ySlope", 24), real("amplitude", 32), real("frequency", 36),
         real("scanInterval", 40), real("yIncrement3D", 44)],
    12: [ALTERNATE, real("xSlope", 20), real("ySlope", 24)] + MATRIX,
    13: [],
}


class FileError(Exception):
    pass


def check_eis(path):
    with open(path, "rb") as f:
        raw = f.read().decode("ascii")
    lines = raw.splitlines()
    if len(lines) != len(FREQUENCIES):
        raise FileError(".EIS: %d lines" % len(lines))
    for i, line in enumerate(lines):
        if len(line) != 235:
            raise FileError(".EIS line %d: %d characters" % (i + 1, len(line)))
        if not line.endswith(" "):
            raise FileError(".EIS line %d does not end with a blank" % (i + 1))
        if line[:3] != "%3d" % (i + 1):
            raise FileError(".EIS line %d: counter %r" % (i + 1, line[:3]))
    table = numpy.loadtxt(path, ndmin=2)
    if table.shape != (len(FREQUENCIES), 2 + 2 * RANGES):
        raise FileError(".EIS table of shape %r" % (table.shape,))
    for r, row in enumerate(table):
        if row[0] != r + 1:
            raise FileError(".EIS counter %r in line %d" % (row[0], r + 1))
        if abs(row[1] - FREQUENCIES[r]) > 5e-4 * FREQUENCIES[r]:
            raise FileError(".EIS frequency %r in line %d" % (row[1], r + 1))
        for k in range(RANGES):
            phase, attenuation = row[2 + 2 * k], row[3 + 2 * k]
            want_phase = -0.5 * (r + 1) * (k + 1)
            want_attenuation = 1.0 - 0.001 * (r + 1) - 0.01 * k
            if abs(phase - want_phase) > 5e-4 * abs(want_phase):
                raise FileError(".EIS phase %r of range %d in line %d" % (phase, k, r + 1))
            if abs(attenuation - want_attenuation) > 5e-4:
                raise FileError(".EIS attenuation %r of range %d in line %d" % (attenuation, k, r + 1))


def fields_of(mode):
    return [real(name, offset) for name, offset in COMMON.items()] + MODES[mode]


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def walk_block(block, mode, order):
    if len(block) != 96:
        raise FileError("scan block of %d bytes" % len(block))
    used = set(range(0, 4)) | {5}
    if block[0:4] != b"SCM\0":
        raise FileError("mode %d: tag %r" % (mode, block[0:4]))
    if block[5] != mode:
        raise FileError("mode %d: mode byte %d" % (mode, block[5]))
    for name, offset, fmt in fields_of(mode):
        size = struct.calcsize(fmt)
        used |= set(range(offset, offset + size))
        value = struct.unpack_from(order + fmt, block, offset)[0]
        want = f32(EXPECTED[name]) if fmt == "f" else EXPECTED[name]
        if value != want:
            raise FileError("mode %d: %s at %d is %r, not %r" % (mode, name, offset, value, want))
    for i in range(96):
        if i not in used and block[i] != 0:
            raise FileError("mode %d: byte %d not 0" % (mode, i))


def make_block(mode, order):
    block = bytearray(96)
    block[0:4] = b"SCM\0"
    block[5] = mode
    for name, offset, fmt in fields_of(mode):
        struct.pack_into(order + fmt, block, offset, EXPECTED[name])
    return bytes(block)


def read_back(program, path, swapped):
    out = subprocess.run([program, "scan-read", path, "1" if swapped else "0"], check=True, capture_output=True,
                         text=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines())


def check_read(record, mode):
    carried = dict((name, fmt) for name, _, fmt in fields_of(mode))
    if record["tag"] != "SCM" or int(record["scanMode"]) != mode:
        raise FileError("mode %d read back as %r" % (mode, record))
    for name in REALS + ["scanAxis", "scanAlternate", "matrixXIndex", "matrixYIndex"]:
        value = float(record[name])
        if name in carried:
            want = f32(EXPECTED[name]) if carried[name] == "f" else EXPECTED[name]
        else:
            want = 0.0
        if value != want:
            raise FileError("mode %d read back: %s = %r, not %r" % (mode, name, value, want))


def run_fixture(program):
    with tempfile.TemporaryDirectory() as folder:
        path = subprocess.run([program, "eis", folder], check=True, capture_output=True, text=True).stdout.strip()
        if os.path.basename(path) != "Zento52_123456.EIS":
            raise FileError("calibration file named %r" % path)
        check_eis(path)
        subprocess.run([program, "scan-write", folder], check=True)
        for mode in MODES:
            with open(os.path.join(folder, "mode_%d.bin" % mode), "rb") as f:
                walk_block(f.read(), mode, "<")
            for order, swapped in (("<", sys.byteorder != "little"), (">", sys.byteorder == "little")):
                block = make_block(mode, order)
                walk_block(block, mode, order)
                path = os.path.join(folder, "made_%d.bin" % mode)
                with open(path, "wb") as f:
                    f.write(block)
                check_read(read_back(program, path, swapped), mode)
    print("echem files: .EIS and %d scan modes in both byte orders OK" % len(MODES))


def main(argv):
    if len(argv) == 3 and argv[1] == "--fixture":
        try:
            run_fixture(argv[2])
        except (FileError, subprocess.CalledProcessError) as e:
            print("FAULT: %s" % e)
            return 1
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
