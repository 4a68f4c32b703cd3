/*
 * Tests the graphics window layer on off-screen scenes. It covers the world-to-pixel mapping and
 * its one-pixel margin, and creating, resizing and removing windows in a tree. It checks
 * pixel-exact drawing of lines, rectangles, text, markers and polylines. It also covers the output
 * devices that record pictures to a file or to the clipboard. Each test builds its own
 * GraphicsScene, draws, and reads pixels back. For pictures it inspects the written bytes and,
 * when ImageMagick is installed, converts the file to PNG and checks the image size.
 */
#include "appenv/Graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "appenv/FastGraph.h"
#include "appenv/GraphPoly.h"
#include "appenv/tests/GraphicsScene.h"
#include "platform/ui/UiClipboard.h"

namespace {

// Reads a whole file as bytes; a file that can't be opened gives an empty vector, which the size
// assertions after each call reject.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Graphics, WorldPointsLandOnPixelsWithAOnePixelMargin) {
  GraphicsScene scene(200, 150);
  GraphicsWindow* w = CreateWindowInt_Graphics(scene.root, 10, 20, 110, 120);
  ASSERT_NE(w, nullptr);
  SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
  struct Case {
    double x, y;
    int32_t h, v;
  };
  // The window spans pixels 10..110 and 20..120. With one pixel of margin, world x 0 maps to h 11
  // and x 1 to h 109. y runs upward, so y 0 is v 119 and y 1 is v 21, and 0.5 lands on (60, 70).
  const Case cases[] = {{0.0, 0.0, 11, 119}, {1.0, 1.0, 109, 21}, {0.5, 0.5, 60, 70}};
  for (const Case& c : cases) {
    int32_t h, v;
    WorldToPixel_Graphics(w->WorldScaling, c.x, c.y, h, v);
    EXPECT_EQ(h, c.h) << c.x;
    EXPECT_EQ(v, c.v) << c.y;
    double x, y;
    // Mapping the pixel back must return the world point, since each case lands on a whole pixel.
    LocalToWindow_Graphics(w, h, v, x, y);
    EXPECT_NEAR(x, c.x, 1e-12);
    EXPECT_NEAR(y, c.y, 1e-12);
  }
  // Halves go away from zero.
  WindowScaling s{0, 0, 1, 1, 0.0, 1.0, 0.0, 1.0};
  int32_t h, v;
  WorldToPixel_Graphics(s, 2.5, -2.5, h, v);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(v, -3);
  // A degenerate world is ignored.
  SetScaling_Graphics(w, 5.0, 0.0, 5.0, 1.0);
  EXPECT_EQ(w->WorldScaling.X2, 1.0);
}

TEST(Graphics, TinyWindowsKeepFiniteScaling) {
  GraphicsScene scene(100, 100);
  // Sizes 0 to 3 leave no room, or at most one pixel, inside the margins; the factors must still
  // be finite, positive in x and negative in y.
  for (int32_t size : {0, 1, 2, 3}) {
    GraphicsWindow* w = CreateWindowInt_Graphics(scene.root, 10, 10, 10 + size, 10 + size);
    ASSERT_NE(w, nullptr);
    SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
    EXPECT_TRUE(std::isfinite(w->WorldScaling.XFactor) && w->WorldScaling.XFactor > 0.0) << size;
    EXPECT_TRUE(std::isfinite(w->WorldScaling.YFactor) && w->WorldScaling.YFactor < 0.0) << size;
    double x, y, dx, dy;
    LocalToWindow_Graphics(w, 11, 11, x, y);
    GetResolution_Graphics(w, dx, dy);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(dx) && std::isfinite(dy)) << size;
    float samples[4] = {0.0f, 1.0f, 0.5f, 0.2f};
    // Drawing a polyline into each tiny window must also complete.
    PolylineReal_GraphPoly(w, 0, 0.0, 1.0, samples, 4, true, false, false);
    RemoveWindow_Graphics(w);
  }
}

