/*
 * Checks the drawing layer's pixel rules: which pixels lines, rectangles, ovals, arcs, polygons
 * and text cover, how patterns, transfer modes, colours and clip regions change them, region
 * arithmetic, CopyBits, world and port life cycles, scrolling and PNG and PDF output. Canvas makes
 * a fresh world current for each test. At, Ink and ExpectPixels all read the current port, so a
 * test that switches ports must switch back before reading.
 */
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxFonts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr RGBColor kBlackRGB = {0, 0, 0};
constexpr RGBColor kWhiteRGB = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kRedRGB = {0xFFFF, 0, 0};

// A white port of the given size, current while the fixture lives.
class Canvas {
public:
    // Bounds are top, left, bottom, right, so this makes a world width wide and height high and
    // makes it current. A failed allocation is recorded without stopping the test.
    Canvas(int16_t width, int16_t height)
    {
        const GfxRect bounds = {0, 0, height, width};
        EXPECT_EQ(NewGWorld_Gfx(port_, 32, bounds), NoErr_Gfx);
        SetPort_Gfx(port_);
    }
    // Disposing the port that is current leaves no current port, as the life-cycle test shows.
    ~Canvas() { DisposeGWorld_Gfx(port_); }
    GfxPort* port() const { return port_; }

private:
    GfxPort* port_ = nullptr;
};

// Packs the high byte of each 16-bit channel of the current port's pixel as 0xRRGGBB, so 0xFFFF,
// 0, 0 gives 0xFF0000.
uint32_t At(int16_t h, int16_t v)
{
    RGBColor c;
    GetCPixel_Gfx(h, v, c);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;

// Every pixel of the port, to compare whole images.
std::vector<uint32_t> Snapshot(const GfxPort* port)
{
    std::vector<uint32_t> out;
    cairo_surface_t* s = Surface_Gfx(port);
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        out.insert(out.end(), row, row + w);
    }
    return out;
}

// Pixels that are not white inside a rectangle.
int Ink(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    int n = 0;
    for (int16_t v = top; v < bottom; ++v)
        for (int16_t h = left; h < right; ++h)
            n += At(h, v) != kWhite;
    return n;
}

struct PixelCase {
    int16_t h;
    int16_t v;
    uint32_t color;
};

// Each mismatch is reported with its label and coordinates, and every case is still checked.
void ExpectPixels(const std::vector<PixelCase>& cases, const char* what)
{
    for (const PixelCase& c : cases)
        EXPECT_EQ(At(c.h, c.v), c.color) << what << " at (" << c.h << ", " << c.v << ")";
}

// mkdtemp fills in the XXXXXX in place; the trailing slash lets callers append file names
// directly.
std::string TempFolder()
{
    char name[] = "/tmp/gfxtestXXXXXX";
    const char* made = mkdtemp(name);
    return made ? std::string(made) + "/" : std::string("/tmp/");
}

}  // namespace

TEST(Gfx, LinesIncludeBothEndsAndHangRightBelowThePen)
{
    Canvas canvas(120, 60);
    MoveTo_Gfx(10, 10);
    // A 1-pixel line from 10 to 60 inks 51 pixels: both ends are included.
    LineTo_Gfx(60, 10);
    PenSize_Gfx(3, 3);
    MoveTo_Gfx(10, 20);
    // The 3 × 3 pen hangs right and below the path, so this line covers columns 10..62 and rows
    // 20..22.
    LineTo_Gfx(60, 20);
    PenNormal_Gfx();
    MoveTo_Gfx(70, 10);
    // The diagonal must ink exactly one pixel per column, 11 in all.
    LineTo_Gfx(80, 20);
    MoveTo_Gfx(100, 40);
    // A relative line from (100, 40) up by 10 leaves the pen at (100, 30).
    Line_Gfx(0, -10);
    ExpectPixels({{10, 10, kBlack}, {60, 10, kBlack}, {9, 10, kWhite}, {61, 10, kWhite}, {30, 11, kWhite},
                  {30, 9, kWhite}},
                 "1-pixel line");
    ExpectPixels({{10, 20, kBlack}, {62, 22, kBlack}, {62, 20, kBlack}, {63, 21, kWhite}, {9, 21, kWhite},
                  {30, 23, kWhite}, {30, 19, kWhite}},
                 "3-pixel line");
    for (int16_t i = 0; i <= 10; ++i) {
        EXPECT_EQ(At(int16_t(70 + i), int16_t(10 + i)), kBlack) << "diagonal " << i;
        EXPECT_EQ(Ink(int16_t(70 + i), 0, int16_t(71 + i), 60), 1) << "one pixel in column " << 70 + i;
    }
    ExpectPixels({{100, 30, kBlack}, {100, 40, kBlack}, {100, 29, kWhite}, {100, 41, kWhite}}, "relative line");
    GfxPoint pen;
    GetPen_Gfx(pen);
    EXPECT_EQ(pen.h, 100);
    EXPECT_EQ(pen.v, 30);
}

