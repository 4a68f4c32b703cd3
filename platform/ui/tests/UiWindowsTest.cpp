/*
 * Tests the window list and its tracking routines: stacking order and selection, window
 * properties, activate and update events, hit-testing by FindWindow, and dragging, growing, close
 * and zoom boxes. Each test builds windows through the fixture and posts mouse events in global
 * coordinates. It reads the mouse-down back with ReadMouseDown and hands its point to the tracking
 * call, which consumes the rest of the queue. The fixture runs the virtual clock with a null input
 * backend, and TearDown disposes every window and clears input so that no test depends on another.
 * Points are GfxPoint{v, h} and rects GfxRect{top, left, bottom, right}.
 */
#include "platform/ui/UiWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"

namespace {

class UiWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetVirtual_SysClock(true, 500.0);
    InstallBackend_UiEvents(InputBackend{nullptr});
    SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
    ResetInput_UiEvents();
  }
  void TearDown() override {
    while (UiWindowRef w = GetWindowList_UiWindows())
      DisposeWindow_UiWindows(w);
    ResetInput_UiEvents();
    SetVirtual_SysClock(false);
  }

  // Turns left, top, width and height into the rect; every window gets a close box and a null
  // reference constant.
  static UiWindowRef Make(const char* title, int16_t left, int16_t top, int16_t width, int16_t height,
                          int16_t procID = ZoomDocProc_UiWindows, bool visible = true,
                          UiWindowRef behind = InFront_UiWindows) {
    GfxRect r;
    SetRect_Gfx(r, left, top, int16_t(left + width), int16_t(top + height));
    return NewCWindow_UiWindows(r, title, visible, procID, behind, true, nullptr);
  }

  // Walks the whole list from front to back, hidden windows included.
  static std::vector<UiWindowRef> Order() {
    std::vector<UiWindowRef> order;
    for (UiWindowRef w = GetWindowList_UiWindows(); w; w = GetNextWindow_UiWindows(w))
      order.push_back(w);
    return order;
  }

  // The activate events waiting, as +window for activate and -window for deactivate.
  static std::vector<int> Activations() {
    std::vector<int> seen;
    EventRecord e{};
    // Draining with ActivMask only leaves update and mouse events queued for later reads.
    while (GetNextEvent_UiEvents(ActivMask_UiEvents, e))
      seen.push_back((e.modifiers & ActiveFlag_UiEvents) ? EventWindow_UiEvents(e) : -EventWindow_UiEvents(e));
    return seen;
  }

  static GfxRect Content(UiWindowRef w) {
    GfxRect r;
    GetWindowContentRect_UiWindows(w, r);
    return r;
  }

  // Reads the mouse-down a person's click starts with, as the program does.
  static EventRecord ReadMouseDown() {
    EventRecord e{};
    // Fails the test when no mouse-down is queued, and then returns a zeroed event.
    EXPECT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, e));
    return e;
  }
};

}  // namespace

TEST_F(UiWindowsTest, CreationOrderSelectionAndSendingBehind) {
  const UiWindowRef a = Make("A", 100, 100, 200, 150);
  const UiWindowRef b = Make("B", 150, 150, 200, 150);
  const UiWindowRef c = Make("C", 200, 200, 200, 150, DocumentProc_UiWindows, true, AtBack_UiWindows);
  // b went in front of a, c to the back and d directly behind a, giving b, a, d, c.
  const UiWindowRef d = Make("D", 250, 250, 200, 150, DocumentProc_UiWindows, true, a);
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(Order(), (std::vector<UiWindowRef>{b, a, d, c}));
  EXPECT_EQ(FrontWindow_UiWindows(), b);

  SelectWindow_UiWindows(c);
  // Selecting moves c to the front and leaves the others in their order.
  EXPECT_EQ(Order(), (std::vector<UiWindowRef>{c, b, a, d}));
  SendBehind_UiWindows(c, a);
  // SendBehind(c, a) puts c directly after a.
  EXPECT_EQ(Order(), (std::vector<UiWindowRef>{b, a, c, d}));
  SendBehind_UiWindows(b, AtBack_UiWindows);
  EXPECT_EQ(Order(), (std::vector<UiWindowRef>{a, c, d, b}));
  EXPECT_EQ(FrontWindow_UiWindows(), a);

  HideWindow_UiWindows(a);
  // FrontWindow skips the hidden a, so c counts as front while a still heads the list.
  EXPECT_EQ(FrontWindow_UiWindows(), c);
  EXPECT_FALSE(IsWindowVisible_UiWindows(a));
  EXPECT_EQ(GetWindowList_UiWindows(), a);  // hidden windows keep their place

  DisposeWindow_UiWindows(c);
  EXPECT_FALSE(IsValidWindow_UiWindows(c));
  // With c gone, d is the first visible window after the hidden a.
  EXPECT_EQ(FrontWindow_UiWindows(), d);
  EXPECT_EQ(Order(), (std::vector<UiWindowRef>{a, d, b}));
}