TEST(Graphics, WindowTreeCreationResizeAndRemoval) {
  GraphicsScene scene(300, 200);
  SetScaling_Graphics(scene.root, 0.0, 0.0, 100.0, 100.0);
  // A child without its own scaling shows the parent's world range.
  GraphicsWindow* child = CreateWindow_Graphics(scene.root, 10.0, 10.0, 90.0, 90.0);
  ASSERT_NE(child, nullptr);
  double x1, y1, x2, y2;
  GetScaling_Graphics(child, x1, y1, x2, y2);
  EXPECT_EQ(x2, 100.0);
  // GetWindow reports the child's rectangle in the parent's world; 0.6 allows for rounding to
  // whole pixels.
  GetWindow_Graphics(child, scene.root, x1, y1, x2, y2);
  EXPECT_NEAR(x1, 10.0, 0.6);
  EXPECT_NEAR(y2, 90.0, 0.6);

  // A world rectangle reaching one pixel beyond the parent is refused; up to
  // its edge it is taken.
  const WindowScaling& cs = child->WorldScaling;
  // Inverting pixel = (x + XOffset) * XFactor gives the world x of the child's right pixel and of
  // the pixel just beyond it.
  double edge = child->Right / cs.XFactor - cs.XOffset;
  double beyond = (child->Right + 1) / cs.XFactor - cs.XOffset;
  EXPECT_EQ(CreateWindow_Graphics(child, 50.0, 20.0, beyond, 80.0), nullptr);
  GraphicsWindow* inner = CreateWindow_Graphics(child, 50.0, 20.0, edge, 80.0);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Right, child->Right);
  SetScaling_Graphics(inner, 0.0, 0.0, 1.0, 1.0);

  // Growing the child by 20 pixels on the right moves its descendant's right edge too.
  int32_t innerRight = inner->Right, innerLeft = inner->Left;
  ResizeWindowInt_Graphics(child, child->Left, child->Top, child->Right + 20, child->Bottom);
  EXPECT_EQ(inner->Right, innerRight + 20);
  EXPECT_EQ(inner->Left, innerLeft);
  EXPECT_EQ(inner->WorldScaling.X2, 1.0);  // the world range stays, the factor follows

  // Removing the root frees its tree and keeps the root.
  GraphicsWindow* root = scene.root;
  RemoveWindow_Graphics(root);
  EXPECT_EQ(root, scene.root);
  EXPECT_EQ(scene.root->FirstChild, nullptr);
}

