/*
 * Tests scroll bar controls in one window whose input queue is filled before each call. Each test
 * posts mouse or key events first, then calls the lookup or tracking function, which reads those
 * events and returns. The fixture runs on the virtual clock with a null input backend, so only
 * posted events reach tracking. Points are window-local GfxPoint{v, h} and rects GfxRect{top,
 * left, bottom, right}; Global converts a local point to screen coordinates before it is posted.
 */
#include "platform/ui/UiScrollBars.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"

namespace {

// One window with a vertical bar 16 wide and 200 long at its right edge.
class UiScrollBarsTest : public ::testing::Test {
 protected:
  UiWindowRef window = 0;
  UiControl* bar = nullptr;

  void SetUp() override {
    SetVirtual_SysClock(true, 500.0);
    InstallBackend_UiEvents(InputBackend{nullptr});
    SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
    ResetInput_UiEvents();
    GfxRect r;
    SetRect_Gfx(r, 100, 100, 400, 300);
    window = NewCWindow_UiWindows(r, "Bars", true, ZoomDocProc_UiWindows, InFront_UiWindows, true, nullptr);
    ASSERT_NE(window, 0);
    // The bar's rect runs from top 0, left 284 to bottom 200, right 300, with value 0 in 0..10 and
    // reference 7.
    bar = NewControl_UiScrollBars(window, GfxRect{0, 284, 200, 300}, true, 0, 0, 10, ScrollBarProc_UiScrollBars, 7);
    ASSERT_NE(bar, nullptr);
  }
  void TearDown() override {
    while (UiWindowRef w = GetWindowList_UiWindows()) DisposeWindow_UiWindows(w);
    ResetInput_UiEvents();
    SetVirtual_SysClock(false);
  }
  // local is taken by value, so the caller's point is not changed and the converted copy is
  // returned.
  GfxPoint Global(GfxPoint local) const {
    LocalToGlobal_UiWindows(window, local);
    return local;
  }
};

// Collects the parts passed to Record; it is shared by tests, so a test that reads it clears it
// first.
std::vector<int16_t> actions;
void Record(UiControl*, int16_t part) { actions.push_back(part); }

TEST_F(UiScrollBarsTest, ValueStaysWithinTheLimits) {
  EXPECT_EQ(GetControlReference_UiScrollBars(bar), 7);
  SetControlValue_UiScrollBars(bar, 25);
  EXPECT_EQ(GetControlValue_UiScrollBars(bar), 10);
  SetControlValue_UiScrollBars(bar, -3);
  EXPECT_EQ(GetControlValue_UiScrollBars(bar), 0);
  SetControlValue_UiScrollBars(bar, 8);
  // Lowering the maximum below the value pulls the value down with it, so 8 becomes 5; raising the
  // minimum past the maximum then carries both up to 9.
  SetControlMaximum_UiScrollBars(bar, 5);
  EXPECT_EQ(GetControlValue_UiScrollBars(bar), 5);
  SetControlMinimum_UiScrollBars(bar, 9);
  EXPECT_EQ(GetControlMaximum_UiScrollBars(bar), 9);
  EXPECT_EQ(GetControlValue_UiScrollBars(bar), 9);
  // With a zero procedure, and maximum 0 in a 16 by 16 rect, no bar is made.
  EXPECT_EQ(NewControl_UiScrollBars(window, GfxRect{0, 0, 16, 16}, true, 0, 0, 0, 0, 0), nullptr);
}

TEST_F(UiScrollBarsTest, PartsAlongTheBar) {
  SetControlValue_UiScrollBars(bar, 5);
  GfxRect thumb;
  GetThumbRect_UiScrollBars(bar, thumb);
  // At value 5 of 0..10 the thumb sits mid-track, and its length is 16.
  EXPECT_EQ(thumb.bottom - thumb.top, 16);
  struct Case {
    GfxPoint local;
    int16_t part;
  };
  // Points 2 pixels outside the thumb hit the page areas and its middle hits the thumb; h 200 lies
  // left of the bar, which starts at 284.
  const Case cases[] = {
      {{3, 290}, UpButton_UiScrollBars},
      {{196, 290}, DownButton_UiScrollBars},
      {{int16_t(thumb.top - 2), 290}, PageUp_UiScrollBars},
      {{int16_t(thumb.bottom + 2), 290}, PageDown_UiScrollBars},
      {{int16_t(thumb.top + 8), 290}, Thumb_UiScrollBars},
      {{100, 200}, NoPart_UiScrollBars},
  };
  for (const Case& c : cases) {
    UiControl* found = nullptr;
    EXPECT_EQ(FindControl_UiScrollBars(c.local, window, found), c.part) << c.local.v << "," << c.local.h;
    // found must be the bar on a hit and nullptr on a miss.
    EXPECT_EQ(found, c.part == NoPart_UiScrollBars ? nullptr : bar);
  }
  // Inactive or hidden bars are no target.
  UiControl* found = nullptr;
  HiliteControl_UiScrollBars(bar, Inactive_UiScrollBars);
  EXPECT_EQ(FindControl_UiScrollBars(GfxPoint{3, 290}, window, found), NoPart_UiScrollBars);
  HiliteControl_UiScrollBars(bar, Active_UiScrollBars);
  HideControl_UiScrollBars(bar);
  EXPECT_EQ(FindControl_UiScrollBars(GfxPoint{3, 290}, window, found), NoPart_UiScrollBars);
}

TEST_F(UiScrollBarsTest, HeldArrowRepeatsWhileThePointerStaysOnIt) {
  actions.clear();
  const GfxPoint arrow = {196, 290};
  const GfxPoint away = {100, 100};
  // Only moves are posted, because the press point is handed straight to TrackControl rather than
  // queued.
  for (GfxPoint p : {arrow, arrow, away, arrow}) {
    const GfxPoint g = Global(p);
    PostMouseMove_UiEvents(g.h, g.v, 0);
  }
  const GfxPoint g = Global(away);
  PostMouseUp_UiEvents(g.h, g.v, 0);
  // The press, two moves on the arrow, one back onto it; released away.
  EXPECT_EQ(TrackControl_UiScrollBars(bar, arrow, Record), NoPart_UiScrollBars);
  // No call is made while the pointer is away, and the release off the arrow makes the result
  // NoPart.
  EXPECT_EQ(actions, std::vector<int16_t>(4, DownButton_UiScrollBars));
}

TEST_F(UiScrollBarsTest, ThumbDraggedSetsTheValue) {
  GfxRect thumb;
  GetThumbRect_UiScrollBars(bar, thumb);
  const GfxPoint grab = {int16_t(thumb.top + 8), 290};
  // Half way down the track (which runs from 15 to 185, the thumb 16 long).
  const GfxPoint to = Global(GfxPoint{int16_t(grab.v + (185 - 15 - 16) / 2), 290});
  // Only the release is queued, 77 pixels below the grab, which is half of the 154-pixel travel,
  // so value 0 becomes 5 of 10.
  PostMouseUp_UiEvents(to.h, to.v, 0);
  EXPECT_EQ(TrackControl_UiScrollBars(bar, grab, nullptr), Thumb_UiScrollBars);
  EXPECT_EQ(GetControlValue_UiScrollBars(bar), 5);

  // Esc cancels: the value stays.
  PostKeyDown_UiEvents(KeyEscape_UiEvents, 27, 0);
  GetThumbRect_UiScrollBars(bar, thumb);
  // The queued Esc ends tracking with NoPart and no release posted, and the value stays at 5.
  EXPECT_EQ(TrackControl_UiScrollBars(bar, GfxPoint{int16_t(thumb.top + 8), 290}, nullptr), NoPart_UiScrollBars);
  EXPECT_EQ(GetControlValue_UiScrollBars(bar), 5);
}

TEST_F(UiScrollBarsTest, ControlsGoWithTheirWindow) {
  EXPECT_EQ(GetControlOwner_UiScrollBars(bar), window);
  DisposeWindow_UiWindows(window);
  // After its window is disposed the bar is invalid and calls on it are ignored: the set has no
  // effect, the value reads 0 and tracking reports NoPart.
  EXPECT_FALSE(IsValidControl_UiScrollBars(bar));
  SetControlValue_UiScrollBars(bar, 3);
  EXPECT_EQ(GetControlValue_UiScrollBars(bar), 0);
  EXPECT_EQ(TrackControl_UiScrollBars(bar, GfxPoint{3, 290}, Record), NoPart_UiScrollBars);
}

}  // namespace