TEST_F(UiWindowsTest, PropertiesAndTheirLimits) {
  int owner = 7;
  GfxRect r;
  SetRect_Gfx(r, 300, 200, 100, 100);  // given right-to-left and bottom-up
  const std::string longTitle(300, 'x');
  const UiWindowRef w = NewCWindow_UiWindows(r, longTitle, false, 77, InFront_UiWindows, true, &owner);
  ASSERT_NE(w, 0);
  // The rect is normalised: right 100 and left 300 are swapped, and bottom 100 and top 200 are
  // swapped.
  EXPECT_EQ(Content(w).left, 100);
  EXPECT_EQ(Content(w).right, 300);
  EXPECT_EQ(Content(w).top, 100);
  EXPECT_EQ(Content(w).bottom, 200);
  // A 300-character title is cut to 255 characters.
  EXPECT_EQ(GetWTitle_UiWindows(w).size(), 255u);
  EXPECT_EQ(GetWindowProcID_UiWindows(w), DocumentProc_UiWindows);  // unknown definitions: a document
  EXPECT_EQ(GetWRefCon_UiWindows(w), &owner);
  EXPECT_EQ(GetWindowKind_UiWindows(w), UserKind_UiWindows);
  SetWindowKind_UiWindows(w, DialogKind_UiWindows);
  EXPECT_EQ(GetWindowKind_UiWindows(w), DialogKind_UiWindows);
  SetWTitle_UiWindows(w, "Notebook");
  EXPECT_EQ(GetWTitle_UiWindows(w), "Notebook");
  // The close box comes from the goAway argument; DocumentProc gives a grow box but no zoom box.
  EXPECT_TRUE(HasGoAway_UiWindows(w));
  EXPECT_TRUE(HasGrowBox_UiWindows(w));
  EXPECT_FALSE(HasZoomBox_UiWindows(w));
  EXPECT_EQ(GetWindowFromPort_UiWindows(GetWindowPort_UiWindows(w)), w);

  SetRect_Gfx(r, 0, 0, 20000, 100);
  // A window 20000 wide is refused and 0 is returned.
  EXPECT_EQ(NewCWindow_UiWindows(r, "Too wide", true, 0, InFront_UiWindows, false, nullptr), 0);

  WindowTemplate t{};
  SetRect_Gfx(t.boundsRect, 40, 60, 440, 360);
  t.procID = ZoomDocProc_UiWindows;
  t.visible = false;
  t.goAwayFlag = true;
  t.title = "List";
  // Template 143 is registered first; asking for 144, which was never defined, yields 0.
  DefineWindowTemplate_UiWindows(143, t);
  const UiWindowRef console = GetNewCWindow_UiWindows(143, AtBack_UiWindows);
  ASSERT_NE(console, 0);
  EXPECT_EQ(GetWTitle_UiWindows(console), "List");
  EXPECT_EQ(Content(console).right, 440);
  EXPECT_FALSE(IsWindowVisible_UiWindows(console));
  EXPECT_EQ(GetNewCWindow_UiWindows(144, AtBack_UiWindows), 0);
}

