#include "terminal/ScrollBars.h"

#include <string>
#include <vector>

#include <cairo.h>

#include "BufferWindowFixture.h"
#include "platform/ui/UiScrollBars.h"
#include "runtime/BufferText.h"
#include "terminal/EditDisplay.h"

namespace {

// A buffer window made as the editor makes it, its buffer edited on it, and
// clicks into its bars posted as a person gives them and read through its
// terminal.
struct ScrollBarsTest : BufferWindowFixture {
  BufferDescriptor* buffer = nullptr;
  TerminalRecord* console = nullptr;

  void SetUp() override {
    BufferWindowFixture::SetUp();
    buffer = Create_Buffer("Scrolled", BufferOrganization::text);
    ASSERT_NE(buffer, nullptr);
    shown.push_back(buffer);
  }

  void Fill(int32_t lines, const std::string& text = "text") {
    Remove_BufferText(buffer, 1, RecordCount_BufferText(buffer));
    for (int32_t i = 0; i < lines; ++i) Append_BufferText(buffer, Ref(text));
  }
  // The buffer in its own window, in front, edited from its top.
  void Show(int32_t linesBeyondWindow) {
    ASSERT_TRUE(OpenBufferWindow_EditUtility(buffer, true));
    SetupBuffer_EditUtility(buffer, true, false, true);
    console = Console_EditState;
    ASSERT_NE(console, terminal);
    ASSERT_NE(console->verticalScrollBar, nullptr);
    Fill(WindowHeight_EditState + linesBeyondWindow);
    NewDisplay_EditDisplay();
    Drain(console);
  }
  void Drain(TerminalRecord* from) {
    for (int i = 0; i < 32; ++i) Next(from);
    FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
  }
  UiControl* Vertical() const { return console->verticalScrollBar; }
  UiControl* Horizontal() const { return console->horizontalScrollBar; }
  static GfxRect Bounds(UiControl* bar) {
    GfxRect r;
    GetControlBounds_UiScrollBars(bar, r);
    return r;
  }
  GfxPoint ToGlobal(GfxPoint local) const {
    LocalToGlobal_UiWindows(console->macWindow, local);
    return local;
  }
  // Points of a bar's parts (local): the arrows, the track beyond the thumb,
  // the thumb.
  static GfxPoint UpArrow(UiControl* bar) {
    const GfxRect r = Bounds(bar);
    return r.right - r.left > r.bottom - r.top ? GfxPoint{int16_t(r.top + 7), int16_t(r.left + 5)}
                                               : GfxPoint{int16_t(r.top + 5), int16_t(r.left + 7)};
  }
  static GfxPoint DownArrow(UiControl* bar) {
    const GfxRect r = Bounds(bar);
    return r.right - r.left > r.bottom - r.top ? GfxPoint{int16_t(r.top + 7), int16_t(r.right - 5)}
                                               : GfxPoint{int16_t(r.bottom - 5), int16_t(r.left + 7)};
  }
  static GfxPoint Thumb(UiControl* bar) {
    GfxRect t;
    GetThumbRect_UiScrollBars(bar, t);
    return GfxPoint{int16_t((t.top + t.bottom) / 2), int16_t((t.left + t.right) / 2)};
  }
  static GfxPoint PageDown(UiControl* bar) {
    GfxRect t;
    GetThumbRect_UiScrollBars(bar, t);
    const GfxRect r = Bounds(bar);
    return r.right - r.left > r.bottom - r.top ? GfxPoint{int16_t(r.top + 7), int16_t(t.right + 3)}
                                               : GfxPoint{int16_t(t.bottom + 3), int16_t(r.left + 7)};
  }
  // A press at `from`, the pointer moved (button down) through `moves`, the
  // release at the last point; the code the terminal delivers.
  EventKeyCode Press(GfxPoint from, const std::vector<GfxPoint>& moves = {}) {
    GfxPoint g = ToGlobal(from);
    PostMouseDown_UiEvents(g.h, g.v, 0);
    for (GfxPoint m : moves) {
      g = ToGlobal(m);
      PostMouseMove_UiEvents(g.h, g.v, 0);
    }
    PostMouseUp_UiEvents(g.h, g.v, 0);
    const Read r = NextDelivered(console);
    Drain(console);
    return r.code;
  }
  // The colour of a pixel of the console's window (local), 0xRRGGBB.
  uint32_t Pixel(int16_t h, int16_t v) const {
    cairo_surface_t* s = Surface_Gfx(GetWindowPort_UiWindows(console->macWindow));
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    return reinterpret_cast<const uint32_t*>(data + v * cairo_image_surface_get_stride(s))[h] & 0xFFFFFF;
  }
  // The left frame line of the horizontal bar, in the rows of the message strip.
  uint32_t HorizontalFrame() const {
    const GfxRect h = Bounds(Horizontal());
    return Pixel(h.left, int16_t(h.top + 7));
  }
  // A thumb dragged to a local point along its bar and released there.
  EventKeyCode DragThumb(UiControl* bar, GfxPoint to) { return Press(Thumb(bar), {to}); }
};

TEST(ScrollBarsGeometry, HorizontalBarTakesTheRightQuarterOfTheBottomEdge) {
  struct Case {
    int16_t width;
    int32_t length;
  };
  // Available width a = width - 14: a quarter of it, at least 60, at most a.
  const Case cases[] = {{300, 71}, {200, 60}, {60, 46}, {1000, 246}};
  for (const Case& c : cases) {
    const GfxRect r = {10, 20, 200, int16_t(20 + c.width)};
    const int32_t right = r.right - ScrollBarWidth_ScrollBars + 2;
    EXPECT_EQ(right - LeftPosition_ScrollBars(r), c.length) << c.width;
  }
}

TEST_F(ScrollBarsTest, BarsLieAlongTheEdgesAndFollowTheWindowSize) {
  Show(5);
  GfxRect port;
  GetWindowPortBounds_UiWindows(console->macWindow, port);
  const GfxRect v = Bounds(Vertical());
  EXPECT_EQ(v.left, port.right - 15);
  EXPECT_EQ(v.right, port.right + 1);
  EXPECT_EQ(v.top, port.top - 1);
  EXPECT_EQ(v.bottom, port.bottom - 14);
  const GfxRect h = Bounds(Horizontal());
  EXPECT_EQ(h.top, port.bottom - 15);
  EXPECT_EQ(h.bottom, port.bottom + 1);
  EXPECT_EQ(h.right, port.right - 14);
  EXPECT_EQ(h.left, LeftPosition_ScrollBars(port));

  SizeWindow_UiWindows(console->macWindow, 300, 200, true);
  Resize_ScrollBars(console);
  EXPECT_EQ(Bounds(Vertical()).left, 285);
  EXPECT_EQ(Bounds(Vertical()).bottom, 186);
  EXPECT_EQ(Bounds(Horizontal()).right - Bounds(Horizontal()).left, 71);
  EXPECT_TRUE(IsControlVisible_UiScrollBars(Vertical()));
}

TEST_F(ScrollBarsTest, ValuesFollowTheEditorState) {
  Show(0);
  Update_ScrollBars(console);
  // A buffer that fits disables the vertical bar.
  EXPECT_EQ(GetControlHilite_UiScrollBars(Vertical()), Inactive_UiScrollBars);
  EXPECT_EQ(GetControlHilite_UiScrollBars(Horizontal()), Active_UiScrollBars);
  EXPECT_EQ(GetControlMaximum_UiScrollBars(Horizontal()), console->columns);

  Fill(WindowHeight_EditState + 100);
  FirstLine_EditState = 41;
  FirstColumn_EditState = 7;
  Update_ScrollBars(console);
  EXPECT_EQ(GetControlHilite_UiScrollBars(Vertical()), Active_UiScrollBars);
  EXPECT_EQ(GetControlMaximum_UiScrollBars(Vertical()), 100);
  EXPECT_EQ(GetControlValue_UiScrollBars(Vertical()), 40);
  EXPECT_EQ(GetControlValue_UiScrollBars(Horizontal()), 7);

  Fill(WindowHeight_EditState + 1000);
  FirstLine_EditState = 501;
  Update_ScrollBars(console);
  EXPECT_EQ(GetControlMaximum_UiScrollBars(Vertical()), 255);
  EXPECT_EQ(GetControlValue_UiScrollBars(Vertical()), 127);  // round(501 * 256 / 1000) - 1

  // In the background nothing changes.
  gInBackground_MacEnv = true;
  FirstLine_EditState = 1;
  Update_ScrollBars(console);
  EXPECT_EQ(GetControlValue_UiScrollBars(Vertical()), 127);
}

TEST_F(ScrollBarsTest, ArrowAndPageClicksScrollWithoutMovingTheCursor) {
  Show(50);
  const int32_t page = WindowHeight_EditState - WindowBandSize_EditState;
  struct Step {
    const char* what;
    bool down;  // down arrow, else up arrow
    int32_t moves;
    int32_t firstLine;
  };
  const Step steps[] = {
      {"down arrow", true, 0, 2},
      {"down arrow held while the pointer moves on it", true, 3, 6},
      {"up arrow", false, 0, 5},
  };
  for (const Step& s : steps) {
    Scrolled_EditState = false;
    const GfxPoint at = s.down ? DownArrow(Vertical()) : UpArrow(Vertical());
    EXPECT_EQ(Press(at, std::vector<GfxPoint>(size_t(s.moves), at)), Consumed_ANSIBase) << s.what;
    EXPECT_EQ(FirstLine_EditState, s.firstLine) << s.what;
    EXPECT_EQ(GetControlValue_UiScrollBars(Vertical()), s.firstLine - 1) << s.what;
    EXPECT_TRUE(Scrolled_EditState) << s.what;
    EXPECT_EQ(CursorLine_EditState, 1) << s.what;
  }
  EXPECT_EQ(Press(PageDown(Vertical())), Consumed_ANSIBase);
  EXPECT_EQ(FirstLine_EditState, 5 + page);

  // Pressed on the arrow and released away from it: the press alone scrolled.
  const int32_t before = FirstLine_EditState;
  EXPECT_EQ(Press(DownArrow(Vertical()), {GfxPoint{10, 10}}), Consumed_ANSIBase);
  EXPECT_EQ(FirstLine_EditState, before + 1);
}

TEST_F(ScrollBarsTest, ThumbOfALongBufferStandsForSeveralLines) {
  Show(1000);
  const GfxRect v = Bounds(Vertical());
  // Dragged to the bottom: value 255, first line trunc(256 * 1000 / 256).
  EXPECT_EQ(DragThumb(Vertical(), GfxPoint{int16_t(v.bottom + 5), int16_t(v.left + 7)}), Consumed_ANSIBase);
  EXPECT_EQ(FirstLine_EditState, 1000);
  EXPECT_EQ(CursorLine_EditState, 1);
  // Dragged to the top: value 0, first line trunc(1000 / 256).
  DragThumb(Vertical(), GfxPoint{int16_t(v.top - 5), int16_t(v.left + 7)});
  EXPECT_EQ(FirstLine_EditState, 3);

  // Cut to fewer lines than the window plus 255: one value per line again.
  Fill(WindowHeight_EditState + 100);
  FirstLine_EditState = 1;
  Update_ScrollBars(console);
  DragThumb(Vertical(), GfxPoint{int16_t(v.bottom + 5), int16_t(v.left + 7)});
  EXPECT_EQ(FirstLine_EditState, 101);
  DragThumb(Vertical(), GfxPoint{int16_t(v.top + 20), int16_t(v.left + 7)});
  EXPECT_EQ(FirstLine_EditState, 1);

  // Released far from the bar: the thumb goes back and nothing scrolls.
  DragThumb(Vertical(), GfxPoint{int16_t(v.bottom - 20), int16_t(v.left - 200)});
  EXPECT_EQ(FirstLine_EditState, 1);
  EXPECT_EQ(GetControlValue_UiScrollBars(Vertical()), 0);
}

TEST_F(ScrollBarsTest, HorizontalBarShiftsTheText) {
  Show(5);
  const int32_t half = console->columns / 2;
  struct Step {
    const char* what;
    GfxPoint (*part)(UiControl*);
    int32_t firstColumn;
  };
  const Step steps[] = {
      {"left arrow at column 0", UpArrow, 0},
      {"right arrow", DownArrow, 1},
      {"page right", PageDown, 1 + half},
      {"left arrow", UpArrow, half},
  };
  for (const Step& s : steps) {
    Scrolled_EditState = false;
    EXPECT_EQ(Press(s.part(Horizontal())), Consumed_ANSIBase) << s.what;
    EXPECT_EQ(FirstColumn_EditState, s.firstColumn) << s.what;
    EXPECT_TRUE(Scrolled_EditState) << s.what;
  }
  const GfxRect h = Bounds(Horizontal());
  DragThumb(Horizontal(), GfxPoint{int16_t(h.top + 7), int16_t(h.right + 10)});
  EXPECT_EQ(FirstColumn_EditState, console->columns);
  DragThumb(Horizontal(), GfxPoint{int16_t(h.top + 7), int16_t(h.left - 10)});
  EXPECT_EQ(FirstColumn_EditState, 0);
}

TEST_F(ScrollBarsTest, ClicksElsewhereAreNotTaken) {
  Show(50);
  // Into the text: an ordinary click of the editor.
  EXPECT_EQ(Press(GfxPoint{int16_t(console->textTop + 5), int16_t(console->textLeft + 5)}), MouseDown_ANSIBase);
  Scrolled_EditState = false;
  theEvent_MacEnv.where = ToGlobal(GfxPoint{int16_t(console->textTop + 5), int16_t(console->textLeft + 5)});
  EXPECT_FALSE(Track_ScrollBars(console));
  EXPECT_FALSE(Scrolled_EditState);
  EXPECT_EQ(FirstLine_EditState, 1);
  // A terminal without bars takes nothing.
  theEvent_MacEnv.where = Global(int16_t(390), int16_t(10));
  EXPECT_FALSE(Track_ScrollBars(terminal));
  // A disabled bar is no target either.
  Fill(3);
  Update_ScrollBars(console);
  theEvent_MacEnv.where = ToGlobal(DownArrow(Vertical()));
  EXPECT_FALSE(Track_ScrollBars(console));
}

TEST_F(ScrollBarsTest, MessagesLeaveTheHorizontalBarAlone) {
  Show(5);
  ASSERT_EQ(HorizontalFrame(), 0x000000u);
  Message_EditDisplay("a message in the strip beside the bar");
  EXPECT_EQ(HorizontalFrame(), 0x000000u);
  MessageClear_EditDisplay();

  // In a narrow window the strip covers the bar, which comes back when the
  // message goes.
  SizeWindow_UiWindows(console->macWindow, 150, 200, true);
  Resize_ScrollBars(console);
  SetSize_ANSITerm(console);
  Message_EditDisplay("covering");
  EXPECT_EQ(HorizontalFrame(), 0xFFFFFFu);
  MessageClear_EditDisplay();
  EXPECT_EQ(HorizontalFrame(), 0x000000u);
}

TEST_F(ScrollBarsTest, ShownInFrontAndHiddenBehindOrInTheBackground) {
  Show(5);
  EXPECT_TRUE(IsControlVisible_UiScrollBars(Vertical()));
  Show_ScrollBars(console, false);
  EXPECT_FALSE(IsControlVisible_UiScrollBars(Vertical()));
  EXPECT_FALSE(IsControlVisible_UiScrollBars(Horizontal()));
  gInBackground_MacEnv = true;
  Show_ScrollBars(console, true);
  EXPECT_FALSE(IsControlVisible_UiScrollBars(Vertical()));
  gInBackground_MacEnv = false;
  Show_ScrollBars(console, true);
  EXPECT_TRUE(IsControlVisible_UiScrollBars(Horizontal()));

  // Deactivation through the event stream hides them, activation shows them.
  SelectWindow_UiWindows(terminal->macWindow);
  Drain(console);
  EXPECT_FALSE(IsControlVisible_UiScrollBars(Vertical()));
  SelectWindow_UiWindows(console->macWindow);
  Drain(console);
  EXPECT_TRUE(IsControlVisible_UiScrollBars(Vertical()));
}

}  // namespace
