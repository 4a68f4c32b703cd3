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

The EEPROM image of a simulated Zento 70 is either the small one (128 bytes,
the identification "serial + letter" from 0) or the large, paged one: page 0
"EEPROM_ZN" with the identification at 16, and from page 4 (byte 1024) the
scale record of 1024 bytes: "ZN_ScaleID" at 0, the sum of all its bytes
(taken with this field zero) as a CARD32 at 16, the date at 20, the byte
order at 44 (1 little-endian, 0 big-endian, 173 a record never written) and
the scale image(s) at 64 (and 64 + 320 on the two-amplifier letters E, H, K,
N), each matching the identification's serial and letter.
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


def identification(raw):
    ident = text(raw)
    if len(ident) != 7 or not ident[:6].isdigit() or not "A" <= ident[6] <= "N":
        raise RecordError("identification %r" % ident)
    return ident


def eeprom_image(data):
    if len(data) == 128:
        return [{"kind": "small", "id": identification(data[:16])}]
    if len(data) < 2048 or len(data) % 256:
        raise RecordError("EEPROM image of %d bytes" % len(data))
    if data[:10] != b"EEPROM_ZN\0":
        raise RecordError("page 0 ID")
    ident = identification(data[16:32])
    record = data[1024:2048]
    flag = record[44]
    if flag == 173:
        return [{"kind": "large", "id": ident, "scale": "empty"}]
    if record[:11] != b"ZN_ScaleID\0":
        raise RecordError("scale record ID")
    o = order(flag)
    (stored,) = struct.unpack_from(o + "I", record, 16)
    summed = sum(record[:16]) + sum(record[20:])
    if stored != summed:
        raise RecordError("checksum %d, the bytes sum to %d" % (stored, summed))
    images = [scale_image(record, 64)]
    if ident[6] in "EHKN":
        if any(record[64 + 316:64 + 320]):
            raise RecordError("bytes 316..319 of the record's images not zero")
        images.append(scale_image(record, 64 + 320))
    for i in images:
        if i["serial"] != ident[:6] or i["letter"] != ident[6]:
            raise RecordError("scale image of %s%s in the EEPROM of %s" % (i["serial"], i["letter"], ident))
    return [dict(kind="large", id=ident, date=text(record[20:44]), **i) for i in images]


def walk(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".eep"):
        records = eeprom_image(data)
    else:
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
        large = walk(os.path.join(folder, "N-large.eep"))
        if len(large) != 2 or any(r["id"] != "654321N" or r["version"] != 910 for r in large):
            raise RecordError("N-large.eep: %r" % large)
        # The factory trimmed the disk's potential offset of range 0 (-3 mV in
        # 50 uV steps) and left the ring's current gain trims in the middle.
        if large[0]["DiffAmpOffset"][0] != 2047 - 60:
            raise RecordError("N-large.eep: disk DiffAmpOffset %r" % (large[0]["DiffAmpOffset"],))
        empty = walk(os.path.join(folder, "K-empty.eep"))
        if empty != [{"kind": "large", "id": "654321K", "scale": "empty"}]:
            raise RecordError("K-empty.eep: %r" % empty)
        small = walk(os.path.join(folder, "L-small.eep"))
        if small != [{"kind": "small", "id": "654321L"}]:
            raise RecordError("L-small.eep: %r" % small)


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
