// The oscilloscope window as a person sees it after a series acquired on the
// simulated board: the screen is saved as a PNG and its pixels read back.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/tests/AcqHarness.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogScene.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/display/DisplayScreen.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "runtime/RealTime.h"
#include "storage/tests/NotebookLines.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "platform/sys/tests/Restore.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
Rgb Eight(const RGBColor& c) { return {c.red >> 8, c.green >> 8, c.blue >> 8}; }

constexpr RGBColor Background{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor TraceOne{0xFFFF, 0, 0};
constexpr RGBColor TraceTwo{0, 0x8000, 0};
constexpr RGBColor TraceThree{0, 0, 0xFFFF};
constexpr RGBColor DimmedOne{0xFFFF, 0xC000, 0xC000};
constexpr RGBColor GridColour{0x4000, 0x4000, 0x4000};

// A saved screen, read back from its PNG.
class Png {
 public:
  explicit Png(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface_); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;
  bool Ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  Rgb At(int32_t h, int32_t v) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    uint32_t p = 0;
    std::memcpy(&p, data + v * stride + h * 4, 4);
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
  }
  int32_t Width() const { return cairo_image_surface_get_width(surface_); }
  int32_t Height() const { return cairo_image_surface_get_height(surface_); }
  // The same pixels inside the rectangle.
  bool Same(const Png& other, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    if (Width() != other.Width() || Height() != other.Height()) return false;
    for (int32_t v = top; v < bottom; ++v)
      for (int32_t h = left; h < right; ++h)
        if (!(At(h, v) == other.At(h, v))) return false;
    return true;
  }

 private:
  cairo_surface_t* surface_;
};

bool Idle = false;
int32_t IdlePasses = 0;
void IdleFilter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
  IdlePasses = code == 0 ? IdlePasses + 1 : 0;
  if (IdlePasses >= 6) Idle = true;
}

bool Selected() { return true; }
double Left = 0.2, Right = 0.6;
int32_t Seg = 0;
bool Bounds(bool, bool, double*& l, double*& r, int32_t*& s, int32_t& count, double& offset) {
  l = &Left;
  r = &Right;
  s = &Seg;
  count = 1;
  offset = 0.0;
  return true;
}

// A person holding the mouse button still until `releaseAt` of virtual time.
struct Holding {
  static inline int16_t h = 0, v = 0;
  static inline double releaseAt = 0.0;
  static inline bool held = false;
  static void Pump(double) {
    if (held && Now_SysClock() >= releaseAt) {
      PostMouseUp_UiEvents(h, v, 0);
      held = false;
    }
  }
};

