/*
 * A QuickDraw-style drawing layer on cairo: each GfxPort owns a cairo surface (an image for
 * offscreen worlds, a PDF stream for print ports) and a context, and one current port, set with
 * SetPort_Gfx, receives pen, colour, text and shape calls, which do nothing while no port with a
 * context is set. Shapes pass through Shape, PolyShape or RgnShape into DrawShapeOn, which first
 * calls the port's picture hooks, builds a cairo path in surface pixels, lets UsePattern choose
 * source and operator for the transfer mode, fills, and widens the port's drawnRect through
 * MarkDrawn. TakeDrawnRect_Gfx hands that rectangle out and clears it. Regions are lists of banded
 * rectangles combined band by band; CopyBits and ScrollRect work on image pixels directly, and PNG
 * and PDF output goes to a temporary file that then replaces the target.
 */
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxLineRuns.h"

#include "platform/gfx/GfxFonts.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysText.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace {

// The port every drawing call works on; DisposeGWorld_Gfx clears it when it disposes that very
// port.
GfxPort* Current = nullptr;

// Bounds of the default clip region: -32767 to 32767 in both directions, so a fresh port clips
// nothing it can address.
constexpr int32_t kWideOpen = 32767;
constexpr double kPi = std::numbers::pi;

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int64_t v)
{
    return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

// Floor division for the nearest-pixel scaling of CopyBits and pictures.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates toward zero; one is taken off when the signs differ and there is a
    // remainder. Example: -7 / 2 truncates to -3, the remainder -1 is not zero and the signs
    // differ, so the result is -4.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool IsEmpty(const GfxRect& r)
{
    // Zero-width, zero-height and inverted rectangles all count as empty.
    return r.right <= r.left || r.bottom <= r.top;
}

// ---------------------------------------------------------------------------
// Regions: banded rectangle lists, combined band by band.

struct Span {
    int32_t a;  // first pixel
    int32_t b;  // one past the last
};

// Since Combine cuts bands at every top and bottom, a rectangle either covers the whole band [y0,
// y1) or none of it; spans come out in the rectangles' order, which within one band is left to
// right for regions Combine built.
void SpansAt(const GfxRegion& rgn, int32_t y0, int32_t y1, std::vector<Span>& out)
{
    out.clear();
    for (const GfxRect& r : rgn.rects)
        if (r.top <= y0 && r.bottom >= y1)
            out.push_back({r.left, r.right});
}

// op: 0 and, 1 or, 2 a without b, 3 exclusive or.
void CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int op, std::vector<Span>& out)
{
    out.clear();
    std::vector<int32_t> xs;
    for (const Span& s : a) {
        xs.push_back(s.a);
        xs.push_back(s.b);
    }
    for (const Span& s : b) {
        xs.push_back(s.a);
        xs.push_back(s.b);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const int32_t x0 = xs[i], x1 = xs[i + 1];
        // Spans that end at or before x0 are passed; the interval is inside a span only when that
        // span also starts at or before x0.
        while (ia < a.size() && a[ia].b <= x0)
            ++ia;
        while (ib < b.size() && b[ib].b <= x0)
            ++ib;
        const bool inA = ia < a.size() && a[ia].a <= x0;
        const bool inB = ib < b.size() && b[ib].a <= x0;
        bool in = false;
        switch (op) {
        case 0: in = inA && inB; break;
        case 1: in = inA || inB; break;
        case 2: in = inA && !inB; break;
        default: in = inA != inB; break;
        }
        if (!in)
            continue;
        // Contiguous intervals merge, so the result holds maximal spans and never two that touch.
        if (!out.empty() && out.back().b == x0)
            out.back().b = x1;
        else
            out.push_back({x0, x1});
    }
}

// An empty region gets the all-zero box, which IsEmpty treats as empty, so MarkDrawn through such
// a clip marks nothing.
void FinishRegion(GfxRegion& rgn)
{
    if (rgn.rects.empty()) {
        rgn.rgnBBox = {0, 0, 0, 0};
        return;
    }
    GfxRect box = rgn.rects.front();
    for (const GfxRect& r : rgn.rects) {
        box.top = std::min(box.top, r.top);
        box.left = std::min(box.left, r.left);
        box.bottom = std::max(box.bottom, r.bottom);
        box.right = std::max(box.right, r.right);
    }
    rgn.rgnBBox = box;
}

