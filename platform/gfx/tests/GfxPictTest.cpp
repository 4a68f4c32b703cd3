/*
 * Checks the picture recorder by opening a picture on the current port, drawing a reference scene
 * into it and closing it. The recorded bytes are then checked four ways: against the lines an
 * external walker script prints for them, by playback into other ports compared pixel by pixel, as
 * PICT files read back by ImageMagick, and as damaged copies handed to the player. A picture
 * records from OpenPicture_GfxPict on the current port until ClosePicture_GfxPict, and only a
 * closed picture is drawn or written. Snapshot, At and NewPort assume the port they read or create
 * is the current one.
 */
#include "platform/gfx/GfxPict.h"
#include "platform/gfx/GfxFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Flushes the cairo surface so pending drawing reaches the buffer, then copies row by row through
// the stride, since rows may be padded. The result holds width × height pixels in row-major order,
// alpha byte included.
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

// Reads the current port's pixel and keeps the high byte of each 16-bit channel, packed as
// 0xRRGGBB, so {0xFFFF, 0, 0} gives 0xFF0000.
uint32_t At(int16_t h, int16_t v)
{
    RGBColor c;
    GetCPixel_Gfx(h, v, c);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

// GfxRect literals are top, left, bottom, right, so this builds a world width wide and height high
// and makes it current. A failed allocation is recorded without stopping the test.
GfxPort* NewPort(int16_t width, int16_t height)
{
    GfxPort* port = nullptr;
    EXPECT_EQ(NewGWorld_Gfx(port, 32, GfxRect{0, 0, height, width}), NoErr_Gfx);
    SetPort_Gfx(port);
    return port;
}

// mkdtemp fills in the XXXXXX in place; the trailing slash lets callers append file names
// directly.
std::string TempFolder()
{
    char name[] = "/tmp/gfxpictXXXXXX";
    const char* made = mkdtemp(name);
    return made ? std::string(made) + "/" : std::string("/tmp/");
}

// Runs the independent walker; its lines, or the exit status as a last line.
std::vector<std::string> Walk(const std::string& path, bool clipboard)
{
    // The walker lives beside the tests, one level above their data folder.
    std::string folder = QUORIX_TEST_DATA;
    // Drops the last path component, so a data folder ".../tests/data" gives ".../tests".
    folder = folder.substr(0, folder.rfind('/'));
    // Both paths are single-quoted so the shell keeps any spaces in them.
    const std::string command = "/usr/bin/python3 '" + folder + "/pict_walker.py' '" + path + "'" +
                                (clipboard ? " --clipboard" : "");
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {"cannot run the walker"};
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    // pclose returns a wait status. A signal or a non-zero exit appends a line that no expected
    // list contains, so the comparison fails and shows the status.
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        lines.push_back("walker failed with status " + std::to_string(status));
    return lines;
}

// The reference scene: every kind of opcode the recorder writes. Returns the
// lines the walker must print for it.
std::vector<std::string> DrawScene(GfxPort* port)
{
    // A 4 × 3 source world whose top-left 2 × 2 is red, used by the CopyBits calls below. The main
    // port must be made current again so that the rest is recorded.
    GfxPort* small = nullptr;
    EXPECT_EQ(NewGWorld_Gfx(small, 32, GfxRect{0, 0, 3, 4}), NoErr_Gfx);
    SetPort_Gfx(small);
    RGBForeColor_Gfx({0xFFFF, 0, 0});
    PaintRect_Gfx(GfxRect{0, 0, 2, 2});
    SetPort_Gfx(port);

    MoveTo_Gfx(10, 10);
    LineTo_Gfx(60, 10);
    // Pen state is written lazily, just before the next drawing opcode that uses it, which is why
    // "pnSize 1 1" only appears before the dotted line.
    PenSize_Gfx(3, 3);
    MoveTo_Gfx(10, 20);
    LineTo_Gfx(60, 20);
    PenNormal_Gfx();
    GfxPattern dotted;
    GetIndPattern_Gfx(dotted, LinePatternList_Gfx, 3);
    PenPat_Gfx(dotted);
    MoveTo_Gfx(10, 30);
    LineTo_Gfx(60, 30);
    PenNormal_Gfx();
    FrameRect_Gfx(GfxRect{40, 10, 60, 40});
    RGBForeColor_Gfx({0xFFFF, 0, 0});
    PaintRect_Gfx(GfxRect{40, 50, 60, 80});
    ForeColor_Gfx(BlackColor_Gfx);
    PaintOval_Gfx(GfxRect{40, 90, 70, 130});
    FrameArc_Gfx(GfxRect{40, 140, 80, 180}, 0, 90);
    // The oval size goes out as "ovSize 12 16", height before width, ahead of the rounded
    // rectangle.
    FrameRoundRect_Gfx(GfxRect{70, 10, 100, 60}, 16, 12);
    // While the polygon is open the line calls are collected, not drawn. The four points (70,80)
    // (110,80) (90,110) (70,80) give the bounding box 80 70 110 110 in the expected line.
    GfxPolygon* poly = OpenPoly_Gfx();
    MoveTo_Gfx(70, 80);
    LineTo_Gfx(110, 80);
    LineTo_Gfx(90, 110);
    LineTo_Gfx(70, 80);
    ClosePoly_Gfx();
    FramePoly_Gfx(*poly);
    PaintPoly_Gfx(*poly);
    KillPoly_Gfx(poly);
    // Two XOR paints of the same rectangle, recorded after "pnMode 10".
    PenMode_Gfx(PatXor_Gfx);
    PaintRect_Gfx(GfxRect{0, 0, 30, 200});
    PaintRect_Gfx(GfxRect{0, 0, 30, 200});
    PenNormal_Gfx();
    TextFont_Gfx(Geneva_GfxFonts);
    TextSize_Gfx(12);
    TextFace_Gfx(Bold_Gfx);
    MoveTo_Gfx(120, 100);
    // The string holds Mac OS Roman bytes. The walker must print the raw bytes, escaped, after the
    // font, face and size opcodes that precede the text.
    DrawString_Gfx("Micro: \xB5 Omega \xBD");
    // Comments without data become short comments; the one carrying 4 bytes becomes a long comment
    // with its payload.
    PicComment_GfxPict(140, 0, nullptr);
    PicComment_GfxPict(200, 4, "\x01\x02\x03\x04");
    PicComment_GfxPict(141, 0, nullptr);
    GfxRegion a, b, both;
    // SetRectRgn_Gfx takes left, top, right, bottom, unlike the GfxRect literals. The union's
    // bounds therefore print as "clip 100 0 115 50", followed by the region's inversion points.
    SetRectRgn_Gfx(a, 0, 100, 20, 110);
    SetRectRgn_Gfx(b, 30, 105, 50, 115);
    UnionRgn_Gfx(a, b, both);
    SetClip_Gfx(both);
    // PenNormal earlier left the mode at copy. It is only written here, as "pnMode 8", because
    // this is the next shape drawn after the XOR paints.
    PaintRect_Gfx(GfxRect{95, 0, 120, 60});
    ClipRect_Gfx(GfxRect{0, 0, 120, 200});
    // A 4 × 3 source scaled into 8 × 6; the walker counts the 4 red pixels as inked.
    CopyBits_Gfx(small, port, GfxRect{0, 0, 3, 4}, GfxRect{100, 150, 106, 158}, SrcCopy_Gfx, nullptr);
    GfxRegion mask;
    SetRectRgn_Gfx(mask, 160, 100, 164, 103);
    // A mask region turns the opcode into its region form, directBitsRgn.
    CopyBits_Gfx(small, port, GfxRect{0, 0, 3, 4}, GfxRect{100, 160, 103, 164}, SrcCopy_Gfx, &mask);
    // Only the source's top row, which holds 2 red pixels.
    CopyBits_Gfx(small, port, GfxRect{0, 0, 3, 1}, GfxRect{100, 170, 103, 171}, SrcCopy_Gfx, nullptr);
    EraseRect_Gfx(GfxRect{110, 100, 120, 140});
    FillRect_Gfx(GfxRect{110, 150, 120, 190}, LtGrayPattern_Gfx);
    DisposeGWorld_Gfx(small);
    // The main port is made current again, so the caller finds it unchanged after the source world
    // is disposed.
    SetPort_Gfx(port);

    return {
        "frame 0 0 120 200",
        "version 2",
        "header -2 72 72 0 0 120 200",
        "clip 0 0 120 200",
        "line 10 10 10 60",
        "pnSize 3 3",
        "line 20 10 20 60",
        "pnSize 1 1",
        "pnPat aa55aa55aa55aa55",
        "line 30 10 30 60",
        "pnPat ffffffffffffffff",
        "frameRect 40 10 60 40",
        "rgbFg ffff 0000 0000",
        "paintRect 40 50 60 80",
        "rgbFg 0000 0000 0000",
        "paintOval 40 90 70 130",
        "frameArc 40 140 80 180 0 90",
        "ovSize 12 16",
        "frameRRect 70 10 100 60",
        "framePoly 4 80 70 110 110 pts 80,70 80,110 110,90 80,70",
        "paintPoly 4 80 70 110 110 pts 80,70 80,110 110,90 80,70",
        "pnMode 10",
        "paintRect 0 0 30 200",
        "paintRect 0 0 30 200",
        "fontName 3 Geneva",
        "txFont 3",
        "txFace 1",
        "txSize 12",
        "longText 100 120 \"Micro: \\xB5 Omega \\xBD\"",
        "shortComment 140",
        "longComment 200 4 01020304",
        "shortComment 141",
        "clip 100 0 115 50 inv 100:0,20 105:30,50 110:0,20 115:30,50",
        "pnMode 8",
        "paintRect 95 0 120 60",
        "clip 0 0 120 200",
        "directBitsRect bounds 0 0 3 4 src 0 0 3 4 dst 100 150 106 158 mode 0 inked 4",
        "directBitsRgn bounds 0 0 3 4 src 0 0 3 4 dst 100 160 103 164 mode 0 mask 100 160 103 164 inked 4",
        "directBitsRect bounds 0 0 3 1 src 0 0 3 1 dst 100 170 103 171 mode 0 inked 2",
        "eraseRect 110 100 120 140",
        "fillPat 8822882288228822",
        "fillRect 110 150 120 190",
        "end",
    };
}

}  // namespace