class OsciSeries : public AcqHarness {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Reset_UiResponder();
    ResetScreen();
    InstallBackend_UiEvents(InputBackend{nullptr});
    ResetInput_UiEvents();
    InitModule_Graphics();
    ASSERT_TRUE(Initialize_Graphics());
    CombinedNames_MacEnv = false;
    Terminated_MacEnv = false;
    InitModule_EditState();
    InitModule_EditUtility();
    ASSERT_TRUE(Initialize_ANSITerm());
    InitAllModules_ModDialogLoop();
    AmplOnly_StimBase = false;
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    ConfigurationRecord& c = Settings_Setup;
    c.OsciShow = true;
    c.OsciLeft = 10;
    c.OsciTop = 40;
    c.OsciWidth = 400;
    c.OsciHeight = 289;
    c.MultiChannels = 1;
    c.FixedYScale = c.AutoYScaling = c.FreezeZeroLine = c.FixedXWidth = false;
    c.OverlaySweeps = c.GrayBackTrace = false;
    c.Graph3D = 0;
    c.GridMode = 3;
    c.OsciBackRGB = Background;
    c.GridRGB = GridColour;
    c.GridXdigits = c.GridYdigits = 6;
    for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
      c.DispGain[i] = c.AutoGain[i] = 1.0;
      c.DispOffset[i] = c.AutoOffset[i] = 0.0;
      c.DrawKind[i] = Show_Display | Vector_Display;
      c.TraceRGB[i] = TraceOne;
      c.DimmedTraceRGB[i] = DimmedOne;
    }
    c.TraceRGB[2] = TraceTwo;
    c.TraceRGB[3] = TraceThree;
    for (int32_t i = 33; i <= 36; ++i) c.DrawKind[i] = 0;
    c.StartTime = 0.0;
    c.EndTime = 1.0;
    InitModule_OsciDialog();
    InitModule_CursorUt();
    ASSERT_TRUE(Initialize_OsciDialog());
    ASSERT_NE(GetOnScreenWindow_Display(), nullptr) << "the drawing area is the display's window";
    OpenBoard(Brio3_Brio);
  }
  void TearDown() override {
    Hook_FunctionSelected_OnlineBase = [] { return false; };
    Hook_FunctionCursors_OnlineBase = [](bool, bool, double*&, double*&, int32_t*&, int32_t&, double&) {
      return false;
    };
    Shutdown_OsciDialog();
    ShutAllModules_ModDialogLoop();
    ResetInput_UiEvents();
    AcqHarness::TearDown();
  }

  // Three sweeps of 0.2 s: 0.05 s at 0 V, 0.1 s at step V, 0.05 s at 0 V; the
  // step rises by increment from sweep to sweep.
  StimulationRecord* Steps(double first, double increment,
                           std::vector<std::pair<int16_t, int16_t>> channels = {{0, 0}}) {
    StimulationRecord* s = Sequence({{0.05, 0.0}, {0.1, first}, {0.05, 0.0}}, 1e-3, channels);
    s->NumberSweeps = 3;
    for (int32_t n = 1; n <= Entries_Tree(s); ++n) {
      ChannelOf(s, n)->IsFixed = false;
      StimSegmentRecord* g = Segment_Stim(ChannelOf(s, n), 2);
      g->VoltageIncMode = Increase_Stim;
      g->DeltaVIncrement = increment;
    }
    return s;
  }

  std::string Shot(const std::string& name) {
    Redraw_OsciDialog();
    const std::string file = folder / (name + ".png");
    EXPECT_EQ(SaveScreen_DisplayScreen(file.c_str()), 0);
    return file;
  }

  // Global position of a point of an item: fractions across and down.
  static void At(int32_t item, double fx, double fy, int16_t& h, int16_t& v) {
    const GfxRect& f = ItemVector_OsciBase[item]->frame;
    int32_t gh = 0, gv = 0;
    LocalToGlobal_ModDialogTools(&Dialog_OsciDialog, int32_t(f.left + fx * (f.right - f.left)),
                                 int32_t(f.top + fy * (f.bottom - f.top)), gh, gv);
    h = int16_t(gh);
    v = int16_t(gv);
  }
  // The window's events until it is idle.
  static void Run() {
    Idle = false;
    IdlePasses = 0;
    Execute_ModDialogLoop(Dialog_OsciDialog.terminal, &Dialog_OsciDialog, IdleFilter, Idle);
  }
  // A person's click at that point of an item, with those modifier keys.
  static void Click(int32_t item, uint16_t modifiers = 0, double fx = 0.5, double fy = 0.5) {
    Advance_SysClock(1.0);
    int16_t h = 0, v = 0;
    At(item, fx, fy, h, v);
    PostMouseMove_UiEvents(h, v, modifiers);
    PostClick_UiEvents(h, v, modifiers);
    Run();
  }

  // The screen pixel of a point of trace count's slot.
  void Where(int32_t count, double x, double y, int32_t& h, int32_t& v) {
    GraphicsWindow* w = GetOnScreenWindow_Display();
    const DisplaySlot& s = State_StimBase.Displays[count];
    SetScaling_Graphics(w, s.Xstart, s.Ymin, s.Xend, s.Ymax);
    WindowToGlobal_Graphics(w, x, y, h, v);
  }
  // The colour found at (x, y) of the count's slot, or within a pixel above or below.
  bool Near(const Png& png, int32_t count, double x, double y, const Rgb& colour) {
    int32_t h = 0, v = 0;
    Where(count, x, y, h, v);
    for (int32_t dv = -1; dv <= 1; ++dv)
      if (png.At(h, v + dv) == colour) return true;
    return false;
  }
  // Pixels of that colour along the row of Y value y from 10 % to 90 % of the page.
  int32_t AlongRow(const Png& png, double y, const Rgb& colour, int32_t count = 1) {
    int32_t h0 = 0, h1 = 0, v = 0;
    const DisplaySlot& s = State_StimBase.Displays[count];
    Where(count, s.Xstart + 0.1 * (s.Xend - s.Xstart), y, h0, v);
    Where(count, s.Xstart + 0.9 * (s.Xend - s.Xstart), y, h1, v);
    int32_t n = 0;
    for (int32_t h = h0; h <= h1; ++h) n += png.At(h, v) == colour ? 1 : 0;
    return n;
  }
};

