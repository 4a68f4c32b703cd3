/*
 * Tests the program's clipboard against a fake system clipboard held in the globals below.
 * PutSystem records what the program exports, and GetSystem hands back whatever is in gSystem, so
 * a case can imitate another program by writing gSystem directly. SetUp resets the fakes, installs
 * them and empties the scrap before each case. TearDown removes them again. The cases cover text
 * conversion in both directions (carriage returns against line feeds, single bytes against UTF-8),
 * taking over another program's copy, empty and refused input, and a recorded picture that must
 * come back and draw the same pixels.
 */
#include "platform/ui/UiClipboard.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The system clipboard as another program sees it.
std::string gSystem;
// GetSystem returns this flag, so an empty string that was put can be told apart from a clipboard
// that never held text.
bool gSystemHasText = false;
int gPuts = 0;

void PutSystem(const std::string& utf8) {
  gSystem = utf8;
  gSystemHasText = true;
  ++gPuts;
}

// gSystem is copied even when nothing was put, so callers must go by the returned flag, not by the
// string.
bool GetSystem(std::string& utf8) {
  utf8 = gSystem;
  return gSystemHasText;
}

class UiClipboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    gSystem.clear();
    gSystemHasText = false;
    gPuts = 0;
    InstallSystemClipboard_UiClipboard(SystemClipboard{PutSystem, GetSystem});
    // Empties the program's own scrap after installing the fakes, so no case sees the text or
    // picture left by the previous one.
    ZeroScrap_UiClipboard();
  }
  // Uninstalling with two null handlers leaves later suites without a system clipboard.
  void TearDown() override { InstallSystemClipboard_UiClipboard(SystemClipboard{nullptr, nullptr}); }
};

// A missing text fails the case through EXPECT_TRUE, yet the helper still returns whatever t
// holds, so the comparison that follows also reports.
std::string Text() {
  std::string t;
  EXPECT_TRUE(GetText_UiClipboard(t));
  return t;
}

}  // namespace

TEST_F(UiClipboardTest, TextGoesOutAsUtf8WithLineFeedsAndComesBackWhole) {
  // The carriage return must leave as a line feed and the three high bytes as the two-byte UTF-8
  // sequences expected on the next line.
  const std::string roman = std::string("1 ") + char(0xB5) + "A" + '\r' + char(0xBD) + " " + char(0xA1) + "C";
  ASSERT_EQ(PutText_UiClipboard(roman), NoErr_UiClipboard);
  EXPECT_EQ(gSystem, "1 \xC2\xB5" "A\n\xCE\xA9 \xC2\xB0" "C");  // micro, Omega, degree
  EXPECT_EQ(Text(), roman);  // our own text is not taken back from the system

  // A line of any length stays one line.
  const std::string longLine(100000, 'x');
  // 100000 x's, one CR and a y make 100002 bytes. The CR becomes a single LF, so the system copy
  // has the same length.
  PutText_UiClipboard(longLine + "\ry");
  std::vector<uint8_t> data;
  EXPECT_EQ(GetScrap_UiClipboard(&data, TextType_UiClipboard), 100002);
  // A null buffer only measures: the same count comes back without copying.
  EXPECT_EQ(GetScrap_UiClipboard(nullptr, TextType_UiClipboard), 100002);
  EXPECT_EQ(gSystem.size(), 100002u);
}

TEST_F(UiClipboardTest, TextAnotherProgramCopiedIsTakenOver) {
  PutText_UiClipboard("ours");
  // gSystem is then changed without PutSystem, as another program would change it, and the count
  // has to move all the same.
  const int32_t count = ScrapCount_UiClipboard();
  gSystem = "line one\r\nline two\nmu: \xC2\xB5, snowman: \xE2\x98\x83";
  EXPECT_NE(ScrapCount_UiClipboard(), count);
  // CRLF and a bare LF both become one CR, the two-byte mu becomes a single byte, and the snowman,
  // which has no single-byte form, becomes '?'.
  EXPECT_EQ(Text(), std::string("line one\rline two\rmu: ") + char(0xB5) + ", snowman: ?");

  // Another program's copy also replaces a picture we had put.
  const uint8_t pict[12] = {0, 12, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0xFF};
  ZeroScrap_UiClipboard();
  ASSERT_EQ(PutScrap_UiClipboard(12, PictType_UiClipboard, pict), NoErr_UiClipboard);
  EXPECT_EQ(GetScrap_UiClipboard(nullptr, PictType_UiClipboard), 12);
  gSystem = "new";
  // The foreign copy makes the picture type vanish, not just the text.
  EXPECT_EQ(GetScrap_UiClipboard(nullptr, PictType_UiClipboard), NoTypeErr_UiClipboard);
  EXPECT_EQ(Text(), "new");
}