TEST(Graphics, ReferenceSceneAtQuickDrawPixels) {
  GraphicsScene scene(200, 160);
  GraphicsWindow* w = scene.root;
  // PixelWorld makes world coordinates pixels, so every expectation below names an exact pixel.
  scene.PixelWorld(w);
  ClearWindow_Graphics(w);

  Line_Graphics(w, 10, 10, 50, 10);  // one pixel: the pen hangs right and below its point
  EXPECT_TRUE(scene.Dark(10, 10));
  EXPECT_TRUE(scene.Dark(50, 10));
  EXPECT_FALSE(scene.Dark(51, 10));
  EXPECT_FALSE(scene.Dark(30, 11));
  EXPECT_FALSE(scene.Dark(30, 9));

  w->PenSize = 3;
  // The field change is applied through ActivateWindowParameters_Graphics before the next line is
  // drawn.
  ActivateWindowParameters_Graphics(w);
  Line_Graphics(w, 10, 20, 50, 20);  // three pixels: x 10..52, y 20..22
  EXPECT_TRUE(scene.Dark(10, 20));
  EXPECT_TRUE(scene.Dark(52, 22));
  EXPECT_FALSE(scene.Dark(53, 21));
  EXPECT_FALSE(scene.Dark(30, 23));
  w->PenSize = 1;
  ActivateWindowParameters_Graphics(w);

  SetLineType_Graphics(w, 2);  // dotted: every second pixel, aligned with the port
  Line_Graphics(w, 10, 30, 80, 30);
  SetLineType_Graphics(w, 0);
  EXPECT_TRUE(scene.Dark(10, 30));
  EXPECT_FALSE(scene.Dark(11, 30));
  // From 10 to 80, every even pixel is inked: 10, 12 .. 80, 36 in all.
  EXPECT_EQ(scene.DarkCount(10, 30, 81, 31), 36);

  Rectangle_Graphics(w, 60, 40, 100, 70);  // frame: the right and bottom edges stay outside
  EXPECT_TRUE(scene.Dark(60, 40));
  EXPECT_TRUE(scene.Dark(99, 69));
  EXPECT_FALSE(scene.Dark(100, 69));
  EXPECT_FALSE(scene.Dark(99, 70));
  EXPECT_FALSE(scene.Dark(61, 41));
  FilledRectangle_Graphics(w, 140, 70, 110, 40);  // corners in any order
  // The filled area is 110..139 by 40..69, 30 by 30 pixels, inside the counted box 105..144 by
  // 35..74, which holds no other ink.
  EXPECT_EQ(scene.DarkCount(105, 35, 145, 75), 30 * 30);

  // Micro and Omega (Mac OS Roman 0xB5 and 0xBD) are drawn as their own glyphs.
  SetFont_Graphics(w, Helvetica_Graphics, 24, 0);
  const char micro[] = "\xB5";
  const char omega[] = "\xBD";
  Text_Graphics(w, 10, 110, micro);
  Text_Graphics(w, 10, 150, "u");
  Text_Graphics(w, 60, 110, omega);
  Text_Graphics(w, 60, 150, "O");
  // Each glyph's ink is counted in a box around it and compared with a plain letter's count; the
  // counts only need to differ.
  int32_t microInk = scene.DarkCount(8, 88, 40, 118), uInk = scene.DarkCount(8, 128, 40, 158);
  int32_t omegaInk = scene.DarkCount(58, 88, 95, 118), oInk = scene.DarkCount(58, 128, 95, 158);
  EXPECT_GT(microInk, 10);
  EXPECT_GT(omegaInk, 10);
  EXPECT_NE(microInk, uInk);
  EXPECT_NE(omegaInk, oInk);
  EXPECT_GT(TextWidth_Graphics(w, omega), 0.0);

  // A polyline through three points, in point mode.
  float ys[3] = {130.0f, 100.0f, 130.0f};
  GraphicsWindow* plot = CreateWindowInt_Graphics(w, 120, 90, 160, 140);
  ASSERT_NE(plot, nullptr);
  // y1 = 150 and y2 = 90 put the larger world y at the bottom, so y grows downward like the
  // pixels.
  SetScaling_Graphics(plot, 0.0, 150.0, 3.0, 90.0);
  PolylineReal_GraphPoly(plot, 0, 0.0, 3.0, ys, 3, true, false, false);
  EXPECT_TRUE(plot->Polylines[0].PointMode);
  int32_t h, v;
  WorldToPixel_Graphics(plot->WorldScaling, 1.0, 100.0, h, v);
  // The middle sample, world (1, 100), must be inked.
  EXPECT_TRUE(scene.Dark(int16_t(h), int16_t(v)));
}

TEST(Graphics, MarkersOfSizeZeroAreSinglePoints) {
  GraphicsScene scene(60, 60);
  GraphicsWindow* w = scene.root;
  scene.PixelWorld(w);
  // Size 0 is set first, so each of the six kinds should draw a single pixel.
  SetMarkerSize_Graphics(w, 0);
  for (int32_t kind = 0; kind <= 5; ++kind) {
    ClearWindow_Graphics(w);
    SetMarker_Graphics(w, kind);
    Marker_Graphics(w, 30, 30);
    // Exactly one dark pixel in the whole 60 by 60 scene, at the marker's point.
    EXPECT_EQ(scene.DarkCount(0, 0, 60, 60), 1) << kind;
    EXPECT_TRUE(scene.Dark(30, 30)) << kind;
  }
  SetMarker_Graphics(w, 9);
  // Out-of-range kinds are clamped to 5, and negative sizes to 0.
  EXPECT_EQ(w->Marker, 5);
  SetMarkerSize_Graphics(w, -1);
  EXPECT_EQ(w->MarkerSize, 0);
}