TEST(Gfx, RectanglesCoverTopLeftEdgesButNotBottomRight)
{
    Canvas canvas(120, 80);
    const GfxRect frame = {10, 10, 20, 20};
    // A 1-pixel frame inks columns and rows 10..19; the right and bottom edges stay outside.
    FrameRect_Gfx(frame);
    ExpectPixels({{10, 10, kBlack}, {19, 10, kBlack}, {10, 19, kBlack}, {19, 19, kBlack}, {15, 10, kBlack},
                  {15, 19, kBlack}, {20, 15, kWhite}, {15, 20, kWhite}, {15, 15, kWhite}, {11, 11, kWhite},
                  {9, 9, kWhite}},
                 "one-pixel frame");

    RGBForeColor_Gfx(kRedRGB);
    PaintRect_Gfx(GfxRect{10, 30, 20, 40});
    ExpectPixels({{30, 10, kRed}, {39, 19, kRed}, {40, 15, kWhite}, {35, 20, kWhite}, {29, 15, kWhite}}, "painted");

    // A wide pen frames inward; a pen wider than half the rectangle fills it.
    RGBForeColor_Gfx(kBlackRGB);
    // With a 3 × 2 pen the left edge takes columns 10..12, the right edge 37..39, the top rows
    // 30..31 and the bottom rows 48..49, all inside the rectangle.
    PenSize_Gfx(3, 2);
    FrameRect_Gfx(GfxRect{30, 10, 50, 40});
    ExpectPixels({{10, 30, kBlack}, {12, 31, kBlack}, {13, 32, kWhite}, {37, 48, kBlack}, {36, 47, kWhite},
                  {40, 40, kWhite}, {20, 31, kBlack}, {20, 32, kWhite}},
                 "3 x 2 frame");
    PenSize_Gfx(6, 6);
    // 6 + 6 exceeds the 10-pixel sides, so the whole 100 pixels fill and nothing spills over the
    // edges.
    FrameRect_Gfx(GfxRect{30, 60, 40, 70});
    EXPECT_EQ(Ink(60, 30, 70, 40), 100);
    EXPECT_EQ(Ink(59, 29, 71, 41), 100);

    // Empty rectangles draw nothing.
    PenNormal_Gfx();
    // Zero height in the first case, bottom above top in the second.
    PaintRect_Gfx(GfxRect{60, 80, 60, 90});
    FrameRect_Gfx(GfxRect{60, 100, 50, 110});
    EXPECT_EQ(Ink(75, 45, 120, 80), 0);
}

TEST(Gfx, PatternsAreAlignedToThePixelGrid)
{
    Canvas canvas(80, 40);
    GfxPattern dotted = BlackPattern_Gfx;
    GetIndPattern_Gfx(dotted, LinePatternList_Gfx, 3);
    PenPat_Gfx(dotted);
    MoveTo_Gfx(10, 10);
    LineTo_Gfx(40, 10);
    // The pattern is anchored to the port's pixel grid, so every even column is black wherever the
    // line starts.
    for (int16_t h = 10; h <= 40; ++h)
        EXPECT_EQ(At(h, 10), (h % 2 == 0) ? kBlack : kWhite) << "dotted line at " << h;

    // Line type 0 is solid, an unknown list or index leaves the pattern alone.
    GfxPattern p = GrayPattern_Gfx;
    GetIndPattern_Gfx(p, LinePatternList_Gfx, 1);
    EXPECT_EQ(std::vector<uint8_t>(p.pat, p.pat + 8), std::vector<uint8_t>(8, 0xFF));
    // Index 5 in the line list and list 146 both leave p as it was.
    GetIndPattern_Gfx(p, LinePatternList_Gfx, 5);
    GetIndPattern_Gfx(p, 146, 2);
    EXPECT_EQ(std::vector<uint8_t>(p.pat, p.pat + 8), std::vector<uint8_t>(8, 0xFF));

    // Pattern copy paints the zeros in the background colour; pattern or leaves them.
    PenNormal_Gfx();
    PaintRect_Gfx(GfxRect{20, 0, 40, 80});
    // The light gray rows alternate 0x88 and 0x22, high bit leftmost. Row 24 (24 mod 8 = 0) has
    // ones at columns 0 and 4 mod 8, row 25 at 2 and 6. Copy mode paints the zero bits white over
    // the black band.
    FillRect_Gfx(GfxRect{20, 0, 30, 8}, LtGrayPattern_Gfx);
    PenPat_Gfx(LtGrayPattern_Gfx);
    PenMode_Gfx(PatOr_Gfx);
    RGBForeColor_Gfx(kRedRGB);
    // In or mode the ones become red at the same phase, (16, 24) and (18, 25), while zeros keep
    // the black beneath.
    PaintRect_Gfx(GfxRect{20, 16, 30, 24});
    ExpectPixels({{0, 24, kBlack}, {1, 24, kWhite}, {4, 24, kBlack}, {3, 24, kWhite}, {2, 25, kBlack}, {16, 24, kRed},
                  {17, 24, kBlack}, {18, 25, kRed}, {19, 25, kBlack}},
                 "copy and or");

    // Pattern bic paints the ones in the background colour.
    PenMode_Gfx(PatBic_Gfx);
    PenPat_Gfx(BlackPattern_Gfx);
    // Every pattern bit is one, so bic paints the whole rectangle white; (45, 35) lies outside it
    // and keeps the band's black.
    PaintRect_Gfx(GfxRect{30, 30, 40, 40});
    EXPECT_EQ(At(35, 35), kWhite);
    EXPECT_EQ(At(45, 35), kBlack);
}

