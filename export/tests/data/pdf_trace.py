#!/usr/bin/env python3
"""Where a red trace lies on the first sheet of a PDF, as pdftoppm renders it
at 72 pixels an inch (a pixel a point).

Prints three lines, in pixels from the sheet's top left:
  frame LEFT TOP RIGHT BOTTOM   the outermost straight dark lines (the cell's frame)
  red LEFT TOP RIGHT BOTTOM     the box of the red pixels
  right TOP BOTTOM              the red pixels' rows in the rightmost red column
"none" stands for what is not on the sheet.
"""
import glob
import os
import subprocess
import sys
import tempfile


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6", parts[0]
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][: 3 * width * height]


def longest_run(values):
    best = run = 0
    for on in values:
        run = run + 1 if on else 0
        best = max(best, run)
    return best


def main(pdf):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["/usr/bin/pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf, os.path.join(tmp, "p")],
                       check=True)
        w, h, px = read_ppm(sorted(glob.glob(os.path.join(tmp, "p*.ppm")))[0])

    def rgb(x, y):
        i = 3 * (y * w + x)
        return px[i], px[i + 1], px[i + 2]

    dark = [[max(rgb(x, y)) < 100 for x in range(w)] for y in range(h)]
    rows = [y for y in range(h) if longest_run(dark[y]) > w / 5]
    cols = [x for x in range(w) if longest_run(dark[y][x] for y in range(h)) > h / 10]
    if rows and cols:
        print("frame", min(cols), min(rows), max(cols), max(rows))
    else:
        print("frame none")
    red = [(x, y) for y in range(h) for x in range(w)
           if rgb(x, y)[0] > 180 and rgb(x, y)[1] < 90 and rgb(x, y)[2] < 90]
    if not red:
        print("red none")
        print("right none")
        return
    xs = [x for x, _ in red]
    ys = [y for _, y in red]
    print("red", min(xs), min(ys), max(xs), max(ys))
    last = [y for x, y in red if x == max(xs)]
    print("right", min(last), max(last))


main(sys.argv[1])
