#!/usr/bin/env python3
"""Reads the amplifier-state blocks a series stores (two records of the
Zento 70 layout, 168 bytes each, or of the Zento 50 layout, 200 bytes each)
with nothing but the record tables, in either byte order, and checks every
field at its offset and that every byte no field names is zero.

    state_blocks.py --fixture PROGRAM   runs PROGRAM to write the blocks, checks them
    state_blocks.py FILE...             prints the records of the blocks
"""
import os
import struct
import subprocess
import sys
import tempfile

# offset, struct code, name: the common part of both layouts
COMMON = [
    (0, "8s", "StateID"), (8, "i", "StateVersion"), (12, "d", "EInitial"), (20, "d", "IInitial"),
    (28, "d", "IRCompensation"), (36, "d", "CurrentBandwidth"), (44, "d", "ElectrodeArea"), (52, "d", "PH"),
    (68, "B", "LittleEndian"), (72, "B", "SpareFlag"), (75, "B", "IRCompOn"), (76, "B", "Overload"),
    (83, "B", "CellMode"), (84, "B", "AmplMode"), (85, "B", "ElectrodeMode"), (91, "B", "RelativeMode"),
    (92, "B", "EZeroMode"), (93, "B", "RefElectrode"), (96, "c", "VersionLetter"), (97, "B", "AmplIndex"),
    (98, "B", "HasSecondAmpl"), (102, "B", "TakeOverOnModeSwitch"), (103, "B", "BoardType"),
    (105, "B", "BoosterActive"), (106, "B", "KindCode"), (107, "B", "Remote"), (109, "B", "BoosterPresent"),
    (110, "B", "IsSecondAmpl"), (111, "B", "CalibrationState"), (112, "8s", "SerialNumber"),
    (120, "d", "CurrentGain"), (128, "d", "AnodicCharge"), (136, "d", "CathodicCharge"), (144, "d", "EZero"),
    (152, "h", "StimDac"), (154, "h", "VoltageAdc"), (156, "h", "CurrentAdc"), (158, "h", "MuxAdc"),
    (160, "h", "NextRecord"), (166, "h", "TestDac"),
]
ZENTO70 = [
    (69, "B", "TestIntegrator"), (70, "B", "VoltageNotch"), (71, "B", "CurrentNotch"),
    (73, "B", "ExtPreAmpPresent"), (74, "B", "ExtPreAmpActive"), (77, "B", "CurrentRange"),
    (78, "B", "CurrF1Bandwidth"), (79, "B", "ControlBandwidth"), (80, "B", "VoltageFilter"),
    (81, "B", "StimFilter"), (82, "B", "ExternalInput"), (86, "B", "DiskMuxChannel"), (87, "B", "F2Input"),
    (88, "B", "RingMuxPathOn"), (89, "B", "CurrFilterResponse"), (94, "c", "CodeChar1"), (95, "c", "CodeChar2"),
    (99, "B", "RingMuxChannel"), (100, "H", "Capabilities"), (162, "B", "VoltageRange"),
    (164, "B", "CurrFilterLastResponse"), (165, "B", "EEPROMKind"),
]
ZENTO50 = [
    (69, "B", "ActiveBoard"), (70, "B", "CurrOutAmplGain"), (71, "B", "RefToWE"), (77, "B", "VoltOutAmplGain"),
    (78, "B", "StimInScale"), (79, "B", "MuxOutPath"), (80, "B", "TestDacPath"), (81, "B", "ModelCell"),
    (82, "B", "ControlBandwidth5"), (86, "B", "CurrentFilter"), (87, "B", "VoltageFilter5"),
    (88, "B", "StimFilter5"), (89, "B", "CurrentRange5"), (90, "B", "RangeIndex"), (94, "B", "Feedback"),
    (95, "B", "MuxChannel"), (99, "B", "VoltageSubtractOn"), (100, "H", "Options"),
    (104, "B", "CurrentSubtractOn"), (108, "B", "Kova6Board"), (162, "B", "RefToGround"), (163, "B", "MuxX100"),
    (164, "B", "StimToCE"), (165, "B", "SubtractionActive"), (168, "d", "ClampGain"),
    (176, "d", "SubtractionValue"), (184, "f", "StimFilterBandwidth"), (188, "f", "VoltageBandwidth"),
]
LAYOUTS = {168: ZENTO70, 200: ZENTO50}


class RecordError(Exception):
    pass


def record(data, at, size):
    """One record; its byte order is the one its flag at 68 names."""
    image = data[at:at + size]
    if len(image) < size:
        raise RecordError("record at %d cut short" % at)
    if image[68] not in (0, 1):
        raise RecordError("byte-order flag %d" % image[68])
    order = "<" if image[68] else ">"
    fields = COMMON + LAYOUTS[size]
    named = set()
    values = {"order": order}
    for offset, code, name in fields:
        (value,) = struct.unpack_from(order + code, image, offset)
        values[name] = value
        named.update(range(offset, offset + struct.calcsize(code)))
    stray = [i for i in range(size) if i not in named and image[i]]
    if stray:
        raise RecordError("bytes %s named by no field are not zero" % stray)
    return values


def block(data):
    """The two records of a series' block; the layout by the kind code at 106."""
    if len(data) < 168:
        raise RecordError("block of %d bytes" % len(data))
    size = 200 if data[106] == 7 else 168
    first = record(data, 0, size)
    if first["NextRecord"] == 0:
        return [first]
    if first["NextRecord"] != size:
        raise RecordError("second record at %d in a block of %d-byte records" % (first["NextRecord"], size))
    return [first, record(data, size, size)]