TEST(GfxPict, RecordedPictureAgreesWithAnIndependentWalker)
{
    // 200 wide, 120 high.
    GfxPort* port = NewPort(200, 120);
    ClipRect_Gfx(GfxRect{0, 0, 120, 200});
    GfxPicture* pic = OpenPicture_GfxPict(GfxRect{0, 0, 120, 200});
    ASSERT_NE(pic, nullptr);
    // A port holds one open picture at a time; a second open returns null and leaves the first
    // recording.
    EXPECT_EQ(OpenPicture_GfxPict(GfxRect{0, 0, 10, 10}), nullptr) << "one picture per port";
    const std::vector<std::string> expected = DrawScene(port);
    ClosePicture_GfxPict();
    EXPECT_EQ(port->picSave, nullptr);
    // The first two bytes hold the data size, high byte first, truncated to 16 bits: 0x0A3C bytes
    // give 0x0A, 0x3C.
    EXPECT_EQ(pic->data.size() % 2, 0u);
    EXPECT_EQ(pic->data[0] << 8 | pic->data[1], int(pic->data.size() & 0xFFFF));

    // The clipboard takes the picture as recorded.
    const std::string folder = TempFolder();
    // The clipboard form is the bare picture data; the walker's --clipboard flag reads it without
    // a file header.
    const std::string bare = folder + "scene.clip";
    ASSERT_EQ(WriteFile_Gfx(bare.c_str(), pic->data), 0);
    EXPECT_EQ(Walk(bare, true), expected);

    // A file, behind the 512 bytes of its header, holds the picture as drawn
    // (one pixel map of the whole frame), then its lines and shapes with the
    // clips in a region's general form; texts, regions and pixel maps only
    // in the pixel map.
    const std::string file = folder + "scene.pict";
    ASSERT_EQ(WritePictFile_GfxPict(pic, file.c_str()), 0);
    const std::vector<std::string> walked = Walk(file, false);
    // The first clip line stays in its rectangle form and comes before the whole-frame pixel map.
    // The loop starts again at that clip line, so every later "clip 0 0 120 200" is expected in
    // the general region form, with inversion points at rows 0 and 120 spanning columns 0 to 200.
    std::vector<std::string> drawing(expected.begin(), expected.begin() + 4);
    for (auto line = expected.begin() + 3; line != expected.end(); ++line) {
        bool dropped = false;
        // rfind with position 0 is a prefix test, so every opcode whose name starts with one of
        // these words is left out of the file's drawing.
        for (const char* kind : {"fontName", "txFont", "txFace", "txSize", "longText", "directBits"})
            dropped = dropped || line->rfind(kind, 0) == 0;
        if (dropped)
            continue;
        drawing.push_back(*line == "clip 0 0 120 200" ? "clip 0 0 120 200 inv 0:0,200 120:0,200" : *line);
    }
    // The walker must print exactly one extra line, the pixel map at index 4. Its inked count
    // depends on the rendered pixels, so only its prefix is checked before it is removed.
    ASSERT_EQ(walked.size(), drawing.size() + 1) << ::testing::PrintToString(walked);
    EXPECT_EQ(walked[4].rfind("directBitsRect bounds 0 0 120 200 src 0 0 120 200 dst 0 0 120 200 mode 0 inked ", 0),
              0u) << walked[4];
    std::vector<std::string> rest = walked;
    rest.erase(rest.begin() + 4);
    EXPECT_EQ(rest, drawing);

    KillPicture_GfxPict(pic);
    DisposeGWorld_Gfx(port);
    std::filesystem::remove_all(folder);
}