TEST_F(UiWindowsTest, TheFrontWindowIsActiveAndChangesAreTold) {
  const UiWindowRef a = Make("A", 100, 100, 200, 150);
  // The first visible window is activated alone; each later front window deactivates the old one
  // first, so events come as -old, +new.
  EXPECT_EQ(Activations(), (std::vector<int>{a}));
  const UiWindowRef b = Make("B", 150, 150, 200, 150);
  EXPECT_EQ(Activations(), (std::vector<int>{-a, b}));
  EXPECT_TRUE(IsWindowHilited_UiWindows(b));
  EXPECT_FALSE(IsWindowHilited_UiWindows(a));

  const UiWindowRef hidden = Make("H", 10, 40, 50, 50, DocumentProc_UiWindows, false, AtBack_UiWindows);
  EXPECT_EQ(Activations(), std::vector<int>{});  // an invisible window is never active
  SelectWindow_UiWindows(a);
  EXPECT_EQ(Activations(), (std::vector<int>{-b, a}));
  // Selecting the window already in front posts nothing.
  SelectWindow_UiWindows(a);
  EXPECT_EQ(Activations(), std::vector<int>{});
  SendBehind_UiWindows(a, b);
  EXPECT_EQ(Activations(), (std::vector<int>{-a, b}));
  HideWindow_UiWindows(b);
  // Hiding the front window b hands activation to a.
  EXPECT_EQ(Activations(), (std::vector<int>{-b, a}));
  ShowWindow_UiWindows(hidden);  // behind a: shown but not in front
  EXPECT_EQ(Activations(), std::vector<int>{});
  // A window that is gone is not told; the next one is.
  DisposeWindow_UiWindows(a);
  EXPECT_EQ(Activations(), (std::vector<int>{hidden}));
}

TEST_F(UiWindowsTest, UpdateEventsAndTheUpdateBracket) {
  const UiWindowRef back = Make("Back", 100, 100, 200, 150);
  const UiWindowRef front = Make("Front", 150, 150, 200, 150);
  // Empties the activate events from creation so that only updates are read below.
  Activations();
  EventRecord e{};
  ASSERT_TRUE(GetNextEvent_UiEvents(UpdateMask_UiEvents, e));
  EXPECT_EQ(EventWindow_UiEvents(e), front);  // front to back
  BeginUpdate_UiWindows(front);
  // The bracket validates front, so the next update is for back.
  EndUpdate_UiWindows(front);
  ASSERT_TRUE(GetNextEvent_UiEvents(UpdateMask_UiEvents, e));
  EXPECT_EQ(EventWindow_UiEvents(e), back);

  // Inside the bracket drawing is limited to the invalid part, and the
  // owner's clip comes back afterwards.
  ValidWindowRect_UiWindows(back, GfxRect{0, 0, 1000, 1000});
  InvalWindowRect_UiWindows(back, GfxRect{10, 20, 30, 60});
  SetPortWindowPort_UiWindows(back);
  ClipRect_Gfx(GfxRect{0, 0, 100, 100});
  BeginUpdate_UiWindows(back);
  GfxRegion clip, visible, update;
  GetClip_Gfx(clip);
  // Between BeginUpdate and EndUpdate the clip and the visible region shrink to the invalid rect,
  // and the update region is emptied.
  EXPECT_TRUE(EqualRect_Gfx(clip.rgnBBox, GfxRect{10, 20, 30, 60}));
  GetPortVisibleRegion_UiWindows(back, visible);
  EXPECT_TRUE(EqualRect_Gfx(visible.rgnBBox, GfxRect{10, 20, 30, 60}));
  GetWindowUpdateRegion_UiWindows(back, update);
  EXPECT_TRUE(EmptyRgn_Gfx(update));
  EndUpdate_UiWindows(back);
  GetClip_Gfx(clip);
  // EndUpdate restores the clip set before the bracket, and no update is pending since the region
  // was used up.
  EXPECT_TRUE(EqualRect_Gfx(clip.rgnBBox, GfxRect{0, 0, 100, 100}));
  EXPECT_FALSE(GetNextEvent_UiEvents(UpdateMask_UiEvents, e));

  // The region is kept relative to the content: an origin moved by the owner
  // changes the local coordinates, not the part.
  SetOrigin_Gfx(100, 50);
  // With SetOrigin(100, 50), local top 50 and left 100 are content 0,0, so this rect is content
  // {0,0,10,10}; read back under the same origin it gives the local rect again.
  InvalWindowRect_UiWindows(back, GfxRect{50, 100, 60, 110});
  GetWindowUpdateRegion_UiWindows(back, update);
  EXPECT_TRUE(EqualRect_Gfx(update.rgnBBox, GfxRect{50, 100, 60, 110}));
  SetOrigin_Gfx(0, 0);
  GetWindowUpdateRegion_UiWindows(back, update);
  EXPECT_TRUE(EqualRect_Gfx(update.rgnBBox, GfxRect{0, 0, 10, 10}));
  // What lies outside the content is not invalid.
  InvalWindowRect_UiWindows(back, GfxRect{140, 190, 400, 400});
  GetWindowUpdateRegion_UiWindows(back, update);
  // The new rect is cut to the content's bottom 150 and right 200, leaving {140,190,150,200}
  // beside {0,0,10,10}; the bounding box spans both, but (100,100) lies in neither.
  EXPECT_TRUE(EqualRect_Gfx(update.rgnBBox, GfxRect{0, 0, 150, 200}));
  EXPECT_FALSE(PtInRgn_Gfx(GfxPoint{100, 100}, update));
  HideWindow_UiWindows(back);
  EXPECT_FALSE(GetNextEvent_UiEvents(UpdateMask_UiEvents, e));  // hidden windows wait
  // Resets the current port, which still named back's port.
  SetPort_Gfx(nullptr);
}