// Splits the plane into bands at every top and bottom of both inputs and combines the spans band
// by band. A band that touches the one above and has the same spans only lowers the bottoms of
// that band's rectangles. Example, union of {top 0, left 0, bottom 10, right 10} with {5, 5, 15,
// 15}: bands 0-5 span 0-10, 5-10 span 0-15, 10-15 span 5-15, giving three rectangles. dst is
// written only at the end, so it may be a or b.
void Combine(const GfxRegion& a, const GfxRegion& b, int op, GfxRegion& dst)
{
    std::vector<int32_t> ys;
    for (const GfxRect& r : a.rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    for (const GfxRect& r : b.rects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<GfxRect> out;
    std::vector<Span> sa, sb, sr, previous;
    size_t previousStart = 0;
    // No band lies before the first; an empty band skipped in between leaves previousBottom
    // unequal to the next y0, so bands never merge across a gap.
    int32_t previousBottom = INT32_MIN;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const int32_t y0 = ys[i], y1 = ys[i + 1];
        SpansAt(a, y0, y1, sa);
        SpansAt(b, y0, y1, sb);
        CombineSpans(sa, sb, op, sr);
        if (sr.empty())
            continue;
        const bool same = previousBottom == y0 && sr.size() == previous.size() &&
                          std::equal(sr.begin(), sr.end(), previous.begin(),
                                     [](const Span& x, const Span& y) { return x.a == y.a && x.b == y.b; });
        if (same) {
            for (size_t k = previousStart; k < out.size(); ++k)
                out[k].bottom = int16_t(y1);
        } else {
            previousStart = out.size();
            for (const Span& s : sr)
                out.push_back({int16_t(y0), int16_t(s.a), int16_t(y1), int16_t(s.b)});
            previous = sr;
        }
        previousBottom = y1;
    }
    dst.rects = std::move(out);
    FinishRegion(dst);
}

// ---------------------------------------------------------------------------
// Ports.

void InitState(GfxPort& p)
{
    // Sets everything but portRect, surface and context, which the creating function supplies:
    // clip wide open, a 1 by 1 black pen in pattern copy, white background, font 0 at size 0
    // (drawn as 12 by MakeFont), 72 dpi and nothing drawn yet.
    p.globalOrigin = {0, 0};
    SetRectRgn_Gfx(p.clipRgn, -kWideOpen, -kWideOpen, kWideOpen, kWideOpen);
    p.pnLoc = {0, 0};
    p.pnSize = {1, 1};
    p.pnMode = PatCopy_Gfx;
    p.pnPat = BlackPattern_Gfx;
    p.bkPat = WhitePattern_Gfx;
    p.fillPat = BlackPattern_Gfx;
    p.txFont = 0;
    p.txFace = 0;
    p.txMode = SrcOr_Gfx;
    p.txSize = 0;
    p.rgbFgColor = {0, 0, 0};
    p.rgbBkColor = {0xFFFF, 0xFFFF, 0xFFFF};
    p.polySave = nullptr;
    p.picSave = nullptr;
    p.pictProcs = nullptr;
    p.pixelsLocked = false;
    p.resolution = 72;
    p.drawnRect = {0, 0, 0, 0};
}

// Drawing within r (local) may have changed pixels: what the clip and the
// port let through joins the port's drawn rectangle.
void MarkDrawn(GfxPort& p, GfxRect r)
{
    GfxRect inside;
    // The clip counts only through its bounding box, so the mark may be larger than what the clip
    // let through, never smaller.
    if (!SectRect_Gfx(r, p.portRect, inside) || !SectRect_Gfx(inside, p.clipRgn.rgnBBox, inside))
        return;
    if (IsEmpty(p.drawnRect))
        p.drawnRect = inside;
    else
        UnionRect_Gfx(p.drawnRect, inside, p.drawnRect);
}

// Takes edges in the order left, top, right, bottom and saturates each into GfxRect's top, left,
// bottom, right.
GfxRect Spanning(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return GfxRect{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
}

bool IsImage(const GfxPort* p)
{
    // Only image surfaces have pixels to read or write; PDF ports fail this test.
    return p && p->surface && cairo_surface_get_type(p->surface) == CAIRO_SURFACE_TYPE_IMAGE;
}

double DX(const GfxPort& p, int32_t h)
{
    // Local coordinates become surface pixels by taking away the port rectangle's top-left: with
    // portRect.left 100, h 110 lands at x 10.
    return double(h - p.portRect.left);
}

double DY(const GfxPort& p, int32_t v)
{
    return double(v - p.portRect.top);
}

// Must run again after any change of portRect or clipRgn, since DX and DY shift with portRect; an
// empty region adds a zero-sized rectangle, so nothing at all gets through.
void ApplyClip(GfxPort& p)
{
    cairo_t* cr = p.context;
    cairo_reset_clip(cr);
    cairo_new_path(cr);
    if (p.clipRgn.rects.empty())
        cairo_rectangle(cr, 0, 0, 0, 0);
    for (const GfxRect& r : p.clipRgn.rects)
        cairo_rectangle(cr, DX(p, r.left), DY(p, r.top), r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
}

// Gives the port its surface and a drawing context with QuickDraw's pixel
// rules: no antialiasing for shapes (text keeps its own).
bool Attach(GfxPort& p, cairo_surface_t* surface)
{
    // Takes ownership of the surface and destroys it on any failure, leaving the port's surface
    // and context as they were; NewImage's refused sizes arrive here as an error status.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return false;
    }
    p.surface = surface;
    p.context = cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // A PDF port at 144 dpi scales by 0.5, so 144 local pixels make one inch (72 points) of the
    // page.
    if (p.resolution != 72)
        cairo_scale(cr, 72.0 / p.resolution, 72.0 / p.resolution);
    ApplyClip(p);
    return true;
}

void Detach(GfxPort& p)
{
    // Either member may be null, as in a port whose context ClosePdfPort_Gfx already destroyed.
    if (p.context)
        cairo_destroy(p.context);
    if (p.surface)
        cairo_surface_destroy(p.surface);
    p.context = nullptr;
    p.surface = nullptr;
}

void PaintWhite(GfxPort& p)
{
    // Ignores clip and operator so every pixel of the surface becomes opaque white; used for new
    // and resized worlds.
    cairo_t* cr = p.context;
    cairo_save(cr);
    cairo_reset_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The largest world we make: 64 M pixels (256 MB), far beyond any screen, so
// that a wild size is refused instead of taking the machine's memory.
constexpr int64_t kMaxPixels = int64_t(64) << 20;

cairo_surface_t* NewImage(const GfxRect& bounds)
{
    // Callers have ruled out empty bounds, so w and h are positive; 10000 by 10000 is 100 M pixels
    // and gets the invalid-format surface, whose error status Attach or UpdateGWorld_Gfx detects.
    const int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    if (int64_t(w) * h > kMaxPixels)
        return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

// ---------------------------------------------------------------------------
// Colours and patterns.

uint32_t Pixel(const RGBColor& c)
{
    // Keeps the top 8 bits of each 16-bit channel in an opaque ARGB32 word: {0xFFFF, 0x8000, 0}
    // becomes 0xFFFF8000.
    return 0xFF000000u | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

void SourceColor(cairo_t* cr, const RGBColor& c)
{
    // The same truncation as Pixel, so solid fills and pattern tiles of one colour agree.
    cairo_set_source_rgb(cr, (c.red >> 8) / 255.0, (c.green >> 8) / 255.0, (c.blue >> 8) / 255.0);
}

constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack = {0, 0, 0};

// The classic colours as Color QuickDraw gives them.
bool ClassicColor(int32_t color, RGBColor& rgb)
{
    // An unknown constant returns false and the callers leave the colour as it was.
    switch (color) {
    case BlackColor_Gfx: rgb = kBlack; return true;
    case WhiteColor_Gfx: rgb = kWhite; return true;
    case RedColor_Gfx: rgb = {0xDD6B, 0x08C2, 0x06A2}; return true;
    case GreenColor_Gfx: rgb = {0x0000, 0x8000, 0x11B0}; return true;
    case BlueColor_Gfx: rgb = {0x0000, 0x0000, 0xD400}; return true;
    case CyanColor_Gfx: rgb = {0x0241, 0xAB54, 0xEAFF}; return true;
    case MagentaColor_Gfx: rgb = {0xF2D7, 0x0856, 0x84EC}; return true;
    case YellowColor_Gfx: rgb = {0xFC00, 0xF37D, 0x052F}; return true;
    default: return false;
    }
}

// The line patterns of the line types (the pattern list 145).
constexpr GfxPattern kLinePatterns[4] = {
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {{0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1}},
    {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    {{0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}},
};

int16_t PatternMode(int16_t mode)
{
    // Source modes 0..7 become their pattern modes by adding 8; anything outside 0..15 becomes
    // pattern copy.
    if (mode >= 0 && mode < 8)
        return int16_t(mode + 8);
    if (mode >= 8 && mode < 16)
        return mode;
    return PatCopy_Gfx;
}

// An 8 by 8 tile where bit 7 of each row byte is the leftmost pixel, repeated with nearest
// filtering from the user-space origin, so separate fills line up. A zero value is fully
// transparent, so the OVER operator leaves the destination alone there.
void PatternSource(cairo_t* cr, const GfxPattern& bits, uint32_t one, uint32_t zero)
{
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    // The surface is flushed before its bytes are written and marked dirty afterwards, as cairo
    // requires; the pattern keeps its own reference, so the surface can be released right after.
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < 8; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x)
            row[x] = (bits.pat[y] >> (7 - x)) & 1 ? one : zero;
    }
    cairo_surface_mark_dirty(img);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(img);
    cairo_surface_destroy(img);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

// Sets source and operator so that filling draws `pat` in pattern mode `mode`
// with the port's colours; false when such drawing would change nothing.
bool UsePattern(GfxPort& p, const GfxPattern& pat, int16_t mode)
{
    cairo_t* cr = p.context;
    // After the subtraction, 4 and above are the 'not' modes, drawn with the pattern's bits
    // inverted, and the low two bits pick copy, or, xor or bic.
    const int m = PatternMode(mode) - 8;
    GfxPattern bits = pat;
    if (m >= 4)
        for (uint8_t& b : bits.pat)
            b = uint8_t(~b);
    // Solid patterns use a plain colour source instead of building a tile, and they tell which
    // modes can change nothing.
    bool all1 = true, all0 = true;
    for (uint8_t b : bits.pat) {
        all1 = all1 && b == 0xFF;
        all0 = all0 && b == 0;
    }
    const RGBColor& fore = p.rgbFgColor;
    const RGBColor& back = p.rgbBkColor;
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    switch (m & 3) {
    case 0:  // copy: ones in the foreground, zeros in the background colour
        if (all1)
            SourceColor(cr, fore);
        else if (all0)
            SourceColor(cr, back);
        else
            PatternSource(cr, bits, Pixel(fore), Pixel(back));
        return true;
    case 1:  // or: ones in the foreground colour
        if (all0)
            return false;
        if (all1)
            SourceColor(cr, fore);
        else
            PatternSource(cr, bits, Pixel(fore), 0);
        return true;
    case 2:  // xor: ones invert the pixel (white minus it, exactly reversible)
        if (all0)
            return false;
        // DIFFERENCE with white gives 255 minus the pixel in each channel, so drawing the same
        // thing twice restores it.
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        if (all1)
            SourceColor(cr, kWhite);
        else
            PatternSource(cr, bits, Pixel(kWhite), 0);
        return true;
    default:  // bic: ones in the background colour
        if (all0)
            return false;
        if (all1)
            SourceColor(cr, back);
        else
            PatternSource(cr, bits, Pixel(back), 0);
        return true;
    }
}

// cairo_fill consumes the path, and when UsePattern declines it is dropped unfilled; save and
// restore keep the source, operator and fill rule from reaching later drawing.
void FillPath(GfxPort& p, const GfxPattern& pat, int16_t mode, cairo_fill_rule_t rule)
{
    cairo_t* cr = p.context;
    cairo_save(cr);
    cairo_set_fill_rule(cr, rule);
    if (UsePattern(p, pat, mode))
        cairo_fill(cr);
    else
        cairo_new_path(cr);
    cairo_restore(cr);
}

void DoVerb(GfxPort& p, uint8_t verb, const GfxPattern* fillPat, cairo_fill_rule_t rule)
{
    // Frame and paint both fill with the pen, since DrawShapeOn has already made a frame's path
    // the outline ring; erase copies the background pattern and invert xors a solid pattern.
    switch (verb) {
    case Frame_Gfx:
    case Paint_Gfx: FillPath(p, p.pnPat, p.pnMode, rule); break;
    case Erase_Gfx: FillPath(p, p.bkPat, PatCopy_Gfx, rule); break;
    case Invert_Gfx: FillPath(p, BlackPattern_Gfx, PatXor_Gfx, rule); break;
    default: FillPath(p, fillPat ? *fillPat : p.fillPat, PatCopy_Gfx, rule); break;
    }
}

// ---------------------------------------------------------------------------
// Paths, in the pixel coordinates of the surface. Filling without
// antialiasing takes a pixel when its centre lies inside, so a rectangle
// (10, 10)-(20, 20) covers the pixels 10..19.

void AddRect(GfxPort& p, int32_t l, int32_t t, int32_t r, int32_t b)
{
    // An empty rectangle adds nothing to the path.
    if (r > l && b > t)
        cairo_rectangle(p.context, DX(p, l), DY(p, t), r - l, b - t);
}

void AddEllipse(cairo_t* cr, double cx, double cy, double rx, double ry, double a1, double a2)
{
    // The scale applies only while the arc is added; cairo keeps the path in device space, so
    // restoring leaves the ellipse in place.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a1, a2);
    cairo_restore(cr);
}

void AddOval(GfxPort& p, int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (r <= l || b <= t)
        return;
    // A new sub-path keeps the oval from being joined by a line to the current point. Example:
    // (10, 10)-(20, 30) gives the centre (15, 20) and radii 5 and 10.
    cairo_new_sub_path(p.context);
    AddEllipse(p.context, (DX(p, l) + DX(p, r)) / 2, (DY(p, t) + DY(p, b)) / 2, (r - l) / 2.0, (b - t) / 2.0, 0,
               2 * kPi);
    cairo_close_path(p.context);
}

void AddRoundRect(GfxPort& p, int32_t l, int32_t t, int32_t r, int32_t b, int32_t ow, int32_t oh)
{
    if (r <= l || b <= t)
        return;
    // Corner diameters are capped to the rectangle's size, and none or negative ones give a plain
    // rectangle.
    ow = std::min(ow, r - l);
    oh = std::min(oh, b - t);
    if (ow <= 0 || oh <= 0) {
        AddRect(p, l, t, r, b);
        return;
    }
    cairo_t* cr = p.context;
    const double rx = ow / 2.0, ry = oh / 2.0;
    const double L = DX(p, l), T = DY(p, t), R = DX(p, r), B = DY(p, b);
    cairo_new_sub_path(cr);
    // Four quarter arcs clockwise from the top right corner; cairo_arc adds the straight sides
    // between them.
    AddEllipse(cr, R - rx, T + ry, rx, ry, -kPi / 2, 0);
    AddEllipse(cr, R - rx, B - ry, rx, ry, 0, kPi / 2);
    AddEllipse(cr, L + rx, B - ry, rx, ry, kPi / 2, kPi);
    AddEllipse(cr, L + rx, T + ry, rx, ry, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A line drawn with the pen: the pen's rectangle at every pixel of the line
// from one end to the other (both included), gathered into runs.
void AddLine(GfxPort& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t pw = p.pnSize.h, ph = p.pnSize.v;
    // Every run of line pixels is widened by the pen's size to the right and below.
    ForEachLineRun_Gfx(x0, y0, x1, y1, [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        AddRect(p, l, t, r + pw, b + ph);
    });
}

bool PenDraws(const GfxPort& p)
{
    // A pen with zero or negative width or height draws nothing.
    return p.pnSize.h > 0 && p.pnSize.v > 0;
}

void DrawLineOn(GfxPort& p, GfxPoint from, GfxPoint to)
{
    // While a polygon is open, lines only record points: the first records its start as well,
    // later ones only their ends, so successive LineTo calls give a connected point list and
    // nothing is drawn or recorded as a picture.
    if (p.polySave) {
        std::vector<GfxPoint>& points = p.polySave->polyPoints;
        if (points.empty())
            points.push_back(from);
        points.push_back(to);
        return;
    }
    // The picture hook sees the line before any drawing, even when the pen draws nothing.
    if (p.pictProcs && p.pictProcs->line)
        p.pictProcs->line(p, from, to);
    if (!PenDraws(p))
        return;
    cairo_new_path(p.context);
    AddLine(p, from.h, from.v, to.h, to.v);
    FillPath(p, p.pnPat, p.pnMode, CAIRO_FILL_RULE_WINDING);
    // The changed area is the box of both ends, grown by the pen's size to the right and below.
    MarkDrawn(p, Spanning(std::min(from.h, to.h), std::min(from.v, to.v), int32_t(std::max(from.h, to.h)) + p.pnSize.h,
                          int32_t(std::max(from.v, to.v)) + p.pnSize.v));
}

// Restricts drawing to the arc's wedge: the angles are QuickDraw's, 0 at
// 12 o'clock and clockwise, in the rectangle scaled to a circle.
void ClipWedge(GfxPort& p, const GfxRect& r, int32_t start, int32_t arc)
{
    // Arcs of a full turn or more need no wedge.
    if (arc >= 360 || arc <= -360)
        return;
    cairo_t* cr = p.context;
    // QuickDraw's 0 is at 12 o'clock and cairo's at 3 o'clock, both turning clockwise with y
    // downward, so 90 degrees are taken off: a start of 90 becomes 0 radians.
    const double a1 = (start - 90) * kPi / 180.0;
    const double a2 = (start + arc - 90) * kPi / 180.0;
    // The clip is built from the current path, so any earlier path is cleared first.
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, (DX(p, r.left) + DX(p, r.right)) / 2, (DY(p, r.top) + DY(p, r.bottom)) / 2);
    cairo_scale(cr, (r.right - r.left) / 2.0, (r.bottom - r.top) / 2.0);
    cairo_move_to(cr, 0, 0);
    // A pie of radius 2 in the space scaled to the unit circle reaches past the oval's edge in
    // every direction; negative arcs run counter-clockwise.
    if (arc > 0)
        cairo_arc(cr, 0, 0, 2, a1, a2);
    else
        cairo_arc_negative(cr, 0, 0, 2, a1, a2);
    cairo_close_path(cr);
    cairo_restore(cr);
    cairo_clip(cr);
}

// The wedge clip ClipWedge sets for arcs lasts until the restore below.
void DrawShapeOn(GfxPort& p, const GfxShape& s)
{
    cairo_t* cr = p.context;
    const GfxRect& r = s.rect;
    const int32_t pw = p.pnSize.h, ph = p.pnSize.v;
    const bool frame = s.verb == Frame_Gfx;
    // The picture hook sees every shape, even a frame the pen cannot draw.
    if (p.pictProcs && p.pictProcs->shape)
        p.pictProcs->shape(p, s);
    if (frame && !PenDraws(p))
        return;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
    // A frame is the outer shape minus the shape inset by the pen, under even-odd filling, and
    // only when more than two pen widths fit. Example: a 10 by 10 rectangle with pen 1 gives a
    // one-pixel ring from the inner (1, 1)-(9, 9); with pen 5, 10 is not more than 10, so the
    // whole shape is filled.
    const bool innerFits = r.right - r.left > 2 * pw && r.bottom - r.top > 2 * ph;
    switch (s.kind) {
    case ShapeRect_Gfx:
        AddRect(p, r.left, r.top, r.right, r.bottom);
        if (frame && innerFits) {
            AddRect(p, r.left + pw, r.top + ph, r.right - pw, r.bottom - ph);
            rule = CAIRO_FILL_RULE_EVEN_ODD;
        }
        break;
    case ShapeRRect_Gfx:
        AddRoundRect(p, r.left, r.top, r.right, r.bottom, s.ovalWidth, s.ovalHeight);
        if (frame && innerFits) {
            // The inner corners shrink by two pen widths so the ring keeps its width round the
            // curve; once they reach zero AddRoundRect falls back to square corners.
            AddRoundRect(p, r.left + pw, r.top + ph, r.right - pw, r.bottom - ph, s.ovalWidth - 2 * pw,
                         s.ovalHeight - 2 * ph);
            rule = CAIRO_FILL_RULE_EVEN_ODD;
        }
        break;
    case ShapeArc_Gfx:
        // A zero angle or an empty rectangle leaves the path empty, so nothing is filled.
        if (s.arcAngle == 0 || IsEmpty(r))
            break;
        ClipWedge(p, r, s.startAngle, s.arcAngle);
        // From here an arc is the oval under the wedge clip.
        [[fallthrough]];
    case ShapeOval_Gfx:
        AddOval(p, r.left, r.top, r.right, r.bottom);
        if (frame && innerFits) {
            AddOval(p, r.left + pw, r.top + ph, r.right - pw, r.bottom - ph);
            rule = CAIRO_FILL_RULE_EVEN_ODD;
        }
        break;
    case ShapePoly_Gfx: {
        const std::vector<GfxPoint>& pts = s.poly->polyPoints;
        if (pts.empty())
            break;
        if (frame) {
            // Frames draw pen lines between consecutive points only, never from the last point
            // back to the first; a lone point becomes one pen-sized dot.
            for (size_t i = 0; i + 1 < pts.size(); ++i)
                AddLine(p, pts[i].h, pts[i].v, pts[i + 1].h, pts[i + 1].v);
            if (pts.size() == 1)
                AddLine(p, pts[0].h, pts[0].v, pts[0].h, pts[0].v);
        } else {
            // Filled polygons are closed and filled even-odd, so crossings leave holes.
            cairo_move_to(cr, DX(p, pts[0].h), DY(p, pts[0].v));
            for (size_t i = 1; i < pts.size(); ++i)
                cairo_line_to(cr, DX(p, pts[i].h), DY(p, pts[i].v));
            cairo_close_path(cr);
            rule = CAIRO_FILL_RULE_EVEN_ODD;
        }
        break;
    }
    default:
        // A region is filled rectangle by rectangle with the winding rule.
        for (const GfxRect& q : s.rgn->rects)
            AddRect(p, q.left, q.top, q.right, q.bottom);
        break;
    }
    DoVerb(p, s.verb, s.fillPat, rule);
    cairo_restore(cr);
    // A framed polygon's pen hangs below and right of its points.
    const bool penOutside = s.kind == ShapePoly_Gfx && frame;
    // The mark uses the shape's rectangle, which for polygons is polyBBox and for regions rgnBBox.
    MarkDrawn(p, Spanning(r.left, r.top, r.right + (penOutside ? pw : 0), r.bottom + (penOutside ? ph : 0)));
}

void Shape(uint8_t kind, uint8_t verb, const GfxRect& r, const GfxPattern* pat = nullptr, int16_t a = 0,
           int16_t b = 0)
{
    // Drawing needs a current port with a context; without one the call does nothing.
    if (!Current || !Current->context)
        return;
    GfxShape s = {};
    s.kind = kind;
    s.verb = verb;
    s.rect = r;
    // a and b are the corner diameters of a round rectangle or the start and extent of an arc, and
    // are ignored for other kinds.
    if (kind == ShapeRRect_Gfx) {
        s.ovalWidth = a;
        s.ovalHeight = b;
    } else if (kind == ShapeArc_Gfx) {
        s.startAngle = a;
        s.arcAngle = b;
    }
    s.fillPat = pat;
    DrawShapeOn(*Current, s);
}

void PolyShape(uint8_t verb, const GfxPolygon& poly, const GfxPattern* pat = nullptr)
{
    if (!Current || !Current->context)
        return;
    GfxShape s = {};
    s.kind = ShapePoly_Gfx;
    s.verb = verb;
    // The box is the one ClosePoly_Gfx computed from the points.
    s.rect = poly.polyBBox;
    s.poly = &poly;
    s.fillPat = pat;
    DrawShapeOn(*Current, s);
}

void RgnShape(uint8_t verb, const GfxRegion& rgn, const GfxPattern* pat = nullptr)
{
    if (!Current || !Current->context)
        return;
    GfxShape s = {};
    s.kind = ShapeRgn_Gfx;
    s.verb = verb;
    // The region's own box bounds what MarkDrawn records.
    s.rect = rgn.rgnBBox;
    s.rgn = &rgn;
    s.fillPat = pat;
    DrawShapeOn(*Current, s);
}

// ---------------------------------------------------------------------------
// Text.

cairo_scaled_font_t* MakeFont(const GfxPort& p)
{
    // A size of zero or less draws at 12; the family comes from GfxFonts by font number, and of
    // the styles only bold and italic reach the face, the rest being drawn by DrawTextOn. The
    // caller destroys the returned font.
    const double size = p.txSize > 0 ? p.txSize : 12;
    cairo_font_face_t* face = cairo_toy_font_face_create(
        Family_GfxFonts(p.txFont), (p.txFace & Italic_Gfx) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        (p.txFace & Bold_Gfx) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&ctm);
    // Whole-pixel advances, as the program measures text in pixels; glyphs keep
    // their antialiasing whatever the desktop's font settings say.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // The scaled font keeps its own reference to the face, so the face can be released here.
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    return font;
}

// What a style adds to every character's width.
int32_t ExtraPerChar(uint8_t face)
{
    // Example: condense with shadow gives -1 + 2 = 1 extra pixel per character; outline adds
    // nothing when shadow is set, and bold adds nothing here.
    int32_t extra = 0;
    if (face & Condense_Gfx)
        --extra;
    if (face & Extend_Gfx)
        ++extra;
    if (face & Shadow_Gfx)
        extra += 2;
    else if (face & Outline_Gfx)
        ++extra;
    return extra;
}

int32_t CharsBeforeNul(const char* text, int32_t count)
{
    // An embedded NUL ends the text even within count.
    int32_t n = 0;
    while (n < count && text[n] != 0)
        ++n;
    return n;
}

void Metrics(cairo_scaled_font_t* font, GfxFontInfo& info)
{
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(font, &fe);
    // The small epsilon keeps rounding noise such as 10.0000001 from becoming 11. Example: ascent
    // 9.2, descent 2.1 and height 14 give 10, 3 and a leading of 1; the leading is never negative.
    info.ascent = Clamp16(int64_t(std::ceil(fe.ascent - 1e-6)));
    info.descent = Clamp16(int64_t(std::ceil(fe.descent - 1e-6)));
    info.widMax = Clamp16(int64_t(std::ceil(fe.max_x_advance - 1e-6)));
    info.leading = Clamp16(std::max<int64_t>(0, std::lround(fe.height) - info.ascent - info.descent));
}

int32_t Width(const GfxPort& p, cairo_scaled_font_t* font, const std::string& utf8, int32_t chars)
{
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(font, utf8.c_str(), &te);
    // chars counts the program's one-byte characters, not the UTF-8 bytes the font measures.
    return int32_t(std::lround(te.x_advance)) + ExtraPerChar(p.txFace) * chars;
}

int16_t MeasureText(const char* text, int32_t count)
{
    if (!Current || !text || count <= 0)
        return 0;
    const int32_t n = CharsBeforeNul(text, count);
    if (n == 0)
        return 0;
    cairo_scaled_font_t* font = MakeFont(*Current);
    // The same conversion and width as DrawTextOn, so measured and drawn widths agree.
    const int32_t w = Width(*Current, font, Utf8FromRoman_SysText(text, n), n);
    cairo_scaled_font_destroy(font);
    return Clamp16(w);
}

void DrawTextOn(GfxPort& p, const char* text, int32_t count)
{
    const int32_t n = CharsBeforeNul(text, count);
    if (n <= 0)
        return;
    // The picture hook gets the program's own bytes, with the count capped to 32767.
    if (p.pictProcs && p.pictProcs->text)
        p.pictProcs->text(p, p.pnLoc, text, int16_t(std::min<int32_t>(n, 32767)));
    cairo_t* cr = p.context;
    cairo_scaled_font_t* font = MakeFont(p);
    const std::string utf8 = Utf8FromRoman_SysText(text, n);
    const int32_t width = Width(p, font, utf8, n);
    GfxFontInfo info;
    Metrics(font, info);
    const double x = DX(p, p.pnLoc.h), y = DY(p, p.pnLoc.v);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    // Glyph positions start at the pen, on the baseline.
    cairo_scaled_font_text_to_glyphs(font, x, y, utf8.data(), int(utf8.size()), &glyphs, &glyphCount, nullptr,
                                     nullptr, nullptr);
    const int32_t extra = ExtraPerChar(p.txFace);
    // The style's extra width adds up along the text: glyph i moves i times the extra to the
    // right.
    for (int i = 0; i < glyphCount; ++i)
        glyphs[i].x += double(extra) * i;

    const uint8_t face = p.txFace;
    auto glyphsOn = [&]() {
        // Outline and shadow stroke the glyph outlines with a one-pixel antialiased line; shadow
        // adds a copy moved by (1, 1) to the same stroke.
        if (face & (Outline_Gfx | Shadow_Gfx)) {
            cairo_save(cr);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
            cairo_set_line_width(cr, 1.0);
            cairo_new_path(cr);
            if (face & Shadow_Gfx) {
                cairo_save(cr);
                cairo_translate(cr, 1, 1);
                cairo_glyph_path(cr, glyphs, glyphCount);
                cairo_restore(cr);
            }
            cairo_glyph_path(cr, glyphs, glyphCount);
            cairo_stroke(cr);
            cairo_restore(cr);
        } else {
            cairo_show_glyphs(cr, glyphs, glyphCount);
        }
        if (face & Underline_Gfx) {
            // The underline is a one-pixel bar one pixel below the baseline, across the measured
            // width.
            cairo_rectangle(cr, x, y + 1, width, 1);
            cairo_fill(cr);
        }
    };
    auto cell = [&]() {
        // The text's cell: from the ascent above the baseline to the descent below it, as wide as
        // the text.
        cairo_rectangle(cr, x, y - info.ascent, width, info.ascent + info.descent);
        cairo_fill(cr);
    };

    cairo_save(cr);
    cairo_set_scaled_font(cr, font);
    // Modes 0..15 reduce to their source modes, so pattern modes draw text as their source
    // counterparts; any other value draws as srcOr.
    const int16_t mode = (p.txMode >= 0 && p.txMode < 16) ? int16_t(p.txMode & 7) : SrcOr_Gfx;
    switch (mode) {
    // Copy paints the background cell first and the glyphs over it in the foreground colour;
    // notSrcCopy below swaps the two colours.
    case SrcCopy_Gfx:
        SourceColor(cr, p.rgbBkColor);
        cell();
        SourceColor(cr, p.rgbFgColor);
        glyphsOn();
        break;
    case SrcOr_Gfx:
        SourceColor(cr, p.rgbFgColor);
        glyphsOn();
        break;
    case SrcXor_Gfx:
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        SourceColor(cr, kWhite);
        glyphsOn();
        break;
    case SrcBic_Gfx:
        SourceColor(cr, p.rgbBkColor);
        glyphsOn();
        break;
    case NotSrcCopy_Gfx:
        SourceColor(cr, p.rgbFgColor);
        cell();
        SourceColor(cr, p.rgbBkColor);
        glyphsOn();
        break;
    default: {
        // The cell without the glyphs, as a mask for the remaining modes.
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cell();
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        glyphsOn();
        cairo_pattern_t* mask = cairo_pop_group(cr);
        // notSrcXor inverts around the glyphs, notSrcOr paints the foreground colour there and
        // notSrcBic the background colour.
        if (mode == NotSrcXor_Gfx) {
            cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            SourceColor(cr, kWhite);
        } else {
            SourceColor(cr, mode == NotSrcOr_Gfx ? p.rgbFgColor : p.rgbBkColor);
        }
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
        break;
    }
    }
    cairo_restore(cr);
    cairo_glyph_free(glyphs);
    cairo_scaled_font_destroy(font);
    // Glyphs may lean or reach past their advance (italic, outline, shadow),
    // and the underline lies below the baseline.
    const int32_t slack = 2 + p.txSize / 2;
    MarkDrawn(p, Spanning(int32_t(p.pnLoc.h) - slack, int32_t(p.pnLoc.v) - int32_t(info.ascent) - 2,
                          int32_t(p.pnLoc.h) + width + extra * glyphCount + slack,
                          int32_t(p.pnLoc.v) + int32_t(info.descent) + 3));
    // The pen moves on by the measured width, which already holds the style's extra.
    p.pnLoc.h = Clamp16(int32_t(p.pnLoc.h) + width);
}

// ---------------------------------------------------------------------------
// Pixels.

uint32_t* RowOf(cairo_surface_t* s, int32_t y)
{
    // Rows are stride bytes apart and may be padded; callers flush before reading and mark the
    // surface dirty after writing.
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

int32_t SurfaceWidth(const GfxPort& p)
{
    // Width and height come from portRect, which is set to the surface's size whenever a world's
    // surface is made.
    return p.portRect.right - p.portRect.left;
}

int32_t SurfaceHeight(const GfxPort& p)
{
    return p.portRect.bottom - p.portRect.top;
}

uint32_t Channel(uint32_t px, int shift)
{
    return (px >> shift) & 0xFF;
}

// One destination pixel under one source pixel in a source mode 0..7.
uint32_t Transfer(uint32_t s, uint32_t d, int mode, uint32_t fore, uint32_t back)
{
    // Works on blue, green and red in turn and forces alpha opaque; the 'not' modes invert the
    // source first.
    if (mode >= 4)
        s = ~s;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t sc = int32_t(Channel(s, shift));
        const int32_t dc = int32_t(Channel(d, shift));
        const int32_t f = int32_t(Channel(fore, shift));
        const int32_t b = int32_t(Channel(back, shift));
        int32_t c;
        switch (mode & 3) {
        // Copy blends from the foreground (source 0) to the background (source 255), rounded: with
        // black and white and a source of 128, (255 * 128 + 127) / 255 gives 128. Or pulls the
        // pixel toward the foreground as the source darkens, xor inverts where the source is dark,
        // and bic pulls toward the background.
        case 0: c = f + ((b - f) * sc + (b >= f ? 127 : -127)) / 255; break;
        case 1: c = dc + ((f - dc) * (255 - sc) + (f >= dc ? 127 : -127)) / 255; break;
        case 2: c = dc ^ (255 - sc); break;
        default: c = dc + ((b - dc) * (255 - sc) + (b >= dc ? 127 : -127)) / 255; break;
        }
        out |= uint32_t(std::clamp(c, 0, 255)) << shift;
    }
    return out;
}

void AppendBytes(std::vector<uint8_t>& out, const unsigned char* data, unsigned int length)
{
    out.insert(out.end(), data, data + length);
}

// The cairo stream callback: every chunk is appended to the vector and the write always succeeds.
cairo_status_t WriteToVector(void* closure, const unsigned char* data, unsigned int length)
{
    AppendBytes(*static_cast<std::vector<uint8_t>*>(closure), data, length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ports and worlds.

int16_t NewGWorld_Gfx(GfxPort*& world, int16_t pixelDepth, const GfxRect& boundsRect)
{
    (void)pixelDepth;  // every world has 32-bit pixels
    // world stays null on every failure; a refused or failed surface gives MemFullErr_Gfx and the
    // unique_ptr frees the port.
    world = nullptr;
    if (IsEmpty(boundsRect))
        return ParamErr_Gfx;
    auto port = std::make_unique<GfxPort>();
    InitState(*port);
    port->portRect = boundsRect;
    if (!Attach(*port, NewImage(boundsRect)))
        return MemFullErr_Gfx;
    // A new world is white and counts as drawn all over, so its first TakeDrawnRect_Gfx reports it
    // whole.
    PaintWhite(*port);
    port->drawnRect = boundsRect;
    world = port.release();
    return NoErr_Gfx;
}

int32_t UpdateGWorld_Gfx(GfxPort*& world, int16_t pixelDepth, const GfxRect& boundsRect)
{
    (void)pixelDepth;
    // Only image worlds can be updated; PDF ports and empty bounds give ParamErr_Gfx.
    if (!world || !IsImage(world) || IsEmpty(boundsRect))
        return ParamErr_Gfx;
    const bool sameSize = boundsRect.right - boundsRect.left == SurfaceWidth(*world) &&
                          boundsRect.bottom - boundsRect.top == SurfaceHeight(*world);
    // The same size only moves the port rectangle, which renames the local coordinates of the kept
    // pixels, and returns 0.
    if (sameSize) {
        world->portRect = boundsRect;
        world->drawnRect = boundsRect;
        ApplyClip(*world);
        return 0;
    }
    // A new size gets a fresh white surface and returns 1; the old pixels are not carried over.
    cairo_surface_t* surface = NewImage(boundsRect);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return MemFullErr_Gfx;
    }
    const GfxRect old = world->portRect;
    cairo_surface_t* oldSurface = world->surface;
    cairo_t* oldContext = world->context;
    world->surface = nullptr;
    world->context = nullptr;
    world->portRect = boundsRect;
    // On failure the old rectangle, surface and context come back untouched and the world stays
    // usable.
    if (!Attach(*world, surface)) {
        world->portRect = old;
        world->surface = oldSurface;
        world->context = oldContext;
        return MemFullErr_Gfx;
    }
    cairo_destroy(oldContext);
    cairo_surface_destroy(oldSurface);
    PaintWhite(*world);
    world->drawnRect = boundsRect;
    return 1;
}

void DisposeGWorld_Gfx(GfxPort* world)
{
    if (!world)
        return;
    // The unique_ptr deletes the port when the function ends, after Detach has released the cairo
    // objects.
    std::unique_ptr<GfxPort> owner(world);
    if (Current == world)
        Current = nullptr;
    // A polygon or picture still open here stops collecting; they stay the caller's.
    world->polySave = nullptr;
    // The hook runs while picSave and pictProcs still point at the recorder, so it can finish.
    if (world->pictProcs && world->pictProcs->portGone)
        world->pictProcs->portGone(*world);
    world->picSave = nullptr;
    world->pictProcs = nullptr;
    Detach(*world);
}

bool LockPixels_Gfx(GfxPort* world)
{
    if (!world || !world->surface)
        return false;
    // Only a flag: surfaces here never move, and a port without a surface cannot be locked.
    world->pixelsLocked = true;
    return true;
}

void UnlockPixels_Gfx(GfxPort* world)
{
    if (world)
        world->pixelsLocked = false;
}

void SetPort_Gfx(GfxPort* port)
{
    Current = port;
}

GfxPort* GetPort_Gfx()
{
    return Current;
}

void GetPortBounds_Gfx(const GfxPort* port, GfxRect& bounds)
{
    bounds = port ? port->portRect : GfxRect{0, 0, 0, 0};
}

int16_t GetPixelDepth_Gfx(const GfxPort* port)
{
    // Every port reports 32 bits, whatever depth it was created with.
    return port ? 32 : 0;
}

// Reports and clears the area drawn since the last call, so each change comes out once; nothing
// drawn gives false and the zero rectangle.
bool TakeDrawnRect_Gfx(GfxPort* port, GfxRect& drawn)
{
    drawn = {0, 0, 0, 0};
    if (!port || IsEmpty(port->drawnRect))
        return false;
    drawn = port->drawnRect;
    port->drawnRect = {0, 0, 0, 0};
    return true;
}

cairo_surface_t* Surface_Gfx(const GfxPort* port)
{
    return port ? port->surface : nullptr;
}

void SetOrigin_Gfx(int16_t h, int16_t v)
{
    if (!Current || !Current->context)
        return;
    GfxPort& p = *Current;
    // The port rectangle moves to start at (h, v). Example: portRect (0, 0)-(100, 100) and
    // SetOrigin(10, 20) make local (10, 20) the top-left pixel. The clip region keeps its local
    // coordinates and so now covers other pixels.
    const int16_t dh = int16_t(h - p.portRect.left), dv = int16_t(v - p.portRect.top);
    if (dh == 0 && dv == 0)
        return;
    OffsetRect_Gfx(p.portRect, dh, dv);
    ApplyClip(p);
    if (p.pictProcs && p.pictProcs->origin)
        p.pictProcs->origin(p, dh, dv);
}

void MovePortTo_Gfx(int16_t leftGlobal, int16_t topGlobal)
{
    // Only LocalToGlobal_Gfx and GlobalToLocal_Gfx use this; GfxPoint holds v before h.
    if (Current)
        Current->globalOrigin = {topGlobal, leftGlobal};
}

void LocalToGlobal_Gfx(GfxPoint& pt)
{
    if (!Current)
        return;
    // Example: global origin (h 60, v 40), portRect top-left (0, 0) and local (10, 10) give global
    // (70, 50).
    pt.h = Clamp16(int32_t(pt.h) + Current->globalOrigin.h - Current->portRect.left);
    pt.v = Clamp16(int32_t(pt.v) + Current->globalOrigin.v - Current->portRect.top);
}

void GlobalToLocal_Gfx(GfxPoint& pt)
{
    if (!Current)
        return;
    pt.h = Clamp16(int32_t(pt.h) - Current->globalOrigin.h + Current->portRect.left);
    pt.v = Clamp16(int32_t(pt.v) - Current->globalOrigin.v + Current->portRect.top);
}

void GetCPixel_Gfx(int16_t h, int16_t v, RGBColor& color)
{
    // Ports without pixels and points off the surface read as white.
    color = kWhite;
    if (!IsImage(Current))
        return;
    const GfxPort& p = *Current;
    const int32_t x = h - p.portRect.left, y = v - p.portRect.top;
    if (x < 0 || y < 0 || x >= SurfaceWidth(p) || y >= SurfaceHeight(p))
        return;
    cairo_surface_flush(p.surface);
    const uint32_t px = RowOf(p.surface, y)[x];
    // Multiplying by 257 widens 8 bits to 16: 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
    color = {uint16_t(Channel(px, 16) * 257), uint16_t(Channel(px, 8) * 257), uint16_t(Channel(px, 0) * 257)};
}

// ---------------------------------------------------------------------------
// Clipping and regions.

void ClipRect_Gfx(const GfxRect& r)
{
    if (!Current || !Current->context)
        return;
    // An empty rectangle makes an empty clip, through which nothing draws.
    RectRgn_Gfx(Current->clipRgn, r);
    ApplyClip(*Current);
}

void SetClip_Gfx(const GfxRegion& rgn)
{
    if (!Current || !Current->context)
        return;
    Current->clipRgn = rgn;
    ApplyClip(*Current);
}

void GetClip_Gfx(GfxRegion& rgn)
{
    // Without a port the result is the empty region.
    if (Current)
        rgn = Current->clipRgn;
    else
        SetEmptyRgn_Gfx(rgn);
}

// The caller owns the region and releases it with DisposeRgn_Gfx, which also accepts null.
GfxRegion* NewRgn_Gfx()
{
    auto rgn = std::make_unique<GfxRegion>();
    SetEmptyRgn_Gfx(*rgn);
    return rgn.release();
}

void DisposeRgn_Gfx(GfxRegion* rgn)
{
    std::unique_ptr<GfxRegion> owner(rgn);
}

void SetEmptyRgn_Gfx(GfxRegion& rgn)
{
    rgn.rects.clear();
    rgn.rgnBBox = {0, 0, 0, 0};
}

void RectRgn_Gfx(GfxRegion& rgn, const GfxRect& r)
{
    rgn.rects.clear();
    // An empty rectangle gives the empty region with the zero box.
    if (!IsEmpty(r))
        rgn.rects.push_back(r);
    FinishRegion(rgn);
}

void SetRectRgn_Gfx(GfxRegion& rgn, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    // The arguments come as left, top, right, bottom, GfxRect's fields as top, left, bottom,
    // right.
    RectRgn_Gfx(rgn, GfxRect{top, left, bottom, right});
}

void CopyRgn_Gfx(const GfxRegion& src, GfxRegion& dst)
{
    dst = src;
}

void SectRgn_Gfx(const GfxRegion& a, const GfxRegion& b, GfxRegion& dst)
{
    // dst may be a or b itself, since Combine reads both before writing it.
    Combine(a, b, 0, dst);
}

void UnionRgn_Gfx(const GfxRegion& a, const GfxRegion& b, GfxRegion& dst)
{
    Combine(a, b, 1, dst);
}

void DiffRgn_Gfx(const GfxRegion& a, const GfxRegion& b, GfxRegion& dst)
{
    Combine(a, b, 2, dst);
}

void XorRgn_Gfx(const GfxRegion& a, const GfxRegion& b, GfxRegion& dst)
{
    Combine(a, b, 3, dst);
}

void OffsetRgn_Gfx(GfxRegion& rgn, int16_t dh, int16_t dv)
{
    for (GfxRect& r : rgn.rects)
        OffsetRect_Gfx(r, dh, dv);
    // Edges pinned at the coordinate limits may have collapsed.
    std::vector<GfxRect> kept;
    // Offsets are clamped, so edges near the limits can meet. Example: left 32000 and right 32700
    // moved by 1000 both become 32767, and the rectangle is dropped.
    for (const GfxRect& r : rgn.rects)
        if (!IsEmpty(r))
            kept.push_back(r);
    rgn.rects = std::move(kept);
    FinishRegion(rgn);
}

bool EmptyRgn_Gfx(const GfxRegion& rgn)
{
    return rgn.rects.empty();
}

bool EqualRgn_Gfx(const GfxRegion& a, const GfxRegion& b)
{
    // Compares the rectangle lists in order, so regions covering the same pixels are equal only
    // when built into the same bands.
    return a.rects.size() == b.rects.size() &&
           std::equal(a.rects.begin(), a.rects.end(), b.rects.begin(),
                      [](const GfxRect& x, const GfxRect& y) { return EqualRect_Gfx(x, y); });
}

bool PtInRgn_Gfx(GfxPoint pt, const GfxRegion& rgn)
{
    for (const GfxRect& r : rgn.rects)
        if (PtInRect_Gfx(pt, r))
            return true;
    return false;
}

// True when the rectangle overlaps any part of the region, not only when it lies within it.
bool RectInRgn_Gfx(const GfxRect& r, const GfxRegion& rgn)
{
    GfxRect common;
    for (const GfxRect& q : rgn.rects)
        if (SectRect_Gfx(r, q, common))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Rectangles.

void SetRect_Gfx(GfxRect& r, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    r = {top, left, bottom, right};
}

void OffsetRect_Gfx(GfxRect& r, int16_t dh, int16_t dv)
{
    // Each edge is clamped on its own, so a rectangle moved against the limits can shrink.
    r.left = Clamp16(int32_t(r.left) + dh);
    r.right = Clamp16(int32_t(r.right) + dh);
    r.top = Clamp16(int32_t(r.top) + dv);
    r.bottom = Clamp16(int32_t(r.bottom) + dv);
}

void InsetRect_Gfx(GfxRect& r, int16_t dh, int16_t dv)
{
    r.left = Clamp16(int32_t(r.left) + dh);
    r.right = Clamp16(int32_t(r.right) - dh);
    r.top = Clamp16(int32_t(r.top) + dv);
    r.bottom = Clamp16(int32_t(r.bottom) - dv);
    // An inset that empties the rectangle makes it the zero rectangle. Example: (0, 0)-(10, 10)
    // inset by 6 gives left 6 and right 4, so it becomes zero.
    if (IsEmpty(r))
        r = {0, 0, 0, 0};
}

bool SectRect_Gfx(const GfxRect& a, const GfxRect& b, GfxRect& dst)
{
    // The result is built before dst is written, so dst may be a or b; no overlap gives the zero
    // rectangle and false.
    GfxRect s = {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                 std::min(a.right, b.right)};
    if (IsEmpty(s)) {
        dst = {0, 0, 0, 0};
        return false;
    }
    dst = s;
    return true;
}

void UnionRect_Gfx(const GfxRect& a, const GfxRect& b, GfxRect& dst)
{
    // An empty side is ignored; with both empty the result is b.
    if (IsEmpty(a)) {
        dst = b;
        return;
    }
    if (IsEmpty(b)) {
        dst = a;
        return;
    }
    dst = {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
           std::max(a.right, b.right)};
}

bool PtInRect_Gfx(GfxPoint pt, const GfxRect& r)
{
    // The right and bottom edges lie outside, as with the pixels a rectangle covers.
    return pt.h >= r.left && pt.h < r.right && pt.v >= r.top && pt.v < r.bottom;
}

bool EmptyRect_Gfx(const GfxRect& r)
{
    return IsEmpty(r);
}

bool EqualRect_Gfx(const GfxRect& a, const GfxRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// ---------------------------------------------------------------------------
// Pen, patterns and colours.

void MoveTo_Gfx(int16_t h, int16_t v)
{
    if (Current)
        Current->pnLoc = {v, h};
}

void Move_Gfx(int16_t dh, int16_t dv)
{
    if (Current)
        Current->pnLoc = {Clamp16(int32_t(Current->pnLoc.v) + dv), Clamp16(int32_t(Current->pnLoc.h) + dh)};
}

void LineTo_Gfx(int16_t h, int16_t v)
{
    if (!Current || !Current->context)
        return;
    const GfxPoint from = Current->pnLoc, to = {v, h};
    DrawLineOn(*Current, from, to);
    // The pen moves to the end even while a polygon only records the line.
    Current->pnLoc = to;
}

void Line_Gfx(int16_t dh, int16_t dv)
{
    if (!Current)
        return;
    LineTo_Gfx(Clamp16(int32_t(Current->pnLoc.h) + dh), Clamp16(int32_t(Current->pnLoc.v) + dv));
}

void GetPen_Gfx(GfxPoint& pt)
{
    pt = Current ? Current->pnLoc : GfxPoint{0, 0};
}

void PenSize_Gfx(int16_t width, int16_t height)
{
    if (Current)
        Current->pnSize = {height, width};
}

void PenMode_Gfx(int16_t mode)
{
    // Stored already reduced to a pattern mode, so later fills need no check.
    if (Current)
        Current->pnMode = PatternMode(mode);
}

void PenPat_Gfx(const GfxPattern& pat)
{
    if (Current)
        Current->pnPat = pat;
}

void PenNormal_Gfx()
{
    if (!Current)
        return;
    Current->pnSize = {1, 1};
    Current->pnMode = PatCopy_Gfx;
    Current->pnPat = BlackPattern_Gfx;
}

void GetPenState_Gfx(GfxPenState& state)
{
    if (!Current) {
        state = {};
        return;
    }
    state = {Current->pnLoc, Current->pnSize, Current->pnMode, Current->pnPat};
}

void SetPenState_Gfx(const GfxPenState& state)
{
    if (!Current)
        return;
    Current->pnLoc = state.pnLoc;
    Current->pnSize = state.pnSize;
    Current->pnMode = PatternMode(state.pnMode);
    Current->pnPat = state.pnPat;
}

void BackPat_Gfx(const GfxPattern& pat)
{
    if (Current)
        Current->bkPat = pat;
}

void GetIndPattern_Gfx(GfxPattern& pat, int16_t patternListID, int16_t index)
{
    // Only the four line patterns of LinePatternList_Gfx exist; any other list or index leaves pat
    // as it was.
    if (patternListID == LinePatternList_Gfx && index >= 1 && index <= 4)
        pat = kLinePatterns[index - 1];
}

void RGBForeColor_Gfx(const RGBColor& color)
{
    if (Current)
        Current->rgbFgColor = color;
}

void RGBBackColor_Gfx(const RGBColor& color)
{
    if (Current)
        Current->rgbBkColor = color;
}

void GetForeColor_Gfx(RGBColor& color)
{
    color = Current ? Current->rgbFgColor : kBlack;
}

void GetBackColor_Gfx(RGBColor& color)
{
    color = Current ? Current->rgbBkColor : kWhite;
}

void ForeColor_Gfx(int32_t color)
{
    RGBColor rgb;
    // An unknown colour constant leaves the current colour unchanged.
    if (Current && ClassicColor(color, rgb))
        Current->rgbFgColor = rgb;
}

void BackColor_Gfx(int32_t color)
{
    RGBColor rgb;
    if (Current && ClassicColor(color, rgb))
        Current->rgbBkColor = rgb;
}

void GetHiliteRGB_Gfx(RGBColor& color)
{
    // The light blue of the Aqua desktop's selections.
    color = {0xB5B5, 0xD5D5, 0xFFFF};
}

// ---------------------------------------------------------------------------
// Shapes.

void FrameRect_Gfx(const GfxRect& r) { Shape(ShapeRect_Gfx, Frame_Gfx, r); }
void PaintRect_Gfx(const GfxRect& r) { Shape(ShapeRect_Gfx, Paint_Gfx, r); }
void EraseRect_Gfx(const GfxRect& r) { Shape(ShapeRect_Gfx, Erase_Gfx, r); }
void InvertRect_Gfx(const GfxRect& r) { Shape(ShapeRect_Gfx, Invert_Gfx, r); }
void FillRect_Gfx(const GfxRect& r, const GfxPattern& pat) { Shape(ShapeRect_Gfx, Fill_Gfx, r, &pat); }

void FrameOval_Gfx(const GfxRect& r) { Shape(ShapeOval_Gfx, Frame_Gfx, r); }
void PaintOval_Gfx(const GfxRect& r) { Shape(ShapeOval_Gfx, Paint_Gfx, r); }
void EraseOval_Gfx(const GfxRect& r) { Shape(ShapeOval_Gfx, Erase_Gfx, r); }
void InvertOval_Gfx(const GfxRect& r) { Shape(ShapeOval_Gfx, Invert_Gfx, r); }
void FillOval_Gfx(const GfxRect& r, const GfxPattern& pat) { Shape(ShapeOval_Gfx, Fill_Gfx, r, &pat); }

void FrameRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight)
{
    Shape(ShapeRRect_Gfx, Frame_Gfx, r, nullptr, ovalWidth, ovalHeight);
}

void PaintRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight)
{
    Shape(ShapeRRect_Gfx, Paint_Gfx, r, nullptr, ovalWidth, ovalHeight);
}

void EraseRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight)
{
    Shape(ShapeRRect_Gfx, Erase_Gfx, r, nullptr, ovalWidth, ovalHeight);
}

void InvertRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight)
{
    Shape(ShapeRRect_Gfx, Invert_Gfx, r, nullptr, ovalWidth, ovalHeight);
}

void FillRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight, const GfxPattern& pat)
{
    Shape(ShapeRRect_Gfx, Fill_Gfx, r, &pat, ovalWidth, ovalHeight);
}

void FrameArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle)
{
    Shape(ShapeArc_Gfx, Frame_Gfx, r, nullptr, startAngle, arcAngle);
}

void PaintArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle)
{
    Shape(ShapeArc_Gfx, Paint_Gfx, r, nullptr, startAngle, arcAngle);
}

void EraseArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle)
{
    Shape(ShapeArc_Gfx, Erase_Gfx, r, nullptr, startAngle, arcAngle);
}

void InvertArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle)
{
    Shape(ShapeArc_Gfx, Invert_Gfx, r, nullptr, startAngle, arcAngle);
}

void FillArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle, const GfxPattern& pat)
{
    Shape(ShapeArc_Gfx, Fill_Gfx, r, &pat, startAngle, arcAngle);
}

void PaintRgn_Gfx(const GfxRegion& rgn) { RgnShape(Paint_Gfx, rgn); }
void EraseRgn_Gfx(const GfxRegion& rgn) { RgnShape(Erase_Gfx, rgn); }
void InvertRgn_Gfx(const GfxRegion& rgn) { RgnShape(Invert_Gfx, rgn); }
void FillRgn_Gfx(const GfxRegion& rgn, const GfxPattern& pat) { RgnShape(Fill_Gfx, rgn, &pat); }

GfxPolygon* OpenPoly_Gfx()
{
    // One polygon at a time per port: with one already open, or without a port, the result is
    // null. The caller owns the polygon and frees it with KillPoly_Gfx.
    if (!Current || Current->polySave)
        return nullptr;
    auto poly = std::make_unique<GfxPolygon>();
    poly->polyBBox = {0, 0, 0, 0};
    Current->polySave = poly.get();
    return poly.release();
}

void ClosePoly_Gfx()
{
    if (!Current || !Current->polySave)
        return;
    GfxPolygon& poly = *Current->polySave;
    Current->polySave = nullptr;
    if (poly.polyPoints.empty()) {
        poly.polyBBox = {0, 0, 0, 0};
        return;
    }
    // The box takes the extreme points themselves as edges: points (10, 10) and (20, 30) give left
    // 10, right 20, top 10, bottom 30.
    GfxRect box = {poly.polyPoints[0].v, poly.polyPoints[0].h, poly.polyPoints[0].v, poly.polyPoints[0].h};
    for (const GfxPoint& pt : poly.polyPoints) {
        box.top = std::min(box.top, pt.v);
        box.left = std::min(box.left, pt.h);
        box.bottom = std::max(box.bottom, pt.v);
        box.right = std::max(box.right, pt.h);
    }
    poly.polyBBox = box;
}