TEST(Graphics, FrameWindowNeedsOneOwner) {
  GraphicsScene a(80, 80);
  GraphicsScene b(80, 80);
  GraphicsWindow* inA = CreateWindowInt_Graphics(a.root, 20, 20, 40, 40);
  // inA belongs to scene a, so framing it against b's root draws nothing in either scene.
  FrameWindow_Graphics(inA, b.root, 2, 2);
  EXPECT_EQ(b.DarkCount(0, 0, 80, 80), 0);
  EXPECT_EQ(a.DarkCount(0, 0, 80, 80), 0);
  FrameWindow_Graphics(inA, a.root, 2, 2);
  // Against its own root, the frame's ink lies outside the window's 20..40 rectangle, at 18 and at
  // 41.
  EXPECT_TRUE(a.Dark(18, 18));
  EXPECT_TRUE(a.Dark(41, 41));
}

TEST(Graphics, DarkColourThreshold) {
  struct Case {
    RGBColor color;
    bool dark;
  };
  // The boundary is a channel sum of 78000: a sum of 77999 is dark, 78000 is not.
  const Case cases[] = {{{26000, 26000, 25999}, true}, {{26000, 26000, 26000}, false}, {{0, 0, 0}, true}};
  for (const Case& c : cases) EXPECT_EQ(ColorLessThanThreshold_Graphics(c.color), c.dark);
}

TEST(Graphics, TextHeightIsTheAscent) {
  GraphicsScene scene(100, 100);
  scene.PixelWorld(scene.root);
  SetFont_Graphics(scene.root, Courier_Graphics, 20, 0);
  GfxFontInfo info;
  // The scene's port is made current, so the font info read comes from it.
  SetPort_Gfx(scene.port);
  GetFontInfo_Gfx(info);
  EXPECT_DOUBLE_EQ(TextHeight_Graphics(scene.root), double(info.ascent));
  EXPECT_EQ(TextWidth_Graphics(scene.root, ""), 0.0);
  SetFont_Graphics(scene.root, Courier_Graphics, 0, 0);  // out of range: ignored
  EXPECT_EQ(scene.root->TextSize, 20);
}