TEST(GfxPict, DrawPictureReproducesThePixels)
{
    GfxPort* original = NewPort(200, 120);
    ClipRect_Gfx(GfxRect{0, 0, 120, 200});
    // The port's state at opening is recorded as the picture needs it.
    TextMode_Gfx(SrcCopy_Gfx);
    RGBBackColor_Gfx({0xEEEE, 0xEEEE, 0xFFFF});
    GfxPicture* pic = OpenPicture_GfxPict(GfxRect{0, 0, 120, 200});
    ASSERT_NE(pic, nullptr);
    DrawScene(original);
    ClosePicture_GfxPict();
    const std::vector<uint32_t> drawn = Snapshot(original);

    GfxPort* copy = NewPort(200, 120);
    // The copy port's pen, colour, font and clip all differ from the original. Playback must use
    // the picture's own state and afterwards restore these.
    PenSize_Gfx(5, 5);
    RGBForeColor_Gfx({0x1234, 0x5678, 0x9ABC});
    TextFont_Gfx(Times_GfxFonts);
    ClipRect_Gfx(GfxRect{0, 0, 1000, 1000});
    DrawPicture_GfxPict(pic, GfxRect{0, 0, 120, 200});
    EXPECT_EQ(Snapshot(copy), drawn);
    // The port's own state is back.
    EXPECT_EQ(copy->pnSize.h, 5);
    EXPECT_EQ(copy->rgbFgColor.red, 0x1234);
    EXPECT_EQ(copy->txFont, Times_GfxFonts);
    EXPECT_TRUE(EqualRect_Gfx(copy->clipRgn.rgnBBox, GfxRect{0, 0, 1000, 1000}));

    // Scaled to twice the size, moved by (10, 20).
    GfxPort* big = NewPort(420, 260);
    // The destination has top 20, left 10 and is 240 × 400, twice the 120 × 200 frame. The red
    // rectangle's left 50, top 40 lands at h 10 + 100, v 20 + 80, and its exclusive right edge 80
    // becomes 160, so 169 is its last red column.
    DrawPicture_GfxPict(pic, GfxRect{20, 10, 260, 410});
    EXPECT_EQ(At(10 + 100, 20 + 80), 0xFF0000u) << "the red rectangle's corner";
    EXPECT_EQ(At(10 + 159, 20 + 119), 0xFF0000u);
    EXPECT_NE(At(10 + 160, 20 + 100), 0xFF0000u);
    EXPECT_EQ(At(10 + 2 * 110, 20 + 2 * 50), 0u) << "the oval's centre";

    KillPicture_GfxPict(pic);
    DisposeGWorld_Gfx(big);
    DisposeGWorld_Gfx(copy);
    DisposeGWorld_Gfx(original);
}

