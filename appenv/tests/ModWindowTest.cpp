/*
 * Tests the program window layer on the headless screen. Create_ModWindow puts the given rectangle
 * into order, clips it onto the main screen and ties a ProgramWindow record to its root
 * GraphicsWindow. SetWindowParameters_ModWindow moves the window or keeps its place while storing
 * font and size. The zoom calls switch between the window's own place and its standard rectangle,
 * and Remove_ModWindow takes each window down again.
 */
#include "appenv/ModWindow.h"

#include <gtest/gtest.h>

#include <cstring>

#include "appenv/MacEnv.h"
#include "platform/ui/UiScreen.h"
#include "runtime/Buffer.h"

namespace {

// SetUp restores the default screen size and the foreground state, because one test shrinks the
// screen to 1024 by 768 and leaves it so.
struct WindowTest : ::testing::Test {
  void SetUp() override {
    InitModule_Buffer();
    SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
    gInBackground_MacEnv = false;
  }
  static GfxRect Content(GraphicsWindow* w) {
    GfxRect r;
    GetWindowContentRect_UiWindows(GetMacWindow_ModWindow(w), r);
    return r;
  }
};

}  // namespace

TEST_F(WindowTest, CreateTiesWindowRecordAndRootTogether) {
  // Fields run top, left, bottom, right, font, size; here top 300 exceeds bottom 100 and left 400
  // exceeds right 100, and Create_ModWindow writes the ordered rectangle back: 100..300 by
  // 100..400, so 300 wide and 200 high.
  WindowParameters params = {300, 400, 100, 100, 4, 10};  // given bottom-up and right-to-left
  GraphicsWindow* w = Create_ModWindow(0, params, 8, "Trace", true, true, true);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(params.top, 100);
  EXPECT_EQ(params.left, 100);
  EXPECT_EQ(params.bottom, 300);
  EXPECT_EQ(params.right, 400);
  ProgramWindow* pw = w->Owner;
  ASSERT_NE(pw, nullptr);
  EXPECT_STREQ(pw->tag, "WIND");
  EXPECT_EQ(pw->root, w);
  EXPECT_EQ(GetWRefCon_UiWindows(pw->window), pw);
  EXPECT_TRUE(pw->zoomable);
  EXPECT_FALSE(pw->zoomedOut);
  EXPECT_EQ(pw->outputScale, 1);
  EXPECT_EQ(w->Parent, nullptr);
  EXPECT_EQ(w->Right - w->Left, 300);
  EXPECT_EQ(w->Bottom - w->Top, 200);
  EXPECT_EQ(w->Font, 4);
  EXPECT_EQ(w->TextSize, 10);
  EXPECT_GT(GetColors_ModWindow(w), 0);
  EXPECT_TRUE(IsInFront_ModWindow(w));
  gInBackground_MacEnv = true;
  EXPECT_FALSE(IsInFront_ModWindow(w));
  gInBackground_MacEnv = false;

  // Removal is exercised with a child window in place; Remove_ModWindow clears the caller's
  // pointer and closes the platform window.
  GraphicsWindow* child = CreateWindowInt_Graphics(w, 10, 10, 50, 50);
  ASSERT_NE(child, nullptr);
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  Remove_ModWindow(w);
  EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(IsValidWindow_UiWindows(window));

  // Font 0 and an empty title: creation is expected to fail with null.
  WindowParameters none = {10, 10, 50, 50, 0, 12};
  EXPECT_EQ(Create_ModWindow(0, none, 8, "", true, true, true), nullptr);
}

TEST_F(WindowTest, SettingTheSameRectangleKeepsPlaceButStoresFontAndScaling) {
  WindowParameters params = {100, 100, 300, 400, 22, 12};
  GraphicsWindow* w = Create_ModWindow(0, params, 8, "Params", true, true, true);
  ASSERT_NE(w, nullptr);
  // The world -5..5 across must survive a parameter change that keeps the rectangle.
  SetScaling_Graphics(w, -5.0, 0.0, 5.0, 1.0);
  WindowParameters same = params;
  same.font = 4;
  same.size = 9;
  SetWindowParameters_ModWindow(w, same);
  EXPECT_EQ(w->Font, 4);
  EXPECT_EQ(w->TextSize, 9);
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  EXPECT_EQ(x1, -5.0);
  EXPECT_EQ(x2, 5.0);
  WindowParameters read = {};
  GetWindowParameters_ModWindow(w, read);
  EXPECT_EQ(read.font, 4);
  EXPECT_EQ(read.size, 9);
  EXPECT_EQ(read.top, 100);
  EXPECT_EQ(read.right, 400);

  // 400..200 by 500..150 is ordered to top 200, left 150, bottom 400, right 500, so 350 wide.
  WindowParameters moved = {400, 500, 200, 150, 4, 9};  // bottom-up: put into order
  SetWindowParameters_ModWindow(w, moved);
  const GfxRect content = Content(w);
  EXPECT_EQ(content.top, 200);
  EXPECT_EQ(content.left, 150);
  EXPECT_EQ(content.bottom, 400);
  EXPECT_EQ(content.right, 500);
  EXPECT_EQ(moved.top, 200);
  EXPECT_EQ(w->Right - w->Left, 350);
  GetScaling_Graphics(w, x1, y1, x2, y2);
  EXPECT_EQ(x2, 5.0);  // the world maps onto the new size
  Remove_ModWindow(w);
}

