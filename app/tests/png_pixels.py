"""Reads the screenshots the program writes, for the scripts that run it: the
pixels of an 8-bit RGB or RGBA PNG without any library beyond zlib."""
import struct
import zlib


class PngError(Exception):
    pass


def read_png_rgb(path):
    """Width, height and the pixels (RGB bytes, row by row) of an 8-bit,
    non-interlaced RGB or RGBA PNG; PngError names what is wrong otherwise."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PngError("%s is no PNG" % path)
    pos, idat, width, height, ctype = 8, b"", 0, 0, -1
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise PngError("bad CRC of the %s chunk in %s" % (kind.decode("latin-1"), path))
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body[:13])
            if depth != 8 or ctype not in (2, 6) or interlace != 0:
                raise PngError("%s: depth %d, colour type %d, interlace %d" % (path, depth, ctype, interlace))
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    channels = 3 if ctype == 2 else 4
    stride = width * channels
    pixels, prev, p = bytearray(), bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        if channels == 4:
            rgb = bytearray(width * 3)
            for k in range(3):
                rgb[k::3] = line[k::4]
            pixels += rgb
        else:
            pixels += line
        prev = line
    return width, height, bytes(pixels)