// A PICT file as other programs read it: ImageMagick takes every file the
// program writes, and what it shows is the picture as the program draws it,
// pixel for pixel, whatever the recording's clips, fonts and texts, wherever
// its frame lies and however wide it is.
TEST(GfxPict, AFileShowsOtherProgramsThePictureAsItIsDrawn)
{
    struct Case {
        const char* what;
        GfxRect frame;
        GfxRect clip;
    };
    const Case cases[] = {
        {"the port's clip wide open", {0, 0, 120, 200}, {-32767, -32767, 32767, 32767}},
        {"a frame away from the origin", {-10, 30, 100, 190}, {0, 0, 120, 200}},
        {"wider than one pixel map", {0, 0, 30, 4500}, {0, 0, 30, 4500}},
    };
    // The test is skipped rather than failed when the converter is absent.
    if (access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's /usr/bin/convert is not installed (Debian package imagemagick; "
                        "scripts/bootstrap.sh installs it): the reading of a PICT file by another program is not tried";
    const std::string folder = TempFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frame sizes come from the case, so the second case is 160 wide and 110 high.
        const int16_t width = int16_t(c.frame.right - c.frame.left);
        const int16_t height = int16_t(c.frame.bottom - c.frame.top);
        // At least 200 wide so the whole reference scene fits in the recording port.
        GfxPort* port = NewPort(std::max<int16_t>(width, 200), 120);
        ClipRect_Gfx(c.clip);
        GfxPicture* pic = OpenPicture_GfxPict(c.frame);
        ASSERT_NE(pic, nullptr);
        DrawScene(port);
        // A line to the far end of a wide frame.
        MoveTo_Gfx(0, 25);
        LineTo_Gfx(int16_t(c.frame.right - 1), 25);
        ClosePicture_GfxPict();

        // The program's own drawing of the picture, on white.
        GfxPort* drawn = NewPort(width, height);
        EraseRect_Gfx(GfxRect{0, 0, height, width});
        DrawPicture_GfxPict(pic, GfxRect{0, 0, height, width});
        const std::vector<uint32_t> expected = Snapshot(drawn);
        // More than 200 non-white pixels keeps an all-white reading from matching an empty
        // drawing.
        ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t p) { return (p & 0xFFFFFFu) != 0xFFFFFFu; }),
                  200) << "something was drawn";

        const std::string file = folder + "scene.pict";
        const std::string png = folder + "scene.png";
        // A PNG left from the previous case must not be taken for this case's conversion.
        std::filesystem::remove(png);
        ASSERT_EQ(WritePictFile_GfxPict(pic, file.c_str()), 0);
        // The pict: and png: prefixes fix the formats regardless of file names; 2>&1 folds the
        // converter's messages into one stream.
        const std::string convert = "/usr/bin/convert 'pict:" + file + "' 'png:" + png + "' 2>&1";
        ASSERT_EQ(std::system(convert.c_str()), 0) << "ImageMagick reads the file";
        cairo_surface_t* read = cairo_image_surface_create_from_png(png.c_str());
        ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(read), width);
        ASSERT_EQ(cairo_image_surface_get_height(read), height);
        // The PNG may carry alpha. Painting it onto an RGB24 surface gives the same pixel layout
        // as Snapshot, and only the low 24 bits are compared.
        cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(rgb);
        cairo_set_source_surface(cr, read, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(rgb);
        int32_t differing = 0;
        for (int y = 0; y < height; ++y) {
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(rgb) + y * cairo_image_surface_get_stride(rgb));
            for (int x = 0; x < width; ++x)
                if ((row[x] & 0xFFFFFFu) != (expected[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu))
                    ++differing;
        }
        EXPECT_EQ(differing, 0);
        cairo_surface_destroy(rgb);
        cairo_surface_destroy(read);

        // A reader that draws the picture's lines and shapes as well shows the same.
        std::vector<uint8_t> bytes;
        // Skipping the 512-byte file header leaves the picture data, which is then played like any
        // recorded picture with its frame at the origin.
        ASSERT_EQ(PictFileBytes_GfxPict(pic, bytes), NoErr_Gfx);
        GfxPicture fromFile{};
        fromFile.picFrame = GfxRect{0, 0, height, width};
        fromFile.data.assign(bytes.begin() + 512, bytes.end());
        GfxPort* again = NewPort(width, height);
        EraseRect_Gfx(GfxRect{0, 0, height, width});
        DrawPicture_GfxPict(&fromFile, GfxRect{0, 0, height, width});
        EXPECT_TRUE(Snapshot(again) == expected);
        DisposeGWorld_Gfx(again);
        KillPicture_GfxPict(pic);
        DisposeGWorld_Gfx(drawn);
        DisposeGWorld_Gfx(port);
    }
    std::filesystem::remove_all(folder);
}