TEST_F(UiClipboardTest, EmptyTextIsEmptyAndAnEmptyClipboardHasNoText) {
  std::string t = "x";
  EXPECT_FALSE(GetText_UiClipboard(t));
  EXPECT_EQ(GetScrap_UiClipboard(nullptr, TextType_UiClipboard), NoTypeErr_UiClipboard);
  ASSERT_EQ(PutText_UiClipboard(""), NoErr_UiClipboard);
  // Empty text has size 0, while an empty clipboard answers NoTypeErr.
  EXPECT_EQ(GetScrap_UiClipboard(nullptr, TextType_UiClipboard), 0);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(gSystem, "");
  // A negative length, or a positive length with null data, is refused with ParamErr.
  EXPECT_EQ(PutScrap_UiClipboard(-1, TextType_UiClipboard, "a"), ParamErr_UiClipboard);
  EXPECT_EQ(PutScrap_UiClipboard(3, TextType_UiClipboard, nullptr), ParamErr_UiClipboard);
  // Without a system clipboard the program keeps its own.
  InstallSystemClipboard_UiClipboard(SystemClipboard{nullptr, nullptr});
  PutText_UiClipboard("kept");
  EXPECT_EQ(Text(), "kept");
  EXPECT_EQ(gSystem, "");
}

TEST_F(UiClipboardTest, APictureRoundTripsAndDrawsTheSame) {
  GfxPort* world = nullptr;
  GfxRect bounds{0, 0, 40, 60};
  ASSERT_EQ(NewGWorld_Gfx(world, 32, bounds), NoErr_Gfx);
  SetPort_Gfx(world);
  GfxPicture* pic = OpenPicture_GfxPict(bounds);
  ASSERT_NE(pic, nullptr);
  RGBForeColor_Gfx(RGBColor{0xFFFF, 0, 0});
  PaintRect_Gfx(GfxRect{5, 5, 20, 30});
  RGBForeColor_Gfx(RGBColor{0, 0, 0});
  MoveTo_Gfx(0, 39);
  LineTo_Gfx(59, 0);
  EXPECT_EQ(PutPicture_UiClipboard(pic), ParamErr_UiClipboard);  // still recording
  ClosePicture_GfxPict();

  PutText_UiClipboard("text before");
  ASSERT_EQ(PutPicture_UiClipboard(pic), NoErr_UiClipboard);
  EXPECT_EQ(GetScrap_UiClipboard(nullptr, TextType_UiClipboard), NoTypeErr_UiClipboard);  // the picture alone
  GfxPicture back;
  ASSERT_TRUE(GetPicture_UiClipboard(back));
  EXPECT_EQ(back.data, pic->data);
  EXPECT_TRUE(EqualRect_Gfx(back.picFrame, pic->picFrame));
  EXPECT_EQ(back.port, nullptr);

  GfxPort* a = nullptr;
  GfxPort* b = nullptr;
  ASSERT_EQ(NewGWorld_Gfx(a, 32, bounds), NoErr_Gfx);
  ASSERT_EQ(NewGWorld_Gfx(b, 32, bounds), NoErr_Gfx);
  SetPort_Gfx(a);
  DrawPicture_GfxPict(pic, bounds);
  SetPort_Gfx(b);
  DrawPicture_GfxPict(&back, bounds);
  cairo_surface_flush(Surface_Gfx(a));
  cairo_surface_flush(Surface_Gfx(b));
  // The bounds are 40 rows high, so stride times 40 covers the whole image of each world.
  const size_t bytes = size_t(cairo_image_surface_get_stride(Surface_Gfx(a))) * 40;
  EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(Surface_Gfx(a)), cairo_image_surface_get_data(Surface_Gfx(b)),
                        bytes),
            0);
  RGBColor px;
  // The current port is b here, so this reads the copy's drawing. (10,10) lies inside the red
  // rectangle painted at {5,5,20,30}.
  GetCPixel_Gfx(10, 10, px);
  EXPECT_EQ(px.red, 0xFFFF);
  EXPECT_EQ(px.green, 0);

  EXPECT_EQ(PutPicture_UiClipboard(nullptr), ParamErr_UiClipboard);
  const uint8_t tooShort[4] = {0, 4, 0, 0};
  ZeroScrap_UiClipboard();
  PutScrap_UiClipboard(4, PictType_UiClipboard, tooShort);
  // Four bytes are too few for GetPicture to accept as a picture.
  EXPECT_FALSE(GetPicture_UiClipboard(back));

  // The port is cleared before the worlds it could point to are disposed.
  SetPort_Gfx(nullptr);
  KillPicture_GfxPict(pic);
  DisposeGWorld_Gfx(world);
  DisposeGWorld_Gfx(a);
  DisposeGWorld_Gfx(b);
}