TEST_F(WindowTest, ZoomWithOwnRectanglesAndBack) {
  WindowParameters params = {100, 100, 200, 200, 22, 12};
  GraphicsWindow* w = Create_ModWindow(0, params, 8, "Zoom", true, true, true);
  ASSERT_NE(w, nullptr);
  ProgramWindow* pw = w->Owner;
  // With ownRects set, zooming out goes to stdRect (top 50, left 60, bottom 450, right 660), and
  // zooming in returns to 100..200.
  pw->ownRects = true;
  pw->stdRect = GfxRect{50, 60, 450, 660};
  ZoomOut_ModWindow(w);
  EXPECT_TRUE(pw->zoomedOut);
  GfxRect content = Content(w);
  EXPECT_EQ(content.top, 50);
  EXPECT_EQ(content.left, 60);
  EXPECT_EQ(content.right, 660);
  ZoomOut_ModWindow(w);  // already out: nothing
  EXPECT_EQ(Content(w).right, 660);
  ZoomIn_ModWindow(w);
  EXPECT_FALSE(pw->zoomedOut);
  content = Content(w);
  EXPECT_EQ(content.top, 100);
  EXPECT_EQ(content.right, 200);
  pw->zoomable = false;
  ZoomOut_ModWindow(w);
  EXPECT_FALSE(pw->zoomedOut);
  Remove_ModWindow(w);
}

TEST(ModWindow, ClippingToTheScreen) {
  SetSize_UiScreen(1024, 768);
  struct Case {
    WindowParameters in;
    WindowParameters out;
  };
  // On 1024 by 768: a window far right becomes a strip ending at 1023; top 0 moves to 23 and left
  // -50 to 1, size 4 rising to 6; bottom 900 stops at 767 and size 60 falls to 48; one below the
  // screen keeps its height of 10 as 757..767.
  const Case cases[] = {
      {{100, 2000, 300, 2400, 22, 12}, {100, 1003, 300, 1023, 22, 12}},
      {{0, -50, 200, 300, 22, 4}, {23, 1, 200, 300, 22, 6}},
      {{100, 100, 900, 300, 22, 60}, {100, 100, 767, 300, 22, 48}},
      {{800, 100, 820, 300, 22, 12}, {757, 100, 767, 300, 22, 12}},
  };
  for (const Case& c : cases) {
    WindowParameters p = c.in;
    ClipToMainScreen_ModWindow(p);
    EXPECT_EQ(p.top, c.out.top);
    EXPECT_EQ(p.left, c.out.left);
    EXPECT_EQ(p.bottom, c.out.bottom);
    EXPECT_EQ(p.right, c.out.right);
    EXPECT_EQ(p.size, c.out.size);
  }
  // A plain TEST without the fixture, so the screen size is put back here.
  SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
}

// A place stored on a larger screen: the window comes onto the screen with
// its size kept, its title bar below the menu bar; one on the screen stays.
TEST_F(WindowTest, AWindowPlacedOffTheScreenIsMovedOntoIt) {
  SetSize_UiScreen(1024, 768);
  struct Case {
    WindowParameters stored;
    GfxRect content;  // top, left, bottom, right
  };
  // The highest content top allowed: below the menu bar and the window's title bar.
  const int16_t top = MenuBarHeight_UiScreen + TitleBarHeight_UiWindows;
  // Inside stays; 300 wide at 1200 shifts to 724..1024; 200 high at 900 shifts to 568..768; above
  // and left of the screen moves to top, 0; larger than the screen keeps its 1990 by 2990 size
  // from top, 0.
  const Case cases[] = {
      {{100, 100, 300, 400, 4, 10}, {100, 100, 300, 400}},
      {{100, 1200, 300, 1500, 4, 10}, {100, 724, 300, 1024}},
      {{900, 100, 1100, 400, 4, 10}, {568, 100, 768, 400}},
      {{5, -50, 205, 250, 4, 10}, {top, 0, int16_t(top + 200), 300}},
      {{10, 10, 2000, 3000, 4, 10}, {top, 0, int16_t(top + 1990), 2990}},
  };
  for (const Case& c : cases) {
    WindowParameters params = c.stored;
    GraphicsWindow* w = Create_ModWindow(0, params, 8, "Placed", true, true, true);
    ASSERT_NE(w, nullptr);
    const GfxRect r = Content(w);
    EXPECT_EQ(r.top, c.content.top) << c.stored.top << "," << c.stored.left;
    EXPECT_EQ(r.left, c.content.left) << c.stored.top << "," << c.stored.left;
    EXPECT_EQ(r.bottom, c.content.bottom) << c.stored.top << "," << c.stored.left;
    EXPECT_EQ(r.right, c.content.right) << c.stored.top << "," << c.stored.left;
    EXPECT_EQ(params.top, r.top);
    Remove_ModWindow(w);
  }
}