TEST_F(OsciSeries, TracesGridAndDimmedPreviousSweepsAfterAThreeSweepSeries) {
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.GrayBackTrace = true;
  Settings_Setup.GridMode = 1;
  // A Y span of 9.3 V (gain 20.48 / 9.3 on the board's 10.24 V range): the
  // step rule gives lines every 1 V.
  Settings_Setup.DispGain[1] = 20.48 / 9.3;
  StimulationRecord* pool = Steps(1.0, 1.0);
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  const DisplaySlot& s = State_StimBase.Displays[1];
  ASSERT_NEAR(s.Ymax - s.Ymin, 9.3, 0.05);
  ASSERT_NEAR(s.Xend, 0.2, 1e-9);
  Png png(Shot("series"));
  ASSERT_TRUE(png.Ok());

  const Rgb bright = Eight(TraceOne), dimmed = Eight(DimmedOne), grid = Eight(GridColour);
  // The last sweep's step at 3 V in the trace's colour, the two before dimmed.
  EXPECT_TRUE(Near(png, 1, 0.1, 3.0, bright));
  EXPECT_TRUE(Near(png, 1, 0.1, 2.0, dimmed));
  EXPECT_TRUE(Near(png, 1, 0.1, 1.0, dimmed));
  EXPECT_FALSE(Near(png, 1, 0.1, 2.0, bright));
  EXPECT_TRUE(Near(png, 1, 0.02, 0.0, bright));  // the baseline before the step
  // Dotted grid lines on whole volts; between them only the dots of the
  // vertical lines crossing the row.
  for (double y : {-4.0, 4.0}) {
    const int32_t dots = AlongRow(png, y, grid);
    const int32_t width = dots + AlongRow(png, y, Eight(Background));
    EXPECT_GT(dots, width / 6) << y;
    EXPECT_LT(dots, width * 3 / 4) << y << ": dotted, not solid";
    EXPECT_GT(dots, 4 * AlongRow(png, y - 0.5, grid)) << y;
  }
}

TEST_F(OsciSeries, ThreeViewportsAreSeparatedByBlackLines) {
  Settings_Setup.MultiChannels = 3;
  State_StimBase.MaxStimTraces = 3;
  HandleMultiChannels_OsciDialog();
  StimulationRecord* pool = Steps(2.0, 1.0, {{0, 0}, {1, 1}, {2, 2}});
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  Png png(Shot("viewports"));
  ASSERT_TRUE(png.Ok());
  // Each trace's baseline inside its own band and nowhere else; separators
  // along the tops of bands 2 and 3.
  const RGBColor colours[] = {TraceOne, TraceTwo, TraceThree};
  for (int32_t count = 1; count <= 3; ++count) {
    double low = 0.0, high = 0.0;
    GetViewportRange_Display(count, low, high);
    int32_t h = 0, top = 0, bottom = 0;
    Where(count, 0.02, high, h, top);
    Where(count, 0.02, low, h, bottom);
    int32_t inside = 0, outside = 0;
    for (int32_t v = 0; v < png.Height(); ++v) {
      if (!(png.At(h, v) == Eight(colours[count - 1]))) continue;
      (v > top && v < bottom ? inside : outside) += 1;
    }
    EXPECT_GT(inside, 0) << "trace " << count;
    EXPECT_EQ(outside, 0) << "trace " << count;
    if (count >= 2) {
      EXPECT_GT(AlongRow(png, high, Rgb{0, 0, 0}, count), 100) << "separator above band " << count;
    }
  }
}