TEST(Gfx, XorDrawnTwiceLeavesTheBackground)
{
    Canvas canvas(100, 60);
    // This colour reads back as 0x1280F0. XOR inverts each channel to 0xFF minus its value, giving
    // 0xED7F0F.
    RGBForeColor_Gfx({0x1200, 0x8000, 0xF000});
    PaintRect_Gfx(GfxRect{0, 0, 30, 50});
    ForeColor_Gfx(BlackColor_Gfx);
    PaintOval_Gfx(GfxRect{10, 30, 50, 90});
    const std::vector<uint32_t> before = Snapshot(canvas.port());

    PenMode_Gfx(PatXor_Gfx);
    PenSize_Gfx(2, 2);
    const GfxRect band = {5, 5, 55, 95};
    FrameRect_Gfx(band);
    EXPECT_EQ(At(5, 5), 0xED7F0F) << "the blue inverted";
    EXPECT_EQ(At(60, 5), kBlack) << "the white inverted";
    EXPECT_EQ(At(60, 30), kBlack) << "the oval's edge not touched";
    // The same frame a second time restores every pixel exactly.
    FrameRect_Gfx(band);
    EXPECT_EQ(Snapshot(canvas.port()), before);

    // The same for a dotted rubber band and for InvertRect.
    PenPat_Gfx(GrayPattern_Gfx);
    // A patterned XOR only touches the one bits, but twice still cancels.
    PaintRect_Gfx(band);
    EXPECT_NE(Snapshot(canvas.port()), before);
    PaintRect_Gfx(band);
    InvertRect_Gfx(GfxRect{0, 0, 60, 100});
    InvertRect_Gfx(GfxRect{0, 0, 60, 100});
    EXPECT_EQ(Snapshot(canvas.port()), before);
}

TEST(Gfx, OvalsRoundRectanglesAndArcs)
{
    Canvas canvas(200, 120);
    // The oval is 40 wide and 20 high around (80, 50). The corners of its rectangle stay white,
    // and the right and bottom edges at 100 and 60 are excluded.
    PaintOval_Gfx(GfxRect{40, 60, 60, 100});
    ExpectPixels({{80, 50, kBlack}, {80, 40, kBlack}, {80, 59, kBlack}, {60, 50, kBlack}, {99, 50, kBlack},
                  {80, 60, kWhite}, {100, 50, kWhite}, {60, 40, kWhite}, {62, 42, kWhite}, {97, 57, kWhite}},
                 "painted oval");

    FrameOval_Gfx(GfxRect{0, 0, 30, 40});
    ExpectPixels({{20, 0, kBlack}, {20, 29, kBlack}, {0, 15, kBlack}, {39, 15, kBlack}, {20, 15, kWhite},
                  {20, 2, kWhite}, {2, 15, kWhite}, {0, 0, kWhite}},
                 "framed oval");

    // Arc angles: 0 at 12 o'clock, clockwise.
    PaintArc_Gfx(GfxRect{40, 110, 80, 150}, 0, 90);
    ExpectPixels({{140, 50, kBlack}, {131, 45, kBlack}, {120, 50, kWhite}, {140, 70, kWhite}, {120, 70, kWhite}},
                 "quarter 0..90");
    // A negative span runs counter-clockwise, here from 6 o'clock to 3 o'clock, filling the lower
    // right quarter around (180, 60).
    PaintArc_Gfx(GfxRect{40, 160, 80, 200}, 180, -90);
    ExpectPixels({{190, 70, kBlack}, {170, 70, kWhite}, {190, 50, kWhite}}, "quarter 180 back to 90");
    // From 9 o'clock clockwise through 12 to 3 gives the upper half of the circle around (20,
    // 100).
    FrameArc_Gfx(GfxRect{80, 0, 120, 40}, 270, 180);
    ExpectPixels({{20, 80, kBlack}, {1, 95, kBlack}, {39, 105, kWhite}, {20, 119, kWhite}, {20, 100, kWhite}},
                 "upper half frame");

    // A 16 × 16 oval leaves the corners white but reaches (64, 84), 4 pixels in from the corner.
    PaintRoundRect_Gfx(GfxRect{80, 60, 110, 100}, 16, 16);
    ExpectPixels({{60, 80, kWhite}, {99, 109, kWhite}, {80, 80, kBlack}, {60, 95, kBlack}, {80, 109, kBlack},
                  {64, 84, kBlack}},
                 "round rectangle");
}

TEST(Gfx, PolygonsCollectLinesAndFillEvenOdd)
{
    Canvas canvas(100, 100);
    GfxPolygon* poly = OpenPoly_Gfx();
    ASSERT_NE(poly, nullptr);
    // Only one polygon can be open at a time; the second open returns null.
    EXPECT_EQ(OpenPoly_Gfx(), nullptr);
    MoveTo_Gfx(10, 10);
    LineTo_Gfx(60, 10);
    LineTo_Gfx(60, 60);
    LineTo_Gfx(10, 60);
    LineTo_Gfx(10, 10);
    ClosePoly_Gfx();
    EXPECT_EQ(Ink(0, 0, 100, 100), 0) << "lines of a polygon are not drawn";
    // Five points: the start and the four line ends, including the closing return to (10, 10).
    ASSERT_EQ(poly->polyPoints.size(), 5u);
    EXPECT_TRUE(EqualRect_Gfx(poly->polyBBox, GfxRect{10, 10, 60, 60}));
    // Painting stops before the right and bottom edges at 60, while the frame below reaches them,
    // because the pen hangs right and below.
    PaintPoly_Gfx(*poly);
    ExpectPixels({{10, 10, kBlack}, {59, 59, kBlack}, {60, 30, kWhite}, {30, 60, kWhite}}, "painted square");
    EraseRect_Gfx(GfxRect{0, 0, 100, 100});
    FramePoly_Gfx(*poly);
    ExpectPixels({{10, 10, kBlack}, {60, 60, kBlack}, {10, 60, kBlack}, {30, 30, kWhite}, {61, 30, kWhite}},
                 "framed square");
    KillPoly_Gfx(poly);
}