def expected(index, zento50):
    """What the fixture program stores in record index."""
    e = {
        "StateID": b"Z7STATE\0", "StateVersion": 900, "EInitial": 0.125 + index, "IInitial": -2.5e-6,
        "IRCompensation": 12.5, "CurrentBandwidth": 1000.0 + index, "ElectrodeArea": 0.5, "PH": 7.25,
        "SpareFlag": 1, "IRCompOn": 1, "Overload": 1, "CellMode": 2, "AmplMode": 1, "ElectrodeMode": 1,
        "RelativeMode": 1, "EZeroMode": 2, "RefElectrode": 3, "VersionLetter": b"N", "AmplIndex": index,
        "HasSecondAmpl": 1, "TakeOverOnModeSwitch": 1, "BoardType": 3, "BoosterActive": 1,
        # memory kind 7 keeps its code; 1 (Zento 70 on USB) is written as 6
        "KindCode": 7 if zento50 else 6, "Remote": 1, "BoosterPresent": 2, "IsSecondAmpl": index,
        "CalibrationState": 2, "SerialNumber": b"123456B\0", "CurrentGain": 1.0e7, "AnodicCharge": 1.5e-3,
        "CathodicCharge": -2.5e-3, "EZero": 0.2, "StimDac": 2 + index, "VoltageAdc": 1, "CurrentAdc": 4,
        "MuxAdc": 7, "NextRecord": 200 if zento50 else 168, "TestDac": 5,
    }
    if zento50:
        e.update({
            "ActiveBoard": 1, "CurrOutAmplGain": 2, "RefToWE": 1, "VoltOutAmplGain": 3, "StimInScale": 2,
            "MuxOutPath": 4, "TestDacPath": 5, "ModelCell": 3, "ControlBandwidth5": 6, "CurrentFilter": 7,
            "VoltageFilter5": 8, "StimFilter5": 9, "CurrentRange5": 10, "RangeIndex": 11, "Feedback": 12,
            "MuxChannel": 13, "VoltageSubtractOn": 1, "Options": 0x4321, "CurrentSubtractOn": 1, "Kova6Board": 1,
            "RefToGround": 1, "MuxX100": 1, "StimToCE": 1, "SubtractionActive": 1, "ClampGain": 2.5,
            "SubtractionValue": -0.75, "StimFilterBandwidth": 5000.0, "VoltageBandwidth": 2000.0,
        })
    else:
        e.update({
            "TestIntegrator": 1, "VoltageNotch": 1, "CurrentNotch": 1, "ExtPreAmpPresent": 1,
            "ExtPreAmpActive": 1, "CurrentRange": 9, "CurrF1Bandwidth": 3, "ControlBandwidth": 5,
            "VoltageFilter": 2, "StimFilter": 4, "ExternalInput": 2, "DiskMuxChannel": 6, "F2Input": 1,
            "RingMuxPathOn": 1, "CurrFilterResponse": 1, "CodeChar1": b"A", "CodeChar2": b"B",
            "RingMuxChannel": 8, "Capabilities": 0x1234, "VoltageRange": 2, "CurrFilterLastResponse": 2,
            "EEPROMKind": 1,
        })
    return e


def compare(name, records, zento50, order):
    failures = []
    for index, r in enumerate(records):
        if r["order"] != order:
            failures.append("%s record %d: byte order %s" % (name, index, r["order"]))
        for field, value in expected(index, zento50).items():
            if r[field] != value:
                failures.append("%s record %d: %s is %r, expected %r" % (name, index, field, r[field], value))
    return failures


def fixture(program):
    host = "<" if sys.byteorder == "little" else ">"
    other = ">" if host == "<" else "<"
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([program, folder], check=True)
        for layout, zento50 in (("zento70", False), ("zento50", True)):
            for kind, order in (("native", host), ("swapped", other)):
                name = "%s_%s.blk" % (layout, kind)
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                if len(data) != 400:
                    failures.append("%s: %d bytes" % (name, len(data)))
                    continue
                records = block(data)
                if len(records) != 2:
                    failures.append("%s: %d records" % (name, len(records)))
                failures += compare(name, records, zento50, order)
                used = 2 * (200 if zento50 else 168)
                if any(data[used:]):
                    failures.append("%s: bytes after the two records not zero" % name)
        with open(os.path.join(folder, "generation8.blk"), "rb") as f:
            old = f.read()
        # The older series record keeps the first 104 bytes of one record,
        # with no second record after it.
        padded = old + bytes(168 - len(old))
        try:
            r = record(padded, 0, 168)
            want = expected(0, False)
            for field, value in want.items():
                offset = next(o for o, _, n in COMMON + ZENTO70 if n == field)
                if offset >= len(old):
                    value = bytes(len(value)) if isinstance(value, bytes) else 0
                if r[field] != value:
                    failures.append("generation8.blk: %s is %r, expected %r" % (field, r[field], value))
        except RecordError as e:
            failures.append("generation8.blk: %s" % e)
    for f in failures:
        print(f)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--fixture":
        return fixture(argv[2])
    for path in argv[1:]:
        with open(path, "rb") as f:
            for index, r in enumerate(block(f.read())):
                print(path, index, r)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except RecordError as e:
        print(e)
        sys.exit(1)
