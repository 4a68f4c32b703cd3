#!/usr/bin/python3
"""Reads the label and listing files the Solution Base editor writes for its
default solution, without the program's code:
  NAME.asc   the label: "   index: name", "value name:value",
             "pH  7.20   compound    osmolarity Osmol", one line per chemical
             "concentrationM  name"; numbers in engineering notation
  NAME.itx   the Igor text that draws the label as a layout
  NAME.list  the base file's path, the date, "index (9 wide)  name" per solution
Every line ends with the same line end. Prints "ok" or the faults found.

Usage: label_files.py FOLDER  (holding Ringers.asc, Ringers.itx, Ringers.list)"""
import os
import re
import sys

MAGNITUDES = {"y": -24, "z": -21, "a": -18, "f": -15, "p": -12, "n": -9, "\u00b5": -6, "u": -6,
              "m": -3, "k": 3, "M": 6, "G": 9, "T": 12, "P": 15, "E": 18, "Z": 21, "Y": 24}
ENG = r"\s*[-+]?\d+(?:\.\d*)?[yzafpn\u00b5umkMGTPEZY ]?"

# The default solution, as the program creates it.
NAME = "Normal Frog Ringer"
VALUE_NAME, VALUE = "Free Ca", 0.0018
PH, COMPOUND, OSMOLARITY = 7.2, "NaOH", 0.285
CHEMICALS = [("NaCl", 0.14), ("KCl", 0.0025), ("CaCl2", 0.0018), ("Hepes", 0.01)]
SOLUTIONS = [(1, NAME), (2, "Solution 2"), (3, "Solution 3"), (5, "Solution 5")]


def eng(text):
    text = text.strip()
    exponent = 0
    if text and text[-1] in MAGNITUDES:
        exponent = MAGNITUDES[text[-1]]
        text = text[:-1]
    return float(text) * 10.0 ** exponent


def close(a, b):
    return abs(a - b) <= 1e-3 * max(abs(a), abs(b))


def lines_of(path, faults):
    text = open(path, "rb").read().decode("mac_roman")
    end = next((e for e in ("\r\n", "\r", "\n") if text.endswith(e)), None)
    if end is None:
        faults.append("%s: the last line has no line end" % path)
        return []
    lines = text[: -len(end)].split(end)
    for n, line in enumerate(lines, 1):
        if "\r" in line or "\n" in line:
            faults.append("%s line %d: another line end inside" % (path, n))
        if len(line) > 159:
            faults.append("%s line %d: longer than 159 characters" % (path, n))
    return lines


def check_ascii(path, faults):
    lines = lines_of(path, faults)
    if len(lines) != 3 + len(CHEMICALS):
        faults.append("%s: %d lines, not %d" % (path, len(lines), 3 + len(CHEMICALS)))
        return
    m = re.fullmatch(r"   (-?\d+): (.*)", lines[0])
    if not m or m.group(1) != "1" or m.group(2) != NAME:
        faults.append("%s title: %r" % (path, lines[0]))
    m = re.fullmatch(r"(.*):(%s)" % ENG, lines[1])
    if not m or m.group(1) != VALUE_NAME or not close(eng(m.group(2)), VALUE):
        faults.append("%s value: %r" % (path, lines[1]))
    m = re.fullmatch(r"pH ([ \d.]{5})   (\S*)    (%s) Osmol" % ENG, lines[2])
    if not m or float(m.group(1)) != PH or m.group(2) != COMPOUND or not close(eng(m.group(3)), OSMOLARITY):
        faults.append("%s pH: %r" % (path, lines[2]))
    for (name, concentration), line in zip(CHEMICALS, lines[3:]):
        m = re.fullmatch(r"(%s)M  (.*)" % ENG, line)
        if not m or m.group(2) != name or not close(eng(m.group(1)), concentration):
            faults.append("%s chemical: %r" % (path, line))


def check_igor(path, faults):
    lines = lines_of(path, faults)
    head = ["IGOR", "WAVES xline", "BEGIN", "0", "1", "END", "WAVES yline", "BEGIN", "0", "0", "END",
            "X Display yline vs xline", "X Modify rgb=(0,0,0),lsize=0.4,noLabel=2,axThick=0"]
    tail = ["X Layout Graph0", "X Modify trans=1, frame=0"]
    if lines[: len(head)] != head:
        faults.append("%s: the waves and display lines differ: %r" % (path, lines[: len(head)]))
    if lines[-len(tail):] != tail:
        faults.append("%s: the layout lines differ: %r" % (path, lines[-len(tail):]))
    tags = lines[len(head): -len(tail)]
    if len(tags) != 2 + len(CHEMICALS):
        faults.append("%s: %d tags, not %d" % (path, len(tags), 2 + len(CHEMICALS)))
        return
    if tags[0] != 'X Tag/A=LC/F=0/L=0/X=0/Y=10 yline,0,"\\Z08\\f011\\t %s"' % NAME:
        faults.append("%s title tag: %r" % (path, tags[0]))
    m = re.fullmatch(r'X Tag/A=LC/F=0/L=0/X=0/Y=5 yline,0,"\\Z06\\f00 pH ([ \d.]{5}) \((\S*)\), (%s) Osmol, (.*):(%s)"'
                     % (ENG, ENG), tags[1])
    if (not m or float(m.group(1)) != PH or m.group(2) != COMPOUND or not close(eng(m.group(3)), OSMOLARITY)
            or m.group(4) != VALUE_NAME or not close(eng(m.group(5)), VALUE)):
        faults.append("%s property tag: %r" % (path, tags[1]))
    for k, ((name, concentration), tag) in enumerate(zip(CHEMICALS, tags[2:]), 1):
        m = re.fullmatch(r'X Tag/A=LC/F=0/L=0/X=0/Y=(-?\d+) yline,0,"\\Z06\\f00(%s)M\\t(.*)"' % ENG, tag)
        if not m or int(m.group(1)) != -5 * k or m.group(3) != name or not close(eng(m.group(2)), concentration):
            faults.append("%s chemical tag %d: %r" % (path, k, tag))


def check_listing(path, base, faults):
    lines = lines_of(path, faults)
    if len(lines) != 2 + len(SOLUTIONS):
        faults.append("%s: %d lines, not %d" % (path, len(lines), 2 + len(SOLUTIONS)))
        return
    if lines[0] != base:
        faults.append("%s: the base file %r, not %r" % (path, lines[0], base))
    if not re.fullmatch(r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}", lines[1]):
        faults.append("%s date: %r" % (path, lines[1]))
    for (index, name), line in zip(SOLUTIONS, lines[2:]):
        if line != "%9d  %s" % (index, name):
            faults.append("%s solution: %r" % (path, line))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    faults = []
    check_ascii(os.path.join(folder, "Ringers.asc"), faults)
    check_igor(os.path.join(folder, "Ringers.itx"), faults)
    check_listing(os.path.join(folder, "Ringers.list"), os.path.join(folder, "Ringers.sol"), faults)
    for fault in faults:
        print(fault)
    if not faults:
        print("ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
