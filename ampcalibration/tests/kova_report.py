#!/usr/bin/env python3
"""Reads the calibration and self-test reports of the patch-clamp board.

A report (what the report writer puts into its file or the notebook) has a
header ("Test Protocol - ", "Date - ", "Tested by: ", "Created by " and the
units legend), blocks of value lines (" Gain    1.000    Offset     1.00
Noise   0.10"; a failed value's name in capitals and "  FAILED" at the end),
limits lines (" Gain 0.990/1.010  Offset -2.00/2.00"), and the summary
"Failed parameters: N". In errors-only mode only the failed blocks remain,
their zero values left out. A calibration's notebook text has lines of
"name = value" and "name: value" (several on a line, values in columns)
with its own failure marks ("FAILED!", "failed!", "### ... ###").

    python3 kova_report.py FILE   prints what it recovered, one item a line
"""
import re
import sys

NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"
PAIR = re.compile(r"([A-Za-z][A-Za-z0-9_.\[\] ]*?)\s+(" + NUMBER + r")(?=\s|$)")
LIMIT = re.compile(r"([A-Za-z][A-Za-z0-9_]*)\s+(" + NUMBER + r")/(" + NUMBER + r")")
ASSIGN = re.compile(r"([A-Za-z0-9][A-Za-z0-9_ .\[\]()-]*?)\s*[=:]\s*(" + NUMBER + r")")
# A largest value allowed inside a line: "Peak deviation (<= 0.050):".
BOUND = re.compile(r"\s*\(<=\s*(" + NUMBER + r")\)")
HEADER = (("Test Protocol - ", "name"), ("Date - ", "date"), ("Tested by: ", "tester"), ("Created by ", "created"))


class Report:
    def __init__(self):
        self.header = {}
        self.title = []
        self.values = []      # (block, name, value, failed)
        self.limits = []      # (block, name, low, high)
        self.failed = None    # the summary's count
        self.assignments = []  # (name, value, failed) of notebook text
        self.marks = []       # lines that say a step failed


def parse(text):
    r = Report()
    block = ""
    seen_header = False
    for raw in text.replace("\r", "\n").split("\n"):
        line = raw.rstrip()
        if not line.strip():
            continue
        head = next(((p, k) for p, k in HEADER if line.startswith(p)), None)
        if head:
            r.header[head[1]] = line[len(head[0]):].strip()
            seen_header = True
            continue
        if not seen_header and not r.values and not line.startswith(" ") and "=" not in line and ":" not in line:
            r.title.append(line)
        m = re.match(r"\s*Failed parameters:\s*(\d+)", line)
        if m:
            r.failed = int(m.group(1))
            continue
        limits = LIMIT.findall(line)
        if limits and len(limits) == len(re.findall(r"\S+/\S+", line)):
            for name, low, high in limits:
                r.limits.append((block, name, float(low), float(high)))
            continue
        failed_mark = bool(re.search(r"\bFAILED!?\s*$|failed!|###", line))
        if failed_mark:
            r.marks.append(line.strip())
        bound = BOUND.search(line)
        if bound:
            line = line[:bound.start()] + line[bound.end():]
        if "=" in line or re.search(r"[A-Za-z]:\s+" + NUMBER, line):
            found = ASSIGN.findall(line)
            if bound and found:
                r.limits.append((block, found[0][0].strip(), None, float(bound.group(1))))
            for name, value in found:
                r.assignments.append((name.strip(), float(value), failed_mark))
            continue
        pairs = PAIR.findall(line.replace("FAILED", ""))
        if line.startswith(" ") and pairs:
            for name, value in pairs:
                name = name.strip()
                r.values.append((block, name, float(value), name.isupper() or failed_mark))
            continue
        if not line.startswith(" "):
            block = line.strip()
    return r


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip())
        return 2
    with open(argv[1], "rb") as f:
        r = parse(f.read().decode("mac_roman"))
    for key, value in r.header.items():
        print("header", key, value)
    for block, name, value, failed in r.values:
        print("value", block, name, value, "FAILED" if failed else "ok")
    for block, name, low, high in r.limits:
        print("limits", block, name, low, high)
    for name, value, failed in r.assignments:
        print("set", name, value, "FAILED" if failed else "ok")
    if r.failed is not None:
        print("failed parameters", r.failed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