TEST_F(UiWindowsTest, FindWindowNamesThePartUnderAPoint) {
  // Content of the zoomable document at (100,100)-(400,300); the dialog box in front.
  const UiWindowRef doc = Make("Doc", 100, 100, 300, 200, ZoomDocProc_UiWindows);
  const UiWindowRef dlg = Make("Dlg", 600, 100, 100, 100, DBoxProc_UiWindows);
  const UiWindowRef other = Make("Other", 800, 400, 100, 100, NoGrowDocProc_UiWindows);
  // Selecting doc brings it in front of the two newer windows.
  SelectWindow_UiWindows(doc);
  struct Case {
    int16_t h, v;
    int16_t part;
    UiWindowRef window;
  };
  // Cases are written h, v while FindWindow takes GfxPoint{v, h}. Doc's title bar lies above its
  // content at v 100, with the close box near its left end at h 112 and the zoom box near its
  // right end at h 386. The grow box is in the content's bottom-right corner.
  const Case cases[] = {
      {5, 5, InMenuBar_UiWindows, 0},
      {1000, 800, InDesk_UiWindows, 0},
      {200, 200, InContent_UiWindows, doc},
      {250, 90, InDrag_UiWindows, doc},
      {112, 89, InGoAway_UiWindows, doc},
      {386, 89, InZoomOut_UiWindows, doc},
      {392, 292, InGrow_UiWindows, doc},
      {650, 150, InContent_UiWindows, dlg},
      {596, 150, InDesk_UiWindows, 0},  // the frame of a fixed dialog box
      {812, 389, InDrag_UiWindows, other},  // an inactive window's close box is its title bar
  };
  for (const Case& c : cases) {
    // w starts at -5 to show that FindWindow writes 0 when no window is hit.
    UiWindowRef w = -5;
    EXPECT_EQ(FindWindow_UiWindows(GfxPoint{c.v, c.h}, w), c.part) << c.h << "," << c.v;
    EXPECT_EQ(w, c.window) << c.h << "," << c.v;
  }
  ZoomWindow_UiWindows(doc, InZoomOut_UiWindows, false);
  GfxRect c = Content(doc);
  UiWindowRef w = 0;
  // After zooming out, the point 10 above the content top and 14 in from its right edge reports
  // InZoomIn.
  EXPECT_EQ(FindWindow_UiWindows(GfxPoint{int16_t(c.top - 10), int16_t(c.right - 14)}, w), InZoomIn_UiWindows);
  (void)other;
}