TEST(Graphics, PictFileReadsBackThroughImageMagick) {
  GraphicsScene scene(120, 90);
  GraphicsWindow* w = scene.root;
  scene.PixelWorld(w);
  // Without a file name the window stays on the screen.
  SetOutputDevice_Graphics(w, 2, nullptr);
  EXPECT_EQ(GetOutputDevice_Graphics(w), 0);

  const std::string path = "scene.pict";
  const std::string png = "scene.png";
  // Old outputs are removed first, so a leftover file can't satisfy the checks.
  std::remove(path.c_str());
  std::remove(png.c_str());
  SetOutputDevice_Graphics(w, 2, path.c_str());
  ASSERT_EQ(GetOutputDevice_Graphics(w), 2);
  ClearWindow_Graphics(w);
  Line_Graphics(w, 10, 10, 100, 10);
  FilledRectangle_Graphics(w, 20, 30, 60, 70);
  Text_Graphics(w, 70, 60, "Vm");
  SetOutputDevice_Graphics(w, 0, nullptr);
  EXPECT_EQ(GetOutputDevice_Graphics(w), 0);
  // Switching back to the screen ends the picture and leaves no picture handle behind.
  EXPECT_EQ(PictureHandle_Graphics, nullptr);

  std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_GT(bytes.size(), 512u + 40u);
  // The file opens with 512 zero bytes before the picture data.
  for (size_t i = 0; i < 512; ++i) ASSERT_EQ(bytes[i], 0) << i;
  const uint8_t* pic = bytes.data() + 512;
  auto be16 = [&](size_t at) { return int16_t((pic[at] << 8) | pic[at + 1]); };
  EXPECT_EQ(be16(2), 0);    // frame top, left, bottom, right
  EXPECT_EQ(be16(4), 0);
  // Bottom 90 and right 120 are the scene's height and width.
  EXPECT_EQ(be16(6), 90);
  EXPECT_EQ(be16(8), 120);
  EXPECT_EQ(uint16_t(be16(10)), 0x0011u);  // version opcode, version 2
  EXPECT_EQ(uint16_t(be16(12)), 0x02FFu);
  EXPECT_EQ(uint16_t(be16(14)), 0x0C00u);  // header opcode
  EXPECT_EQ(be16(16), -2);                 // extended version 2 header
  EXPECT_EQ(be16(20), 72);                 // 72 dpi horizontally

  if (access("/usr/bin/convert", X_OK) != 0)
    GTEST_SKIP() << "ImageMagick's /usr/bin/convert is not installed (Debian package imagemagick; "
                    "scripts/bootstrap.sh installs it): the file is not read by another program";
  std::string command = "/usr/bin/convert pict:" + path + " png:" + png + " 2>/dev/null";
  // The conversion must succeed; its error output is discarded.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<uint8_t> image = ReadAll(png);
  ASSERT_GT(image.size(), 24u);
  // PNG numbers are big-endian; after the 8-byte signature and the IHDR chunk's 4-byte length and
  // 4-byte type, the width starts at byte 16.
  auto be32 = [&](size_t at) { return (image[at] << 24) | (image[at + 1] << 16) | (image[at + 2] << 8) | image[at + 3]; };
  EXPECT_EQ(be32(16), 120);  // IHDR width and height
  EXPECT_EQ(be32(20), 90);
}

TEST(Graphics, OffscreenWindowsRecordNoPicture) {
  GraphicsScene scene(100, 100);
  GraphicsWindow* w = CreateWindowInt_Graphics(scene.root, 10, 10, 90, 90);
  // The off-screen twin refuses both picture outputs, 2 and 3, and keeps output 0.
  GraphicsWindow* twin = CreateOffscreenWindow_FastGraph(w);
  ASSERT_NE(twin, nullptr);
  SetOutputDevice_Graphics(twin, 2, "twin.pict");
  EXPECT_EQ(GetOutputDevice_Graphics(twin), 0);
  SetOutputDevice_Graphics(twin, 3, nullptr);
  EXPECT_EQ(GetOutputDevice_Graphics(twin), 0);
}

TEST(Graphics, ClipboardPictureGoesToTheClipboard) {
  GraphicsScene scene(80, 60);
  GraphicsWindow* w = scene.root;
  scene.PixelWorld(w);
  GraphicsWindow* child = CreateWindowInt_Graphics(w, 10, 10, 70, 50);
  // Output 3 needs no file name.
  SetOutputDevice_Graphics(w, 3, nullptr);
  ASSERT_EQ(GetOutputDevice_Graphics(w), 3);
  EXPECT_EQ(GetOutputDevice_Graphics(child), 3);  // direct children follow
  Line_Graphics(w, 5, 30, 70, 30);
  SetOutputDevice_Graphics(w, 0, nullptr);
  // Returning the parent to 0 returns its child as well.
  EXPECT_EQ(GetOutputDevice_Graphics(child), 0);
  // The picture stays until the next one starts.
  ASSERT_NE(PictureHandle_Graphics, nullptr);
  std::vector<uint8_t> scrap;
  EXPECT_GT(GetScrap_UiClipboard(&scrap, 0x50494354), 0);  // 'PICT'
  // The clipboard holds exactly the bytes of the recorded picture.
  EXPECT_EQ(scrap, PictureHandle_Graphics->data);
  EXPECT_TRUE(scene.Dark(40, 30));  // drawn on the window as well
}
