#include "platform/ui/UiScreen.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/sys/SysClock.h"
#include "platform/ui/UiCursors.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiWindows.h"

namespace {

uint32_t PixelOf(cairo_surface_t* s, int h, int v) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(data + v * stride)[h] & 0xFFFFFF;
}

uint32_t ScreenPixel(int h, int v) {
  return PixelOf(Surface_Gfx(Image_UiScreen()), h, v);
}

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kDesktop = 0x6A7F95;

class UiScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetVirtual_SysClock(true, 100.0);
    InstallBackend_UiEvents(InputBackend{nullptr});
    InstallMenuBarDrawer_UiScreen(MenuBarDrawer{nullptr, nullptr});
    SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
    ResetInput_UiEvents();
    InitCursor_UiCursors();
    PostMouseMove_UiEvents(1400, 880, 0);  // out of the way
  }
  void TearDown() override {
    while (UiWindowRef w = GetWindowList_UiWindows())
      DisposeWindow_UiWindows(w);
    // The menus install their drawer once in a process: the screen gets it
    // back for whatever runs next.
    InstallMenuBarDrawer_UiScreen(MenuBarDrawer{DrawMenuBarInto_UiMenus, DrawOpenMenus_UiMenus});
    InitCursor_UiCursors();
    ResetInput_UiEvents();
    SetVirtual_SysClock(false);
  }

  // A window filled with one colour.
  static UiWindowRef Filled(int16_t left, int16_t top, int16_t width, int16_t height, RGBColor color) {
    GfxRect r;
    SetRect_Gfx(r, left, top, int16_t(left + width), int16_t(top + height));
    const UiWindowRef w = NewCWindow_UiWindows(r, "Trace", true, NoGrowDocProc_UiWindows, InFront_UiWindows,
                                                false, nullptr);
    GfxPort* saved = GetPort_Gfx();
    SetPortWindowPort_UiWindows(w);
    RGBForeColor_Gfx(color);
    PaintRect_Gfx(GfxRect{0, 0, height, width});
    SetPort_Gfx(saved);
    FlushPortBuffer_UiWindows(w);
    return w;
  }
};

}  // namespace

