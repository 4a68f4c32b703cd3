#!/usr/bin/env python3
"""Straight dark lines on each page of a PDF, as pdftoppm renders it.

Prints one line per page: "page N: H horizontal at y=..., V vertical at x=...",
with positions as fractions of the page (y from the top). A line is a run of
dark pixels longer than a fifth of the page's width (horizontal) or a tenth of
its height (vertical); neighbouring pixel rows or columns count as one line.
"""
import glob
import os
import subprocess
import sys
import tempfile


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P5", parts[0]
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4][: width * height]
    return width, height, pixels


def longest_run(values):
    best = run = 0
    for dark in values:
        run = run + 1 if dark else 0
        best = max(best, run)
    return best


def group(indices):
    groups = []
    for i in indices:
        if groups and i - groups[-1][-1] <= 1:
            groups[-1].append(i)
        else:
            groups.append([i])
    return [sum(g) / len(g) for g in groups]


def main(pdf):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["/usr/bin/pdftoppm", "-gray", "-r", "50", pdf, os.path.join(tmp, "p")], check=True)
        for n, page in enumerate(sorted(glob.glob(os.path.join(tmp, "p*.pgm"))), start=1):
            w, h, px = read_pgm(page)
            dark = [[px[y * w + x] < 200 for x in range(w)] for y in range(h)]
            rows = [y for y in range(h) if longest_run(dark[y]) > w / 5]
            cols = [x for x in range(w) if longest_run(dark[y][x] for y in range(h)) > h / 10]
            ys = " ".join(f"{y / h:.2f}" for y in group(rows))
            xs = " ".join(f"{x / w:.2f}" for x in group(cols))
            print(f"page {n}: {len(group(rows))} horizontal at y={ys}, {len(group(cols))} vertical at x={xs}")


main(sys.argv[1])
