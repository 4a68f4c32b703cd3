#!/usr/bin/python3
"""Independent reader of the Kova calibration files and EEPROM records.

Usage: kova_records.py FILE...
       kova_records.py --fixture PROGRAM

A file named *.eeprom is an amplifier EEPROM image: page 0 holds the version
record, board 0's scale record starts at page 4 (4096 bytes) and its C-fast
record at page 20 (10240 bytes); board 1's pages (60 and 76) are expected
erased. Each record has its ID, a byte-sum checksum at 16 taken with that
field zero, the writer's byte order at 20 and its data from byte 32. Other
files are single-block calibration files: an 18-byte ID, header version 203
(read above 511: the other byte order), data offset 282 and length (2048 or
9228), a dd-Mon-yyyy date and the byte-sum checksum at 276. Prints the fields
it checks and exits 1 naming the first fault. With --fixture it runs the
program, which writes the files of both byte orders and an EEPROM image.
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


def byte_sum(data, checksum_at):
    return (sum(data) - sum(data[checksum_at:checksum_at + 4])) & 0xFFFFFFFF


def scale_fields(data, order):
    """A few fields of the scale data block at their file offsets."""
    f = lambda at: struct.unpack_from(order + "f", data, at)[0]
    h = lambda at: struct.unpack_from(order + "H", data, at)[0]
    fields = {
        "range_gains": tuple(round(f(20 + 24 * k), 1) for k in range(3)),
        "probe_resistors": tuple(h(2 + 24 * k) for k in range(3)),
        "kRs": f(208),
        "kVpOffset": f(228),
        "CSlowLin_MaxIndex": h(250),
        "GSeriesLin_MaxIndex": h(458),
        "GSeriesLin_Factor3": f(458 + 44 + 12),
        "RsCompLin_Switch1": h(986 + 6),
        "serial": text(data[1332:1338]),
        "VmonX100Factor": f(1370),
        "RefGainTrimDac": struct.unpack_from(order + "h", data, 1434)[0],
    }
    if fields["CSlowLin_MaxIndex"] != 31 or fields["GSeriesLin_MaxIndex"] != 3:
        raise RecordError("table sizes %r" % (fields,))
    return fields


def check_defaults(fields):
    """The fixture writes the default scale: its constants must come back."""
    if abs(fields["kVpOffset"] - 10240.0) > 1e-3 or fields["GSeriesLin_Factor3"] != 100.0:
        raise RecordError("defaults lost %r" % (fields,))


def calibration_file(path):
    data = open(path, "rb").read()
    ident = text(data[0:18])
    order = "<"
    if struct.unpack_from("<H", data, 18)[0] > 511:
        order = ">"
    version, kind, offset, length = struct.unpack_from(order + "HHii", data, 18)
    if version != 203 or kind != 0 or offset != 282:
        raise RecordError("%s: header %r" % (path, (version, kind, offset)))
    if len(data) != 282 + length:
        raise RecordError("%s: %d bytes for data length %d" % (path, len(data), length))
    date = text(data[30:42])
    if len(date) != 11 or date[2] != "-" or date[6] != "-":
        raise RecordError("%s: date %r" % (path, date))
    stored = struct.unpack_from(order + "I", data, 276)[0]
    if stored != byte_sum(data, 276):
        raise RecordError("%s: checksum" % path)
    block = data[282:]
    if ident == "Kova5-Scale":
        if length != 2048:
            raise RecordError("%s: scale data length %d" % (path, length))
        fields = scale_fields(block, order)
    elif ident == "Kova5-CFast":
        if length != 9228:
            raise RecordError("%s: C-fast data length %d" % (path, length))
        values = struct.unpack_from(order + "2307f", block, 0)
        fields = {"first": values[0:3], "last": values[2306]}
    else:
        raise RecordError("%s: ID %r" % (path, ident))
    print("%s: %s order=%s date=%s %r" % (os.path.basename(path), ident, order, date, fields))
    return ident, order, fields


def eeprom_record(image, page, size, ident, empty):
    record = image[page * 256:page * 256 + size]
    if len(record) != size:
        raise RecordError("record at page %d cut short" % page)
    if record[20] == empty:
        return None
    if text(record[0:16]) != ident:
        raise RecordError("page %d: ID %r, not %s" % (page, text(record[0:16]), ident))
    if record[20] not in (0, 1):
        raise RecordError("page %d: byte order %d" % (page, record[20]))
    order = "<" if record[20] == 1 else ">"
    if struct.unpack_from(order + "I", record, 16)[0] != byte_sum(record, 16):
        raise RecordError("page %d: checksum" % page)
    if any(record[21:32]):
        raise RecordError("page %d: header bytes 21-31 not zero" % page)
    return order, record[32:]


def eeprom(path):
    image = open(path, "rb").read()
    if image[0:11] != b"EEPROM_Kova":
        raise RecordError("page 0 is no version record")
    version = text(image[16:25])
    scale = eeprom_record(image, 4, 4096, "KovaScaleID", 255)
    cfast = eeprom_record(image, 20, 10240, "KovaCFastID", 173)
    if scale is None or cfast is None:
        raise RecordError("board 0's records are missing")
    fields = scale_fields(scale[1], scale[0])
    date = text(scale[1][1398:1414])
    if any(scale[1][2048:]):
        raise RecordError("scale record not zero behind its data")
    values = struct.unpack_from(cfast[0] + "2307f", cfast[1], 0)
    if any(cfast[1][2307 * 4:]):
        raise RecordError("C-fast record not zero behind its values")
    if eeprom_record(image, 60, 4096, "KovaScaleID", 255) is not None:
        raise RecordError("board 1's scale record should read empty")
    try:
        eeprom_record(image, 76, 10240, "KovaCFastID", 173)
        raise RecordError("an erased C-fast record must not pass")
    except RecordError as error:
        if "ID" not in str(error):
            raise
    print("%s: version=%s scale date=%s %r cfast last=%r" % (os.path.basename(path), version, date, fields,
                                                             values[2306]))
    return version, date, fields, values


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "--fixture":
            with tempfile.TemporaryDirectory() as folder:
                os.environ["QUORIX_HOME"] = folder
                out = subprocess.run([argv[2], folder], check=True, capture_output=True,
                                     text=True).stdout.splitlines()
                if len(out) != 5:
                    raise RecordError("fixture printed %r" % out)
                results = [calibration_file(p) for p in out[0:4]]
                if [r[1] for r in results] != ["<", ">", "<", ">"]:
                    raise RecordError("byte orders %r" % [r[1] for r in results])
                if results[0][2] != results[1][2] or results[2][2] != results[3][2]:
                    raise RecordError("the two byte orders read differently")
                if results[0][2]["kRs"] != 20480.0 or results[0][2]["serial"] != "654321":
                    raise RecordError("scale values %r" % results[0][2])
                for r in results[0:2]:
                    check_defaults(r[2])
                version, date, fields, values = eeprom(out[4])
                check_defaults(fields)
                if version != "654321T" or date != "12-Dec-2026" or values[2306] != 2306 * 0.25:
                    raise RecordError("EEPROM contents %r" % ((version, date, values[2306]),))
        elif len(argv) >= 2:
            for path in argv[1:]:
                (eeprom if path.endswith(".eeprom") else calibration_file)(path)
        else:
            print(__doc__)
            return 2
    except (RecordError, OSError, struct.error, subprocess.CalledProcessError) as error:
        print("FAULT %s" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