void KillPoly_Gfx(GfxPolygon* poly)
{
    if (!poly)
        return;
    // A polygon killed while still open stops collecting.
    if (Current && Current->polySave == poly)
        Current->polySave = nullptr;
    std::unique_ptr<GfxPolygon> owner(poly);
}

void FramePoly_Gfx(const GfxPolygon& poly) { PolyShape(Frame_Gfx, poly); }
void PaintPoly_Gfx(const GfxPolygon& poly) { PolyShape(Paint_Gfx, poly); }
void ErasePoly_Gfx(const GfxPolygon& poly) { PolyShape(Erase_Gfx, poly); }
void InvertPoly_Gfx(const GfxPolygon& poly) { PolyShape(Invert_Gfx, poly); }
void FillPoly_Gfx(const GfxPolygon& poly, const GfxPattern& pat) { PolyShape(Fill_Gfx, poly, &pat); }

// ---------------------------------------------------------------------------
// Text.

void TextFont_Gfx(int16_t font)
{
    if (Current)
        Current->txFont = font;
}

void TextFace_Gfx(uint8_t face)
{
    if (Current)
        Current->txFace = face;
}

void TextMode_Gfx(int16_t mode)
{
    if (Current)
        Current->txMode = mode;
}

void TextSize_Gfx(int16_t size)
{
    if (Current)
        Current->txSize = size;
}