TEST(GfxPict, DamagedOrOpenPicturesArePlayedSafely)
{
    GfxPort* port = NewPort(200, 120);
    GfxPicture* pic = OpenPicture_GfxPict(GfxRect{0, 0, 120, 200});
    const std::vector<std::string> lines = DrawScene(port);
    ASSERT_GT(lines.size(), 10u);
    // Still open: refused for drawing and for writing.
    const std::vector<uint32_t> before = Snapshot(port);
    // While still open, the picture draws nothing and cannot be written.
    DrawPicture_GfxPict(pic, GfxRect{0, 0, 120, 200});
    EXPECT_EQ(Snapshot(port), before);
    EXPECT_EQ(WritePictFile_GfxPict(pic, "/tmp/never.pict"), ParamErr_Gfx);
    ClosePicture_GfxPict();

    GfxPort* target = NewPort(200, 120);
    // Cut anywhere, and with bytes overwritten: played up to the damage.
    for (size_t cut = 10; cut < pic->data.size(); cut += 7) {
        GfxPicture damaged = *pic;
        damaged.data.resize(cut);
        DrawPicture_GfxPict(&damaged, GfxRect{0, 0, 120, 200});
    }
    for (size_t at = 40; at + 4 < pic->data.size(); at += 13) {
        GfxPicture damaged = *pic;
        for (size_t k = 0; k < 4; ++k)
            damaged.data[at + k] = uint8_t(0xA5 ^ (at * 31 + k));
        DrawPicture_GfxPict(&damaged, GfxRect{0, 0, 120, 200});
    }
    // A picture missing its version opcode draws nothing.
    GfxPicture noVersion = *pic;
    // Byte 11 follows the 2 size bytes and the 8 frame bytes.
    noVersion.data[11] = 0x12;
    EraseRect_Gfx(GfxRect{0, 0, 120, 200});
    const std::vector<uint32_t> blank = Snapshot(target);
    DrawPicture_GfxPict(&noVersion, GfxRect{0, 0, 120, 200});
    EXPECT_EQ(Snapshot(target), blank);

    KillPicture_GfxPict(pic);
    DisposeGWorld_Gfx(target);
    DisposeGWorld_Gfx(port);
}