TEST_F(UiWindowsTest, DraggingByTheTitleBarMovesAndSelects) {
  const UiWindowRef back = Make("Back", 100, 100, 300, 200);
  const UiWindowRef front = Make("Front", 500, 300, 300, 200);
  // A person presses on the back window's title bar, drags and lets go.
  PostMouseDown_UiEvents(250, 90, 0);
  PostMouseMove_UiEvents(260, 110, 0);
  PostMouseMove_UiEvents(300, 150, 0);
  PostMouseUp_UiEvents(310, 160, 0);
  const EventRecord down = ReadMouseDown();
  UiWindowRef w = 0;
  // The queued press at h 250, v 90 falls in back's title bar.
  ASSERT_EQ(FindWindow_UiWindows(down.where, w), InDrag_UiWindows);
  ASSERT_EQ(w, back);
  // The release lies 60 right of and 70 below the press, so the content moves from (100,100) to
  // (160,170) and back is selected.
  DragWindow_UiWindows(w, down.where, nullptr);
  EXPECT_EQ(Content(back).left, 160);
  EXPECT_EQ(Content(back).top, 170);
  EXPECT_EQ(Content(back).right, 460);
  EXPECT_EQ(FrontWindow_UiWindows(), back);
  GfxPoint origin{0, 0};
  LocalToGlobal_UiWindows(back, origin);
  EXPECT_EQ(origin.h, 160);
  EXPECT_EQ(origin.v, 170);

  // Released over the menu bar: outside the bounds, nothing moves. With
  // command held the window is not brought forward.
  PostMouseDown_UiEvents(650, 290, CmdKey_UiEvents);
  PostMouseMove_UiEvents(650, 100, CmdKey_UiEvents);
  PostMouseUp_UiEvents(640, 8, CmdKey_UiEvents);
  const EventRecord cmdDown = ReadMouseDown();
  ASSERT_EQ(FindWindow_UiWindows(cmdDown.where, w), InDrag_UiWindows);
  ASSERT_EQ(w, front);
  // The release at v 8 is in the menu bar, so the drag is dropped; holding command keeps front
  // where it was, behind back.
  DragWindow_UiWindows(w, cmdDown.where, nullptr);
  EXPECT_EQ(Content(front).left, 500);
  EXPECT_EQ(Content(front).top, 300);
  EXPECT_EQ(FrontWindow_UiWindows(), back);
}