void DrawChar_Gfx(char ch)
{
    if (Current && Current->context)
        DrawTextOn(*Current, &ch, 1);
}

void DrawString_Gfx(const char* s)
{
    if (Current && Current->context && s)
        DrawTextOn(*Current, s, int32_t(std::strlen(s)));
}

void DrawText_Gfx(const char* text, int16_t firstByte, int16_t byteCount)
{
    // The text starts firstByte bytes in and stops at byteCount bytes or at a NUL, whichever comes
    // first.
    if (Current && Current->context && text && firstByte >= 0 && byteCount > 0)
        DrawTextOn(*Current, text + firstByte, byteCount);
}

int16_t CharWidth_Gfx(char ch)
{
    return MeasureText(&ch, 1);
}

int16_t StringWidth_Gfx(const char* s)
{
    return s ? MeasureText(s, int32_t(std::strlen(s))) : 0;
}

int16_t TextWidth_Gfx(const char* text, int16_t firstByte, int16_t byteCount)
{
    if (!text || firstByte < 0)
        return 0;
    // A byteCount of zero or less measures as 0, through MeasureText.
    return MeasureText(text + firstByte, byteCount);
}

void GetFontInfo_Gfx(GfxFontInfo& info)
{
    // All zero when no port is set.
    info = {0, 0, 0, 0};
    if (!Current)
        return;
    cairo_scaled_font_t* font = MakeFont(*Current);
    Metrics(font, info);
    cairo_scaled_font_destroy(font);
}