TEST_F(UiScreenTest, WindowsAreComposedBackToFrontOverTheDesktop) {
  const UiWindowRef back = Filled(100, 100, 200, 100, RGBColor{0, 0, 0xFFFF});
  EXPECT_EQ(ScreenPixel(150, 150), kBlue);
  EXPECT_EQ(ScreenPixel(50, 500), kDesktop);
  EXPECT_EQ(ScreenPixel(99, 150), kBlack);   // the frame's left edge
  EXPECT_EQ(ScreenPixel(150, 80), kBlack);   // the title bar's top edge
  EXPECT_EQ(ScreenPixel(150, 99), kBlack);   // the line under the title bar
  EXPECT_EQ(ScreenPixel(700, 10), kWhite);   // the empty menu bar
  EXPECT_EQ(ScreenPixel(700, 19), kBlack);   // and its lower edge

  const UiWindowRef front = Filled(150, 150, 200, 100, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  EXPECT_EQ(ScreenPixel(200, 180), kWhite);  // the front one covers
  EXPECT_EQ(ScreenPixel(120, 120), kBlue);

  HideWindow_UiWindows(front);
  EXPECT_EQ(ScreenPixel(200, 180), kBlue);
  MoveWindow_UiWindows(back, 500, 500, false);
  EXPECT_EQ(ScreenPixel(150, 150), kDesktop);
  EXPECT_EQ(ScreenPixel(550, 550), kBlue);
  DisposeWindow_UiWindows(back);
  EXPECT_EQ(ScreenPixel(550, 550), kDesktop);
}

TEST_F(UiScreenTest, OnlyWhatChangedIsComposedAgain) {
  Filled(100, 100, 400, 300, RGBColor{0, 0, 0xFFFF});
  GfxRect changed;
  Compose_UiScreen(changed);
  EXPECT_FALSE(Compose_UiScreen(changed));

  PostMouseMove_UiEvents(200, 200, 0);
  Compose_UiScreen(changed);
  PostMouseMove_UiEvents(210, 205, 0);
  ASSERT_TRUE(Compose_UiScreen(changed));
  // The cursor's old and new places, nothing of the window around them.
  EXPECT_GE(changed.left, 190);
  EXPECT_LE(changed.right, 230);
  EXPECT_GE(changed.top, 190);
  EXPECT_LE(changed.bottom, 225);
  EXPECT_EQ(ScreenPixel(150, 150), kBlue);
}

// An idle program composes nothing: reading events flushes every window, and
// a flush shows only what was drawn since the one before, where it was drawn.
TEST_F(UiScreenTest, AFlushShowsOnlyWhatWasDrawnSinceTheLastOne) {
  const UiWindowRef w = Filled(100, 100, 400, 300, RGBColor{0, 0, 0xFFFF});
  GfxRect content;
  GetWindowContentRect_UiWindows(w, content);
  GfxRegion changed;
  ComposeRegion_UiScreen(changed);
  EventRecord event;
  for (int pass = 0; pass < 3; ++pass) {
    WaitNextEvent_UiEvents(EveryEvent_UiEvents, event, 1, nullptr);
    EXPECT_FALSE(ComposeRegion_UiScreen(changed)) << "pass " << pass;
  }

  struct Case {
    const char* what;
    void (*draw)();
    GfxRect within;  // local: what the change must lie in
  };
  const Case cases[] = {
      {"a rectangle", [] { PaintRect_Gfx(GfxRect{10, 20, 30, 60}); }, {10, 20, 30, 60}},
      {"a line", [] { MoveTo_Gfx(50, 40); LineTo_Gfx(90, 44); }, {40, 50, 45, 91}},
      {"text", [] { TextSize_Gfx(12); MoveTo_Gfx(200, 150); DrawString_Gfx("Idle"); }, {130, 190, 160, 260}},
      {"a scroll", [] { ScrollRect_Gfx(GfxRect{200, 100, 250, 300}, 0, -5, nullptr); }, {200, 100, 250, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GfxPort* saved = GetPort_Gfx();
    SetPortWindowPort_UiWindows(w);
    RGBForeColor_Gfx(RGBColor{0xFFFF, 0, 0});
    c.draw();
    SetPort_Gfx(saved);
    FlushPortBuffer_UiWindows(0);
    ASSERT_TRUE(ComposeRegion_UiScreen(changed));
    const GfxRect box = changed.rgnBBox;
    EXPECT_GE(box.left, content.left + c.within.left);
    EXPECT_GE(box.top, content.top + c.within.top);
    EXPECT_LE(box.right, content.left + c.within.right);
    EXPECT_LE(box.bottom, content.top + c.within.bottom);
    FlushPortBuffer_UiWindows(0);
    EXPECT_FALSE(ComposeRegion_UiScreen(changed));
  }
  // What was drawn shows: the rectangle is red on the screen.
  EXPECT_EQ(ScreenPixel(content.left + 30, content.top + 20), 0xFF0000u);
}

TEST_F(UiScreenTest, TheMenuBarIsDrawnByItsDrawerOverTheWindows) {
  static GfxRect given;
  static int menus = 0;
  menus = 0;
  auto bar = [](const GfxRect& r) {
    given = r;
    RGBForeColor_Gfx(RGBColor{0xFFFF, 0, 0});
    PaintRect_Gfx(r);
  };
  auto open = [] {
    ++menus;
    RGBForeColor_Gfx(RGBColor{0, 0xFFFF, 0});
    PaintRect_Gfx(GfxRect{20, 100, 120, 200});  // an open menu over everything
  };
  InstallMenuBarDrawer_UiScreen(MenuBarDrawer{bar, open});
  Filled(50, 30, 300, 300, RGBColor{0, 0, 0xFFFF});
  EXPECT_EQ(ScreenPixel(700, 10), 0xFF0000u);
  EXPECT_TRUE(EqualRect_Gfx(given, (GfxRect{0, 0, MenuBarHeight_UiScreen, DefaultWidth_UiScreen})));
  EXPECT_EQ(ScreenPixel(150, 60), 0x00FF00u);
  EXPECT_EQ(ScreenPixel(250, 60), kBlue);
  EXPECT_GE(menus, 1);
}

TEST_F(UiScreenTest, TheCursorIsDrawnIntoTheScreenshot) {
  Filled(100, 100, 200, 100, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  Filled(400, 100, 200, 100, RGBColor{0, 0, 0});
  PostMouseMove_UiEvents(150, 150, 0);  // the arrow over white
  const std::string path = "/tmp/quorix_ui_screen_" + std::to_string(getpid()) + ".png";
  ASSERT_EQ(SaveScreenshot_UiScreen(path.c_str()), 0);
  cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(shot), DefaultWidth_UiScreen);
  // The arrow's hot spot (1, 1) lies on the pointer: its tip is black with a
  // white edge; beside the arrow the window shows.
  EXPECT_EQ(PixelOf(shot, 150, 150), kBlack);
  EXPECT_EQ(PixelOf(shot, 150, 155), kBlack);
  EXPECT_EQ(PixelOf(shot, 149, 155), kWhite);
  EXPECT_EQ(PixelOf(shot, 160, 150), kWhite);
  cairo_surface_destroy(shot);
  std::remove(path.c_str());

  // A crosshair inverts: white over the black window.
  SetCursor_UiCursors(*GetCursor_UiCursors(CrossCursor_UiCursors));
  PostMouseMove_UiEvents(500, 150, 0);
  EXPECT_EQ(ScreenPixel(500, 150), kWhite);
  EXPECT_EQ(ScreenPixel(500, 145), kWhite);
  EXPECT_EQ(ScreenPixel(503, 147), kBlack);

  HideCursor_UiCursors();
  HideCursor_UiCursors();
  ShowCursor_UiCursors();
  EXPECT_EQ(ScreenPixel(500, 150), kBlack);  // hidden twice, shown once: still hidden
  ShowCursor_UiCursors();
  EXPECT_EQ(ScreenPixel(500, 150), kWhite);
  ShowCursor_UiCursors();  // never more shows than hides
  EXPECT_EQ(CursorLevel_UiCursors(), 0);

  ObscureCursor_UiCursors();
  EXPECT_EQ(ScreenPixel(500, 150), kBlack);
  PostMouseMove_UiEvents(501, 150, 0);
  EXPECT_EQ(ScreenPixel(501, 150), kWhite);
}

TEST_F(UiScreenTest, TheSizeIsSettableWithinLimits) {
  SetSize_UiScreen(800, 600);
  GfxRect r;
  GetBounds_UiScreen(r);
  EXPECT_TRUE(EqualRect_Gfx(r, (GfxRect{0, 0, 600, 800})));
  EXPECT_EQ(cairo_image_surface_get_width(Surface_Gfx(Image_UiScreen())), 800);
  GetAvailableBounds_UiScreen(r);
  EXPECT_TRUE(EqualRect_Gfx(r, (GfxRect{MenuBarHeight_UiScreen, 0, 600, 800})));
  SetSize_UiScreen(10, 30000);
  GetBounds_UiScreen(r);
  EXPECT_EQ(r.right, MinWidth_UiScreen);
  EXPECT_EQ(r.bottom, MaxHeight_UiScreen);
  SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
}
