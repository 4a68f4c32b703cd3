#!/usr/bin/python3
"""Writes a file set of the older generation 8 without the program's code.

usage:
  v8_set.py set BASE [VERSION] [big]
      BASE.pgf  stimulus tree (root 2, sequences 408, segments 50 bytes)
      BASE.pul  data tree (root 438, group 106, series 440, sweep 216 bytes;
                versions 5 and 6: series 286, sweep 104 bytes)
      BASE.dat  "DATA" and the samples the sweeps point at
  VERSION is the data tree's version (default 8); big writes big-endian.
Prints "written", else "error ..." with exit code 1.

The set (every trace 1000 points unless said otherwise):
  sequences  1 "Step": 1 AD trace, interval 1e-4, AdcChannel 9, DacChannel 5,
               three segments
             2 "Photo": 2 AD traces (second on AD 1, unit "V"), 2 leaks,
               AdcChannelCount 2, interval 5e-5, trigger 1 on DA 2 at
               segment 2 + 1e-3 s, segments of classes 0, 2, 0, 3
             3 "Scan": scan-rate mode, exponential increment, three
               triggers (codes 4, 7, 16), a ramp and a sine segment
  group 1    "G1", experiment 3
    series 1 mode 1, holding 0.02, cell potential -0.05, Trace1Unit "A",
             noise 1e-12, pressure 12, user parameters "Temp"/"C" 21.5 and
             "pH"/"" 7.2; sweeps:
             1 StimCount 2, photometry only (10 real32 points)
             2 StimCount 2, leak and photometry
             3 StimCount 2, leak, second trace and photometry
    series 2 mode 0, holding 0.03, no sweeps
    series 3 mode 5, cell potential -0.04; sweep 1 StimCount 9 (missing)
    series 4 mode 1, holding 0.01, cell potential -0.05; sweep 1 StimCount 2
             (the later holding -0.06 of sequence 2), second trace only
  Samples: main trace k = sweep*100 + k % 100 (int16), leak the negative,
  second trace 2 x main, photometry 0.5 x k (real32), each sweep's blocks
  directly behind each other from its FileOffset.
"""
import struct
import sys

MAGIC = 0x54726565
POINTS = 1000
PHOTO = 10


def fail(text):
    print("error " + text)
    sys.exit(1)


def text(buf, at, value, size):
    data = value.encode("mac_roman")[:size]
    buf[at:at + len(data)] = data


def tree(o, sizes, records):
    """records: (level, bytes, children) in file order."""
    out = struct.pack(o + "ii", MAGIC, len(sizes)) + struct.pack(o + "%di" % len(sizes), *sizes)
    for level, data, children in records:
        if len(data) != sizes[level]:
            fail("level %d record of %d bytes" % (level, len(data)))
        out += bytes(data) + struct.pack(o + "i", children)
    return out


def segment(o, cls, voltage, duration, dvf=1.0, dvi=0.0, dtf=1.0, dti=0.0, holding=False):
    return struct.pack(o + "B?dddddd", cls, holding, voltage, duration, dvf, dvi, dtf, dti)


def sequence(o, name, interval, sweeps, leaks=0, adc_traces=1, triggers=(), flags=0, adc=0, dac=0,
             second_adc=1, adc_unit="A", second_unit="V", adc_count=0, dac_count=0, increment=0,
             exponential=False, ampl_mode=0):
    s = bytearray(408)
    text(s, 14, name, 14)
    struct.pack_into(o + "d", s, 28, interval)
    struct.pack_into(o + "d", s, 36, 0.5)  # FilterFactor
    struct.pack_into(o + "d", s, 44, 1.0)  # SweepInterval
    struct.pack_into(o + "i", s, 52, sweeps)
    struct.pack_into(o + "i", s, 90, leaks)
    struct.pack_into(o + "d", s, 94, 0.25)  # LeakSize
    struct.pack_into(o + "d", s, 102, -0.08)  # LeakHolding
    for i, (seg, time, length, ampl, code) in enumerate(triggers):
        at = 120 + 28 * i
        struct.pack_into(o + "hddd", s, at, seg, time, length, ampl)
        struct.pack_into(o + "H", s, at + 26, code)
    struct.pack_into(o + "h", s, 204, len(triggers))
    struct.pack_into(o + "hh", s, 206, 1, 2)  # RelevantX/YSegment
    struct.pack_into(o + "BB", s, 210, 0, increment)  # WriteMode, IncrementMode
    struct.pack_into(o + "h", s, 220, adc_traces)
    struct.pack_into(o + "B", s, 223, 0)  # StimScaleMode
    struct.pack_into(o + "?", s, 225, exponential)
    struct.pack_into(o + "hhh", s, 226, dac, adc, second_adc)
    text(s, 232, adc_unit, 2)
    text(s, 234, second_unit, 2)
    struct.pack_into(o + "H", s, 242, flags)
    struct.pack_into(o + "dd", s, 244, 0.01, 0.005)  # LockInPeriod, LockInAmplitude
    struct.pack_into(o + "B", s, 366, ampl_mode)
    struct.pack_into(o + "hh", s, 368, adc_count, dac_count)
    return s


