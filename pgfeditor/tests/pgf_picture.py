#!/usr/bin/python3
"""Reads a picture of the pulse generator editor (item 4, saved as a PNG with a
description: where the picture's world lies in the pixels and the colours
of the settings) against the sequence a ".pgf" pool stores, without the
program's code: the first sweep's segments at their levels in the trace
colour (the relevant Y segment in the selected colour), the other sweeps
dimmed, the data-start region in yellow, the red mark of a segment not
stored, the magenta tail of a continuous last segment, the red band of a
level beyond the output's range, and "No D/A-output" in place of the lines
when the channel has no DA output.

usage: pgf_picture.py PNG POOL NAME
Prints "ok", or the failures with exit code 1."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "stimulus", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "tests"))
import pgf_walker  # noqa: E402
from png_pixels import read_png_rgb  # noqa: E402

CONSTANT, CONTINUOUS = 0, 2
NOT_STORED = 0
DA_OFF = 0
# No output of the simulated boards reaches beyond 10.24 V, whatever the
# stimulus unit's factor: a level beyond it is beyond the output's range.
BOARD_RANGE = 10.24


class Segment:
    def __init__(self, data, at, o):
        self.klass, self.store, self.vmode, self.tmode = data[at + 4], data[at + 5], data[at + 6], data[at + 7]
        self.voltage, = struct.unpack_from(o + "d", data, at + 8)
        self.dv, = struct.unpack_from(o + "d", data, at + 28)
        self.duration, = struct.unpack_from(o + "d", data, at + 36)
        self.dt, = struct.unpack_from(o + "d", data, at + 56)


class Channel:
    def __init__(self, data, at, o):
        self.link, = struct.unpack_from(o + "i", data, at + 4)
        self.dac_mode = data[at + 30]
        self.relevant_y, = struct.unpack_from(o + "i", data, at + 36)
        self.holding, = struct.unpack_from(o + "d", data, at + 48)
        self.segments = []


class Sequence:
    def __init__(self, data, at, o):
        self.name = data[at + 4:at + 36].split(b"\0")[0].decode("latin-1")
        self.data_start, = struct.unpack_from(o + "i", data, at + 100)
        self.sweeps, = struct.unpack_from(o + "i", data, at + 144)
        self.channels = []


def read_pool(path):
    """The sequences of a pool, each with its channels and their segments."""
    order, records = pgf_walker.walk(path)
    o = order
    with open(path, "rb") as f:
        data = f.read()
    sequences = []
    for level, position, _children, _length in records:
        if level == 1:
            sequences.append(Sequence(data, position, o))
        elif level == 2:
            sequences[-1].channels.append(Channel(data, position, o))
        elif level == 3:
            sequences[-1].channels[-1].segments.append(Segment(data, position, o))
    return sequences


def read_description(path):
    mapping, colours = None, {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "map":
                mapping = tuple(float(p) for p in parts[1:5])
            elif parts[0] == "colour":
                colours[parts[1]] = tuple(int(p) for p in parts[2:5])
    return mapping, colours


class Picture:
    def __init__(self, png):
        self.width, self.height, self.pixels = read_png_rgb(png)
        (self.h0, self.v0, self.dh, self.dv), self.colours = read_description(png + ".txt")

    def h(self, x):
        return int(round(self.h0 + x * self.dh))

    def v(self, y):
        return int(round(self.v0 + y * self.dv))

    def pixel(self, h, v):
        if not (0 <= h < self.width and 0 <= v < self.height):
            return None
        at = (v * self.width + h) * 3
        return tuple(self.pixels[at:at + 3])

    def near(self, x, y, colour, radius=2):
        """The colour within a small square around a world point (the pen is one pixel)."""
        h, v = self.h(x), self.v(y)
        return any(self.pixel(h + a, v + b) == self.colours[colour]
                   for a in range(-radius, radius + 1) for b in range(-radius, radius + 1))

    def column(self, h, colour):
        """The pixels of one column in that colour."""
        return sum(1 for v in range(self.height) if self.pixel(h, v) == self.colours[colour])

    def count(self, colour):
        c = self.colours[colour]
        return sum(1 for at in range(0, len(self.pixels), 3) if tuple(self.pixels[at:at + 3]) == c)


def level(segment, sweep):
    """The segment's level in sweep n (1..): the increment is added once a sweep."""
    return segment.voltage + (sweep - 1) * segment.dv


def sweep_layout(channel, sweep):
    """(start, duration, level, segment number) of each stored segment, and the
    places of the segments not stored."""
    x, placed, marks = 0.0, [], []
    for number, g in enumerate(channel.segments, 1):
        t = g.duration + (sweep - 1) * g.dt
        if g.store == NOT_STORED:
            marks.append(x)
            continue
        placed.append((x, t, level(g, sweep), number))
        x += t
    return placed, marks