TEST(Gfx, ClassicColoursAndClipping)
{
    Canvas canvas(60, 40);
    struct Case {
        int32_t classic;
        RGBColor rgb;
    };
    const Case cases[] = {
        {BlackColor_Gfx, {0, 0, 0}},
        {WhiteColor_Gfx, {0xFFFF, 0xFFFF, 0xFFFF}},
        {RedColor_Gfx, {0xDD6B, 0x08C2, 0x06A2}},
        {GreenColor_Gfx, {0x0000, 0x8000, 0x11B0}},
        {BlueColor_Gfx, {0x0000, 0x0000, 0xD400}},
        {CyanColor_Gfx, {0x0241, 0xAB54, 0xEAFF}},
        {MagentaColor_Gfx, {0xF2D7, 0x0856, 0x84EC}},
        {YellowColor_Gfx, {0xFC00, 0xF37D, 0x052F}},
    };
    for (const Case& c : cases) {
        ForeColor_Gfx(c.classic);
        RGBColor got;
        GetForeColor_Gfx(got);
        EXPECT_EQ(got.red, c.rgb.red) << c.classic;
        EXPECT_EQ(got.green, c.rgb.green) << c.classic;
        EXPECT_EQ(got.blue, c.rgb.blue) << c.classic;
    }
    // A value that is not a classic colour keeps the previous colour, yellow, whose blue is
    // 0x052F.
    ForeColor_Gfx(12345);  // not a classic colour: unchanged
    RGBColor got;
    GetForeColor_Gfx(got);
    EXPECT_EQ(got.blue, 0x052F);

    ForeColor_Gfx(BlackColor_Gfx);
    ClipRect_Gfx(GfxRect{10, 10, 20, 20});
    PaintRect_Gfx(GfxRect{0, 0, 40, 60});
    EXPECT_EQ(Ink(0, 0, 60, 40), 100);
    EXPECT_EQ(At(10, 10), kBlack);
    EXPECT_EQ(At(20, 15), kWhite);

    // A region of two pieces clips to both.
    GfxRegion a, b, both;
    // SetRectRgn_Gfx takes left, top, right, bottom: a 5 × 5 piece at column 30 and a 10 × 10
    // piece at column 40, row 30. With the earlier 100 pixels this gives 225.
    SetRectRgn_Gfx(a, 30, 0, 35, 5);
    SetRectRgn_Gfx(b, 40, 30, 50, 40);
    UnionRgn_Gfx(a, b, both);
    SetClip_Gfx(both);
    PaintRect_Gfx(GfxRect{0, 0, 40, 60});
    EXPECT_EQ(Ink(0, 0, 60, 40), 100 + 25 + 100);
    GfxRegion clip;
    GetClip_Gfx(clip);
    EXPECT_TRUE(EqualRgn_Gfx(clip, both));
}

TEST(Gfx, RegionOperations)
{
    // Builds a region by unioning rectangles into an empty one; r is both an input and the output
    // of each union.
    auto rgn = [](std::initializer_list<GfxRect> rects) {
        GfxRegion r, piece;
        SetEmptyRgn_Gfx(r);
        for (const GfxRect& q : rects) {
            RectRgn_Gfx(piece, q);
            UnionRgn_Gfx(r, piece, r);
        }
        return r;
    };
    auto area = [](const GfxRegion& r) {
        int32_t n = 0;
        for (const GfxRect& q : r.rects)
            n += (q.right - q.left) * (q.bottom - q.top);
        return n;
    };
    const GfxRegion square = rgn({{0, 0, 10, 10}});
    const GfxRegion shifted = rgn({{5, 5, 15, 15}});
    GfxRegion out;
    struct Case {
        void (*op)(const GfxRegion&, const GfxRegion&, GfxRegion&);
        const char* name;
        int32_t area;
        GfxRect box;
        size_t rects;
    };
    // The two 10 × 10 squares overlap in 5 × 5 = 25. The union is 175 in three bands, the
    // difference 75 in two rectangles and the XOR 150 in four, which shows regions are stored as
    // non-overlapping bands.
    const Case cases[] = {
        {UnionRgn_Gfx, "union", 175, {0, 0, 15, 15}, 3},
        {SectRgn_Gfx, "sect", 25, {5, 5, 10, 10}, 1},
        {DiffRgn_Gfx, "diff", 75, {0, 0, 10, 10}, 2},
        {XorRgn_Gfx, "xor", 150, {0, 0, 15, 15}, 4},
    };
    for (const Case& c : cases) {
        c.op(square, shifted, out);
        EXPECT_EQ(area(out), c.area) << c.name;
        EXPECT_TRUE(EqualRect_Gfx(out.rgnBBox, c.box)) << c.name;
        EXPECT_EQ(out.rects.size(), c.rects) << c.name;
    }
    // Touching pieces merge into one rectangle, so equal areas compare equal.
    EXPECT_TRUE(EqualRgn_Gfx(rgn({{0, 0, 10, 5}, {0, 5, 10, 10}}), square));
    EXPECT_TRUE(EqualRgn_Gfx(rgn({{0, 0, 5, 10}, {5, 0, 10, 10}}), square));
    SectRgn_Gfx(square, rgn({{20, 20, 30, 30}}), out);
    EXPECT_TRUE(EmptyRgn_Gfx(out));
    DiffRgn_Gfx(square, square, out);
    EXPECT_TRUE(EmptyRgn_Gfx(out));
    EXPECT_TRUE(PtInRgn_Gfx(GfxPoint{9, 9}, square));
    // Membership is half-open: column 10 is outside a region whose right edge is 10.
    EXPECT_FALSE(PtInRgn_Gfx(GfxPoint{10, 9}, square));
    EXPECT_TRUE(RectInRgn_Gfx(GfxRect{9, 9, 20, 20}, square));
    // RectInRgn is true for any overlap, false for a rectangle only touching the edge.
    EXPECT_FALSE(RectInRgn_Gfx(GfxRect{10, 0, 20, 10}, square));
    out = square;
    // Shifting by 32767 pushes the region past the largest coordinate, and it becomes empty.
    OffsetRgn_Gfx(out, 32767, 0);
    EXPECT_TRUE(EmptyRgn_Gfx(out)) << "pushed past the coordinate limit";
}