// ---------------------------------------------------------------------------
// Copying pixels.

void CopyBits_Gfx(const GfxPort* src, GfxPort* dst, const GfxRect& srcRect, const GfxRect& dstRect,
                  int16_t mode, const GfxRegion* maskRgn)
{
    // The source must have pixels; the destination may be a PDF page.
    if (!IsImage(src) || !dst || !dst->context || IsEmpty(srcRect) || IsEmpty(dstRect))
        return;
    if (dst->pictProcs && dst->pictProcs->bits)
        dst->pictProcs->bits(*dst, *src, srcRect, dstRect, mode, maskRgn);
    // The target area is dstRect within the destination's clip, the mask if one is given, and the
    // destination's own pixels.
    GfxRegion area, bounds;
    RectRgn_Gfx(area, dstRect);
    SectRgn_Gfx(area, dst->clipRgn, area);
    if (maskRgn)
        SectRgn_Gfx(area, *maskRgn, area);
    RectRgn_Gfx(bounds, dst->portRect);
    SectRgn_Gfx(area, bounds, area);
    if (EmptyRgn_Gfx(area))
        return;

    // Only the part of the source rectangle that lies on the source's pixels is
    // taken: a rectangle far larger than its map (a damaged picture) must not size
    // the staging buffer. Destination pixels whose source lies off the map stay.
    const int32_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    const int32_t dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    // a..b and c..d are the columns and rows of srcRect, counted from its corner, that lie on the
    // source surface. Example: a source 100 pixels wide with srcRect left -20 and right 80 gives a
    // 20 and b 80.
    const int32_t a = std::max<int32_t>(srcRect.left, src->portRect.left) - srcRect.left;
    const int32_t b = std::min<int32_t>(srcRect.right, src->portRect.left + SurfaceWidth(*src)) - srcRect.left;
    const int32_t c = std::max<int32_t>(srcRect.top, src->portRect.top) - srcRect.top;
    const int32_t d = std::min<int32_t>(srcRect.bottom, src->portRect.top + SurfaceHeight(*src)) - srcRect.top;
    if (a >= b || c >= d)
        return;
    // x maps to the source column floor((x - left) * sw / dw), which lies in [a, b)
    // exactly for x - left in [ceil(a * dw / sw), ceil(b * dw / sw)).
    const auto reach = [](int32_t k, int32_t to, int32_t from) { return int32_t(-FloorDiv(-int64_t(k) * to, from)); };
    GfxRegion onMap;
    RectRgn_Gfx(onMap, GfxRect{int16_t(dstRect.top + reach(c, dh, sh)), int16_t(dstRect.left + reach(a, dw, sw)),
                               int16_t(dstRect.top + reach(d, dh, sh)), int16_t(dstRect.left + reach(b, dw, sw))});
    SectRgn_Gfx(area, onMap, area);
    if (EmptyRgn_Gfx(area))
        return;

    // The source pixels are taken first, so a copy within one port may overlap.
    const int32_t tw = b - a, th = d - c;
    // A snapshot of only the usable source block, tw by th pixels.
    std::vector<uint32_t> taken(size_t(tw) * size_t(th));
    cairo_surface_flush(src->surface);
    for (int32_t y = 0; y < th; ++y) {
        const uint32_t* row = RowOf(src->surface, srcRect.top + c + y - src->portRect.top);
        std::memcpy(&taken[size_t(y) * tw], row + (srcRect.left + a - src->portRect.left), size_t(tw) * 4);
    }

    // Pattern modes act as their source modes; anything outside 0..15 copies.
    const int m = (mode >= 0 && mode < 8) ? mode : (mode >= 8 && mode < 16 ? mode - 8 : SrcCopy_Gfx);
    const uint32_t fore = Pixel(dst->rgbFgColor), back = Pixel(dst->rgbBkColor);
    if (!IsImage(dst)) {
        // A PDF page takes the copy as an image (the modes need pixels to work on).
        cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
        cairo_surface_flush(img);
        for (int32_t y = 0; y < th; ++y)
            std::memcpy(RowOf(img, y), &taken[size_t(y) * tw], size_t(tw) * 4);
        cairo_surface_mark_dirty(img);
        cairo_t* cr = dst->context;
        cairo_save(cr);
        cairo_new_path(cr);
        for (const GfxRect& r : area.rects)
            AddRect(*dst, r.left, r.top, r.right, r.bottom);
        cairo_clip(cr);
        // The block's first pixel lies a columns and c rows into srcRect, which land a * dw / sw
        // and c * dh / sh pixels into dstRect: with dw / sw = 2 and a = 20, 40 pixels in.
        cairo_translate(cr, DX(*dst, dstRect.left) + double(a) * dw / sw, DY(*dst, dstRect.top) + double(c) * dh / sh);
        cairo_scale(cr, double(dw) / sw, double(dh) / sh);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(img);
        MarkDrawn(*dst, area.rgnBBox);
        return;
    }

    cairo_surface_flush(dst->surface);
    // With black foreground and white background the copy formula returns the source channel
    // unchanged, so unscaled rows can be copied whole.
    const bool plainCopy = m == SrcCopy_Gfx && fore == Pixel(kBlack) && back == Pixel(kWhite) && sw == dw && sh == dh;
    for (const GfxRect& r : area.rects) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint32_t* row = RowOf(dst->surface, y - dst->portRect.top);
            // Destination row y takes source row floor((y - top) * sh / dh), less c for the
            // snapshot: with sh 10, dh 20 and y - top 5 that is row 2.
            const int64_t ty = FloorDiv(int64_t(y - dstRect.top) * sh, dh) - c;
            if (plainCopy) {
                std::memcpy(row + (r.left - dst->portRect.left), &taken[size_t(ty) * tw + (r.left - dstRect.left - a)],
                            size_t(r.right - r.left) * 4);
                continue;
            }
            for (int32_t x = r.left; x < r.right; ++x) {
                const int64_t tx = FloorDiv(int64_t(x - dstRect.left) * sw, dw) - a;
                uint32_t& px = row[x - dst->portRect.left];
                px = Transfer(taken[size_t(ty) * tw + size_t(tx)], px, m, fore, back);
            }
        }
    }
    // Marks the directly written pixels dirty so cairo drops whatever it had cached of the
    // surface.
    cairo_surface_mark_dirty(dst->surface);
    MarkDrawn(*dst, area.rgnBBox);
}