def pgf(o):
    step = sequence(o, "Step", 1e-4, 3, adc=9, dac=5)
    photo = sequence(o, "Photo", 5e-5, 3, leaks=2, adc_traces=2, triggers=[(2, 1e-3, 1e-3, 5.0, 2)],
                     adc_count=2, dac_count=1)
    scan = sequence(o, "Scan", 1e-4, 2, triggers=[(1, 0.0, 1e-3, 1.0, 4), (1, 0.0, 1e-3, 2.0, 0x0107),
                                                   (1, 0.0, 1e-3, 3.0, 16)],
                    flags=0x8000, exponential=True, increment=1)
    records = [(0, struct.pack(o + "h", 8), 3),
               (1, step, 3), (2, segment(o, 0, -0.07, 0.01, holding=True), 0),
               (2, segment(o, 0, 0.02, 0.05, dvi=0.01), 0), (2, segment(o, 0, -0.07, 0.01, holding=True), 0),
               (1, photo, 4), (2, segment(o, 0, -0.07, 0.01), 0), (2, segment(o, 2, 0.0, 0.002), 0),
               (2, segment(o, 0, 0.01, 0.03), 0), (2, segment(o, 3, 0.04, 0.02), 0),
               (1, scan, 2), (2, segment(o, 1, 0.5, 0.01, dvf=1.0, dti=0.1, dtf=2.0), 0),
               (2, segment(o, 4, 0.1, 0.02), 0)]
    return tree(o, [2, 408, 50], records)


def pul_root(o):
    r = bytearray(438)
    struct.pack_into(o + "h", r, 0, 0)  # version, set by the caller
    text(r, 2, "v8.80", 14)
    text(r, 16, "aux", 14)
    text(r, 30, "old experiment", 400)
    struct.pack_into(o + "d", r, 430, 1.25e9)
    return r


def group(o):
    g = bytearray(106)
    text(g, 0, "G1", 14)
    text(g, 14, "first group", 80)
    struct.pack_into(o + "i", g, 94, 3)
    struct.pack_into(o + "d", g, 98, 9.0)
    return g


def amplifier_state(o, s, at):
    """The first 104 bytes of a Zento 70 state record, the part the older
    series record keeps."""
    text(s, at, "Z7STATE", 8)
    struct.pack_into(o + "i", s, at + 8, 900)
    struct.pack_into(o + "dd", s, at + 12, 0.125, -2.5e-6)  # EInitial, IInitial
    s[at + 68] = 1 if o == "<" else 0  # LittleEndian
    s[at + 77] = 9  # CurrentRange
    s[at + 83] = 2  # CellMode
    s[at + 96] = ord("N")  # VersionLetter
    struct.pack_into(o + "H", s, at + 100, 0x1234)  # Capabilities


