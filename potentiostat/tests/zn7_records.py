#!/usr/bin/python3
"""Independent reader of the Zento 70 ".ZN7" state and scale files.

Usage: zn7_records.py FILE...
       zn7_records.py --fixture PROGRAM

A state file is one or two 168-byte images: "Z7STATE" at 0, the version
(900 or 812) at 8, the writer's byte order at 68 (1 little-endian), the
kind byte at 106, the serial number at 112 and the offset of the next image
(168, else 0) at 160. A scale file is one 316-byte image or two at 0 and 320:
"Z7SCALE" at 0, the version (910, 900, 802) at 8, the byte order at 12, the
letter at 13 and six serial characters at 14, bytes 316..319 zero. Prints the
fields it checks and exits 1 naming the first fault. With --fixture it runs
the program, which writes both kinds in both byte orders, and checks the
values the program put in.
"""
import os
import struct
import subprocess
import sys
import tempfile


class RecordError(Exception):
    pass


def text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def order(flag):
    if flag not in (0, 1):
        raise RecordError("byte-order flag %d" % flag)
    return "<" if flag == 1 else ">"


def state_image(data, at):
    if data[at:at + 7] != b"Z7STATE":
        raise RecordError("state ID at %d" % at)
    o = order(data[at + 68])
    (version,) = struct.unpack_from(o + "i", data, at + 8)
    if version not in (900, 812):
        raise RecordError("state version %d" % version)
    (einitial,) = struct.unpack_from(o + "d", data, at + 12)
    (anodic,) = struct.unpack_from(o + "d", data, at + 128)
    stim, next_at, test = (struct.unpack_from(o + "h", data, at + off)[0] for off in (152, 160, 166))
    (caps,) = struct.unpack_from(o + "H", data, at + 100)
    if any(data[at + i] for i in range(60, 68)):
        raise RecordError("bytes 60..67 not zero")
    return {"order": o, "version": version, "EInitial": einitial, "AnodicCharge": anodic, "StimDac": stim,
            "next": next_at, "TestDac": test, "Capabilities": caps, "kind": data[at + 106],
            "letter": chr(data[at + 96]), "index": data[at + 97], "serial": text(data[at + 112:at + 120])}


def state_file(data):
    if len(data) not in (168, 336):
        raise RecordError("state file of %d bytes" % len(data))
    first = state_image(data, 0)
    images = [first]
    if first["next"]:
        if first["next"] != 168 or len(data) < 336:
            raise RecordError("next-image offset %d" % first["next"])
        images.append(state_image(data, 168))
    return images


def scale_image(data, at):
    if data[at:at + 7] != b"Z7SCALE":
        raise RecordError("scale ID at %d" % at)
    o = order(data[at + 12])
    (version,) = struct.unpack_from(o + "i", data, at + 8)
    if version not in (910, 900, 802):
        raise RecordError("scale version %d" % version)
    diff = struct.unpack_from(o + "12H", data, at + 56)
    (headstage,) = struct.unpack_from(o + "d", data, at + 184)
    stim = struct.unpack_from(o + "6H", data, at + 192)
    if any(data[at + i] for i in range(306, 316)):
        raise RecordError("scale tail not zero")
    return {"order": o, "version": version, "letter": chr(data[at + 13]), "serial": text(data[at + 14:at + 20]),
            "DiffAmpOffset": diff, "HeadstageValue": headstage, "StimFilterDac": stim}


def scale_file(data):
    if len(data) == 316:
        return [scale_image(data, 0)]
    if len(data) != 640:
        raise RecordError("scale file of %d bytes" % len(data))
    if any(data[316:320]):
        raise RecordError("bytes 316..319 not zero")
    return [scale_image(data, 0), scale_image(data, 320)]


def walk(path):
    with open(path, "rb") as f:
        data = f.read()
    records = state_file(data) if data[:7] == b"Z7STATE" else scale_file(data)
    for r in records:
        print(os.path.basename(path), r)
    return records


def fixture(program):
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([program, folder], check=True)
        native = "<" if sys.byteorder == "little" else ">"
        for name in ("ST654321.ZN7", "ST-swapped.ZN7"):
            states = walk(os.path.join(folder, name))
            if len(states) != 2:
                raise RecordError(name + ": two images expected")
            for i, s in enumerate(states):
                if (s["order"] == native) != (name == "ST654321.ZN7"):
                    raise RecordError(name + ": byte order")
                expect = {"version": 900, "EInitial": 0.5 + i, "AnodicCharge": 1.5e-3, "StimDac": 3 - i,
                          "next": 168, "TestDac": 10, "Capabilities": 250, "kind": 6, "letter": "N",
                          "index": i, "serial": "654321"}
                for key, value in expect.items():
                    if s[key] != value:
                        raise RecordError("%s image %d: %s is %r, not %r" % (name, i, key, s[key], value))
        for name in ("SC654321.ZN7", "SC-swapped.ZN7"):
            scales = walk(os.path.join(folder, name))
            if len(scales) != 2:
                raise RecordError(name + ": two records expected")
            for i, s in enumerate(scales):
                if (s["order"] == native) != (name == "SC654321.ZN7"):
                    raise RecordError(name + ": byte order")
                expect = {"version": 910, "letter": "N", "serial": "654321", "HeadstageValue": 2e-12,
                          "StimFilterDac": (300, 1400, 2200, 3100, 3700, 4095)}
                for key, value in expect.items():
                    if s[key] != value:
                        raise RecordError("%s record %d: %s is %r, not %r" % (name, i, key, s[key], value))
                if s["DiffAmpOffset"][11] != (1999, 1888)[i] or s["DiffAmpOffset"][0] != 2047:
                    raise RecordError("%s record %d: DiffAmpOffset %r" % (name, i, s["DiffAmpOffset"]))


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "--fixture":
            fixture(argv[2])
        elif len(argv) > 1:
            for path in argv[1:]:
                walk(path)
        else:
            print(__doc__)
            return 2
    except (RecordError, struct.error, subprocess.CalledProcessError) as e:
        print("FAULT:", e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
