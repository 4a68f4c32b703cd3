/*
 * Records drawing on a port as a version 2 picture byte stream, plays such a stream back into the
 * current port scaled onto a destination rectangle, and turns a closed picture into file bytes.
 * OpenCPicture_GfxPict installs the recording procedures together with a picture whose state
 * mirrors what the stream has already set, so each Sync function writes an opcode only for an
 * attribute that changed. DrawPicture_GfxPict resets the port to that same starting state, walks
 * the opcodes with a bounds-checked Reader, and restores the port afterwards.
 * PictFileBytes_GfxPict renders a closed picture to pixels and stores them ahead of a filtered
 * copy of the recorded opcodes.
 */
#include "platform/gfx/GfxPict.h"

#include "platform/gfx/GfxFonts.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

namespace {

// Opcodes of version 2 pictures.
constexpr uint16_t OpNop = 0x0000;
constexpr uint16_t OpClip = 0x0001;
constexpr uint16_t OpBkPat = 0x0002;
constexpr uint16_t OpTxFont = 0x0003;
constexpr uint16_t OpTxFace = 0x0004;
constexpr uint16_t OpTxMode = 0x0005;
constexpr uint16_t OpPnSize = 0x0007;
constexpr uint16_t OpPnMode = 0x0008;
constexpr uint16_t OpPnPat = 0x0009;
constexpr uint16_t OpFillPat = 0x000A;
constexpr uint16_t OpOvSize = 0x000B;
constexpr uint16_t OpOrigin = 0x000C;
constexpr uint16_t OpTxSize = 0x000D;
constexpr uint16_t OpFgColor = 0x000E;
constexpr uint16_t OpBkColor = 0x000F;
constexpr uint16_t OpVersion = 0x0011;
constexpr uint16_t OpRGBFgCol = 0x001A;
constexpr uint16_t OpRGBBkCol = 0x001B;
constexpr uint16_t OpLine = 0x0020;
constexpr uint16_t OpLineFrom = 0x0021;
constexpr uint16_t OpShortLine = 0x0022;
constexpr uint16_t OpShortLineFrom = 0x0023;
constexpr uint16_t OpLongText = 0x0028;
constexpr uint16_t OpDHText = 0x0029;
constexpr uint16_t OpDVText = 0x002A;
constexpr uint16_t OpDHDVText = 0x002B;
constexpr uint16_t OpFontName = 0x002C;
constexpr uint16_t OpDirectBitsRect = 0x009A;
constexpr uint16_t OpDirectBitsRgn = 0x009B;
constexpr uint16_t OpShortComment = 0x00A0;
constexpr uint16_t OpLongComment = 0x00A1;
constexpr uint16_t OpEndPic = 0x00FF;
constexpr uint16_t OpHeader = 0x0C00;
// Shapes: kind base + verb (frame, paint, erase, invert, fill); + 8 for the
// forms that repeat the last shape of the kind.
constexpr uint16_t kShapeBase[6] = {0x0030, 0x0040, 0x0050, 0x0060, 0x0070, 0x0080};

// Serves three roles: the word that ends a scan line and a whole region, the "same as before"
// terminator ReadRegion stops on, and the largest size a 16-bit size word may hold.
constexpr int16_t kWideOpen = 32767;

// ---------------------------------------------------------------------------
// Writing.

void Put8(GfxPicture& pic, uint8_t b)
{
    pic.data.push_back(b);
}

// Big-endian; only the low 16 bits survive, so -2 is written as 0xFF 0xFE.
void Put16(GfxPicture& pic, int32_t v)
{
    pic.data.push_back(uint8_t((v >> 8) & 0xFF));
    pic.data.push_back(uint8_t(v & 0xFF));
}

// High word first, as Reader::S32 reads it back.
void Put32(GfxPicture& pic, int64_t v)
{
    Put16(pic, int32_t((v >> 16) & 0xFFFF));
    Put16(pic, int32_t(v & 0xFFFF));
}

void PutRect(GfxPicture& pic, const GfxRect& r)
{
    // Top, left, bottom, right: the order Reader::Rect expects.
    Put16(pic, r.top);
    Put16(pic, r.left);
    Put16(pic, r.bottom);
    Put16(pic, r.right);
}

void PutPoint(GfxPicture& pic, GfxPoint pt)
{
    // Vertical before horizontal, matching Reader::Point.
    Put16(pic, pt.v);
    Put16(pic, pt.h);
}

void PutPattern(GfxPicture& pic, const GfxPattern& pat)
{
    for (uint8_t b : pat.pat)
        Put8(pic, b);
}

// Opcodes start on even offsets: data of odd length is padded.
void Op(GfxPicture& pic, uint16_t op)
{
    // The pad byte keeps every opcode on an even offset; Reader::Align skips the same byte during
    // playback.
    if (pic.data.size() % 2)
        Put8(pic, 0);
    Put16(pic, op);
}

// A region in QuickDraw's form: rgnSize and rgnBBox, and for anything but a
// rectangle the inversion points of every scan line where the region's
// outline changes (each line: v, the sorted h values, 0x7FFF), ending 0x7FFF.
std::vector<int16_t> EncodeRegion(const GfxRegion& rgn)
{
    std::vector<int16_t> words;
    // An empty region or a single rectangle needs no words: a size of 10 is the rectangle form,
    // which ReadRegion turns back into a rectangle region.
    if (rgn.rects.size() <= 1)
        return words;
    // Every distinct top and bottom edge is a scan line where the outline may change.
    std::vector<int32_t> ys;
    for (const GfxRect& r : rgn.rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<int32_t> previous, current, inversions;
    for (int32_t y : ys) {
        current.clear();
        for (const GfxRect& r : rgn.rects)
            if (r.top <= y && r.bottom > y) {
                current.push_back(r.left);
                current.push_back(r.right);
            }
        std::sort(current.begin(), current.end());
        inversions.clear();
        // Both lists are sorted, as std::set_symmetric_difference requires. Worked example:
        // rectangles (top 0, left 0, bottom 10, right 10) and (top 10, left 0, bottom 20, right 5)
        // give ys 0, 10, 20 and the words 0,0,10,7FFF then 10,5,10,7FFF then 20,0,5,7FFF, followed
        // by the final 7FFF.
        std::set_symmetric_difference(previous.begin(), previous.end(), current.begin(), current.end(),
                                      std::back_inserter(inversions));
        // A scan line whose covered spans equal the previous one's adds nothing.
        if (!inversions.empty()) {
            words.push_back(int16_t(y));
            for (int32_t x : inversions)
                words.push_back(int16_t(x));
            words.push_back(kWideOpen);
        }
        previous = current;
    }
    words.push_back(kWideOpen);
    return words;
}

void PutRegion(GfxPicture& pic, const GfxRegion& rgn)
{
    std::vector<int16_t> words = EncodeRegion(rgn);
    // The size word counts itself and the 8-byte box, so more than 16378 words would exceed 32767.
    if (10 + 2 * words.size() > size_t(kWideOpen))
        words.clear();  // beyond the format's size: its bounding box stands for it
    Put16(pic, int32_t(10 + 2 * words.size()));
    PutRect(pic, rgn.rgnBBox);
    for (int16_t w : words)
        Put16(pic, w);
}

bool SameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool SamePattern(const GfxPattern& a, const GfxPattern& b)
{
    return std::memcmp(a.pat, b.pat, 8) == 0;
}

void SyncClip(GfxPicture& pic, const GfxPort& port)
{
    // The first call after StartState always writes, because clipWritten starts false; after that
    // the clip is written again only when the port's clip differs from the one last written.
    if (pic.state.clipWritten && EqualRgn_Gfx(pic.state.clipRgn, port.clipRgn))
        return;
    Op(pic, OpClip);
    PutRegion(pic, port.clipRgn);
    pic.state.clipRgn = port.clipRgn;
    pic.state.clipWritten = true;
}

void SyncColors(GfxPicture& pic, const GfxPort& port)
{
    // Only the RGB colour opcodes are written, with all three 16-bit channels each time a colour
    // changes.
    if (!SameColor(pic.state.fgColor, port.rgbFgColor)) {
        Op(pic, OpRGBFgCol);
        Put16(pic, port.rgbFgColor.red);
        Put16(pic, port.rgbFgColor.green);
        Put16(pic, port.rgbFgColor.blue);
        pic.state.fgColor = port.rgbFgColor;
    }
    if (!SameColor(pic.state.bkColor, port.rgbBkColor)) {
        Op(pic, OpRGBBkCol);
        Put16(pic, port.rgbBkColor.red);
        Put16(pic, port.rgbBkColor.green);
        Put16(pic, port.rgbBkColor.blue);
        pic.state.bkColor = port.rgbBkColor;
    }
}

void SyncPen(GfxPicture& pic, const GfxPort& port)
{
    // Lines, frames and paints all depend on pen size, mode and pattern, plus both colours.
    if (pic.state.pnSize.h != port.pnSize.h || pic.state.pnSize.v != port.pnSize.v) {
        Op(pic, OpPnSize);
        PutPoint(pic, port.pnSize);
        pic.state.pnSize = port.pnSize;
    }
    if (pic.state.pnMode != port.pnMode) {
        Op(pic, OpPnMode);
        Put16(pic, port.pnMode);
        pic.state.pnMode = port.pnMode;
    }
    if (!SamePattern(pic.state.pnPat, port.pnPat)) {
        Op(pic, OpPnPat);
        PutPattern(pic, port.pnPat);
        pic.state.pnPat = port.pnPat;
    }
    SyncColors(pic, port);
}

void SyncBack(GfxPicture& pic, const GfxPort& port)
{
    // Erasing draws with the background pattern, so only that pattern and the colours need
    // syncing.
    if (!SamePattern(pic.state.bkPat, port.bkPat)) {
        Op(pic, OpBkPat);
        PutPattern(pic, port.bkPat);
        pic.state.bkPat = port.bkPat;
    }
    SyncColors(pic, port);
}

void SyncFill(GfxPicture& pic, const GfxPort& port, const GfxPattern& pat)
{
    // The pattern is whatever the caller passes, either the shape's own or the port's, so the
    // recorded fill pattern follows each shape.
    if (!SamePattern(pic.state.fillPat, pat)) {
        Op(pic, OpFillPat);
        PutPattern(pic, pat);
        pic.state.fillPat = pat;
    }
    SyncColors(pic, port);
}

void SyncText(GfxPicture& pic, const GfxPort& port)
{
    // namedFont is tracked apart from txFont and starts at -1, so the first text writes a name
    // even for font 0 (for "Chicago" the length word is 2 + 1 + 7 = 10). An unknown number yields
    // an empty name and no opcode, but namedFont is still updated, so the lookup is not repeated
    // for every text.
    if (pic.state.namedFont != port.txFont) {
        // The font's name goes with its number, so that other readers find it.
        char name[64];
        GetFontName_GfxFonts(port.txFont, name, int32_t(sizeof(name)) - 1);
        const int32_t length = int32_t(std::strlen(name));
        if (length > 0) {
            Op(pic, OpFontName);
            // The length counts the 2-byte font number, the name's length byte and its characters.
            Put16(pic, 2 + 1 + length);
            Put16(pic, port.txFont);
            Put8(pic, uint8_t(length));
            for (int32_t i = 0; i < length; ++i)
                Put8(pic, uint8_t(name[i]));
        }
        pic.state.namedFont = port.txFont;
    }
    // The number is written after its name, so the reader's name table already holds the entry
    // when the font opcode arrives.
    if (pic.state.txFont != port.txFont) {
        Op(pic, OpTxFont);
        Put16(pic, port.txFont);
        pic.state.txFont = port.txFont;
    }
    if (pic.state.txFace != port.txFace) {
        Op(pic, OpTxFace);
        Put8(pic, port.txFace);
        pic.state.txFace = port.txFace;
    }
    if (pic.state.txMode != port.txMode) {
        Op(pic, OpTxMode);
        Put16(pic, port.txMode);
        pic.state.txMode = port.txMode;
    }
    if (pic.state.txSize != port.txSize) {
        Op(pic, OpTxSize);
        Put16(pic, port.txSize);
        pic.state.txSize = port.txSize;
    }
    SyncColors(pic, port);
}

void StartState(GfxPictState& s)
{
    // These values must equal what DrawPicture_GfxPict sets before playing (normal pen, white
    // background, black fill, font 0, plain face, SrcOr, size 0, black on white). An attribute
    // that equals its starting value is never written, so any difference between the two lists
    // makes playback draw with the wrong state.
    s.pnSize = {1, 1};
    s.pnMode = PatCopy_Gfx;
    s.pnPat = BlackPattern_Gfx;
    s.bkPat = WhitePattern_Gfx;
    s.fillPat = BlackPattern_Gfx;
    s.txFont = 0;
    // No font number is -1, so the first text always records a font name.
    s.namedFont = -1;
    s.txFace = 0;
    s.txMode = SrcOr_Gfx;
    s.txSize = 0;
    s.fgColor = {0, 0, 0};
    s.bkColor = {0xFFFF, 0xFFFF, 0xFFFF};
    s.ovSize = {0, 0};
    SetEmptyRgn_Gfx(s.clipRgn);
    s.clipWritten = false;
}

void Finish(GfxPicture& pic)
{
    // The size goes into bytes 0 and 1 as its low 16 bits only; Play never reads it and stops at
    // the end opcode instead.
    Op(pic, OpEndPic);
    const size_t size = pic.data.size();
    pic.data[0] = uint8_t((size >> 8) & 0xFF);
    pic.data[1] = uint8_t(size & 0xFF);
    // A null port marks the picture as closed: DrawPicture_GfxPict and PictFileBytes_GfxPict
    // refuse pictures whose port is still set.
    pic.port = nullptr;
}

// The bottlenecks of a recording port.

void RecordLine(GfxPort& port, GfxPoint from, GfxPoint to)
{
    // Needs port.picSave to be set, as OpenCPicture_GfxPict sets it when it installs these
    // procedures.
    GfxPicture& pic = *port.picSave;
    SyncClip(pic, port);
    SyncPen(pic, port);
    // Every line is written in the full form with both ends; the short and "from" forms are never
    // recorded.
    Op(pic, OpLine);
    PutPoint(pic, from);
    PutPoint(pic, to);
}

void RecordShape(GfxPort& port, const GfxShape& s)
{
    GfxPicture& pic = *port.picSave;
    // The size word is 10 + 4 bytes per point: 8189 points give 32766, while 8190 would give
    // 32770, beyond 32767. Such polygons, and shapes with no polygon, are not recorded at all.
    if (s.kind == ShapePoly_Gfx && (!s.poly || s.poly->polyPoints.size() > 8189))
        return;  // beyond the 16-bit size of a picture's polygon
    SyncClip(pic, port);
    // Invert depends on none of the pen, background or fill state, so nothing beyond the clip is
    // synced for it; the fill verbs use the shape's own pattern when it has one.
    switch (s.verb) {
    case Frame_Gfx:
    case Paint_Gfx: SyncPen(pic, port); break;
    case Erase_Gfx: SyncBack(pic, port); break;
    case Invert_Gfx: break;
    default: SyncFill(pic, port, s.fillPat ? *s.fillPat : port.fillPat); break;
    }
    // Only rounded rectangles use the oval size; it is stored with height as v and width as h, the
    // order Play reads it into ovSize.
    if (s.kind == ShapeRRect_Gfx && (pic.state.ovSize.h != s.ovalWidth || pic.state.ovSize.v != s.ovalHeight)) {
        Op(pic, OpOvSize);
        PutPoint(pic, GfxPoint{s.ovalHeight, s.ovalWidth});
        pic.state.ovSize = {s.ovalHeight, s.ovalWidth};
    }
    // Kind base plus verb; the "same shape" forms (+8) are never written, so every shape carries
    // its full data.
    Op(pic, uint16_t(kShapeBase[s.kind] + s.verb));
    switch (s.kind) {
    case ShapeArc_Gfx:
        PutRect(pic, s.rect);
        Put16(pic, s.startAngle);
        Put16(pic, s.arcAngle);
        break;
    case ShapePoly_Gfx:
        // The size word counts itself, the 8-byte box and 4 bytes per point.
        Put16(pic, int32_t(10 + 4 * s.poly->polyPoints.size()));
        PutRect(pic, s.poly->polyBBox);
        for (const GfxPoint& pt : s.poly->polyPoints)
            PutPoint(pic, pt);
        break;
    case ShapeRgn_Gfx: PutRegion(pic, *s.rgn); break;
    default: PutRect(pic, s.rect); break;
    }
}

void RecordText(GfxPort& port, GfxPoint at, const char* text, int16_t count)
{
    GfxPicture& pic = *port.picSave;
    SyncClip(pic, port);
    SyncText(pic, port);
    // A text opcode holds at most 255 characters; longer texts go in pieces,
    // each at the point where the one before ended.
    GfxPoint loc = at;
    // Worked example: 600 characters go as 255, 255 and 90, each piece drawn at the previous
    // location moved right by the width of the piece before it.
    for (int16_t done = 0; done < count;) {
        const int16_t n = int16_t(std::min<int32_t>(255, count - done));
        Op(pic, OpLongText);
        PutPoint(pic, loc);
        Put8(pic, uint8_t(n));
        for (int16_t i = 0; i < n; ++i)
            Put8(pic, uint8_t(text[done + i]));
        // The vertical position never changes; the horizontal one is clamped so that a very long
        // text cannot wrap the 16-bit coordinate.
        loc.h = int16_t(std::clamp<int32_t>(loc.h + TextWidth_Gfx(text, done, n), -32768, 32767));
        done = int16_t(done + n);
    }
}

// PackBits: runs of three or more equal bytes as (1 - n, byte), the rest as
// (n - 1, n bytes), 128 at most each.
void PackBits(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    // Worked example: bytes A A A A B C give 253 (that is -3) and A for the run of four, then 1,
    // B, C for the two literal bytes.
    size_t i = 0;
    const size_t n = in.size();
    auto runAt = [&](size_t k) {
        size_t j = k + 1;
        // Caps a run at 128 bytes, the most one count byte can repeat.
        while (j < n && in[j] == in[k] && j - k < 128)
            ++j;
        return j - k;
    };
    while (i < n) {
        const size_t run = runAt(i);
        if (run >= 3) {
            out.push_back(uint8_t(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        const size_t start = i;
        // A literal stretch ends before the next run of three, after 128 bytes, or at the end of
        // the input.
        while (i < n && i - start < 128 && runAt(i) < 3)
            ++i;
        out.push_back(uint8_t(i - start - 1));
        out.insert(out.end(), in.begin() + std::ptrdiff_t(start), in.begin() + std::ptrdiff_t(i));
    }
}

// The widest pixel map a picture can hold: its row bytes take 14 bits.
constexpr int32_t kWidestBits = 0x3FFE / 4;

// A direct pixel map of the source's srcRect drawn at dstRect, 32 bits a
// pixel, its rows packed once they are 8 bytes or more.
void PutDirectBits(GfxPicture& pic, const GfxPort& source, const GfxRect& srcRect, const GfxRect& dstRect,
                   int16_t mode, const GfxRegion* maskRgn)
{
    const int32_t w = srcRect.right - srcRect.left, h = srcRect.bottom - srcRect.top;
    // Four bytes per pixel in the header, although packed rows carry only three planes.
    const int32_t rowBytes = 4 * w;
    Op(pic, maskRgn ? OpDirectBitsRgn : OpDirectBitsRect);
    // Only a one-pixel-wide source (4 row bytes) is left unpacked; PlayBits and DirectBitsLength
    // choose the row form by the same rowBytes < 8 test.
    const bool packed = rowBytes >= 8;
    Put32(pic, 0x000000FF);  // baseAddr of a direct pixel map
    // The top bit marks a pixel map; readers mask it off with 0x3FFF.
    Put16(pic, 0x8000 | rowBytes);
    PutRect(pic, srcRect);  // bounds
    Put16(pic, 0);          // pmVersion
    // Pack type 4 means packed component planes, 1 means unpacked pixels.
    Put16(pic, packed ? 4 : 1);
    Put32(pic, 0);  // packSize
    Put32(pic, Fixed72_GfxPict);
    Put32(pic, Fixed72_GfxPict);
    Put16(pic, 16);  // RGBDirect
    Put16(pic, 32);  // pixelSize
    Put16(pic, 3);   // cmpCount
    Put16(pic, 8);   // cmpSize
    Put32(pic, 0);   // planeBytes
    Put32(pic, 0);   // pmTable
    Put32(pic, 0);   // pmReserved
    // Source and destination rectangles, transfer mode and the optional mask follow in the order
    // PlayBits reads them.
    PutRect(pic, srcRect);
    PutRect(pic, dstRect);
    Put16(pic, mode);
    if (maskRgn)
        PutRegion(pic, *maskRgn);
    cairo_surface_t* s = source.surface;
    // The surface is flushed before its pixel memory is read directly.
    cairo_surface_flush(s);
    const int32_t sw = source.portRect.right - source.portRect.left;
    const int32_t sh = source.portRect.bottom - source.portRect.top;
    std::vector<uint8_t> planes(size_t(w) * 3), packedRow;
    for (int32_t y = 0; y < h; ++y) {
        // Rows and columns outside the port's surface read as all-ones pixels, so each plane byte
        // there is 0xFF.
        const int32_t sy = srcRect.top + y - source.portRect.top;
        const uint32_t* row = (sy >= 0 && sy < sh)
            ? reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + sy * cairo_image_surface_get_stride(s))
            : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = srcRect.left + x - source.portRect.left;
            const uint32_t px = (row && sx >= 0 && sx < sw) ? row[sx] : 0xFFFFFFFFu;
            // Each row is laid out as w red bytes, then w green, then w blue, taken from bits
            // 16-23, 8-15 and 0-7 of the 32-bit pixel.
            planes[size_t(x)] = uint8_t(px >> 16);
            planes[size_t(w + x)] = uint8_t(px >> 8);
            planes[size_t(2 * w + x)] = uint8_t(px);
        }
        if (!packed) {
            // Unpacked pixels are four bytes each: a zero byte, then red, green and blue.
            for (int32_t x = 0; x < w; ++x) {
                Put8(pic, 0);
                Put8(pic, planes[size_t(x)]);
                Put8(pic, planes[size_t(w + x)]);
                Put8(pic, planes[size_t(2 * w + x)]);
            }
            continue;
        }
        packedRow.clear();
        PackBits(planes, packedRow);
        // A row whose rowBytes exceeds 250 takes a 16-bit byte count, others an 8-bit one, the
        // same rule the readers use.
        if (rowBytes > 250)
            Put16(pic, int32_t(packedRow.size()));
        else
            Put8(pic, uint8_t(packedRow.size()));
        pic.data.insert(pic.data.end(), packedRow.begin(), packedRow.end());
    }
}

void RecordBits(GfxPort& port, const GfxPort& source, const GfxRect& srcRect, const GfxRect& dstRect, int16_t mode,
                const GfxRegion* maskRgn)
{
    // Anything wider than 4095 columns is not recorded at all; only PictFileBytes_GfxPict splits
    // wide maps into bands.
    if (srcRect.right - srcRect.left > kWidestBits)
        return;  // wider than a picture's pixel map can say
    GfxPicture& pic = *port.picSave;
    SyncClip(pic, port);
    // Copied pixels depend on the colours but not on the pen or text state, so only those are
    // synced.
    SyncColors(pic, port);
    PutDirectBits(pic, source, srcRect, dstRect, mode, maskRgn);
}

void RecordOrigin(GfxPort& port, int16_t dh, int16_t dv)
{
    GfxPicture& pic = *port.picSave;
    // Written without syncing the clip; playback adds dh and dv to the mapping's origin, which
    // shifts every later coordinate.
    Op(pic, OpOrigin);
    Put16(pic, dh);
    Put16(pic, dv);
}

void RecordPortGone(GfxPort& port)
{
    // The picture ends where its port did, complete and playable.
    Finish(*port.picSave);
}

// Aggregate initialisation, so the order of these functions follows the order of GfxPictProcs'
// members.
constexpr GfxPictProcs kRecording = {RecordLine, RecordShape, RecordText, RecordBits, RecordOrigin, RecordPortGone};

// ---------------------------------------------------------------------------
// Reading, every read checked against the picture's end.

struct Reader {
    // The bytes, their count, the read position, and a sticky flag: once any read runs past the
    // end, ok stays false and every later read yields 0.
    const uint8_t* p;
    size_t size;
    size_t pos;
    bool ok;

    // Written as size - pos >= n so that pos + n cannot overflow.
    bool Has(size_t n) const { return ok && pos <= size && size - pos >= n; }
    uint8_t U8()
    {
        if (!Has(1)) {
            ok = false;
            return 0;
        }
        return p[pos++];
    }
    uint16_t U16()
    {
        // The high byte is read in its own statement, which keeps the order of the two reads
        // defined.
        const uint16_t hi = U8();
        return uint16_t(hi << 8 | U8());
    }
    int16_t S16() { return int16_t(U16()); }
    int32_t S32()
    {
        const uint32_t hi = U16();
        return int32_t(hi << 16 | U16());
    }
    void Skip(size_t n)
    {
        // A skip past the end fails without moving the position.
        if (!Has(n))
            ok = false;
        else
            pos += n;
    }
    GfxRect Rect()
    {
        GfxRect r;
        r.top = S16();
        r.left = S16();
        r.bottom = S16();
        r.right = S16();
        return r;
    }
    GfxPoint Point()
    {
        GfxPoint pt;
        pt.v = S16();
        pt.h = S16();
        return pt;
    }
    GfxPattern Pattern()
    {
        GfxPattern pat;
        for (uint8_t& b : pat.pat)
            b = U8();
        return pat;
    }
    void Align()
    {
        // Pairs with Op's padding, which keeps opcodes on even offsets.
        if (pos % 2)
            Skip(1);
    }
};

bool ReadRegion(Reader& in, GfxRegion& rgn)
{
    // The size counts its own word and the 8-byte box, so 10 is the smallest valid size.
    const uint16_t size = in.U16();
    const GfxRect box = in.Rect();
    if (!in.ok || size < 10)
        return false;
    if (size == 10) {
        // The rectangle form has only the box.
        RectRgn_Gfx(rgn, box);
        return true;
    }
    // Region data must be whole words and must lie entirely inside the picture before any of it is
    // read.
    if ((size - 10) % 2 || !in.Has(size - 10u))
        return false;
    const size_t end = in.pos + (size - 10u);
    // Inversion points toggle the outline's edges from their scan line on.
    std::vector<int32_t> edges;
    SetEmptyRgn_Gfx(rgn);
    int32_t bandTop = 0;
    bool first = true;
    GfxRegion band;
    while (in.pos < end) {
        const int16_t y = in.S16();
        if (y == kWideOpen)
            break;
        // Each new scan line below the last one turns the edge pairs in effect since bandTop into
        // rectangles reaching down to y. Tracing the EncodeRegion example: at y 10 the edges 0,10
        // give rectangle rows 0..10, and at y 20 the edges 0,5 give rows 10..20.
        if (!first && y > bandTop) {
            for (size_t k = 0; k + 1 < edges.size(); k += 2) {
                SetRectRgn_Gfx(band, int16_t(edges[k]), int16_t(bandTop), int16_t(edges[k + 1]), y);
                UnionRgn_Gfx(rgn, band, rgn);
            }
        }
        first = false;
        bandTop = y;
        while (in.pos < end) {
            const int16_t x = in.S16();
            if (x == kWideOpen)
                break;
            // The edges stay sorted: a point already present is removed, otherwise it is inserted
            // where it belongs.
            auto at = std::lower_bound(edges.begin(), edges.end(), int32_t(x));
            if (at != edges.end() && *at == x)
                edges.erase(at);
            else
                edges.insert(at, x);
        }
    }
    // Whatever the words held, reading resumes right after the region's declared size.
    in.pos = end;
    return in.ok;
}

bool ReadPolygon(Reader& in, GfxPolygon& poly)
{
    const uint16_t size = in.U16();
    poly.polyBBox = in.Rect();
    // The point data must be whole 4-byte points lying inside the picture.
    if (!in.ok || size < 10 || (size - 10) % 4 || !in.Has(size - 10u))
        return false;
    poly.polyPoints.clear();
    // Worked example: a size of 22 holds (22 - 10) / 4 = 3 points.
    for (int32_t i = 0; i < (size - 10) / 4; ++i)
        poly.polyPoints.push_back(in.Point());
    return in.ok;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Rounds toward negative infinity, unlike C++ division: -7 / 2 gives -4, not -3. b must not be
    // 0.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int16_t Clamp16(int64_t v)
{
    return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

// Maps the picture's coordinates (after any origin changes recorded in it)
// onto the destination rectangle.
struct Mapping {
    // The picture's frame, the rectangle it is drawn into, and the origin shift accumulated from
    // origin opcodes during playback.
    GfxRect frame;
    GfxRect dst;
    int32_t originH;
    int32_t originV;

    int32_t FrameW() const { return frame.right - frame.left; }
    int32_t FrameH() const { return frame.bottom - frame.top; }
    int32_t DstW() const { return dst.right - dst.left; }
    int32_t DstH() const { return dst.bottom - dst.top; }
    int16_t H(int32_t h) const
    {
        // Worked example: frame left 0 and width 200, destination left 50 and width 400; h = 10
        // maps to 50 + 10 * 400 / 200 = 70. Results outside 16 bits are clamped.
        return Clamp16(dst.left + FloorDiv(int64_t(h - originH - frame.left) * DstW(), FrameW()));
    }
    int16_t V(int32_t v) const
    {
        return Clamp16(dst.top + FloorDiv(int64_t(v - originV - frame.top) * DstH(), FrameH()));
    }
    GfxPoint Point(GfxPoint pt) const { return {V(pt.v), H(pt.h)}; }
    GfxRect Rect(const GfxRect& r) const { return {V(r.top), H(r.left), V(r.bottom), H(r.right)}; }
    // A size (pen, oval corners): scaled, and never below 1 when it was above 0.
    GfxPoint Size(GfxPoint s) const
    {
        // Plain truncating division on positive sizes: a 1-pixel pen at half scale gives 0, which
        // is raised to 1; sizes of 0 or below pass through unscaled.
        auto scale = [](int32_t v, int32_t num, int32_t den) {
            if (v <= 0)
                return Clamp16(v);
            return Clamp16(std::max<int64_t>(1, int64_t(v) * num / den));
        };
        return {scale(s.v, DstH(), FrameH()), scale(s.h, DstW(), FrameW())};
    }
    void Region(const GfxRegion& in, GfxRegion& out) const
    {
        // Each rectangle is mapped separately and the results are unioned.
        SetEmptyRgn_Gfx(out);
        GfxRegion piece;
        for (const GfxRect& r : in.rects) {
            RectRgn_Gfx(piece, Rect(r));
            UnionRgn_Gfx(out, piece, out);
        }
    }
    void Polygon(const GfxPolygon& in, GfxPolygon& out) const
    {
        out.polyBBox = Rect(in.polyBBox);
        out.polyPoints.clear();
        for (const GfxPoint& pt : in.polyPoints)
            out.polyPoints.push_back(Point(pt));
    }
};

void DrawShape(uint8_t kind, uint8_t verb, const GfxRect& r, GfxPoint ovSize, int16_t start, int16_t arc,
               const GfxPattern& fill)
{
    // r is already mapped; any kind other than the first three draws as an arc.
    switch (kind) {
    case ShapeRect_Gfx:
        switch (verb) {
        case Frame_Gfx: FrameRect_Gfx(r); break;
        case Paint_Gfx: PaintRect_Gfx(r); break;
        case Erase_Gfx: EraseRect_Gfx(r); break;
        case Invert_Gfx: InvertRect_Gfx(r); break;
        default: FillRect_Gfx(r, fill); break;
        }
        break;
    case ShapeRRect_Gfx:
        switch (verb) {
        case Frame_Gfx: FrameRoundRect_Gfx(r, ovSize.h, ovSize.v); break;
        case Paint_Gfx: PaintRoundRect_Gfx(r, ovSize.h, ovSize.v); break;
        case Erase_Gfx: EraseRoundRect_Gfx(r, ovSize.h, ovSize.v); break;
        case Invert_Gfx: InvertRoundRect_Gfx(r, ovSize.h, ovSize.v); break;
        default: FillRoundRect_Gfx(r, ovSize.h, ovSize.v, fill); break;
        }
        break;
    case ShapeOval_Gfx:
        switch (verb) {
        case Frame_Gfx: FrameOval_Gfx(r); break;
        case Paint_Gfx: PaintOval_Gfx(r); break;
        case Erase_Gfx: EraseOval_Gfx(r); break;
        case Invert_Gfx: InvertOval_Gfx(r); break;
        default: FillOval_Gfx(r, fill); break;
        }
        break;
    default:
        switch (verb) {
        case Frame_Gfx: FrameArc_Gfx(r, start, arc); break;
        case Paint_Gfx: PaintArc_Gfx(r, start, arc); break;
        case Erase_Gfx: EraseArc_Gfx(r, start, arc); break;
        case Invert_Gfx: InvertArc_Gfx(r, start, arc); break;
        default: FillArc_Gfx(r, start, arc, fill); break;
        }
        break;
    }
}

void DrawPolygon(uint8_t verb, const GfxPolygon& poly, const GfxPattern& fill)
{
    switch (verb) {
    case Frame_Gfx: FramePoly_Gfx(poly); break;
    case Paint_Gfx: PaintPoly_Gfx(poly); break;
    case Erase_Gfx: ErasePoly_Gfx(poly); break;
    case Invert_Gfx: InvertPoly_Gfx(poly); break;
    default: FillPoly_Gfx(poly, fill); break;
    }
}

void DrawRegion(uint8_t verb, const GfxRegion& rgn, const GfxPattern& fill)
{
    switch (verb) {
    case Frame_Gfx: break;  // regions have no frame here
    case Paint_Gfx: PaintRgn_Gfx(rgn); break;
    case Erase_Gfx: EraseRgn_Gfx(rgn); break;
    case Invert_Gfx: InvertRgn_Gfx(rgn); break;
    default: FillRgn_Gfx(rgn, fill); break;
    }
}

int32_t UnPackBits(Reader& in, size_t packedLength, std::vector<uint8_t>& out, size_t wanted)
{
    // Returns -1 when the declared length runs past the picture.
    if (!in.Has(packedLength))
        return -1;
    const size_t end = in.pos + packedLength;
    out.clear();
    // Stops once `wanted` bytes are out or the packed data ends; a repeat run may overshoot
    // `wanted`, and the extra bytes are ignored.
    while (in.pos < end && out.size() < wanted) {
        const int8_t c = int8_t(in.U8());
        if (c >= 0) {
            // A count c of 0 or more copies c + 1 literal bytes.
            for (int i = 0; i <= c && in.pos < end; ++i)
                out.push_back(in.U8());
        } else if (c != -128 && in.pos < end) {
            const uint8_t b = in.U8();
            out.insert(out.end(), size_t(1 - c), b);
        }
    }
    // Reading resumes after the declared packed length, even when fewer bytes were used.
    in.pos = end;
    return out.size() >= wanted ? 0 : -1;
}

// A direct pixel map: read into a world of its bounds and copied.
bool PlayBits(Reader& in, bool withMask, const Mapping& map)
{
    // The fields are read at the offsets PutDirectBits writes them; this skip is the base address.
    in.Skip(4);  // baseAddr
    const int32_t rowBytes = in.U16() & 0x3FFF;
    const GfxRect bounds = in.Rect();
    // pmVersion.
    in.Skip(2);
    const int16_t packType = in.S16();
    // packSize and the two resolutions.
    in.Skip(4 + 4 + 4);
    const int16_t pixelType = in.S16();
    const int16_t pixelSize = in.S16();
    const int16_t cmpCount = in.S16();
    const int16_t cmpSize = in.S16();
    // planeBytes, pmTable and pmReserved.
    in.Skip(12);
    const GfxRect srcRect = in.Rect();
    const GfxRect dstRect = in.Rect();
    const int16_t mode = in.S16();
    GfxRegion mask;
    if (withMask && !ReadRegion(in, mask))
        return false;
    const int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    // Only direct 32-bit maps with 8-bit components and three or four planes are played; the first
    // failed check rejects the opcode and stops playback.
    if (!in.ok || pixelType != 16 || pixelSize != 32 || cmpSize != 8 || (cmpCount != 3 && cmpCount != 4) || w <= 0 ||
        h <= 0 || rowBytes < 4 * w)
        return false;
    // The source rectangle must lie on the map, and every row takes at least a
    // byte of the picture: a damaged opcode sizes nothing beyond what it holds.
    if (srcRect.left < bounds.left || srcRect.top < bounds.top || srcRect.right > bounds.right ||
        srcRect.bottom > bounds.bottom || !in.Has(size_t(h)))
        return false;
    // The world has the bounds' coordinates, so srcRect is used unmapped when copying out of it.
    GfxPort* world = nullptr;
    if (NewGWorld_Gfx(world, 32, bounds) != NoErr_Gfx)
        return false;
    cairo_surface_t* s = Surface_Gfx(world);
    cairo_surface_flush(s);
    std::vector<uint8_t> row;
    bool good = true;
    for (int32_t y = 0; y < h && good; ++y) {
        uint32_t* pixels =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        // The same row-form test the recorder uses.
        if (rowBytes < 8 || packType == 1) {
            if (!in.Has(size_t(rowBytes)))
                good = false;
            for (int32_t x = 0; x < w && good; ++x) {
                in.U8();
                const uint32_t r = in.U8(), g = in.U8(), b = in.U8();
                // The first byte of each unpacked pixel is ignored, and the pixel is made opaque.
                pixels[x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
            // Row bytes beyond four per pixel are padding.
            in.Skip(size_t(rowBytes - 4 * w));
        } else if (packType == 4) {
            const size_t count = rowBytes > 250 ? in.U16() : in.U8();
            // Each packed row must expand to cmpCount * w plane bytes, or the map fails.
            good = UnPackBits(in, count, row, size_t(cmpCount) * size_t(w)) == 0;
            const int32_t skip = cmpCount == 4 ? w : 0;  // an alpha plane goes first
            for (int32_t x = 0; x < w && good; ++x)
                pixels[x] = 0xFF000000u | uint32_t(row[size_t(skip + x)]) << 16 |
                            uint32_t(row[size_t(skip + w + x)]) << 8 | row[size_t(skip + 2 * w + x)];
        } else {
            good = false;
        }
        // A read past the end makes the map fail too.
        good = good && in.ok;
    }
    // The direct writes are announced to cairo even when the map failed.
    cairo_surface_mark_dirty(s);
    if (good) {
        GfxRegion mappedMask;
        if (withMask)
            map.Region(mask, mappedMask);
        // Only the destination rectangle and the mask are mapped onto the destination; the copy
        // happens only when every row was read.
        CopyBits_Gfx(world, GetPort_Gfx(), srcRect, map.Rect(dstRect), mode, withMask ? &mappedMask : nullptr);
    }
    // The world is disposed on every path after its creation.
    DisposeGWorld_Gfx(world);
    return good;
}

// The port attributes that playback may change, restored by DrawPicture_GfxPict afterwards.
struct SavedState {
    GfxPenState pen;
    GfxPattern bkPat;
    GfxPattern fillPat;
    int16_t txFont;
    uint8_t txFace;
    int16_t txMode;
    int16_t txSize;
    RGBColor fg;
    RGBColor bk;
    GfxRegion clip;
};

void Play(const GfxPicture& pic, const GfxRect& dstRect)
{
    GfxPort& port = *GetPort_Gfx();
    // Starts after the size word and the frame, 10 bytes in.
    Reader in = {pic.data.data(), pic.data.size(), 10, true};
    // The version opcode must come first, followed by exactly 0x02FF.
    if (in.U16() != OpVersion || in.U16() != 0x02FF)
        return;  // only version 2 pictures
    Mapping map = {pic.picFrame, dstRect, 0, 0};
    // The caller's clip, which every recorded clip is intersected with.
    const GfxRegion portClip = port.clipRgn;
    GfxRegion rgn, mapped;
    GfxPolygon poly{}, mappedPoly{};
    // One slot for each of the four rectangle kinds: rect, rounded rect, oval and arc.
    GfxRect last[4] = {};  // the last rectangle of each kind, for the "same" opcodes
    int16_t lastStart = 0, lastArc = 0;
    GfxPoint ovSize = {0, 0};
    // The pen position is kept unmapped so that short-line deltas apply in picture units before
    // mapping.
    GfxPoint penAt = {0, 0};   // in the picture's coordinates
    GfxPoint textAt = {0, 0};
    int16_t txSize = 0;
    // Filled by font name opcodes; a font number missing here is passed through unchanged.
    std::map<int16_t, int16_t> fonts;  // font numbers of the picture -> ours, by name
    bool havePoly = false, haveRgn = false;
    std::vector<char> text;
    const GfxPoint pen = map.Size({1, 1});  // a scaled picture starts with a scaled pen
    PenSize_Gfx(pen.h, pen.v);

    // Only the vertical scale changes the size, and size 0 is scaled as 12: at a frame height of
    // 100 drawn 200 high, size 0 becomes 24. At equal heights the recorded size passes unchanged,
    // 0 included.
    auto applySize = [&]() {
        int16_t size = txSize;
        if (map.DstH() != map.FrameH())
            size = Clamp16(std::max<int64_t>(1, int64_t(size > 0 ? size : 12) * map.DstH() / map.FrameH()));
        TextSize_Gfx(size);
    };
    applySize();
    auto drawText = [&](int32_t count) {
        // A count reaching past the end stops playback and draws nothing.
        if (!in.Has(size_t(count))) {
            in.ok = false;
            return;
        }
        text.assign(in.p + in.pos, in.p + in.pos + count);
        in.pos += size_t(count);
        // Each text starts at the mapped text location; the recorded location itself stays in
        // picture units.
        const GfxPoint at = map.Point(textAt);
        MoveTo_Gfx(at.h, at.v);
        if (count > 0)
            DrawText_Gfx(text.data(), 0, int16_t(count));
    };

    while (in.ok) {
        // Skips the pad byte the recorder inserts before an opcode at an odd offset.
        in.Align();
        const uint16_t op = in.U16();
        if (!in.ok || op == OpEndPic)
            break;
        if (op >= kShapeBase[0] && op < 0x0070) {
            // Worked example: 0x0058 gives kind (0x58 - 0x30) >> 4 = 2, the oval, verb 0 and the
            // "same" flag set.
            const uint8_t kind = uint8_t((op - 0x0030) >> 4);  // rect, rrect, oval, arc
            const uint8_t verb = uint8_t(op & 7);
            const bool same = op & 8;
            if (verb > Fill_Gfx) {
                // Verbs beyond fill have no drawing, but their data is skipped: 8 bytes of
                // rectangle plus 4 of angles for arcs, or only the angles in the "same" forms.
                in.Skip(same ? (kind == ShapeArc_Gfx ? 4 : 0) : (kind == ShapeArc_Gfx ? 12 : 8));
                continue;
            }
            if (!same)
                last[kind] = in.Rect();
            if (kind == ShapeArc_Gfx) {
                lastStart = in.S16();
                lastArc = in.S16();
            }
            // A read that ran past the end draws nothing, and the loop then stops.
            if (in.ok)
                DrawShape(kind, verb, map.Rect(last[kind]), map.Size(ovSize), lastStart, lastArc, port.fillPat);
            continue;
        }
        if (op >= 0x0070 && op < 0x0090) {
            const bool isPoly = op < 0x0080;
            const uint8_t verb = uint8_t(op & 7);
            const bool same = op & 8;
            if (!same) {
                // A damaged polygon or region ends playback.
                if (isPoly ? !ReadPolygon(in, poly) : !ReadRegion(in, rgn))
                    break;
                (isPoly ? havePoly : haveRgn) = true;
            }
            // A "same" form with no earlier shape of its kind draws nothing.
            if (verb > Fill_Gfx || !(isPoly ? havePoly : haveRgn))
                continue;
            if (isPoly) {
                map.Polygon(poly, mappedPoly);
                DrawPolygon(verb, mappedPoly, port.fillPat);
            } else {
                map.Region(rgn, mapped);
                DrawRegion(verb, mapped, port.fillPat);
            }
            continue;
        }
        switch (op) {
        // Opcodes that carry no data.
        case OpNop:
        case 0x001C:
        case 0x001E: break;
        case OpClip:
            // A damaged clip ends playback.
            if (!ReadRegion(in, rgn)) {
                in.ok = false;
                break;
            }
            map.Region(rgn, mapped);
            // A recorded clip can only narrow what the caller allowed.
            SectRgn_Gfx(mapped, portClip, mapped);
            SetClip_Gfx(mapped);
            break;
        case OpBkPat: BackPat_Gfx(in.Pattern()); break;
        case OpTxFont: {
            const int16_t f = in.S16();
            const auto known = fonts.find(f);
            // Numbers named earlier in the picture are translated to this program's numbers.
            TextFont_Gfx(known != fonts.end() ? known->second : f);
            break;
        }
        case OpTxFace: TextFace_Gfx(in.U8()); break;
        case OpTxMode: TextMode_Gfx(in.S16()); break;
        case OpPnSize: {
            const GfxPoint s = map.Size(in.Point());
            PenSize_Gfx(s.h, s.v);
            break;
        }
        case OpPnMode: PenMode_Gfx(in.S16()); break;
        case OpPnPat: PenPat_Gfx(in.Pattern()); break;
        // Stored on the port, where shapes take their fill pattern from; DrawPicture_GfxPict
        // restores it afterwards.
        case OpFillPat: port.fillPat = in.Pattern(); break;
        // Kept unscaled; it is mapped each time a shape is drawn.
        case OpOvSize: ovSize = in.Point(); break;
        case OpOrigin:
            map.originH += in.S16();
            map.originV += in.S16();
            break;
        case OpTxSize:
            txSize = in.S16();
            applySize();
            break;
        // The older colour opcodes carry a 32-bit value each.
        case OpFgColor: ForeColor_Gfx(in.S32()); break;
        case OpBkColor: BackColor_Gfx(in.S32()); break;
        case OpVersion:
        case 0x0015:
        // Opcodes with 2, 4, 8 or 6 bytes of data are skipped unread here and below.
        case 0x0016: in.Skip(2); break;
        case 0x0006: in.Skip(4); break;
        case 0x0010: in.Skip(8); break;
        case OpRGBFgCol:
        case OpRGBBkCol: {
            RGBColor c;
            c.red = in.U16();
            c.green = in.U16();
            c.blue = in.U16();
            if (op == OpRGBFgCol)
                RGBForeColor_Gfx(c);
            else
                RGBBackColor_Gfx(c);
            break;
        }
        case 0x001D:
        case 0x001F: in.Skip(6); break;
        case OpLine:
        case OpLineFrom:
        case OpShortLine:
        case OpShortLineFrom: {
            // The full and short forms set the start point; the "from" forms continue from the
            // current pen position.
            if (op == OpLine || op == OpShortLine)
                penAt = in.Point();
            GfxPoint to;
            if (op == OpLine || op == OpLineFrom) {
                to = in.Point();
            } else {
                // Short forms give the end as signed byte offsets, horizontal first.
                const int8_t dh = int8_t(in.U8());
                const int8_t dv = int8_t(in.U8());
                to = {Clamp16(penAt.v + dv), Clamp16(penAt.h + dh)};
            }
            if (!in.ok)
                break;
            const GfxPoint a = map.Point(penAt), b = map.Point(to);
            MoveTo_Gfx(a.h, a.v);
            LineTo_Gfx(b.h, b.v);
            // The next "from" line begins where this one ended.
            penAt = to;
            break;
        }
        case OpLongText:
            textAt = in.Point();
            drawText(in.U8());
            break;
        case OpDHText:
            // Text offsets are unsigned bytes added to the text location, clamped to 16 bits.
            textAt.h = Clamp16(textAt.h + in.U8());
            drawText(in.U8());
            break;
        case OpDVText:
            textAt.v = Clamp16(textAt.v + in.U8());
            drawText(in.U8());
            break;
        case OpDHDVText:
            textAt.h = Clamp16(textAt.h + in.U8());
            textAt.v = Clamp16(textAt.v + in.U8());
            drawText(in.U8());
            break;
        case OpFontName: {
            const uint16_t length = in.U16();
            // A length below 3 cannot hold the number and the length byte, so such an opcode is
            // skipped whole.
            if (!in.Has(length) || length < 3) {
                in.Skip(length);
                break;
            }
            const size_t end = in.pos + length;
            const int16_t id = in.S16();
            const uint8_t n = in.U8();
            char name[256] = {};
            // n is at most 255 and the buffer is zeroed, so the name always ends in a zero;
            // characters beyond the opcode's length are not read.
            for (uint8_t i = 0; i < n && in.pos < end; ++i)
                name[i] = char(in.U8());
            const int16_t ours = GetFNum_GfxFonts(name);
            // GetFNum_GfxFonts answers 0 both for Chicago and for unknown names, so only the exact
            // name "Chicago" is mapped to 0; other unknown names leave their number unmapped.
            if (ours != 0 || std::strcmp(name, "Chicago") == 0)
                fonts[id] = ours;
            // Reading resumes after the declared length, whatever the name held.
            in.pos = end;
            break;
        }
        case OpDirectBitsRect:
        case OpDirectBitsRgn:
            if (!PlayBits(in, op == OpDirectBitsRgn, map))
                in.ok = false;
            break;
        case OpShortComment: in.Skip(2); break;
        case OpLongComment: {
            // A long comment holds its kind, then a length and that many bytes.
            in.Skip(2);
            in.Skip(in.U16());
            break;
        }
        default:
            if ((op >= 0x0024 && op <= 0x0027) || (op >= 0x002D && op <= 0x002F) ||
                (op >= 0x0092 && op <= 0x0097) || (op >= 0x009C && op <= 0x009F) ||
                (op >= 0x00A2 && op <= 0x00AF))
                in.Skip(in.U16());
            else if (op >= 0x00B0 && op <= 0x00CF)
                break;
            else if ((op >= 0x00D0 && op <= 0x00FE) || op >= 0x8100)
                in.Skip(size_t(uint32_t(in.S32())));
            else if (op >= 0x0100 && op <= 0x7FFF)
                in.Skip(size_t(op >> 8) * 2);  // the header (0x0C00) among them
            else if (op >= 0x8000 && op <= 0x80FF)
                break;
            else
                in.ok = false;  // the bitmaps of other pixel kinds: not ours to play
            break;
        }
    }
}

}  // namespace

GfxPicture* OpenCPicture_GfxPict(const GfxOpenCPicParams& params)
{
    GfxPort* port = GetPort_Gfx();
    // Needs a current port with a drawing context that is not already recording.
    if (!port || port->picSave || !port->context)
        return nullptr;
    auto pic = std::make_unique<GfxPicture>();
    // A resolution of 0 or below is taken as 72 per inch.
    const int32_t hRes = params.hRes > 0 ? params.hRes : Fixed72_GfxPict;
    const int32_t vRes = params.vRes > 0 ? params.vRes : Fixed72_GfxPict;
    // Scales coordinates to 72 per inch: at twice that resolution a right edge of 288 becomes 144,
    // rounded down.
    auto at72 = [](int32_t v, int32_t res) { return Clamp16(FloorDiv(int64_t(v) * Fixed72_GfxPict, res)); };
    pic->picFrame = {at72(params.srcRect.top, vRes), at72(params.srcRect.left, hRes),
                     at72(params.srcRect.bottom, vRes), at72(params.srcRect.right, hRes)};
    pic->port = port;
    StartState(pic->state);
    GfxPicture& p = *pic;
    // The size stays 0 until Finish fills it in.
    Put16(p, 0);  // picSize, set when closed
    PutRect(p, p.picFrame);
    Op(p, OpVersion);
    Put16(p, 0x02FF);
    Op(p, OpHeader);
    // -2 marks the extended header, whose resolutions and source rectangle in its own units
    // follow.
    Put16(p, -2);
    Put16(p, 0);
    Put32(p, hRes);
    Put32(p, vRes);
    PutRect(p, params.srcRect);
    Put32(p, 0);
    // The port's current clip opens the picture, so the first drawing needs no clip opcode.
    SyncClip(p, *port);
    // The port holds the picture without owning it; the caller owns what this function returns.
    port->picSave = pic.get();
    port->pictProcs = &kRecording;
    return pic.release();
}

GfxPicture* OpenPicture_GfxPict(const GfxRect& picFrame)
{
    // At 72 per inch in both directions the frame equals picFrame.
    GfxOpenCPicParams params = {picFrame, Fixed72_GfxPict, Fixed72_GfxPict, -2, 0, 0};
    return OpenCPicture_GfxPict(params);
}

void ClosePicture_GfxPict()
{
    GfxPort* port = GetPort_Gfx();
    if (!port || !port->picSave)
        return;
    // The picture itself stays with the caller, now closed and playable.
    Finish(*port->picSave);
    port->picSave = nullptr;
    port->pictProcs = nullptr;
}

void KillPicture_GfxPict(GfxPicture* pic)
{
    if (!pic)
        return;
    // Deleted when this function returns, after the port has let go of it; a picture still
    // recording is discarded without being finished.
    std::unique_ptr<GfxPicture> owner(pic);
    if (pic->port) {
        pic->port->picSave = nullptr;
        pic->port->pictProcs = nullptr;
    }
}

void PicComment_GfxPict(int16_t kind, int16_t dataSize, const void* data)
{
    GfxPort* port = GetPort_Gfx();
    if (!port || !port->picSave)
        return;
    GfxPicture& pic = *port->picSave;
    // No data, or a non-positive size, writes the short form with just the kind.
    if (dataSize <= 0 || !data) {
        Op(pic, OpShortComment);
        Put16(pic, kind);
        return;
    }
    Op(pic, OpLongComment);
    Put16(pic, kind);
    Put16(pic, dataSize);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    pic.data.insert(pic.data.end(), bytes, bytes + dataSize);
}

void DrawPicture_GfxPict(const GfxPicture* pic, const GfxRect& dstRect)
{
    GfxPort* port = GetPort_Gfx();
    // Nothing is drawn while the picture is still recording, when it holds fewer than 14 bytes
    // (size, frame, version opcode and version), or when either rectangle is empty.
    if (!port || !port->context || !pic || pic->port || pic->data.size() < 14 || EmptyRect_Gfx(dstRect) ||
        EmptyRect_Gfx(pic->picFrame))
        return;
    // Every attribute playback may change is saved first.
    SavedState saved;
    GetPenState_Gfx(saved.pen);
    saved.bkPat = port->bkPat;
    saved.fillPat = port->fillPat;
    saved.txFont = port->txFont;
    saved.txFace = port->txFace;
    saved.txMode = port->txMode;
    saved.txSize = port->txSize;
    saved.fg = port->rgbFgColor;
    saved.bk = port->rgbBkColor;
    saved.clip = port->clipRgn;

    // Playback starts from the state a picture is recorded against.
    PenNormal_Gfx();
    BackPat_Gfx(WhitePattern_Gfx);
    port->fillPat = BlackPattern_Gfx;
    TextFont_Gfx(0);
    TextFace_Gfx(0);
    TextMode_Gfx(SrcOr_Gfx);
    TextSize_Gfx(0);
    RGBForeColor_Gfx({0, 0, 0});
    RGBBackColor_Gfx({0xFFFF, 0xFFFF, 0xFFFF});
    Play(*pic, dstRect);

    // The clip is restored as well, because recorded clips replace it during playback.
    SetPenState_Gfx(saved.pen);
    BackPat_Gfx(saved.bkPat);
    port->fillPat = saved.fillPat;
    TextFont_Gfx(saved.txFont);
    TextFace_Gfx(saved.txFace);
    TextMode_Gfx(saved.txMode);
    TextSize_Gfx(saved.txSize);
    RGBForeColor_Gfx(saved.fg);
    RGBBackColor_Gfx(saved.bk);
    SetClip_Gfx(saved.clip);
}

namespace {

// The bytes a direct pixel map opcode of this recorder takes after the
// opcode; 0 when they do not fit in the picture.
size_t DirectBitsLength(const GfxPicture& pic, size_t at, bool withMask)
{
    // Reads the same header layout PlayBits reads, only to measure it.
    Reader in = {pic.data.data(), pic.data.size(), at, true};
    in.Skip(4);
    const int32_t rowBytes = in.U16() & 0x3FFF;
    const GfxRect bounds = in.Rect();
    in.Skip(2);
    const int16_t packType = in.S16();
    // packSize and two resolutions (12), pixelType, pixelSize, cmpCount and cmpSize (8),
    // planeBytes, pmTable and pmReserved (12), two rectangles (16) and the mode (2).
    in.Skip(4 + 4 + 4 + 2 + 2 + 2 + 2 + 12 + 8 + 8 + 2);
    if (withMask) {
        const uint16_t size = in.U16();  // the mask region's, its size word included
        in.Skip(size >= 2 ? size - 2u : 0u);
    }
    // Each row takes rowBytes bytes unpacked, or its count word or byte plus that many packed
    // bytes.
    for (int32_t y = bounds.top; y < bounds.bottom && in.ok; ++y) {
        if (rowBytes < 8 || packType == 1)
            in.Skip(size_t(rowBytes));
        else
            in.Skip(rowBytes > 250 ? in.U16() : in.U8());
    }
    // A map running past the picture answers 0.
    return in.ok ? in.pos - at : 0;
}

// After the pixel map of a file, the recorded drawing for the programs that
// draw a picture's lines and shapes themselves, moved to the file's frame:
// its clips always in a region's general form (a bare rectangle there is
// taken by some readers as the image's new size), and without what the pixel
// map shows better than those readers can read it (texts with their fonts,
// regions, pixel maps and comments too short to be told from their kind).
void AppendDrawing(GfxPicture& file, const GfxPicture& pic)
{
    // The origin shift makes the recorded coordinates land on the file's frame, which starts at
    // 0,0.
    if (pic.picFrame.left != 0 || pic.picFrame.top != 0) {
        Op(file, OpOrigin);
        Put16(file, pic.picFrame.left);
        Put16(file, pic.picFrame.top);
    }
    // Clips reach no further than the frame: nothing beyond it is shown.
    GfxRegion frame;
    RectRgn_Gfx(frame, pic.picFrame);
    // Starts after the size word and the frame, as Play does.
    Reader in = {pic.data.data(), pic.data.size(), 10, true};
    while (in.ok) {
        in.Align();
        const uint16_t op = in.U16();
        if (!in.ok || op == OpEndPic)
            return;
        // Where this opcode's data begins; kept opcodes are copied from here.
        const size_t data = in.pos;
        size_t length = 0;
        bool keep = true;
        // Reads the 16-bit size at the data start without moving the reader, and adds `extra`.
        auto sized = [&](size_t extra) { return extra + (in.Has(2) ? size_t(in.p[data] << 8 | in.p[data + 1]) : 0); };
        if (op >= 0x0030 && op < 0x0070) {
            const bool arc = op >= 0x0060;
            // Full forms take a rectangle (8 bytes) plus angles for arcs (4); "same" forms take
            // only the arc's angles.
            length = (op & 8) ? (arc ? 4 : 0) : (arc ? 12 : 8);
        } else if (op >= 0x0070 && op < 0x0090) {
            // Polygon and region sizes count their own word, so the size word alone gives the
            // length; only polygons are kept.
            length = (op & 8) ? 0 : sized(0);
            keep = op < 0x0080;
        } else {
            switch (op) {
            case OpNop: break;
            case OpClip: {
                GfxRegion rgn;
                // A damaged clip ends the drawing here; what was already appended stays.
                if (!ReadRegion(in, rgn))
                    return;
                SectRgn_Gfx(rgn, frame, rgn);
                Op(file, OpClip);
                std::vector<int16_t> words = EncodeRegion(rgn);
                const GfxRect& box = rgn.rgnBBox;
                // An empty clip is written with only the final terminator.
                if (EmptyRect_Gfx(box))
                    words = {kWideOpen};
                else if (words.empty())
                    words = {box.top, box.left, box.right, kWideOpen, box.bottom, box.left, box.right, kWideOpen, kWideOpen};
                Put16(file, int32_t(10 + 2 * words.size()));
                PutRect(file, rgn.rgnBBox);
                for (int16_t w : words)
                    Put16(file, w);
                // ReadRegion has already moved past the clip, so the generic skip and copy below
                // are bypassed.
                continue;
            }
            case OpBkPat:
            case OpPnPat:
            case OpFillPat:
            case 0x0010: length = 8; break;
            case OpTxFont:
            case OpTxMode:
            case OpTxSize: length = 2; keep = false; break;
            case OpTxFace: length = 1; keep = false; break;
            case OpPnMode:
            // The version is dropped because the file writes its own.
            case OpVersion: length = 2; keep = op != OpVersion; break;
            case OpPnSize:
            case OpOvSize:
            case OpOrigin:
            case OpFgColor:
            case OpBkColor:
            case OpLineFrom: length = 4; break;
            case OpRGBFgCol:
            case OpRGBBkCol:
            case OpShortLine: length = 6; break;
            case OpLine: length = 8; break;
            case OpShortLineFrom: length = 2; break;
            // A point (4 bytes), a count byte and that many characters.
            case OpLongText: length = 5 + (in.Has(5) ? in.p[data + 4] : 0); keep = false; break;
            case OpDHText:
            case OpDVText: length = 2 + (in.Has(2) ? in.p[data + 1] : 0); keep = false; break;
            case OpDHDVText: length = 3 + (in.Has(3) ? in.p[data + 2] : 0); keep = false; break;
            // The length word plus the bytes it counts.
            case OpFontName: length = sized(2); keep = false; break;
            case OpDirectBitsRect:
            case OpDirectBitsRgn:
                length = DirectBitsLength(pic, data, op == OpDirectBitsRgn);
                // A map running past the picture ends the drawing.
                if (length == 0)
                    return;
                keep = false;
                break;
            case OpShortComment: length = 2; break;
            case OpLongComment: {
                const size_t size = in.Has(4) ? size_t(in.p[data + 2] << 8 | in.p[data + 3]) : 0;
                length = 4 + size;
                // Comments with 1 to 3 bytes of data are dropped; empty ones and those of 4 bytes
                // or more are kept.
                keep = size == 0 || size >= 4;
                break;
            }
            // The header is dropped; the file writes its own.
            case OpHeader: length = 24; keep = false; break;
            default: return;  // nothing this recorder writes
            }
        }
        // The whole opcode must lie within the picture before it is copied.
        in.Skip(length);
        if (!in.ok)
            return;
        if (keep) {
            // Op pads the file's data to an even offset before the opcode, so copied opcodes stay
            // aligned.
            Op(file, op);
            file.data.insert(file.data.end(), pic.data.begin() + std::ptrdiff_t(data),
                             pic.data.begin() + std::ptrdiff_t(data + length));
        }
    }
}

}  // namespace

int16_t PictFileBytes_GfxPict(const GfxPicture* pic, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // Only closed pictures with at least a full header are accepted.
    if (!pic || pic->port || pic->data.size() < 14)
        return ParamErr_Gfx;
    const int32_t w = pic->picFrame.right - pic->picFrame.left;
    const int32_t h = pic->picFrame.bottom - pic->picFrame.top;
    // The frame is moved to the origin with a negative width or height taken as 0, which leaves
    // the file with no pixels.
    const GfxRect frame = {0, 0, int16_t(std::max(h, 0)), int16_t(std::max(w, 0))};
    GfxPort* world = nullptr;
    if (w > 0 && h > 0) {
        if (NewGWorld_Gfx(world, 32, frame) != NoErr_Gfx)
            return MemFullErr_Gfx;
        GfxPort* saved = GetPort_Gfx();
        SetPort_Gfx(world);
        // The world is erased before the picture draws over it.
        EraseRect_Gfx(frame);
        DrawPicture_GfxPict(pic, frame);
        // The caller's port is current again before the file is built.
        SetPort_Gfx(saved);
    }
    // The picture as it is drawn, in the form every reader takes: its frame
    // from the origin at 72 pixels per inch, clipped to that frame, and its
    // pixels in maps no wider than a picture can say; then its drawing.
    GfxPicture file{};
    file.picFrame = frame;
    Put16(file, 0);
    PutRect(file, frame);
    Op(file, OpVersion);
    Put16(file, 0x02FF);
    Op(file, OpHeader);
    Put16(file, -2);
    Put16(file, 0);
    Put32(file, Fixed72_GfxPict);
    Put32(file, Fixed72_GfxPict);
    PutRect(file, frame);
    Put32(file, 0);
    Op(file, OpClip);
    GfxRegion clip;
    RectRgn_Gfx(clip, frame);
    // A one-rectangle region, so this clip is written in the rectangle form of size 10.
    PutRegion(file, clip);
    if (world) {
        // Bands of at most 4095 columns: a width of 10000 gives bands 0..4095, 4095..8190 and
        // 8190..10000.
        for (int32_t left = 0; left < w; left += kWidestBits) {
            const GfxRect band = {0, int16_t(left), frame.bottom, int16_t(std::min(w, left + kWidestBits))};
            PutDirectBits(file, *world, band, band, SrcCopy_Gfx, nullptr);
        }
        // The world has been copied into the bands and is no longer needed.
        DisposeGWorld_Gfx(world);
    }
    AppendDrawing(file, *pic);
    Finish(file);
    // The bytes start with the 512-byte header that PICT files begin with, all zeros here.
    bytes.assign(512, 0);
    bytes.insert(bytes.end(), file.data.begin(), file.data.end());
    return NoErr_Gfx;
}

int16_t WritePictFile_GfxPict(const GfxPicture* pic, const char* path)
{
    if (!path)
        return ParamErr_Gfx;
    std::vector<uint8_t> bytes;
    const int16_t made = PictFileBytes_GfxPict(pic, bytes);
    // Errors from building the bytes are returned without writing anything.
    return made != NoErr_Gfx ? made : WriteFile_Gfx(path, bytes);
}
