#!/usr/bin/python3
"""Walks a PICT version 2 picture opcode by opcode and prints one line per
opcode with its decoded arguments, so a test can compare what was recorded.

Usage: pict_walker.py FILE [--clipboard]
A file has 512 bytes ahead of the picture; --clipboard reads the bare picture.
Written from the format's description alone, with nothing but struct.
Exits 1 with a message on stderr when the picture breaks the format.
"""
import struct
import sys


class Bad(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Bad("runs past the end at %d (wants %d)" % (self.pos, n))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def s16(self):
        return struct.unpack(">h", self.take(2))[0]

    def s32(self):
        return struct.unpack(">i", self.take(4))[0]

    def rect(self):
        return struct.unpack(">hhhh", self.take(8))

    def point(self):
        return struct.unpack(">hh", self.take(4))

    def align(self):
        if self.pos % 2:
            self.take(1)


def fmt(*values):
    return " ".join(str(v) for v in values)


def region(r):
    size = r.u16()
    box = r.rect()
    if size < 10 or size % 2:
        raise Bad("region size %d" % size)
    text = fmt(*box)
    if size == 10:
        return text
    end = r.pos + size - 10
    lines = []
    while True:
        v = r.s16()
        if v == 0x7FFF:
            break
        xs = []
        while True:
            x = r.s16()
            if x == 0x7FFF:
                break
            xs.append(x)
        if len(xs) % 2:
            raise Bad("odd inversion points on line %d" % v)
        lines.append("%d:%s" % (v, ",".join(str(x) for x in xs)))
    if r.pos != end:
        raise Bad("region data of %d bytes, %d used" % (size - 10, r.pos - (end - size + 10)))
    return text + " inv " + " ".join(lines)


def polygon(r):
    size = r.u16()
    box = r.rect()
    if size < 10 or (size - 10) % 4:
        raise Bad("polygon size %d" % size)
    points = [r.point() for _ in range((size - 10) // 4)]
    return fmt(len(points), *box) + " pts " + " ".join("%d,%d" % p for p in points)


def text(raw):
    out = []
    for b in raw:
        if 32 <= b < 127 and b != 0x5C:
            out.append(chr(b))
        else:
            out.append("\\x%02X" % b)
    return '"' + "".join(out) + '"'


def unpack_bits(packed, wanted):
    out = bytearray()
    i = 0
    while i < len(packed) and len(out) < wanted:
        c = struct.unpack(">b", packed[i:i + 1])[0]
        i += 1
        if c >= 0:
            out += packed[i:i + c + 1]
            i += c + 1
        elif c != -128:
            out += packed[i:i + 1] * (1 - c)
            i += 1
    if len(out) != wanted or i != len(packed):
        raise Bad("PackBits row of %d bytes unpacks to %d, not %d" % (len(packed), len(out), wanted))
    return out


def direct_bits(r, with_mask):
    base = r.s32()
    if base != 0xFF:
        raise Bad("direct bits without baseAddr 0xFF")
    row_bytes = r.u16() & 0x3FFF
    bounds = r.rect()
    _version, pack_type = r.s16(), r.s16()
    _pack_size, hres, vres = r.s32(), r.s32(), r.s32()
    pixel_type, pixel_size, cmp_count, cmp_size = r.s16(), r.s16(), r.s16(), r.s16()
    r.take(12)
    src, dst = r.rect(), r.rect()
    mode = r.s16()
    mask = (" mask " + region(r)) if with_mask else ""
    if pixel_type != 16 or pixel_size != 32 or cmp_size != 8 or hres != 72 << 16 or vres != 72 << 16:
        raise Bad("not a 32-bit direct pixel map at 72 dpi")
    w, h = bounds[3] - bounds[1], bounds[2] - bounds[0]
    inked = 0
    for _ in range(h):
        if row_bytes < 8 or pack_type == 1:
            row = r.take(row_bytes)
            pixels = [tuple(row[4 * x + 1:4 * x + 4]) for x in range(w)]
        elif pack_type == 4:
            count = r.u16() if row_bytes > 250 else r.u8()
            planes = unpack_bits(r.take(count), cmp_count * w)
            skip = w if cmp_count == 4 else 0
            pixels = [(planes[skip + x], planes[skip + w + x], planes[skip + 2 * w + x]) for x in range(w)]
        else:
            raise Bad("pack type %d" % pack_type)
        inked += sum(1 for p in pixels if p != (255, 255, 255))
    return fmt("bounds", *bounds) + " " + fmt("src", *src) + " " + fmt("dst", *dst) + fmt(" mode", mode) + \
        mask + fmt(" inked", inked)


SHAPES = {0x30: "Rect", 0x40: "RRect", 0x50: "Oval", 0x60: "Arc", 0x70: "Poly", 0x80: "Rgn"}
VERBS = ["frame", "paint", "erase", "invert", "fill"]


def walk(pic):
    out = []
    r = Reader(pic)
    pic_size = r.u16()
    frame = r.rect()
    if pic_size != len(pic) & 0xFFFF:
        raise Bad("picSize %d for %d bytes" % (pic_size, len(pic)))
    out.append(fmt("frame", *frame))
    if r.u16() != 0x0011 or r.u16() != 0x02FF:
        raise Bad("not a version 2 picture")
    out.append("version 2")
    first = True
    while True:
        r.align()
        op = r.u16()
        if first:
            if op != 0x0C00:
                raise Bad("no header opcode after the version")
            version, _reserved = r.s16(), r.s16()
            hres, vres = r.s32(), r.s32()
            src = r.rect()
            r.take(4)
            out.append(fmt("header", version, hres / 65536, vres / 65536, *src).replace(".0", ""))
            first = False
            continue
        if op == 0x00FF:
            out.append("end")
            break
        base = op & 0xFFF0 if 0x30 <= op < 0x90 else None
        if base is not None and (op & 0xF) <= 4:
            name = VERBS[op & 0xF] + SHAPES[base]
            if base == 0x70:
                out.append(name + " " + polygon(r))
            elif base == 0x80:
                out.append(name + " " + region(r))
            elif base == 0x60:
                box = r.rect()
                out.append(fmt(name, *box, r.s16(), r.s16()))
            else:
                out.append(fmt(name, *r.rect()))
        elif op == 0x0001:
            out.append("clip " + region(r))
        elif op in (0x0002, 0x0009, 0x000A):
            out.append({2: "bkPat", 9: "pnPat", 10: "fillPat"}[op] + " " + r.take(8).hex())
        elif op == 0x0003:
            out.append(fmt("txFont", r.s16()))
        elif op == 0x0004:
            out.append(fmt("txFace", r.u8()))
        elif op == 0x0005:
            out.append(fmt("txMode", r.s16()))
        elif op == 0x0007:
            out.append(fmt("pnSize", *r.point()))
        elif op == 0x0008:
            out.append(fmt("pnMode", r.s16()))
        elif op == 0x000B:
            out.append(fmt("ovSize", *r.point()))
        elif op == 0x000C:
            out.append(fmt("origin", r.s16(), r.s16()))
        elif op == 0x000D:
            out.append(fmt("txSize", r.s16()))
        elif op in (0x001A, 0x001B):
            out.append(("rgbFg " if op == 0x1A else "rgbBk ") + "%04x %04x %04x" % (r.u16(), r.u16(), r.u16()))
        elif op == 0x0020:
            out.append(fmt("line", *r.point(), *r.point()))
        elif op == 0x0028:
            at = r.point()
            out.append(fmt("longText", *at) + " " + text(r.take(r.u8())))
        elif op == 0x002C:
            length = r.u16()
            end = r.pos + length
            font, n = r.s16(), r.u8()
            name = r.take(n).decode("mac_roman")
            if r.pos != end:
                raise Bad("fontName length %d" % length)
            out.append(fmt("fontName", font, name))
        elif op in (0x009A, 0x009B):
            out.append(("directBitsRgn " if op == 0x9B else "directBitsRect ") + direct_bits(r, op == 0x9B))
        elif op == 0x00A0:
            out.append(fmt("shortComment", r.s16()))
        elif op == 0x00A1:
            kind, size = r.s16(), r.u16()
            out.append(fmt("longComment", kind, size, r.take(size).hex()))
        else:
            raise Bad("opcode 0x%04X at %d is not one a recorder of ours writes" % (op, r.pos - 2))
    if r.pos != len(pic):
        raise Bad("%d bytes after the end opcode" % (len(pic) - r.pos))
    return out


def main():
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    if "--clipboard" not in sys.argv[2:]:
        if len(data) < 512 or any(data[:512]):
            sys.stderr.write("no 512 zero bytes ahead of the picture\n")
            return 1
        data = data[512:]
    try:
        for line in walk(data):
            print(line)
    except Bad as e:
        sys.stderr.write("bad picture: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