TEST_F(UiWindowsTest, GrowingFollowsTheMouseWithinTheLimitsAndSizingKeepsPixels) {
  const UiWindowRef w = Make("Grow", 100, 100, 300, 200);
  // Paints a red square at local (10,10)-(20,20) and clears the pending update, so the later
  // region holds only the growth.
  SetPortWindowPort_UiWindows(w);
  RGBForeColor_Gfx(RGBColor{0xFFFF, 0, 0});
  PaintRect_Gfx(GfxRect{10, 10, 20, 20});
  BeginUpdate_UiWindows(w);
  EndUpdate_UiWindows(w);

  // The press is in the grow box at the content's bottom-right; the release is 245 left of it and
  // 25 below it.
  PostMouseDown_UiEvents(395, 295, 0);
  PostMouseMove_UiEvents(450, 330, 0);
  PostMouseUp_UiEvents(150, 320, 0);
  const EventRecord down = ReadMouseDown();
  UiWindowRef found = 0;
  ASSERT_EQ(FindWindow_UiWindows(down.where, found), InGrow_UiWindows);
  GfxRect limits;
  SetRect_Gfx(limits, 84, 32, 32767, 32767);  // left/top: the smallest width and height
  // The result packs the width in the low 16 bits and the height in the high 16 bits. The limits'
  // left and top are the least width and height, and their right and bottom are the greatest.
  const int32_t size = GrowWindow_UiWindows(w, down.where, &limits);
  EXPECT_EQ(size & 0xFFFF, 84);         // 300 - 245, held at the least width
  EXPECT_EQ(size >> 16, 225);           // 200 + 25
  EXPECT_EQ(Content(w).right, 400);     // the caller sizes the window

  // With the last argument true, the new area is invalidated and old pixels are kept, as the red
  // pixel at (15,15) shows.
  SizeWindow_UiWindows(w, int16_t(size & 0xFFFF), int16_t(size >> 16), true);
  EXPECT_EQ(Content(w).right, 184);
  EXPECT_EQ(Content(w).bottom, 325);
  RGBColor px;
  GetCPixel_Gfx(15, 15, px);
  EXPECT_EQ(px.red, 0xFFFF);
  EXPECT_EQ(px.green, 0);
  GfxRegion update;
  GetWindowUpdateRegion_UiWindows(w, update);
  // The width shrank to 84 and the height grew from 200 to 225, so only rows 200 to 225 across the
  // 84 columns are new.
  EXPECT_TRUE(EqualRect_Gfx(update.rgnBBox, GfxRect{200, 0, 225, 84}));  // only what is new

  // Released where it started: unchanged.
  PostMouseDown_UiEvents(180, 320, 0);
  PostMouseUp_UiEvents(180, 320, 0);
  // A press and release at the same point inside the resized grow box returns 0, meaning no
  // change.
  EXPECT_EQ(GrowWindow_UiWindows(w, ReadMouseDown().where, &limits), 0);
  SetPort_Gfx(nullptr);
}

TEST_F(UiWindowsTest, TheCloseBoxCountsOnlyWhenReleasedInside) {
  const UiWindowRef w = Make("Close", 100, 100, 300, 200);
  PostMouseDown_UiEvents(112, 89, 0);
  PostMouseMove_UiEvents(150, 89, 0);  // out of the box
  PostMouseMove_UiEvents(113, 88, 0);  // and back
  PostMouseUp_UiEvents(113, 88, 0);
  // Tracking follows each move, so leaving the box and coming back before the release still
  // counts.
  EXPECT_TRUE(TrackGoAway_UiWindows(w, ReadMouseDown().where));

  PostMouseDown_UiEvents(112, 89, 0);
  PostMouseUp_UiEvents(150, 89, 0);
  // The release is 38 pixels to the right, outside the box, so the result is false.
  EXPECT_FALSE(TrackGoAway_UiWindows(w, ReadMouseDown().where));

  PostMouseDown_UiEvents(386, 89, 0);
  PostMouseUp_UiEvents(386, 89, 0);
  // TrackBox does the same for the zoom box, given the part to track.
  EXPECT_TRUE(TrackBox_UiWindows(w, ReadMouseDown().where, InZoomOut_UiWindows));
}

TEST_F(UiWindowsTest, ZoomingGoesToTheStandardStateAndBack) {
  const UiWindowRef w = Make("Zoom", 100, 100, 300, 200);
  EXPECT_FALSE(IsWindowInStandardState_UiWindows(w));
  // Zooming out replaces the content with the standard state, and the whole frame must fit inside
  // the available screen bounds.
  ZoomWindow_UiWindows(w, InZoomOut_UiWindows, true);
  GfxRect std, avail;
  GetWindowStandardState_UiWindows(w, std);
  GetAvailableBounds_UiScreen(avail);
  EXPECT_TRUE(EqualRect_Gfx(Content(w), std));
  EXPECT_TRUE(IsWindowInStandardState_UiWindows(w));
  GfxRect frame;
  GetWindowStructureRect_UiWindows(w, frame);
  EXPECT_GE(frame.top, avail.top);  // the title bar stays below the menu bar
  EXPECT_LE(frame.right, avail.right);
  EXPECT_LE(frame.bottom, avail.bottom);
  ZoomWindow_UiWindows(w, InZoomIn_UiWindows, true);
  // Zooming in restores the earlier content rect.
  EXPECT_TRUE(EqualRect_Gfx(Content(w), (GfxRect{100, 100, 300, 400})));

  // An explicit standard state is used by the next zoom out.
  SetWindowStandardState_UiWindows(w, GfxRect{50, 60, 250, 360});
  ZoomWindow_UiWindows(w, InZoomOut_UiWindows, false);
  EXPECT_TRUE(EqualRect_Gfx(Content(w), (GfxRect{50, 60, 250, 360})));
}

