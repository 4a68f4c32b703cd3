#!/usr/bin/python3
"""Independent reader of the Tavi 4+4 device-information record.

Usage: tavi44_record.py EEPROM_FILE [EXPECTED_SERIAL]
       tavi44_record.py --fixture PROGRAM

Walks the 512-byte record at byte 15872 of a unit's EEPROM image field by
field (little-endian): the unit serial number as a USB string descriptor,
device serial, description, the integers, the calibration arrays, revision,
firmware, production, version text, checksum and write date. Checks what
every valid record must hold and prints the fields; exits 1 naming the first
fault. With --fixture it runs the program (which leaves two images in a
temporary folder: one written by the simulator's factory, one by Quorix) and
checks both.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

ADDRESS = 15872
SIZE = 512


class RecordError(Exception):
    pass


def text_field(record, offset, size):
    raw = record[offset:offset + size]
    end = raw.find(b"\0")
    if end < 0:
        raise RecordError("text at %d has no NUL" % offset)
    if any(raw[end:]):
        raise RecordError("text at %d is not NUL-padded" % offset)
    return raw[:end].decode("ascii")


def walk(record):
    if len(record) != SIZE:
        raise RecordError("record of %d bytes" % len(record))
    fields = {}
    # Unit serial: descriptor length, type 3, UTF-16LE characters, zeros.
    length, kind = record[0], record[1]
    if kind != 3:
        raise RecordError("descriptor type %d" % kind)
    if length != 2 + 2 * 15:
        raise RecordError("descriptor length %d" % length)
    chars = struct.unpack_from("<15H", record, 2)
    if any(c > 0x7F for c in chars):
        raise RecordError("descriptor character beyond ASCII")
    serial = "".join(chr(c) for c in chars)
    if any(record[length:32]):
        raise RecordError("bytes after the descriptor")
    if not (serial.isdigit() and len(serial) == 15):
        raise RecordError("unit serial %r is not 15 digits" % serial)
    fields["unit_serial_number"] = serial
    fields["device_serial_number"] = text_field(record, 32, 32)
    fields["description"] = text_field(record, 64, 32)
    names = ["model", "unit_count", "unit_index", "input_fifo_size", "output_fifo_size",
             "sequence_counter_delay", "pipeline_length", "reserved"]
    for name, value in zip(names, struct.unpack_from("<8i", record, 96)):
        fields[name] = value
    for name, offset, count in (("input_calibration_scale", 128, 9), ("input_calibration_offset", 200, 9),
                                ("output_calibration_scale", 272, 5), ("output_calibration_offset", 312, 5)):
        values = struct.unpack_from("<%dd" % count, record, offset)
        if not all(math.isfinite(v) for v in values):
            raise RecordError("%s not finite" % name)
        fields[name] = values
    if any(record[352:384]):
        raise RecordError("reserved bytes 352..383 not zero")
    fields["revision"], fields["firmware"], fields["production"] = struct.unpack_from("<3i", record, 384)
    fields["EEPROM_version"] = text_field(record, 396, 4)
    (fields["checksum"],) = struct.unpack_from("<I", record, 400)
    fields["write_date"] = text_field(record, 404, 32)
    if any(record[436:512]):
        raise RecordError("reserved bytes 436..511 not zero")
    computed = (sum(record) - sum(record[400:404])) % (1 << 32)
    fields["computed_checksum"] = computed
    return fields


def check(fields):
    if fields["description"] != "VORN Tavi44":
        raise RecordError("description %r" % fields["description"])
    if fields["EEPROM_version"] not in ("v01", "v02", "v03"):
        raise RecordError("version %r" % fields["EEPROM_version"])
    if fields["EEPROM_version"] == "v03" and fields["checksum"] not in (0, fields["computed_checksum"]):
        raise RecordError("checksum %d, computed %d" % (fields["checksum"], fields["computed_checksum"]))
    serial = fields["unit_serial_number"]
    digits = "%02d%02d%04d" % (fields["revision"] % 100, fields["firmware"] % 100, fields["production"] % 10000)
    if serial[6:14] != digits:
        raise RecordError("serial %s does not repeat revision, firmware and production %s" % (serial, digits))
    count, index = fields["unit_count"], fields["unit_index"]
    unit_type = "0" if count <= 1 else ("1" if index == 0 else "2")
    if serial[14] != unit_type:
        raise RecordError("serial %s: unit type digit should be %s" % (serial, unit_type))
    if index == 0 and fields["device_serial_number"] != serial:
        raise RecordError("first unit's device serial %r" % fields["device_serial_number"])
    if not (0 <= index < count):
        raise RecordError("unit index %d of %d" % (index, count))


def read_record(path):
    with open(path, "rb") as f:
        image = f.read()
    if len(image) < ADDRESS + SIZE:
        raise RecordError("%s: image of %d bytes" % (path, len(image)))
    return image[ADDRESS:ADDRESS + SIZE]


def report(path, expected_serial=None):
    fields = walk(read_record(path))
    check(fields)
    if expected_serial is not None and fields["unit_serial_number"] != expected_serial:
        raise RecordError("serial %s, expected %s" % (fields["unit_serial_number"], expected_serial))
    for name in ("unit_serial_number", "device_serial_number", "description", "unit_count", "unit_index",
                 "revision", "firmware", "production", "EEPROM_version", "checksum", "write_date"):
        print("%s %s" % (name, fields[name]))
    return fields


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "--fixture":
            with tempfile.TemporaryDirectory() as folder:
                os.environ["QUORIX_HOME"] = folder
                out = subprocess.run([argv[2], folder], check=True, capture_output=True, text=True).stdout.splitlines()
                if len(out) != 2:
                    raise RecordError("fixture printed %r" % out)
                factory = report(out[0], "440001010800010")
                ours = report(out[1], "123456020800330")
                if ours["EEPROM_version"] != "v03" or ours["checksum"] != ours["computed_checksum"]:
                    raise RecordError("our record must be v03 with its checksum")
                if not ours["write_date"]:
                    raise RecordError("our record has no write date")
                if factory["input_calibration_scale"] == (0.0003125,) * 9:
                    raise RecordError("the factory calibration should correct hidden errors")
        elif len(argv) in (2, 3):
            report(argv[1], argv[2] if len(argv) == 3 else None)
        else:
            print(__doc__)
            return 2
    except (RecordError, OSError, subprocess.CalledProcessError) as error:
        print("FAULT %s" % error)
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