TEST_F(OsciSeries, TheImageModeColoursBandsFromBlackAtYminToRedAtYmax) {
  Settings_Setup.Graph3D = 2;
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.FixedYScale = true;
  Settings_Setup.FixedYmin[1] = -2.0;
  Settings_Setup.FixedYmax[1] = 2.0;
  StimulationRecord* pool = Steps(-2.0, 2.0);  // the steps at Ymin, the middle and Ymax
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  Png png(Shot("image"));
  ASSERT_TRUE(png.Ok());
  // While the series is acquired its sweep count grows, so each new sweep
  // takes the top band of one more: sweep 1 keeps the lower half, sweep 2
  // the third above it, sweep 3 the top third.
  struct Seen {
    double y;
    Rgb colour;
  };
  const Seen seen[] = {{-1.5, {0, 0, 0}}, {1.0 / 3.0, {0, 255, 127}}, {1.5, {255, 0, 0}}};
  for (const Seen& k : seen) {
    int32_t h = 0, v = 0;
    Where(1, 0.1, k.y, h, v);
    EXPECT_EQ(png.At(h, v), k.colour) << "at " << k.y;
  }
  Settings_Setup.Graph3D = 0;
}

TEST_F(OsciSeries, AFrozenWindowStaysAsItWasWhileTheNextSeriesRuns) {
  StimulationRecord* pool = Steps(1.0, 1.0);
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  Png before(Shot("before"));
  // The drawing area on the screen (the statistics line above it names each new series).
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  GraphicsWindow* area = GetOnScreenWindow_Display();
  SetScaling_Graphics(area, 0.0, 0.0, 1.0, 1.0);
  WindowToGlobal_Graphics(area, 0.0, 1.0, left, top);
  WindowToGlobal_Graphics(area, 1.0, 0.0, right, bottom);
  ASSERT_GT(right - left, 300);
  Freeze_OsciDialog();
  ASSERT_TRUE(Frozen_OsciDialog());
  ASSERT_TRUE(RunSeries(Steps(-3.0, -1.0))) << Messages();
  Png after(Shot("after"));
  ASSERT_TRUE(before.Ok() && after.Ok());
  EXPECT_TRUE(before.Same(after, left, top, right, bottom));
  // Unfrozen, the next series draws again.
  Unfreeze_OsciDialog(true);
  ASSERT_TRUE(RunSeries(Steps(-3.0, -1.0))) << Messages();
  Png later(Shot("later"));
  EXPECT_FALSE(before.Same(later, left, top, right, bottom));
}

}  // namespace