TEST(Gfx, TextDrawsMacRomanGlyphsInsideItsCell)
{
    Canvas canvas(200, 60);
    TextFont_Gfx(Geneva_GfxFonts);
    TextSize_Gfx(24);
    GfxFontInfo info;
    GetFontInfo_Gfx(info);
    EXPECT_GT(info.ascent, 16);
    EXPECT_LT(info.ascent, 28);
    EXPECT_GT(info.descent, 3);
    EXPECT_LT(info.descent, 10);
    EXPECT_GE(info.leading, 0);
    EXPECT_GE(info.widMax, CharWidth_Gfx('M'));

    // 0xB5 micro (with a descender), 0xBD Omega (none), 0xA1 degree (high up).
    const char micro = char(0xB5), omega = char(0xBD), degree = char(0xA1);
    const int16_t base = 40;
    struct Case {
        char ch;
        bool below;
        bool nearBase;
    };
    const Case cases[] = {{micro, true, true}, {omega, false, true}, {degree, false, false}};
    int16_t h = 10;
    for (const Case& c : cases) {
        const int16_t w = CharWidth_Gfx(c.ch);
        EXPECT_GT(w, 4);
        MoveTo_Gfx(h, base);
        DrawChar_Gfx(c.ch);
        GfxPoint pen;
        GetPen_Gfx(pen);
        EXPECT_EQ(pen.h, h + w) << "the pen moves by the width";
        // Each glyph must ink more than 10 pixels within its cell, from ascent above the baseline
        // to descent below it, and the width it advances by.
        EXPECT_GT(Ink(h, int16_t(base - info.ascent), int16_t(h + w), int16_t(base + info.descent)), 10);
        EXPECT_EQ(Ink(int16_t(h - 3), 0, h, 60), 0) << "nothing left of the pen";
        EXPECT_EQ(Ink(h, 0, int16_t(h + w), int16_t(base - info.ascent)), 0) << "nothing above the ascent";
        EXPECT_EQ(Ink(h, int16_t(base + 2), int16_t(h + w), 60) > 0, c.below) << int(uint8_t(c.ch));
        EXPECT_EQ(Ink(h, int16_t(base - 4), int16_t(h + w), base) > 0, c.nearBase) << int(uint8_t(c.ch));
        h = int16_t(h + w + 10);
    }
    // The Mac OS Roman characters are not drawn as the '?' of a failed conversion.
    EXPECT_NE(CharWidth_Gfx(omega), CharWidth_Gfx('?'));

    const char* sample = "Micro: \xB5 - Omega: \xBD";
    // The first 8 bytes are "Micro: " plus the 0xB5 byte; byte 7 alone is 0xB5.
    EXPECT_EQ(TextWidth_Gfx(sample, 0, 8), StringWidth_Gfx("Micro: \xB5"));
    EXPECT_EQ(TextWidth_Gfx(sample, 7, 1), CharWidth_Gfx(micro));
    EXPECT_EQ(StringWidth_Gfx(""), 0);
}

TEST(Gfx, FontsAndFacesChangeWidths)
{
    Canvas canvas(100, 40);
    TextSize_Gfx(12);
    TextFont_Gfx(Monaco_GfxFonts);
    EXPECT_EQ(CharWidth_Gfx(','), CharWidth_Gfx('M')) << "Monaco is fixed-width";
    TextFont_Gfx(Helvetica_GfxFonts);
    EXPECT_LT(CharWidth_Gfx(','), CharWidth_Gfx('M'));
    const int16_t plain = StringWidth_Gfx("Quorix");
    struct Case {
        uint8_t face;
        int extraPerChar;
    };
    // "Quorix" is 6 characters, so a plain width of 40 must become 34 condensed, 46 extended or
    // outlined, 52 shadowed and 40 underlined.
    const Case cases[] = {{Condense_Gfx, -1}, {Extend_Gfx, 1}, {Outline_Gfx, 1}, {Shadow_Gfx, 2}, {Underline_Gfx, 0}};
    for (const Case& c : cases) {
        TextFace_Gfx(c.face);
        EXPECT_EQ(StringWidth_Gfx("Quorix"), plain + 6 * c.extraPerChar) << int(c.face);
    }
    TextFace_Gfx(Bold_Gfx);
    EXPECT_GT(StringWidth_Gfx("Quorix"), plain) << "a real bold face";
    TextFace_Gfx(0);
    TextSize_Gfx(0);
    const int16_t dflt = StringWidth_Gfx("Quorix");
    TextSize_Gfx(12);
    EXPECT_EQ(StringWidth_Gfx("Quorix"), dflt) << "size 0 is 12 points";
}

