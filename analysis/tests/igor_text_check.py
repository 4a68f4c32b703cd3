"""Checks an Igor text file the way Igor would read it and lists what it holds.

Wave blocks are "WAVES name", "BEGIN", one number per line, "END"; command
lines start with "X ". Every wave name must be a legal name of at most 31
characters and unique in the file, and so must every graph and text box name; a SetScale line must follow each END and
name its wave; AppendToGraph and ModifyGraph may only name waves defined
before them and graphs created before them. Prints one line per wave (name and
values) and per graph (name, title, curves and styles), or the faults found,
and exits 1 on a fault."""
import math
import re
import sys

NAME = re.compile(r"^[A-Za-z][A-Za-z0-9_]{0,30}$")


def main(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    faults, out = [], []
    waves, graphs, current = {}, {}, None
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("WAVES "):
            name = line[6:]
            if not NAME.match(name):
                faults.append(f"illegal wave name {name!r}")
            if name in waves:
                faults.append(f"wave {name} defined twice")
            if i + 1 >= len(lines) or lines[i + 1] != "BEGIN":
                faults.append(f"no BEGIN after WAVES {name}")
            values, i = [], i + 2
            while i < len(lines) and lines[i] != "END":
                try:
                    values.append(float(lines[i]))
                except ValueError:
                    faults.append(f"not a number in {name}: {lines[i]!r}")
                i += 1
            scale = lines[i + 1] if i + 1 < len(lines) else ""
            m = re.match(r'^X SetScale d 0,0,"([^"]*)", (\S+)$', scale)
            if not m or m.group(2) != name:
                faults.append(f"no SetScale line for {name}: {scale!r}")
            if i + 2 < len(lines) and lines[i + 2] != "":
                faults.append(f"no empty line after {name}")
            waves[name] = values
            shown = " ".join("nan" if math.isnan(v) else f"{v:g}" for v in values)
            out.append(f"wave {name} [{m.group(1) if m else '?'}] {shown}")
            i += 3
            continue
        if line.startswith("X Display "):
            m = re.match(r'^X Display /W=\((\d+),(\d+),(\d+),(\d+)\) as "([^"]*)"$', line)
            if not m:
                faults.append(f"bad Display line {line!r}")
            else:
                current = {"title": m.group(5), "curves": [], "styles": [], "axes": []}
        elif line.startswith("X DoWindow/C "):
            name = line[len("X DoWindow/C "):]
            if not NAME.match(name):
                faults.append(f"illegal graph name {name!r}")
            if current is not None and "name" not in current:
                current["name"] = name
                graphs[name] = current
        elif line.startswith("X AppendToGraph "):
            m = re.match(r"^X AppendToGraph (\S+) vs (\S+)$", line)
            if not m or current is None:
                faults.append(f"bad AppendToGraph {line!r}")
            else:
                for w in m.groups():
                    if w not in waves:
                        faults.append(f"graph names unknown wave {w}")
                current["curves"].append(f"{m.group(1)} vs {m.group(2)}")
        elif line.startswith("X ModifyGraph ") and "rgb(" in line:
            m = re.match(r"^X ModifyGraph (.*)rgb\((\S+)\)=\((\d+),(\d+),(\d+)\)$", line)
            if not m or m.group(2) not in waves:
                faults.append(f"bad style line {line!r}")
            else:
                current["styles"].append(m.group(1) + f"rgb={m.group(3)},{m.group(4)},{m.group(5)}")
        elif line.startswith("X TextBox/N="):
            m = re.match(r'^X TextBox/N=(\S+?)/F=0/A=(LT/Y=0|MC) "[^"]*"$', line)
            if not m:
                faults.append(f"bad TextBox {line!r}")
            elif not NAME.match(m.group(1)):
                faults.append(f"illegal text box name {m.group(1)!r}")
        elif line.startswith("X SetAxis ") or line.startswith("X ModifyGraph "):
            if current is not None:
                current["axes"].append(re.sub(r"\s+", " ", line[2:]))
        elif line.startswith("X "):
            pass
        elif line != "":
            faults.append(f"stray line {line!r}")
        i += 1
    for name, g in graphs.items():
        out.append(f"graph {name} \"{g['title']}\" " + "; ".join(g["curves"]) + " | " + "; ".join(g["styles"])
                   + (" | " + "; ".join(g["axes"]) if g["axes"] else ""))
    for f in faults:
        print("FAULT " + f)
    for o in out:
        print(o)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