def series(o, short, mode, holding, cell, t):
    if short:
        s = bytearray(286)
        struct.pack_into(o + "dd", s, 0, t, 3000.0)
        struct.pack_into(o + "dd", s, 32, holding, cell)
        struct.pack_into(o + "ddd", s, 56, 5e6, 1e9, 1e-12)
        struct.pack_into(o + "B", s, 80, mode)
        struct.pack_into(o + "dd", s, 82, 22.0, 12.0)
        text(s, 98, "series comment", 80)
        amplifier_state(o, s, 178)
        struct.pack_into(o + "hh", s, 282, 4, 5)
        return s
    s = bytearray(440)
    struct.pack_into(o + "dddddddddd", s, 0, t, 3000.0, holding, cell, 5e6, 1e9, 1e-12, 22.0, 12.0, 21.5)
    text(s, 80, "Temp", 14)
    text(s, 94, "C", 2)
    struct.pack_into(o + "d", s, 96, 7.2)
    text(s, 104, "pH", 14)
    struct.pack_into(o + "BB", s, 120, mode, 0)
    text(s, 122, "series comment", 80)
    amplifier_state(o, s, 202)
    struct.pack_into(o + "ii", s, 306, 4, 5)
    text(s, 314, "A", 2)
    text(s, 316, "", 2)
    struct.pack_into(o + "d", s, 350, 0.75)  # SweepCarryReal
    struct.pack_into(o + "ddddd", s, 398, 1.0, 2.0, 3.0, 4.0, 5.0)
    struct.pack_into(o + "BB", s, 438, 1, 0)
    return s


def sweep(o, short, stim, count, offset, leak, second, photo):
    s = bytearray(104 if short else 216)
    struct.pack_into(o + "diii??", s, 0, 100.0 + count, stim, count, 1, leak, second)
    text(s, 22, "sw%d" % count, 14)
    struct.pack_into(o + "ii", s, 36, POINTS, offset)
    struct.pack_into(o + "ddddddd", s, 48, 1e-12, 1e-3, 2e-11, 1e-8, 5e6, 1e-9, 3.0)
    if short:
        return s
    struct.pack_into(o + "i", s, 120, POINTS)
    flags = 1 << 3
    if o == "<":
        flags |= 1 << 4
    struct.pack_into(o + "H", s, 128, flags)
    struct.pack_into(o + "i", s, 130, PHOTO if photo else 0)
    struct.pack_into(o + "B", s, 174, 0)
    struct.pack_into(o + "ddd", s, 176, 7.5, 0.0, 0.0)
    struct.pack_into(o + "dd", s, 200, 11.0, 12.0)
    return s


def main():
    if len(sys.argv) < 3 or sys.argv[1] != "set":
        fail(__doc__)
    base = sys.argv[2]
    version = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    o = ">" if len(sys.argv) > 4 and sys.argv[4] == "big" else "<"
    short = version in (5, 6)
    dat = bytearray(b"DATA")
    sweeps = []  # (series index, record)

    def add(number, stim, leak, second, photo):
        offset = len(dat)
        main_trace = [number * 100 + k % 100 for k in range(POINTS)]
        blocks = [main_trace]
        if leak:
            blocks.append([-v for v in main_trace])
        if second:
            blocks.append([2 * v for v in main_trace])
        for block in blocks:
            dat.extend(struct.pack(o + "%dh" % POINTS, *block))
        if photo:
            dat.extend(struct.pack(o + "%df" % PHOTO, *[0.5 * k for k in range(PHOTO)]))
        return sweep(o, short, stim, number, offset, leak, second, photo)

    s1 = [add(1, 2, False, False, True), add(2, 2, True, False, True), add(3, 2, True, True, True)]
    s3 = [add(1, 9, False, False, False)]
    s4 = [add(1, 2, False, True, False)]
    root = pul_root(o)
    struct.pack_into(o + "h", root, 0, version)
    sizes = [438, 106, 286 if short else 440, 104 if short else 216]
    records = [(0, root, 1), (1, group(o), 4),
               (2, series(o, short, 1, 0.02, -0.05, 10.0), 3)] + [(3, s, 0) for s in s1] + \
              [(2, series(o, short, 0, 0.03, 0.0, 20.0), 0),
               (2, series(o, short, 5, 0.0, -0.04, 30.0), 1)] + [(3, s, 0) for s in s3] + \
              [(2, series(o, short, 1, 0.01, -0.05, 40.0), 1)] + [(3, s, 0) for s in s4]
    open(base + ".pul", "wb").write(tree(o, sizes, records))
    open(base + ".pgf", "wb").write(pgf(o))
    open(base + ".dat", "wb").write(bytes(dat))
    print("written")


if __name__ == "__main__":
    main()