TEST(Gfx, TextModes)
{
    Canvas canvas(200, 40);
    TextFont_Gfx(Geneva_GfxFonts);
    TextSize_Gfx(12);
    GfxFontInfo info;
    GetFontInfo_Gfx(info);
    // The text tests draw over an all-black band so each mode's effect on the cell is visible.
    PaintRect_Gfx(GfxRect{0, 0, 40, 200});
    // srcCopy paints the cell in the background colour first.
    TextMode_Gfx(SrcCopy_Gfx);
    MoveTo_Gfx(10, 20);
    DrawString_Gfx("ii");
    const int16_t w = StringWidth_Gfx("ii");
    EXPECT_EQ(At(10, int16_t(20 - info.ascent)), kWhite);
    // The cell's last pixel, column w - 1 and row descent - 1 below the baseline, is white; one
    // column or row further the black stays.
    EXPECT_EQ(At(int16_t(10 + w - 1), int16_t(20 + info.descent - 1)), kWhite);
    EXPECT_EQ(At(int16_t(10 + w), 20), kBlack);
    EXPECT_EQ(At(10, int16_t(20 + info.descent)), kBlack);
    // srcOr on black leaves the cell black; srcBic draws in the background colour.
    TextMode_Gfx(SrcOr_Gfx);
    MoveTo_Gfx(60, 20);
    DrawString_Gfx("MM");
    // The 30 × 25 box stays all black, 750 pixels: or mode never paints white.
    EXPECT_EQ(Ink(60, 5, 90, 30), 30 * 25);
    TextMode_Gfx(SrcBic_Gfx);
    MoveTo_Gfx(100, 20);
    DrawString_Gfx("MM");
    EXPECT_LT(Ink(100, 5, 130, 30), 30 * 25);
    // notSrcCopy on white: the cell in the foreground colour, the glyphs white.
    EraseRect_Gfx(GfxRect{0, 0, 40, 200});
    TextMode_Gfx(NotSrcCopy_Gfx);
    MoveTo_Gfx(10, 20);
    DrawString_Gfx("MM");
    EXPECT_EQ(At(10, int16_t(20 - info.ascent)), kBlack);
    EXPECT_LT(Ink(10, int16_t(20 - info.ascent), int16_t(10 + StringWidth_Gfx("MM")), int16_t(20 + info.descent)),
              StringWidth_Gfx("MM") * (info.ascent + info.descent));
    // srcXor inverts under the glyphs only: black ink on the black cell turns white.
    TextMode_Gfx(SrcXor_Gfx);
    MoveTo_Gfx(10, 20);
    // Drawing the same glyphs again on the notSrcCopy cell flips their white pixels back, so the
    // whole cell is non-white and the final check finds no ink outside it.
    DrawString_Gfx("MM");
    EXPECT_EQ(At(10, int16_t(20 - info.ascent)), kBlack) << "the cell is not touched";
    EXPECT_EQ(Ink(10, int16_t(20 - info.ascent), int16_t(10 + StringWidth_Gfx("MM")), int16_t(20 + info.descent)),
              StringWidth_Gfx("MM") * (info.ascent + info.descent));
    EXPECT_EQ(Ink(0, 0, 200, 40) - Ink(10, int16_t(20 - info.ascent), int16_t(10 + StringWidth_Gfx("MM")),
                                       int16_t(20 + info.descent)),
              0);
}

TEST(Gfx, CopyBitsBetweenAWorldAndAPort)
{
    GfxPort* world = nullptr;
    // Depth 0 and bounds at top 20, left 40; the world keeps these bounds, as GetPortBounds_Gfx
    // reports.
    ASSERT_EQ(NewGWorld_Gfx(world, 0, GfxRect{20, 40, 60, 100}), NoErr_Gfx);
    ASSERT_TRUE(LockPixels_Gfx(world));
    SetPort_Gfx(world);
    GfxRect bounds;
    GetPortBounds_Gfx(world, bounds);
    EXPECT_TRUE(EqualRect_Gfx(bounds, GfxRect{20, 40, 60, 100}));
    RGBForeColor_Gfx(kRedRGB);
    PaintRect_Gfx(GfxRect{20, 40, 30, 50});
    ForeColor_Gfx(BlackColor_Gfx);
    MoveTo_Gfx(40, 59);
    LineTo_Gfx(99, 20);
    UnlockPixels_Gfx(world);

    Canvas canvas(200, 150);
    // Pixel for pixel onto the same place.
    CopyBits_Gfx(world, canvas.port(), bounds, bounds, SrcCopy_Gfx, nullptr);
    for (int16_t v = 20; v < 60; ++v)
        for (int16_t h = 40; h < 100; ++h) {
            // At reads the current port, so each comparison switches to the world and back.
            SetPort_Gfx(world);
            const uint32_t source = At(h, v);
            SetPort_Gfx(canvas.port());
            ASSERT_EQ(At(h, v), source) << h << ", " << v;
        }
    EXPECT_EQ(Ink(0, 0, 200, 20), 0);
    EXPECT_EQ(Ink(100, 0, 200, 150), 0);

    // Doubled: every source pixel becomes 2 x 2.
    CopyBits_Gfx(world, canvas.port(), GfxRect{20, 40, 30, 50}, GfxRect{70, 100, 90, 120}, SrcCopy_Gfx, nullptr);
    ExpectPixels({{100, 70, kRed}, {119, 89, kRed}, {120, 80, kWhite}, {110, 90, kWhite}}, "scaled copy");

    // XOR twice restores; a mask region limits the copy.
    const std::vector<uint32_t> before = Snapshot(canvas.port());
    // Source white leaves the destination alone, while a dark source channel inverts the matching
    // destination channel. Red on white gives 0xFF0000 and black gives black.
    CopyBits_Gfx(world, canvas.port(), bounds, GfxRect{90, 0, 130, 60}, SrcXor_Gfx, nullptr);
    EXPECT_EQ(At(5, 90), kRed) << "the dark channels of red invert white";
    EXPECT_EQ(At(0, 129), kBlack) << "black (the line's end) inverts white";
    CopyBits_Gfx(world, canvas.port(), bounds, GfxRect{90, 0, 130, 60}, SrcXor_Gfx, nullptr);
    EXPECT_EQ(Snapshot(canvas.port()), before);
    GfxRegion mask;
    SetRectRgn_Gfx(mask, 0, 90, 5, 95);
    // The 5 × 5 mask lets only 25 pixels through.
    CopyBits_Gfx(world, canvas.port(), bounds, GfxRect{90, 0, 130, 60}, SrcCopy_Gfx, &mask);
    EXPECT_EQ(Ink(0, 90, 60, 130), 25);

    // Within one port the source is taken before anything is written.
    SetPort_Gfx(canvas.port());
    EraseRect_Gfx(GfxRect{0, 0, 150, 200});
    PaintRect_Gfx(GfxRect{0, 0, 10, 10});
    // The black 10 × 10 copied 5 down and right joins its own original: 100 + 100 - 25 overlap =
    // 175. Had the source been read after writing began, the copy would have smeared further.
    CopyBits_Gfx(canvas.port(), canvas.port(), GfxRect{0, 0, 20, 20}, GfxRect{5, 5, 25, 25}, SrcCopy_Gfx, nullptr);
    EXPECT_EQ(Ink(0, 0, 40, 40), 100 + 75);
    DisposeGWorld_Gfx(world);
}