namespace {

TEST_F(OsciSeries, AutoSwpAndShiftResetYClickedInTheWindow) {
  // A series whose steps reach 1 V; the selected trace is scaled to its page.
  ASSERT_TRUE(RunSeries(Steps(1.0, 0.0))) << Messages();
  Click(AutoSweep_OsciDialog);
  const ConfigurationRecord& c = Settings_Setup;
  // 0..1 V with 5 % margins: a span of 1.1 V out of the 20.48 V of the board's range.
  EXPECT_NEAR(c.DispGain[1], 20.48 / 1.1, 0.05);
  EXPECT_NEAR(State_StimBase.Displays[1].Ymax - State_StimBase.Displays[1].Ymin, 1.1, 0.01);
  Settings_Setup.DispGain[2] = 4.0;
  Click(ResetY_OsciDialog);  // the selected trace only
  EXPECT_DOUBLE_EQ(c.DispGain[1], 1.0);
  EXPECT_DOUBLE_EQ(c.DispGain[2], 4.0);
  Settings_Setup.DispGain[1] = Settings_Setup.DispGain[36] = 3.0;
  Click(ResetY_OsciDialog, ShiftKey_UiEvents);  // every display index
  for (int32_t i : {1, 2, 36}) EXPECT_DOUBLE_EQ(c.DispGain[i], 1.0) << i;
}

TEST_F(OsciSeries, APageArrowHeldForSixTenthsOfASecondMovesEveryFifthOfASecond) {
  ASSERT_TRUE(RunSeries(Steps(1.0, 0.0))) << Messages();
  // Pages of 20 ms: the 0.2 s sweep has ten; start on page 2 and hold the left arrow.
  Settings_Setup.EndTime = State_StimBase.EndTime = 0.1;
  State_StimBase.DisplayPage = 2.0;
  At(PageLeft_OsciDialog, 0.5, 0.5, Holding::h, Holding::v);
  InstallBackend_UiEvents(InputBackend{Holding::Pump});
  Holding::releaseAt = Now_SysClock() + 0.6;
  Holding::held = true;
  PostMouseMove_UiEvents(Holding::h, Holding::v, 0);
  PostMouseDown_UiEvents(Holding::h, Holding::v, 0);
  const double start = GetTime_RealTime();
  Run();
  InstallBackend_UiEvents(InputBackend{nullptr});
  // A tenth of a page at the press and after 0.2, 0.4 and 0.6 s: the button
  // is looked at during the waits, and the fourth step falls due at the
  // instant it comes up.
  EXPECT_NEAR(State_StimBase.DisplayPage, 1.6, 1e-9);
  EXPECT_GE(GetTime_RealTime() - start, 0.6 - 1e-9);
  EXPECT_LT(GetTime_RealTime() - start, 0.8);
}

TEST_F(OsciSeries, CommandItemsTakeClicksOnlyWhereTheScaleFieldsDoNotCover) {
  ASSERT_TRUE(RunSeries(Steps(1.0, 0.0))) << Messages();
  const ConfigurationRecord& c = Settings_Setup;
  // Items 33..36 lie over the left 20 pixels of items 21 and 23; the
  // framework gives a click to the first item holding the point, so where
  // they overlap item 21 or 23 takes it.
  Click(YScaleDec_OsciDialog, 0, 0.5, 0.5);  // over item 21: no step
  EXPECT_DOUBLE_EQ(c.DispGain[1], 1.0);
  Click(YScaleDec_OsciDialog, 0, 0.5, 0.0);  // its top row, just above item 21
  EXPECT_DOUBLE_EQ(c.DispGain[1], 0.5);
  Click(YScaleInc_OsciDialog, 0, 0.5, 0.8);  // below item 21
  EXPECT_DOUBLE_EQ(c.DispGain[1], 1.0);
  Click(YOffsetInc_OsciDialog, 0, 0.5, 0.8);  // below item 23
  EXPECT_NE(c.DispOffset[1], 0.0);
}

TEST_F(OsciSeries, MeasurementModesClickedOnAndOffExcludeEachOther) {
  ASSERT_TRUE(RunSeries(Steps(1.0, 1.0))) << Messages();
  // Without an analysis function the switch goes off again with its line.
  Click(Measure_OsciDialog);
  EXPECT_FALSE(State_StimBase.CursorActive);
  bool said = false;
  for (const std::string& line : NotebookLines())
    said = said || line.find("Cannot select: no analysis function selected.") != std::string::npos;
  EXPECT_TRUE(said);

  Restore selected(Hook_FunctionSelected_OnlineBase, Selected);
  Restore bounds(Hook_FunctionCursors_OnlineBase, Bounds);
  Click(Measure_OsciDialog);
  EXPECT_TRUE(State_StimBase.CursorActive);
  EXPECT_TRUE(ItemVector_OsciBase[MoveLLeft_OsciDialog]->isVisibleItem);
  // The cross starts in the middle of the area; "->" steps it one pixel.
  const double x = MeasureXpos_CursorUt;
  Click(MoveLRight_OsciDialog);
  EXPECT_GT(MeasureXpos_CursorUt, x);
  Click(Scan_OsciDialog);
  EXPECT_TRUE(State_StimBase.CursorScan);
  EXPECT_FALSE(State_StimBase.CursorActive);
  // Cursors mode is switched on from the analysis window; its switch shows
  // while it is on, and a click on it switches it off.
  EXPECT_FALSE(ItemVector_OsciBase[Cursors_OsciDialog]->isVisibleItem);
  State_StimBase.CursorOnline = true;  // as the analysis window sets it
  SetCursors_OsciDialog();
  ASSERT_TRUE(State_StimBase.CursorOnline);
  EXPECT_TRUE(ItemVector_OsciBase[Cursors_OsciDialog]->isVisibleItem);
  EXPECT_FALSE(State_StimBase.CursorScan);
  // The bounds step by a point of the trace.
  const double left = Left;
  Click(MoveLRight_OsciDialog);
  EXPECT_GT(Left, left);
  Click(Cursors_OsciDialog);
  EXPECT_FALSE(State_StimBase.CursorOnline || State_StimBase.CursorActive || State_StimBase.CursorScan);
}

}  // namespace