void ScrollRect_Gfx(const GfxRect& r, int16_t dh, int16_t dv, GfxRegion* updateRgn)
{
    // The update region is emptied first, so every early return reports nothing to redraw.
    if (updateRgn)
        SetEmptyRgn_Gfx(*updateRgn);
    if (!IsImage(Current) || IsEmpty(r))
        return;
    GfxPort& p = *Current;
    GfxRegion area, bounds, moved, update;
    RectRgn_Gfx(area, r);
    SectRgn_Gfx(area, p.clipRgn, area);
    RectRgn_Gfx(bounds, p.portRect);
    SectRgn_Gfx(area, bounds, area);
    if (EmptyRgn_Gfx(area))
        return;
    // moved is the area shifted by (dh, dv) and cut back to the area, the pixels that receive
    // content; what remains of the area is left uncovered. Example: r (0, 0)-(100, 100) with dv 10
    // gives moved rows 10 to 100 and update rows 0 to 10.
    moved = area;
    OffsetRgn_Gfx(moved, dh, dv);
    SectRgn_Gfx(moved, area, moved);
    DiffRgn_Gfx(area, moved, update);

    const GfxRect box = area.rgnBBox;
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    // The whole box is saved first, so shifts that overlap their source read the old pixels.
    std::vector<uint32_t> before(size_t(w) * size_t(h));
    cairo_surface_flush(p.surface);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&before[size_t(y) * w], RowOf(p.surface, box.top + y - p.portRect.top) + (box.left - p.portRect.left),
                    size_t(w) * 4);
    for (const GfxRect& q : moved.rects)
        for (int32_t y = q.top; y < q.bottom; ++y) {
            uint32_t* row = RowOf(p.surface, y - p.portRect.top);
            for (int32_t x = q.left; x < q.right; ++x)
                row[x - p.portRect.left] = before[size_t(y - dv - box.top) * w + size_t(x - dh - box.left)];
        }
    cairo_surface_mark_dirty(p.surface);

    // What the pixels left behind is erased, unrecorded: a picture holds no scrolling.
    cairo_t* cr = p.context;
    cairo_save(cr);
    cairo_new_path(cr);
    for (const GfxRect& q : update.rects)
        AddRect(p, q.left, q.top, q.right, q.bottom);
    FillPath(p, p.bkPat, PatCopy_Gfx, CAIRO_FILL_RULE_WINDING);
    cairo_restore(cr);
    // The whole box counts as drawn, the moved and the erased parts alike.
    MarkDrawn(p, box);
    if (updateRgn)
        *updateRgn = update;
}