// A source rectangle far beyond its 4 x 1 map (as a damaged picture gives):
// the map's pixels land where they map to, everything else stays as it was.
TEST(Gfx, CopyBitsTakesOnlyThePixelsOfTheSource)
{
    GfxPort* world = nullptr;
    ASSERT_EQ(NewGWorld_Gfx(world, 32, GfxRect{0, 0, 1, 4}), NoErr_Gfx);
    SetPort_Gfx(world);
    RGBForeColor_Gfx(kRedRGB);
    // The left two of the world's four pixels are red; the right two stay white.
    PaintRect_Gfx(GfxRect{0, 0, 1, 2});

    Canvas canvas(100, 60);
    const uint32_t green = 0x00FF00;
    struct Case {
        GfxRect src, dst;
        int16_t left, top;  // where the map's first pixel lands
        int16_t scale;
    };
    // In the last case the 10 × 5 source goes into a 20 × 10 destination, a scale of 2. The map's
    // (0, 0) is 3 columns and 2 rows into the source, so it lands at 10 + 6 = 16, 10 + 4 = 14.
    const Case cases[] = {
        {GfxRect{0, 0, 24576, 10240}, GfxRect{20, 30, 24596, 10270}, 30, 20, 1},
        {GfxRect{-32768, -32768, 32767, 32767}, GfxRect{-32768, -32768, 32767, 32767}, 0, 0, 1},
        {GfxRect{-2, -3, 3, 7}, GfxRect{10, 10, 20, 30}, 16, 14, 2},
    };
    for (const Case& c : cases) {
        SetPort_Gfx(canvas.port());
        RGBForeColor_Gfx(RGBColor{0, 0xFFFF, 0});
        PaintRect_Gfx(GfxRect{0, 0, 60, 100});
        ForeColor_Gfx(BlackColor_Gfx);
        CopyBits_Gfx(world, canvas.port(), c.src, c.dst, SrcCopy_Gfx, nullptr);
        for (int16_t v = 0; v < 60; ++v)
            for (int16_t h = 0; h < 100; ++h) {
                // onMap rejects pixels left of or above the map first, so the truncating division
                // of negative offsets cannot misplace them.
                const int16_t x = int16_t((h - c.left) / c.scale), y = int16_t((v - c.top) / c.scale);
                const bool onMap = h >= c.left && v >= c.top && x < 4 && y < 1;
                const uint32_t wanted = !onMap ? green : x < 2 ? kRed : kWhite;
                ASSERT_EQ(At(h, v), wanted) << c.left << ": " << h << ", " << v;
            }
    }
    DisposeGWorld_Gfx(world);
}