def check(png, pool, name):
    failures = []
    picture = Picture(png)
    sequence = next((s for s in read_pool(pool) if s.name == name), None)
    if sequence is None:
        return ["%s holds no sequence %s" % (pool, name)]
    channel = sequence.channels[0]
    traces = ("trace", "selected", "dimmed", "dimmedselected")
    if not any(c.dac_mode != DA_OFF for c in sequence.channels):
        # The text in the middle of the picture, and no lines.
        drawn = sum(1 for h in range(int(0.1 * picture.width), int(0.5 * picture.width))
                    for v in range(int(0.4 * picture.height), int(0.65 * picture.height))
                    if picture.pixel(h, v) != (255, 255, 255))
        if drawn < 20:
            failures.append("no text where \"No D/A-output\" stands (%d pixels)" % drawn)
        # The text's smoothed edges may hit a grey of the palette now and
        # then; a line across the picture is hundreds of pixels.
        for colour in traces:
            if picture.count(colour) > picture.width // 4 and picture.colours[colour] != (0, 0, 0):
                failures.append("lines of colour %s without a DA output" % colour)
        return failures

    first, marks = sweep_layout(channel, 1)
    last_segment = channel.segments[-1]
    # The first sweep emphasized: each constant segment at its level.
    for x, t, y, number in first:
        if channel.segments[number - 1].klass != CONSTANT or t * picture.dh < 6:
            continue
        colour = "selected" if number == channel.relevant_y else "trace"
        if abs(y) > BOARD_RANGE:
            continue
        if not picture.near(x + t / 2, y, colour):
            failures.append("segment %d of sweep 1 not at %g V in the %s colour" % (number, y, colour))
    # The other sweeps dimmed where their level differs from the first's.
    for sweep in range(2, sequence.sweeps + 1):
        placed, _ = sweep_layout(channel, sweep)
        for (x, t, y, number), (_, _, y1, _) in zip(placed, first):
            if abs(y - y1) * abs(picture.dv) < 6 or channel.segments[number - 1].klass != CONSTANT:
                continue
            colour = "dimmedselected" if number == channel.relevant_y else "dimmed"
            if not picture.near(x + t / 2, y, colour):
                failures.append("segment %d of sweep %d not dimmed at %g V" % (number, sweep, y))
            emphasized = "selected" if number == channel.relevant_y else "trace"
            if picture.near(x + t / 2, y, emphasized):
                failures.append("segment %d of sweep %d emphasized" % (number, sweep))
    # Data stored from a later segment: the time before it yellow.
    if sequence.data_start > 1:
        start = sum(t for x, t, y, number in first if number < sequence.data_start)
        inside, after = picture.h(start / 2), picture.h(start) + 3
        if picture.column(inside, "yellow") < picture.height // 3:
            failures.append("no yellow data-start region before %g s" % start)
        if picture.column(after, "yellow") > 0:
            failures.append("the yellow region reaches beyond %g s" % start)
    elif first:
        # The last sweep's end is drawn on in yellow; the time before the
        # first segment's end is not.
        x, t, _, _ = first[0]
        if picture.column(picture.h(x + t / 2), "yellow") > 0:
            failures.append("a yellow region without a later data start")
    # A segment not stored inside the sweep: a red mark at its place.
    for x in marks:
        if x <= 0.0:
            continue
        h = picture.h(x)
        if max(picture.column(h + d, "red") for d in (-1, 0, 1)) < picture.height // 3:
            failures.append("no red mark of the segment not stored at %g s" % x)
        if picture.column(h + 4, "red") > picture.height // 3:
            failures.append("the red mark at %g s is wider than a line" % x)
    # A continuous last segment goes on in magenta beyond the last step.
    if last_segment.klass == CONTINUOUS and last_segment.store != NOT_STORED:
        x = sum(t for _, t, _, _ in first[:-1])
        y = first[-1][2]
        h, v = picture.h(x), picture.v(y)
        tail = sum(1 for d in range(3, 12) if any(picture.pixel(h + d, v + e) == picture.colours["magenta"]
                                                   for e in (-1, 0, 1)))
        if tail < 9:
            failures.append("no magenta tail after %g s at %g V" % (x, y))
    # A level beyond the output: the band beyond the output's range red, the
    # level 0 inside it not.
    beyond = [y for _, _, y, _ in first if abs(y) > BOARD_RANGE]
    if beyond:
        y = beyond[0]
        band = picture.v((BOARD_RANGE + abs(y)) / 2 * (1 if y > 0 else -1))
        middle = picture.width // 2
        if picture.pixel(middle, band) != picture.colours["red"]:
            failures.append("no red band at %g V beyond the output" % ((BOARD_RANGE + abs(y)) / 2))
        if picture.pixel(middle, picture.v(0.0)) == picture.colours["red"]:
            failures.append("the red band reaches 0 V, inside the output's range")
    elif picture.colours["red"] != picture.colours["selected"] and picture.count("red") > picture.height and not marks:
        failures.append("red without a level beyond the output or a segment not stored")
    return failures


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    found = check(sys.argv[1], sys.argv[2], sys.argv[3])
    for f in found:
        print("FAILED:", f)
    if not found:
        print("ok")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