// A direct-bits opcode whose source rectangle is far larger than its 4 x 1 map
// is damage: the drawing stops at it, without a buffer of the rectangle's size.
TEST(GfxPict, SourceRectangleBeyondItsMapStopsTheDrawing)
{
    GfxPort* small = nullptr;
    // A 4 × 1 world painted red throughout.
    ASSERT_EQ(NewGWorld_Gfx(small, 32, GfxRect{0, 0, 1, 4}), NoErr_Gfx);
    SetPort_Gfx(small);
    RGBForeColor_Gfx({0xFFFF, 0, 0});
    PaintRect_Gfx(GfxRect{0, 0, 1, 4});
    GfxPort* port = NewPort(100, 100);
    GfxPicture* pic = OpenPicture_GfxPict(GfxRect{0, 0, 100, 100});
    ASSERT_NE(pic, nullptr);
    CopyBits_Gfx(small, port, GfxRect{0, 0, 1, 4}, GfxRect{50, 60, 51, 64}, SrcCopy_Gfx, nullptr);
    RGBForeColor_Gfx({0, 0, 0xFFFF});
    PaintRect_Gfx(GfxRect{0, 0, 10, 10});
    ClosePicture_GfxPict();

    // The opcode's source and destination rectangles, as the file holds them.
    const std::vector<uint8_t> rects = {0, 0, 0, 0, 0, 1, 0, 4, 0, 50, 0, 60, 0, 51, 0, 64};
    const auto at = std::search(pic->data.begin(), pic->data.end(), rects.begin(), rects.end());
    ASSERT_NE(at, pic->data.end());
    GfxPicture damaged = *pic;
    const uint8_t huge[8] = {0, 0, 0, 0, 0x60, 0, 0x28, 0};  // 24576 high, 10240 wide
    std::copy(huge, huge + 8, damaged.data.begin() + (at - pic->data.begin()));

    GfxPort* target = NewPort(100, 100);
    // The intact picture draws the red copy at (60, 50) and the blue square after it, so the
    // damaged run's blanks are due to the damage alone.
    DrawPicture_GfxPict(pic, GfxRect{0, 0, 100, 100});
    EXPECT_EQ(At(60, 50), 0xFF0000u);
    EXPECT_EQ(At(5, 5), 0x0000FFu);
    EraseRect_Gfx(GfxRect{0, 0, 100, 100});
    DrawPicture_GfxPict(&damaged, GfxRect{0, 0, 100, 100});
    EXPECT_EQ(At(60, 50), 0xFFFFFFu);
    EXPECT_EQ(At(5, 5), 0xFFFFFFu) << "nothing after the damaged opcode is drawn";

    KillPicture_GfxPict(pic);
    DisposeGWorld_Gfx(target);
    DisposeGWorld_Gfx(port);
    DisposeGWorld_Gfx(small);
}

