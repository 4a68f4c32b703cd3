#!/usr/bin/python3
"""Independent reader of the Zento 50 records.

Usage: zn5_records.py --state FILE | --scale FILE | --version FILE ...
       zn5_records.py --fixture PROGRAM

A state block is one or two 200-byte images: "Z7STATE" at 0, the version
900 at 8, the writer's byte order at 68 (1 little-endian), the kind byte 7
(the Zento 50 family) at 106, the serial number at 112 and the offset of the
next image (200, else 0) at 160. A scale image is 1024 bytes: "Z5SCALE" at
0, the checksum at 32 (the sum of all bytes with the checksum's four taken
as 0), the byte order at 36 (173: an empty record), the letter at 38, byte
39 and bytes 602..1023 zero. A version page is 256 bytes: "EEPROM_ZN500"
padded with NULs to 16, then six digits and the version letter, the rest 0.
Prints the fields it checks and exits 1 naming the first fault. With
--fixture it runs the program, which writes all of them, and checks the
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
    if data[at:at + 8] != b"Z7STATE\0":
        raise RecordError("state ID at %d" % at)
    o = order(data[at + 68])
    (version,) = struct.unpack_from(o + "i", data, at + 8)
    if version != 900:
        raise RecordError("state version %d" % version)
    if data[at + 106] != 7:
        raise RecordError("kind %d is not the Zento 50 family" % data[at + 106])
    (einitial,) = struct.unpack_from(o + "d", data, at + 12)
    (clamp,) = struct.unpack_from(o + "d", data, at + 168)
    (stimbw,) = struct.unpack_from(o + "f", data, at + 184)
    (next_at,) = struct.unpack_from(o + "h", data, at + 160)
    if any(data[at + i] for i in range(60, 68)):
        raise RecordError("bytes 60..67 not zero")
    return {"order": o, "EInitial": einitial, "ClampGain": clamp, "StimFilterBandwidth": stimbw, "next": next_at,
            "range": data[at + 89], "letter": chr(data[at + 96]), "index": data[at + 97],
            "serial": text(data[at + 112:at + 120])}


def state_block(data):
    if len(data) not in (200, 400):
        raise RecordError("state block of %d bytes" % len(data))
    first = state_image(data, 0)
    images = [first]
    if first["next"] != 0:
        if first["next"] != 200 or len(data) != 400:
            raise RecordError("next image at %d in %d bytes" % (first["next"], len(data)))
        images.append(state_image(data, 200))
    return images


def scale_image(data):
    if len(data) != 1024:
        raise RecordError("scale image of %d bytes" % len(data))
    if data[36] == 173:
        return {"empty": True}
    o = order(data[36])
    if data[0:8] != b"Z5SCALE\0":
        raise RecordError("scale ID")
    (stored,) = struct.unpack_from(o + "I", data, 32)
    computed = sum(data) - sum(data[32:36])
    if stored != computed:
        raise RecordError("checksum %d, bytes sum to %d" % (stored, computed))
    if data[39] != 0 or any(data[602:1024]):
        raise RecordError("reserved bytes not zero")
    real = lambda at: struct.unpack_from(o + "d", data, at)[0]
    card = lambda at: struct.unpack_from(o + "H", data, at)[0]
    return {"empty": False, "order": o, "serial": text(data[24:32]), "letter": chr(data[38]),
            "date": text(data[8:24]), "MuxGain": real(40), "MuxOffset": real(48),
            "CurrentOutFactor": [real(208 + 8 * r) for r in range(12)],
            "CurrentOffsetDac": [card(482 + 2 * r) for r in range(12)],
            "InitDacFactor": [real(520), real(528)], "SubtrDacFactor": [real(544 + 8 * i) for i in range(6)],
            "OCPOffsetDac": card(600)}


def version_page(data):
    if len(data) != 256:
        raise RecordError("version page of %d bytes" % len(data))
    if data[0:16] != b"EEPROM_ZN500" + b"\0" * 4:
        raise RecordError("version identifier")
    version = text(data[16:25])
    if len(version) != 7 or not version[:6].isdigit() or version[6] not in "ABC":
        raise RecordError("version text %r" % version)
    if any(data[16 + len(version):256]):
        raise RecordError("bytes after the version text not zero")
    return {"serial": version[:6], "letter": version[6]}


def expect(what, got, want):
    if isinstance(want, float):
        ok = abs(got - want) <= 1e-12 * max(1.0, abs(want))
    else:
        ok = got == want
    if not ok:
        raise RecordError("%s is %r, expected %r" % (what, got, want))


def fixture(program):
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([program, folder], check=True)
        read = lambda name: open(os.path.join(folder, name), "rb").read()
        orders = set()
        for name in ("state.zn5", "state-swapped.zn5"):
            images = state_block(read(name))
            expect(name + " images", len(images), 2)
            for i, s in enumerate(images):
                expect(name + " serial", s["serial"], "523817")
                expect(name + " letter", s["letter"], "B")
                expect(name + " index", s["index"], i)
                expect(name + " EInitial", s["EInitial"], 0.25 + i)
                expect(name + " range", s["range"], 5 + i)
                expect(name + " ClampGain", s["ClampGain"], 1.5)
                expect(name + " StimFilterBandwidth", s["StimFilterBandwidth"], 20000.0)
            orders.add(images[0]["order"])
        expect("state byte orders", len(orders), 2)
        orders = set()
        for name in ("scale.img", "scale-swapped.img"):
            s = scale_image(read(name))
            expect(name + " serial", s["serial"], "523817")
            expect(name + " letter", s["letter"], "B")
            expect(name + " MuxGain", s["MuxGain"], 1.0123)
            expect(name + " CurrentOffsetDac[11]", s["CurrentOffsetDac"][11], 2101)
            expect(name + " SubtrDacFactor[1][2]", s["SubtrDacFactor"][5], 499000.0)
            expect(name + " OCPOffsetDac", s["OCPOffsetDac"], 131)
            expect(name + " InitDacFactor", s["InitDacFactor"], [0.9765625, 0.9765625])
            orders.add(s["order"])
        expect("scale byte orders", len(orders), 2)
        expect("empty record", scale_image(read("scale-empty.img"))["empty"], True)
        v = version_page(read("version-sim.img"))
        expect("simulated serial", v["serial"], "580001")
        expect("simulated letter", v["letter"], "C")
        little, big = scale_image(read("scale-sim.img")), scale_image(read("scale-sim-big.img"))
        expect("simulated orders", (little["order"], big["order"]), ("<", ">"))
        for key in ("MuxGain", "MuxOffset", "CurrentOutFactor", "InitDacFactor", "SubtrDacFactor"):
            expect("simulated " + key, big[key], little[key])
        expect("simulated SubtrDacFactor", little["SubtrDacFactor"][:3], [50.0, 5000.0, 500000.0])
        if not 0.9 < little["MuxGain"] < 1.1:
            raise RecordError("simulated MuxGain %r" % little["MuxGain"])
        print("zn5 records: state, scale, empty, version and factory images of both byte orders check out")


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "--fixture":
            fixture(argv[2])
            return 0
        if len(argv) < 3 or len(argv) % 2 == 0:
            print(__doc__)
            return 2
        readers = {"--state": state_block, "--scale": scale_image, "--version": version_page}
        for kind, name in zip(argv[1::2], argv[2::2]):
            if kind not in readers:
                print(__doc__)
                return 2
            print(name, readers[kind](open(name, "rb").read()))
        return 0
    except (RecordError, struct.error, subprocess.CalledProcessError, OSError) as e:
        print("zn5 records: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