// ---------------------------------------------------------------------------
// Output.

int16_t WriteFile_Gfx(const char* path, const std::vector<uint8_t>& bytes)
{
    // The size must fit Write_SysFiles' int32 count.
    if (!path || bytes.size() > size_t(INT32_MAX))
        return ParamErr_Gfx;
    char temp[1024];
    int16_t reference = 0;
    int16_t rc = CreateTemporary_SysFiles(path, temp, int32_t(sizeof(temp)) - 1, reference);
    if (rc != NoErr_SysFiles)
        return rc;
    int32_t count = int32_t(bytes.size());
    // The first failure among write, flush and close decides the result; on any failure the
    // temporary file is deleted and the target is not touched.
    rc = Write_SysFiles(reference, count, bytes.data());
    if (rc == NoErr_SysFiles)
        rc = Flush_SysFiles(reference);
    const int16_t closed = Close_SysFiles(reference);
    if (rc == NoErr_SysFiles)
        rc = closed;
    if (rc != NoErr_SysFiles) {
        Delete_SysFiles(temp);
        return rc;
    }
    return ReplaceFile_SysFiles(temp, path);
}

int16_t SavePNG_Gfx(const GfxPort* port, const char* path)
{
    if (!IsImage(port) || !path)
        return ParamErr_Gfx;
    // The PNG is encoded into memory first, so a failed encoding leaves the file as it was.
    cairo_surface_flush(port->surface);
    std::vector<uint8_t> bytes;
    if (cairo_surface_write_to_png_stream(port->surface, WriteToVector, &bytes) != CAIRO_STATUS_SUCCESS)
        return IOError_SysFiles;
    return WriteFile_Gfx(path, bytes);
}

int16_t SavePDF_Gfx(const GfxPort* port, const char* path)
{
    if (!IsImage(port) || !path)
        return ParamErr_Gfx;
    std::vector<uint8_t> bytes;
    // A one-page PDF whose page measures the image's pixel size in points, with the image painted
    // at its top-left.
    cairo_surface_t* pdf =
        cairo_pdf_surface_create_for_stream(WriteToVector, &bytes, SurfaceWidth(*port), SurfaceHeight(*port));
    cairo_t* cr = cairo_create(pdf);
    cairo_surface_flush(port->surface);
    cairo_set_source_surface(cr, port->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    // The status is read after finishing, since the final output is written then.
    const cairo_status_t status = cairo_surface_status(pdf);
    cairo_surface_destroy(pdf);
    if (status != CAIRO_STATUS_SUCCESS)
        return IOError_SysFiles;
    return WriteFile_Gfx(path, bytes);
}

GfxPort* NewPdfPort_Gfx(const char* path, double widthPoints, double heightPoints, int16_t resolution)
{
    // Page sizes run from 1 to 14400 points; the negated form also refuses NaN.
    if (!path || !(widthPoints >= 1 && widthPoints <= 14400) || !(heightPoints >= 1 && heightPoints <= 14400))
        return nullptr;
    auto port = std::make_unique<GfxPort>();
    InitState(*port);
    // The resolution is held within 72 to 288 dpi and the port rectangle gives the page in pixels
    // at it: 612 by 792 points at 144 dpi make 1224 by 1584.
    port->resolution = std::clamp<int16_t>(resolution, 72, 288);
    port->portRect = {0, 0, Clamp16(std::lround(heightPoints * port->resolution / 72.0)),
                      Clamp16(std::lround(widthPoints * port->resolution / 72.0))};
    port->pdfPath = path;
    // The stream writes into the port's own pdfData, which the heap-allocated port keeps in place
    // until ClosePdfPort_Gfx writes it out.
    if (!Attach(*port, cairo_pdf_surface_create_for_stream(WriteToVector, &port->pdfData, widthPoints, heightPoints)))
        return nullptr;
    return port.release();
}

void NewPdfPage_Gfx(GfxPort* port)
{
    // Ends the current page and starts the next one of the same size.
    if (port && port->context && !port->pdfPath.empty())
        cairo_show_page(port->context);
}

int16_t ClosePdfPort_Gfx(GfxPort* port)
{
    if (!port || !port->surface || port->pdfPath.empty())
        return ParamErr_Gfx;
    // The context goes first so finishing the surface can flush the remaining output into pdfData.
    cairo_destroy(port->context);
    port->context = nullptr;
    cairo_surface_finish(port->surface);
    const cairo_status_t status = cairo_surface_status(port->surface);
    int16_t rc = status == CAIRO_STATUS_SUCCESS ? WriteFile_Gfx(port->pdfPath.c_str(), port->pdfData)
                                                : IOError_SysFiles;
    // The port is disposed whatever the result, so the pointer is gone after this call.
    DisposeGWorld_Gfx(port);
    return rc;
}
