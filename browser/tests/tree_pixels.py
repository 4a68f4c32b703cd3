#!/usr/bin/python3
"""Checks a picture of the Replay window against the tree view's geometry,
computed here from the view's world units: the box of an entry at level L and
row R has its left edge at XCoor(L) = (L - first) * spacing (+ inset when the
first shown level is not 0) and its bottom edge at YCoor(R) = top - (R - 1) *
row spacing; a knot sits one m left of the next column at the row's middle;
a column's connector runs m left of the column.

usage: tree_pixels.py PNG --scale XF XO YF YO --box W H --spacing LS RS --top Y
       --inset I --m M --knot KW KH --rows N --first F --colours E S L EXPECT...
where the colours are "r,g,b" (entry, selected, line) and each EXPECT is
  box:L:R:entry|selected|marked   the box's fill (marked: a dark band of text)
  knot:L:R:down|right             the knot of that box's entry
  vline:L:R1:R2                   the column's connector between two rows
  bottom:L:R                      the connector from that row to the bottom edge
Prints "ok", else one line per failed expectation."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "tests"))
from png_pixels import read_png_rgb  # noqa: E402


def main(argv):
    path = argv[0]
    args = {}
    expects = []
    i = 1
    counts = {"--scale": 4, "--box": 2, "--spacing": 2, "--top": 1, "--inset": 1, "--m": 1, "--knot": 2,
              "--rows": 1, "--first": 1, "--colours": 3}
    while i < len(argv):
        if argv[i] in counts:
            n = counts[argv[i]]
            args[argv[i]] = argv[i + 1:i + 1 + n]
            i += 1 + n
        else:
            expects.append(argv[i])
            i += 1
    xf, xo, yf, yo = (float(v) for v in args["--scale"])
    bw, bh = (float(v) for v in args["--box"])
    ls, rs = (float(v) for v in args["--spacing"])
    top = float(args["--top"][0])
    inset = float(args["--inset"][0])
    m = float(args["--m"][0])
    khw, khh = (float(v) for v in args["--knot"])
    first = int(args["--first"][0])
    entry, selected, line = (tuple(int(c) for c in v.split(",")) for v in args["--colours"])
    width, height, pixels = read_png_rgb(path)

    def pixel(h, v):
        if h < 0 or v < 0 or h >= width or v >= height:
            return None
        k = (v * width + h) * 3
        return tuple(pixels[k:k + 3])

    def to_pixel(x, y):
        return int(round(xf * (xo + x))), int(round(yf * (yo + y)))

    def xcoor(level):
        return (level - first) * ls + (inset if first != 0 else 0.0)

    def ycoor(row):
        return top - (row - 1) * rs

    def near(c, want, tolerance=24):
        return c is not None and all(abs(a - b) <= tolerance for a, b in zip(c, want))

    def dark(c):
        return c is not None and sum(c) < 3 * 90

    failures = []
    for e in expects:
        parts = e.split(":")
        kind = parts[0]
        if kind == "box":
            level, row, what = int(parts[1]), int(parts[2]), parts[3]
            left, upper = to_pixel(xcoor(level), ycoor(row) + bh)
            right, lower = to_pixel(xcoor(level) + bw, ycoor(row))
            fill = selected if what == "selected" else entry
            # The fill shows in the strip just inside the box's top edge.
            corner = pixel(left + 1, upper + 1)
            if not near(corner, fill):
                failures.append("%s: fill %s, wanted %s" % (e, corner, fill))
            # The first character's cell of the name: a light background with
            # dark strokes, or inverted (white strokes on black) when marked.
            h1, vmid = to_pixel(xcoor(level) + m / 2, ycoor(row) + bh / 2)
            h2, _ = to_pixel(xcoor(level) + m / 2 + m, ycoor(row))
            cell = [pixel(h, v) for v in range(vmid - 2, vmid + 3) for h in range(h1 + 1, h2)]
            share = sum(1 for c in cell if dark(c)) / max(1, len(cell))
            if what == "marked" and share < 0.5:
                failures.append("%s: dark share %.2f, the text is not inverted" % (e, share))
            if what != "marked" and share > 0.5:
                failures.append("%s: dark share %.2f, as if inverted" % (e, share))
        elif kind == "knot":
            level, row, what = int(parts[1]), int(parts[2]), parts[3]
            kx = xcoor(level + 1) - m
            ky = ycoor(row) + bh / 2
            h1, v1 = to_pixel(kx - khw, ky + khh)
            h2, v2 = to_pixel(kx + khw, ky - khh)
            lit = [(h, v) for v in range(v1, v2 + 1) for h in range(h1, h2 + 1) if near(pixel(h, v), line, 60)]
            if len(lit) < 4:
                failures.append("%s: %d line pixels in the knot" % (e, len(lit)))
                continue
            hs = [h for h, _ in lit]
            vs = [v for _, v in lit]
            # Down: the widest extent is across; right: up and down.
            across, updown = max(hs) - min(hs), max(vs) - min(vs)
            if what == "down" and not across >= updown:
                failures.append("%s: triangle %dx%d does not point down" % (e, across, updown))
            if what == "right" and not updown >= across:
                failures.append("%s: triangle %dx%d does not point right" % (e, across, updown))
        elif kind in ("vline", "bottom"):
            level = int(parts[1])
            r1 = int(parts[2])
            cx = xcoor(level) - m
            h, v1 = to_pixel(cx, ycoor(r1) + bh / 2)
            if kind == "vline":
                _, v2 = to_pixel(cx, ycoor(int(parts[3])) + bh / 2)
            else:
                v2 = to_pixel(cx, 0.08)[1] - 1  # the window's bottom edge
            gaps = [v for v in range(v1 + 2, v2 - 1)
                    if not any(near(pixel(h + d, v), line, 60) for d in (-1, 0, 1))]
            if gaps:
                failures.append("%s: no line at %d of %d rows" % (e, len(gaps), v2 - v1 - 3))
        else:
            failures.append("unknown expectation " + e)
    print("\n".join(failures) if failures else "ok")
    return 1 if failures else 0


sys.exit(main(sys.argv[1:]))
