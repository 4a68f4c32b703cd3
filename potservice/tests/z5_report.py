#!/usr/bin/env python3
"""Reads a Zento 50 self-test report as the program writes it: the header,
the sections of "Test Results:" in their order with every value, the marks of
the values that failed and the limits printed for them, and the closing
summary. Written from the report's layout alone."""
import re

LABELS = ("Gain", "Offset", "Noise", "Dac", "Tau", "Amp", "Base", "Fo", "Q")
NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[Ee][-+]?\d+)?"
PAIR = re.compile(r"\b(%s)\s+(%s)" % ("|".join(l.upper() + "|" + l for l in LABELS), NUMBER))
LIMIT = re.compile(r"\b(%s)\s+(%s)/(%s)" % ("|".join(LABELS), NUMBER, NUMBER))
SINGLE = re.compile(r"^(\S+)\s+(%s)(?:\s+\((%s)/(%s)\))?\s*(FAILED)?\s*$" % (NUMBER, NUMBER, NUMBER))
FEEDBACK = re.compile(r"^\s+Feedback = (\S+)\s+(%s)(?:\s+\((%s)/(%s)\))?\s*(FAILED)?\s*$" % (NUMBER, NUMBER, NUMBER))
KEYWORD = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")


class Report:
    def __init__(self):
        self.title = ""
        self.version = ""
        self.date = ""
        self.sections = []  # names in the order met
        # (section, label, value, failed, low, high); low/high None unless printed
        self.values = []
        self.failed = None  # the summary's count (0: "No error conditions found.")


def lines_of(text):
    return re.split(r"\r\n|\r|\n", text)


def parse(text):
    r = Report()
    lines = lines_of(text)
    i = 0
    while i < len(lines) and not lines[i].strip():
        i += 1
    if i < len(lines):
        r.title = lines[i].strip()
    for line in lines:
        if line.startswith("Test Protocol - "):
            r.version = line[len("Test Protocol - "):].strip()
        elif line.startswith("Date - "):
            r.date = line[len("Date - "):].strip()
        m = re.match(r"^Failed parameters: (\d+)", line)
        if m:
            r.failed = int(m.group(1))
        elif line.startswith("No error conditions found."):
            r.failed = 0
    try:
        start = lines.index("Test Results:") + 1
    except ValueError:
        raise ValueError("no \"Test Results:\" in the report")
    section = None
    k = start
    while k < len(lines):
        line = lines[k]
        k += 1
        if line.startswith("END of SELFTEST"):
            break
        if not line.strip():
            continue
        fb = FEEDBACK.match(line)
        if fb and section == "SubtrDacFactor":
            low = float(fb.group(3)) if fb.group(3) else None
            high = float(fb.group(4)) if fb.group(4) else None
            r.values.append((section, "Value", float(fb.group(2)), bool(fb.group(5)), low, high))
            continue
        if not line.startswith(" "):
            single = SINGLE.match(line)
            if single:
                section = single.group(1)
                r.sections.append(section)
                low = float(single.group(3)) if single.group(3) else None
                high = float(single.group(4)) if single.group(4) else None
                r.values.append((section, "Value", float(single.group(2)), bool(single.group(5)), low, high))
            elif KEYWORD.match(line.strip()):
                section = line.strip()
                r.sections.append(section)
            else:
                section = None  # the calibration parameters: not part of the results
            continue
        if section is None:
            continue
        pairs = PAIR.findall(line)
        if not pairs:
            continue
        failed_line = line.rstrip().endswith("FAILED")
        limits = {}
        if failed_line and k < len(lines):
            limits = {m[0]: (float(m[1]), float(m[2])) for m in LIMIT.findall(lines[k])}
            k += 1
        for name, value in pairs:
            label = name[0] + name[1:].lower() if name.isupper() and len(name) > 1 else name
            label = next(l for l in LABELS if l.lower() == label.lower())
            low, high = limits.get(label, (None, None))
            r.values.append((section, label, float(value), name.isupper() and len(name) > 1 or
                             (name == "Q" and failed_line and label in limits and
                              not (low <= float(value) <= high)), low, high))
    return r
