#!/usr/bin/python3
"""Reads the equations file the equation editor and the calculator write,
record by record, without the program's code: every line is an equation
record ("@" label, one blank, the equation) or a parameter record ("#" label,
one blank, the parameters) right behind the equation record of its label;
labels are unique without regard to case and end at a blank; nothing is
written past 1023 characters a line.

Usage: equations_file.py FIXTURE (the program that writes the file)."""
import os
import subprocess
import sys
import tempfile

EXPECTED = [
    ("@", "boltzmann", "1/(1+exp((v[1]-x)/v[2]))"),
    ("#", "boltzmann", "0.5 0.01"),
    ("@", "area", "pi*v[2]^2"),
    ("#", "area", "radius"),
    ("@", "ranged", "0 {1} x*2 {10} 5; three ranges"),
    ("@", "LOW", "3*x"),
    ("@", "lowpass", "1/(1+x)"),
    ("#", "lowpass", "3 4"),
]


def records(data):
    text = data.decode("mac_roman")
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out = []
    for n, line in enumerate(lines, 1):
        if len(line) > 1023:
            raise ValueError("line %d longer than 1023 characters" % n)
        if not line or line[0] not in "@#":
            raise ValueError("line %d is no record: %r" % (n, line))
        label, blank, rest = line[1:].partition(" ")
        if not blank or not label or "\t" in label or ";" in label:
            raise ValueError("line %d has no label and blank: %r" % (n, line))
        out.append((line[0], label, rest))
    return out


def check(recs):
    failures = []
    seen = set()
    previous = None
    for kind, label, rest in recs:
        key = label.lower()
        if kind == "@":
            if key in seen:
                failures.append("label %r stored twice" % label)
            seen.add(key)
        elif previous is None or previous[0] != "@" or previous[1].lower() != key:
            failures.append("parameters of %r do not follow their equation" % label)
        previous = (kind, label)
    return failures


def main(fixture):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "Equations.txt")
        run = subprocess.run([fixture, path], cwd=folder, capture_output=True, timeout=120)
        if run.returncode != 0 or not os.path.exists(path):
            print("FAILED: fixture code %d: %s" % (run.returncode, (run.stdout + run.stderr).decode("utf-8", "replace")))
            return 1
        with open(path, "rb") as f:
            data = f.read()
    try:
        recs = records(data)
    except ValueError as e:
        print("FAILED:", e)
        return 1
    failures = check(recs)
    if [(k, l, r) for k, l, r in recs] != EXPECTED:
        failures.append("records %r, expected %r" % (recs, EXPECTED))
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
