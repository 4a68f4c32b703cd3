#!/usr/bin/env python3
"""Reads the amplifier-state text file the parameter listings write: a line
of quoted titles and a line of values, right-aligned columns of at least 16
characters joined by the configured separator, and checks each field by its
title, knowing nothing of the program but the file.

    state_text.py --fixture PROGRAM   runs PROGRAM for several separators, checks the files
    state_text.py FILE SEPARATOR      prints the fields of a file
"""
import os
import subprocess
import sys
import tempfile

WIDTH = 16

# What the fixture's ring state must read as, by title.
EXPECTED = {
    "Amplifier": "Zento74_USB/Ring",
    "Serial Number": "431022-N",
    "Calibration": "loaded",
    "Recording Mode": "OCP",
    "Potentiostat Mode": "Galvanostatic",
    "I-initial": 2.5e-6,
    "Current Gain": "10mA",
    "Electrode Mode": "3 Electrodes",
    "Voltage Bandwidth": 1e3,
    "Current Bandwidth": 10e3,
    "Control Bandwidth": "1 kHz",
    "Stimulus Filter": "50 kHz",
    "E-initial Range": "+/-2V",
    "IR-Compensation": 47.0,
    "Electrode Area": 0.25,
    "Ref. Electrode": "silver chloride (sat.)",
    "E-zero": 0.6114,
    "OCP Potential": -0.125,
    "Anodic Charge": 1.5e-3,
    "Cathodic Charge": -2e-4,
    "Current Filter": "Bessel",
    "Notch Filters": "Yes",
    "External Stimulus": "x1",
    "LockIn Phase": 30.0,
    "LockIn Attenuation": 0.5,
    "LockIn Mode": "On",
}
PREFIXES = {"f": 1e-15, "p": 1e-12, "n": 1e-9, "u": 1e-6, "\xb5": 1e-6, "m": 1e-3, "k": 1e3, "M": 1e6, "G": 1e9}


def number(text):
    text = text.strip()
    scale = 1.0
    if text and text[-1] in PREFIXES:
        scale = PREFIXES[text[-1]]
        text = text[:-1]
    return float(text) * scale


def columns(line, separator):
    cells = line.split(separator)
    for cell in cells:
        if len(cell) < WIDTH:
            raise AssertionError("column narrower than %d: %r" % (WIDTH, cell))
    return cells


def read(path, separator):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) != 2:
        raise AssertionError("expected a title line and a value line, got %d lines" % len(lines))
    titles = columns(lines[0], separator)
    values = columns(lines[1], separator)
    if len(titles) != len(values):
        raise AssertionError("%d titles for %d values" % (len(titles), len(values)))
    fields = {}
    for title, value in zip(titles, values):
        title = title.strip()
        if not (title.startswith('"') and title.endswith('"')):
            raise AssertionError("title not quoted: %r" % title)
        fields[title[1:-1]] = value.strip()
    return fields


def check(fields):
    errors = []
    if set(fields) != set(EXPECTED):
        errors.append("titles differ: missing %s, extra %s"
                      % (sorted(set(EXPECTED) - set(fields)), sorted(set(fields) - set(EXPECTED))))
    for title, want in EXPECTED.items():
        if title not in fields:
            continue
        got = fields[title]
        if isinstance(want, float):
            if abs(number(got) - want) > abs(want) * 1e-4 + 1e-18:
                errors.append("%s: %r is not %g" % (title, got, want))
        elif got != want:
            errors.append("%s: %r is not %r" % (title, got, want))
    return errors


def fixture(program):
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for separator in ["\t", ";", ", "]:
            path = os.path.join(folder, "state.asc")
            result = subprocess.run([program, path, separator])
            if result.returncode != 0:
                print("fixture failed for separator %r" % separator)
                failures += 1
                continue
            try:
                errors = check(read(path, separator))
            except AssertionError as e:
                errors = [str(e)]
            for error in errors:
                print("separator %r: %s" % (separator, error))
            failures += len(errors)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--fixture":
        return fixture(argv[2])
    if len(argv) == 3:
        for title, value in read(argv[1], argv[2]).items():
            print("%s: %s" % (title, value))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