TEST_F(UiWindowsTest, LocalCoordinatesAndTheVisiblePart) {
  const UiWindowRef back = Make("Back", 100, 100, 300, 200);
  const UiWindowRef front = Make("Front", 200, 150, 300, 200);
  GfxPoint p{50, 30};  // v, h
  // Back's content starts at (100,100), so local v 50, h 30 becomes global v 150, h 130, and
  // GlobalToLocal undoes it.
  LocalToGlobal_UiWindows(back, p);
  EXPECT_EQ(p.h, 130);
  EXPECT_EQ(p.v, 150);
  GlobalToLocal_UiWindows(back, p);
  EXPECT_EQ(p.h, 30);
  EXPECT_EQ(p.v, 50);

  GfxRegion visible;
  GetPortVisibleRegion_UiWindows(back, visible);
  GfxPoint covered{100, 150}, free{10, 10};
  // Local (100,150) is global v 200, h 250, which lies inside front's content, starting at h 200
  // and v 150.
  EXPECT_FALSE(PtInRgn_Gfx(covered, visible));
  EXPECT_TRUE(PtInRgn_Gfx(free, visible));
  // The front window's frame (title bar included) covers too.
  GfxPoint underTitle{int16_t(150 - 100 - 5), 150};
  EXPECT_FALSE(PtInRgn_Gfx(underTitle, visible));
  GetPortVisibleRegion_UiWindows(front, visible);
  // Nothing lies above front, so its whole 300 by 200 content is visible.
  EXPECT_TRUE(EqualRect_Gfx(visible.rgnBBox, (GfxRect{0, 0, 200, 300})));
}

TEST_F(UiWindowsTest, AWindowDisposedWhileItIsTrackedIsLeftAlone) {
  // It is static because the captureless lambda has to convert to the timer's plain function
  // pointer, so it cannot capture a local.
  static UiWindowRef doomed = 0;
  auto dispose = [](int32_t, void*) { DisposeWindow_UiWindows(doomed); };
  struct Case {
    const char* name;
    GfxPoint start;  // v, h
  };
  // Start points are v, h: the title bar, the grow box and the close box of a window at
  // (100,100)-(400,300).
  const Case cases[] = {{"drag", {90, 250}}, {"grow", {295, 395}}, {"close box", {89, 112}}};
  for (const Case& c : cases) {
    doomed = Make("Doomed", 100, 100, 300, 200);
    // A zero-delay timer fires during tracking and disposes the window being tracked.
    const int32_t timer = InstallEventLoopTimer_UiEvents(0.0, 0.0, dispose, nullptr);
    PostMouseDown_UiEvents(c.start.h, c.start.v, 0);
    PostMouseMove_UiEvents(int16_t(c.start.h + 30), int16_t(c.start.v + 20), 0);
    PostMouseUp_UiEvents(int16_t(c.start.h + 30), int16_t(c.start.v + 20), 0);
    const UiWindowRef w = doomed;
    if (std::string(c.name) == "drag")
      DragWindow_UiWindows(w, c.start, nullptr);
    else if (std::string(c.name) == "grow")
      EXPECT_EQ(GrowWindow_UiWindows(w, c.start, nullptr), 0) << c.name;
    else
      EXPECT_FALSE(TrackGoAway_UiWindows(w, c.start)) << c.name;
    // Each tracking call returns its no-change result, and the window stays gone.
    EXPECT_FALSE(IsValidWindow_UiWindows(w)) << c.name;
    // Removing the timer and clearing leftover events keeps one case from spilling into the next.
    RemoveEventLoopTimer_UiEvents(timer);
    ResetInput_UiEvents();
  }
}
