#!/usr/bin/env python3
"""An independent reader of the ".pro" protocol file, written from the file's
grammar alone: header line, protocol lines, event lines with their keyword,
skip mark, delay parentheses and nesting levels. Run as a check:

    pro_reader.py --fixture PRO_FIXTURE

which lets the program write files of random protocols (both versions, every
line end, the patch-clamp and the potentiostat program) and compares what it holds with what this reader finds.
"""
import os
import subprocess
import sys
import tempfile

KEYWORDS = ["Empty", "Acquire", "Series", "Sweep", "Amplifier", ";", "Beep", "BREAK", "ClearKey",
            "DigFilter", "SetOsci", "File", "GOTO", "GOTO_MARK", "IF", "ELSIF", "ELSE", "LockIn",
            "Command", "Analysis", "SetPgf", "Photometry", "REPEAT", "Serial", "SetDAC", "SetOneDig",
            "SetAllDig", "Solutions", "SweepLabel", "Value", "Switch", "TestPulse", "Wait", "WriteValue",
            "END_IF", "END_REPEAT", "TraceBuffer", "Chain", "Replay", "Rastova", "Launch", "Export",
            "SqrVoltamm", "OCP", "CV", "EIS", "SolChanger"]
COMMENT, GOTO_MARK, IF, ELSIF, ELSE, REPEAT, END_IF, END_REPEAT = 5, 13, 14, 15, 16, 22, 34, 35
INVALID = 47


def split_lines(data):
    """Lines end with CR, LF or CR LF."""
    lines, current, i = [], bytearray(), 0
    while i < len(data):
        c = data[i]
        if c in (13, 10):
            lines.append(bytes(current))
            current = bytearray()
            if c == 13 and i + 1 < len(data) and data[i + 1] == 10:
                i += 1
        else:
            current.append(c)
        i += 1
    if current:
        lines.append(bytes(current))
    return lines


def type_of(word):
    upper = word.upper()
    for n, k in enumerate(KEYWORDS):
        if k.upper() == upper:
            return n
    return 28 if upper == b"SWEEPMARK".decode() else INVALID


def printed_level(kind, level):
    if kind in (COMMENT, GOTO_MARK):
        return 0
    if kind in (ELSIF, ELSE, END_IF, END_REPEAT):
        return level - 1
    return level


def quoted_name(text):
    """The strict string after PROTOCOL: quoted up to an even quote before an end, blank, comma or colon."""
    text = text.lstrip(" ")
    if not text.startswith('"'):
        end = len(text)
        for d in " (),:":
            k = text.find(d)
            if k >= 0:
                end = min(end, k)
        return text[:end], text[end:]
    quotes = 1
    for i in range(1, len(text)):
        if text[i] == '"':
            quotes += 1
            after = text[i + 1] if i + 1 < len(text) else ""
            if quotes % 2 == 0 and after in ("", " ", ",", ":"):
                return text[1:i], text[i + 1:]
    raise ValueError("missing end quotes: " + text)


def read(path):
    """Protocols as (name, position, [(index, type, level, skip)])."""
    with open(path, "rb") as f:
        lines = [line.decode("mac_roman") for line in split_lines(f.read())]
    header = lines[0].lstrip(" ")
    if not header.startswith("PROTOCOL-FILE "):
        raise ValueError("bad header: " + lines[0])
    protocols = []
    level = 0
    for number, line in enumerate(lines[1:], start=2):
        if len(line) >= 255:
            raise ValueError("line %d too long" % number)
        if line.strip(" ") == "":
            continue
        if line.lstrip(" ")[:8].upper() == "PROTOCOL":
            name, rest = quoted_name(line.lstrip(" ")[8:])
            position = 0
            at = rest.upper().find("POSITION=")
            if at >= 0:
                digits = rest[at + 9:].strip()
                position = int(digits) if digits.isdigit() else 0
            protocols.append((name, position, []))
            level = 0
            continue
        events = protocols[-1][2]
        if line.startswith(";"):
            events.append((len(events), COMMENT, 0, 1))
            continue
        indent = len(line) - len(line.lstrip(" "))
        word = line.lstrip(" ")
        end = len(word)
        for d in " (),:":
            k = word.find(d)
            if k >= 0:
                end = min(end, k)
        word = word[:end]
        skip = 1 if word.startswith("#") else 0
        kind = type_of(word[skip:])
        if kind not in (END_IF, END_REPEAT) and "(" not in line:
            raise ValueError("line %d has no delay: %s" % (number, line))
        this = level
        if kind in (END_IF, END_REPEAT, ELSE):
            # The block an END or ELSE belongs to: the nearest earlier IF or REPEAT below the level.
            block = next((e[1] for e in reversed(events) if e[2] < level and e[1] in (IF, REPEAT)), None)
            if kind == END_IF and block == IF or kind == END_REPEAT and block == REPEAT:
                level -= 1
        elif kind in (IF, REPEAT):
            level += 1
        expected = max(printed_level(kind, this), 0) * 3
        if indent != expected:
            raise ValueError("line %d indented %d, expected %d: %s" % (number, indent, expected, line))
        events.append((len(events), kind, this, skip))
    return protocols


def listing(protocols):
    out = []
    for name, position, events in protocols:
        out.append("PROTOCOL %d %s" % (position, name))
        out.extend("EVENT %d %d %d %d" % e for e in events)
    return out


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "--fixture":
        print(__doc__)
        return 2
    fixture = sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for seed in range(1, 25):
            for version in (9, 10):
                line_end = seed % 3
                path = os.path.join(folder, "pool%d_%d.pro" % (seed, version))
                # The patch-clamp program and, on every other seed, the potentiostat program.
                kind = 2 if seed % 2 == 0 else 0
                run = subprocess.run([fixture, path, str(seed), str(version), str(line_end), str(kind)],
                                     capture_output=True)
                if run.returncode != 0:
                    # The program failed its own round trip (or could not write the file).
                    print("seed %d version %d: fixture exit %d: %s" % (seed, version, run.returncode,
                                                                      run.stderr.decode("mac_roman").strip()))
                    failures += 1
                    continue
                held = run.stdout.decode("mac_roman").splitlines()
                with open(path, "rb") as f:
                    if not f.read().startswith(b"PROTOCOL-FILE %d" % version):
                        print("seed %d: wrong header" % seed)
                        failures += 1
                found = listing(read(path))
                if found != held:
                    failures += 1
                    for a, b in zip(held, found):
                        if a != b:
                            print("seed %d version %d: program %r, reader %r" % (seed, version, a, b))
                            break
                    else:
                        print("seed %d version %d: %d lines held, %d read" % (seed, version, len(held), len(found)))
    print("pro_reader: %s" % ("agrees" if failures == 0 else "%d disagreements" % failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