TEST(Gfx, WorldsAndPortsLifeCycle)
{
    GfxPort* world = nullptr;
    // Zero height is a parameter error, and the output pointer stays null.
    EXPECT_EQ(NewGWorld_Gfx(world, 32, GfxRect{10, 10, 10, 20}), ParamErr_Gfx);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(NewGWorld_Gfx(world, 32, GfxRect{-32768, -32768, 32767, 32767}), MemFullErr_Gfx);
    EXPECT_EQ(NewGWorld_Gfx(world, 32, GfxRect{0, 0, 20000, 20000}), MemFullErr_Gfx) << "refused, not allocated";
    ASSERT_EQ(NewGWorld_Gfx(world, 32, GfxRect{0, 0, 20, 30}), NoErr_Gfx);
    SetPort_Gfx(world);
    PaintRect_Gfx(GfxRect{0, 0, 20, 30});
    PenSize_Gfx(4, 4);
    // Returns 0 when only the bounds move and the size is kept; the pixels stay.
    EXPECT_EQ(UpdateGWorld_Gfx(world, 0, GfxRect{5, 5, 25, 35}), 0) << "moved, same size";
    EXPECT_EQ(At(5, 5), kBlack) << "pixels kept";
    // A size change returns 1 and the new pixels start white; the pen state survives.
    EXPECT_EQ(UpdateGWorld_Gfx(world, 0, GfxRect{0, 0, 40, 50}), 1);
    EXPECT_EQ(At(0, 0), kWhite) << "new pixels are blank";
    EXPECT_EQ(world->pnSize.h, 4) << "the state is kept";
    EXPECT_EQ(GetPixelDepth_Gfx(world), 32);

    // Origins and global coordinates.
    SetOrigin_Gfx(100, 200);
    EXPECT_EQ(world->portRect.left, 100);
    EXPECT_EQ(world->portRect.top, 200);
    PenNormal_Gfx();
    MoveTo_Gfx(100, 200);
    LineTo_Gfx(100, 200);
    SetOrigin_Gfx(0, 0);
    EXPECT_EQ(At(0, 0), kBlack);
    MovePortTo_Gfx(300, 400);
    // Braces give v before h, so this point is h 7, v 5; with the port at (300, 400) it maps to
    // (307, 405) and back.
    GfxPoint pt = {5, 7};
    LocalToGlobal_Gfx(pt);
    EXPECT_EQ(pt.h, 307);
    EXPECT_EQ(pt.v, 405);
    GlobalToLocal_Gfx(pt);
    EXPECT_EQ(pt.h, 7);
    EXPECT_EQ(pt.v, 5);

    DisposeGWorld_Gfx(world);
    // Disposing the current port leaves none current; drawing then does nothing and the queries
    // return zeros.
    EXPECT_EQ(GetPort_Gfx(), nullptr);
    // Without a port nothing happens and queries answer zeros.
    PaintRect_Gfx(GfxRect{0, 0, 10, 10});
    EXPECT_EQ(StringWidth_Gfx("abc"), 0);
    GfxFontInfo info;
    GetFontInfo_Gfx(info);
    EXPECT_EQ(info.ascent, 0);
}

TEST(Gfx, ScrollRectMovesPixelsAndReportsWhatItUncovered)
{
    Canvas canvas(60, 60);
    PaintRect_Gfx(GfxRect{10, 10, 20, 20});
    GfxRegion update;
    // The square at 10..19 moves 5 right and 5 up, to columns 15..24 and rows 5..14. The uncovered
    // L-shape is 40 × 40 - 35 × 35 = 375 pixels.
    ScrollRect_Gfx(GfxRect{0, 0, 40, 40}, 5, -5, &update);
    ExpectPixels({{15, 5, kBlack}, {24, 14, kBlack}, {14, 5, kWhite}, {15, 15, kWhite}}, "scrolled");
    EXPECT_TRUE(EqualRect_Gfx(update.rgnBBox, GfxRect{0, 0, 40, 40}));
    int32_t area = 0;
    for (const GfxRect& r : update.rects)
        area += (r.right - r.left) * (r.bottom - r.top);
    EXPECT_EQ(area, 40 * 40 - 35 * 35);
}

TEST(Gfx, SavesPngAndPdf)
{
    const std::string folder = TempFolder();
    Canvas canvas(40, 30);
    PaintOval_Gfx(GfxRect{0, 0, 30, 40});
    const std::string png = folder + "shot.png";
    ASSERT_EQ(SavePNG_Gfx(canvas.port(), png.c_str()), 0);
    cairo_surface_t* read = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 40);
    EXPECT_EQ(cairo_image_surface_get_height(read), 30);
    // Row 15 and column 20 are the oval's centre, found through the PNG's stride.
    const uint32_t centre =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(read) + 15 * cairo_image_surface_get_stride(read))[20];
    EXPECT_EQ(centre & 0xFFFFFF, 0u);
    cairo_surface_destroy(read);

    const std::string pdf = folder + "shot.pdf";
    ASSERT_EQ(SavePDF_Gfx(canvas.port(), pdf.c_str()), 0);

    // A PDF port of two pages at 144 per inch.
    const std::string doc = folder + "pages.pdf";
    // At 144 per inch the 595 × 842 point page becomes 1190 × 1684 pixels, while the PDF's
    // MediaBox stays in points.
    GfxPort* page = NewPdfPort_Gfx(doc.c_str(), 595, 842, 144);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->portRect.right, 1190);
    EXPECT_EQ(page->portRect.bottom, 1684);
    SetPort_Gfx(page);
    TextFont_Gfx(Times_GfxFonts);
    MoveTo_Gfx(100, 100);
    DrawString_Gfx("Page one \xB5");
    FrameRect_Gfx(GfxRect{50, 50, 1634, 1140});
    NewPdfPage_Gfx(page);
    MoveTo_Gfx(100, 100);
    DrawString_Gfx("Page two");
    // Closing the PDF port leaves no port current; the file then holds the two pages.
    ASSERT_EQ(ClosePdfPort_Gfx(page), 0);
    EXPECT_EQ(GetPort_Gfx(), nullptr);
    FILE* f = std::fopen(doc.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
    EXPECT_NE(text.find("/Count 2"), std::string::npos);
    EXPECT_NE(text.find("/MediaBox [ 0 0 595 842 ]"), std::string::npos);
    // A port that cannot be written reports the file system's code.
    EXPECT_NE(SavePNG_Gfx(canvas.port(), "/nonexistent-folder/shot.png"), 0);
    std::filesystem::remove_all(folder);
}
