/*
 * Tests the cursor and mouse readers on a virtual clock: the wait and watch cursors step through
 * numbered cursor images once per second, SetCursorShape_Mouse maps shape kinds onto images, and
 * the readers turn the platform mouse position and modifiers into a window's world coordinates.
 */
#include "appenv/Mouse.h"

#include <gtest/gtest.h>

#include <cstring>

#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiCursors.h"
#include "platform/ui/UiEvents.h"
#include "runtime/Buffer.h"

namespace {

// True when the current cursor's bytes equal the image with this ID; an ID without an image gives
// false.
bool Shows(int16_t cursorID) {
  const Cursor* cursor = GetCursor_UiCursors(cursorID);
  return cursor != nullptr && std::memcmp(cursor, &CurrentCursor_UiCursors(), sizeof(Cursor)) == 0;
}

struct MouseTest : ::testing::Test {
  void SetUp() override {
    // Virtual time starting at 1000 s, so only Advance_SysClock moves the animations; TearDown
    // returns to the real clock.
    SetVirtual_SysClock(true, 1000.0);
    InitModule_Mouse();
    ResetInput_UiEvents();
  }
  void TearDown() override { SetVirtual_SysClock(false); }
};

}  // namespace

TEST_F(MouseTest, WaitCursorAdvancesOncePerSecondAndWraps) {
  SetWaitCursor_Mouse();
  EXPECT_TRUE(Shows(3000));
  EXPECT_EQ(GetCursorShape_Mouse(), Wait_Mouse);
  Advance_SysClock(0.5);
  SetWaitCursor_Mouse();
  EXPECT_TRUE(Shows(3000));
  // Images 3000..3007 are the eight wait frames: each call a second later shows the next, and the
  // ninth wraps to 3000; half a second is not enough to step.
  for (int16_t frame = 3001; frame <= 3007; ++frame) {
    Advance_SysClock(1.0);
    SetWaitOrWatchCursor_Mouse();
    EXPECT_TRUE(Shows(frame)) << frame;
  }
  Advance_SysClock(1.0);
  SetWaitCursor_Mouse();
  EXPECT_TRUE(Shows(3000));
  // Another cursor in between: the wait animation starts afresh.
  Advance_SysClock(1.0);
  SetWaitCursor_Mouse();
  EXPECT_TRUE(Shows(3001));
  SetArrowCursor_Mouse();
  SetWaitCursor_Mouse();
  EXPECT_TRUE(Shows(3000));
}

TEST_F(MouseTest, WatchCursorContinuesWhereItStopped) {
  Advance_SysClock(1.0);
  SetWatchCursor_Mouse();
  EXPECT_TRUE(Shows(4001));
  // Unlike the wait cursor, an arrow in between does not restart the watch animation.
  SetArrowCursor_Mouse();
  SetWatchCursor_Mouse();  // not due: the present frame again
  EXPECT_TRUE(Shows(4001));
  EXPECT_EQ(GetCursorShape_Mouse(), Watch_Mouse);
  Advance_SysClock(1.0);
  SetWaitOrWatchCursor_Mouse();
  EXPECT_TRUE(Shows(4002));
}

TEST_F(MouseTest, ShapesByKind) {
  struct Case {
    int32_t kind;
    uint8_t shown;
    int16_t cursor;
  };
  // Kind 7 is no shape and falls back to the arrow.
  const Case cases[] = {
      {Edit_Mouse, Edit_Mouse, 5002},
      {Cross_Mouse, Cross_Mouse, 5003},
      {7, Arrow_Mouse, 0},
      {Wait_Mouse, Wait_Mouse, 3000},
  };
  for (const Case& c : cases) {
    SetCursorShape_Mouse(c.kind);
    EXPECT_EQ(GetCursorShape_Mouse(), c.shown) << c.kind;
    if (c.cursor != 0)
      EXPECT_TRUE(Shows(c.cursor)) << c.kind;
    else
      EXPECT_EQ(std::memcmp(&Arrow_UiCursors, &CurrentCursor_UiCursors(), sizeof(Cursor)), 0);
  }
  SetCursorShape_Mouse(Arrow_Mouse);
  // Turning the help cursor off shows the shape that was set, here the arrow.
  SetHelpCursor_Mouse(true);
  EXPECT_TRUE(Shows(5010));
  SetHelpCursor_Mouse(false);
  EXPECT_EQ(std::memcmp(&Arrow_UiCursors, &CurrentCursor_UiCursors(), sizeof(Cursor)), 0);
}

TEST_F(MouseTest, CrossCursorSelectionFallsBackToTheFirst) {
  // Cross images start at 5003, so index 2 shows 5005; an index without an image shows the first.
  SelectCrossCursor_Mouse(2, false);
  EXPECT_TRUE(Shows(5005));
  EXPECT_EQ(GetCursorShape_Mouse(), Cross_Mouse);
  SelectCrossCursor_Mouse(40, false);  // no such image
  EXPECT_TRUE(Shows(5003));
  Advance_SysClock(1.0);
  // With the second argument true, one elapsed second brings 5004 and an immediate repeat stays
  // there.
  SelectCrossCursor_Mouse(0, true);
  EXPECT_TRUE(Shows(5004));
  SelectCrossCursor_Mouse(0, true);  // not due yet: nothing changes
  EXPECT_TRUE(Shows(5004));
}

TEST_F(MouseTest, ReadersGiveWorldCoordinatesAndModifiers) {
  InitModule_Buffer();
  WindowParameters params = {100, 200, 300, 400, 22, 12};
  GraphicsWindow* w = Create_ModWindow(0, params, 8, "Mouse", true, true, true);
  ASSERT_NE(w, nullptr);
  // Content 200 by 200 at left 200, top 100, mapped onto a world 0..200 each way.
  SetScaling_Graphics(w, 0.0, 0.0, 200.0, 200.0);

  // Global h 250, v 150 is local 50, 50; the expected y of 150 shows the world y axis runs upward.
  PostMouseMove_UiEvents(250, 150, ShiftKey_UiEvents);
  PostKeyDown_UiEvents(KeyShift_UiEvents, 0, ShiftKey_UiEvents);
  EventRecord event;
  GetNextEvent_UiEvents(OsMask_UiEvents | KeyDownMask_UiEvents, event);  // the program reads its input
  double x = 0, y = 0;
  int32_t modifiers = -1;
  EXPECT_TRUE(Read_Mouse(w, w, x, y, modifiers));
  EXPECT_EQ(modifiers, 0);  // the button is up, whatever keys are held
  EXPECT_NEAR(x, 50.0, 1.0);
  EXPECT_NEAR(y, 150.0, 1.0);

  // where is vertical then horizontal: v 150, h 250 lies inside the window.
  theEvent_MacEnv = EventRecord{MouseDown_UiEvents, 0, 0, GfxPoint{150, 250}, CmdKey_UiEvents, 1};
  EXPECT_TRUE(ReadEvent_Mouse(w, w, x, y, modifiers));
  EXPECT_EQ(modifiers, Command_Mouse);
  theEvent_MacEnv.modifiers = 0;
  theEvent_MacEnv.where = GfxPoint{50, 250};  // above the window
  EXPECT_FALSE(ReadEvent_Mouse(w, w, x, y, modifiers));
  EXPECT_EQ(modifiers, Plain_Mouse);
  // A key event is no mouse event, so ReadEvent_Mouse refuses it.
  theEvent_MacEnv.what = KeyDown_UiEvents;
  EXPECT_FALSE(ReadEvent_Mouse(w, w, x, y, modifiers));
  Remove_ModWindow(w);
}