TEST(GfxPict, PicturesEndWithTheirPort)
{
    GfxPort* port = NewPort(50, 50);
    GfxPicture* pic = OpenPicture_GfxPict(GfxRect{0, 0, 50, 50});
    PaintRect_Gfx(GfxRect{10, 10, 20, 20});
    // Disposing a port with an open picture closes that picture.
    DisposeGWorld_Gfx(port);
    // Finished where the port went away: complete and playable.
    EXPECT_EQ(pic->port, nullptr);
    ASSERT_GE(pic->data.size(), 2u);
    // The last two bytes are the end opcode 0x00FF, which the walker prints as "end".
    EXPECT_EQ(pic->data[pic->data.size() - 2], 0x00);
    EXPECT_EQ(pic->data[pic->data.size() - 1], 0xFF);
    GfxPort* target = NewPort(50, 50);
    DrawPicture_GfxPict(pic, GfxRect{0, 0, 50, 50});
    EXPECT_EQ(At(15, 15), 0u);

    // A picture killed while open stops recording and leaves the port usable.
    GfxPicture* other = OpenPicture_GfxPict(GfxRect{0, 0, 50, 50});
    // Killing a picture that is still open detaches it from the port, so later drawing goes
    // straight to pixels.
    KillPicture_GfxPict(other);
    EXPECT_EQ(target->picSave, nullptr);
    PaintRect_Gfx(GfxRect{30, 30, 40, 40});
    EXPECT_EQ(At(35, 35), 0u);
    KillPicture_GfxPict(pic);
    DisposeGWorld_Gfx(target);
}

TEST(GfxPict, OriginChangesAndResolutionsAreKept)
{
    GfxPort* port = NewPort(100, 100);
    // The resolutions are 16.16 fixed point, so 144 << 16 is 144 per inch. The 200 × 200 frame at
    // 144 per inch becomes 100 × 100 at 72.
    GfxOpenCPicParams params = {GfxRect{0, 0, 200, 200}, 144 << 16, 144 << 16, -2, 0, 0};
    GfxPicture* pic = OpenCPicture_GfxPict(params);
    ASSERT_NE(pic, nullptr);
    EXPECT_TRUE(EqualRect_Gfx(pic->picFrame, GfxRect{0, 0, 100, 100})) << "the frame at 72 per inch";
    ClosePicture_GfxPict();
    KillPicture_GfxPict(pic);

    pic = OpenPicture_GfxPict(GfxRect{0, 0, 100, 100});
    PaintRect_Gfx(GfxRect{10, 10, 20, 20});
    // With the origin at (50, 50), local 80..89 maps to pixels 30..39. The recording must keep the
    // origin change so playback puts the square in the same place.
    SetOrigin_Gfx(50, 50);
    PaintRect_Gfx(GfxRect{80, 80, 90, 90});  // the pixels 30..39
    SetOrigin_Gfx(0, 0);
    ClosePicture_GfxPict();
    const std::vector<uint32_t> drawn = Snapshot(port);
    GfxPort* copy = NewPort(100, 100);
    DrawPicture_GfxPict(pic, GfxRect{0, 0, 100, 100});
    EXPECT_EQ(Snapshot(copy), drawn);
    EXPECT_EQ(At(35, 35), 0u);
    KillPicture_GfxPict(pic);
    DisposeGWorld_Gfx(copy);
    DisposeGWorld_Gfx(port);
}
