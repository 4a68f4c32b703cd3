/*
 * Drives the oscilloscope window's mouse zoom through a real dialog world. The fixture sets up one
 * channel, a pulsed tree holding a single trace of 100 samples at 10 ms, and a cursor hook, then
 * opens the oscilloscope dialog. Drag posts a press and hands it to the click handler. Hand,
 * installed as the input backend's pump, then moves the pointer to the band's far corner and
 * releases after the requested hold. Tests read back the gain, offset and time window from the
 * settings, the pixels drawn while the button is still held, or the cursor bounds the hook
 * exposes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "datafiles/Pulsed.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

double Left = 0.0, Right = 1.0;
int32_t Seg = 0;
// Cursor hook that hands back one bound pair through pointers to Left, Right and Seg, so a test
// can preset the bounds and read back what a drag wrote into them; count 1 and offset 0 describe
// that single pair.
bool Function(bool, bool, double*& l, double*& r, int32_t*& s, int32_t& count, double& offset) {
  l = &Left;
  r = &Right;
  s = &Seg;
  count = 1;
  offset = 0.0;
  return true;
}
// Put back in TearDown so no later test keeps pointers into this file's globals.
bool NoFunction(bool, bool, double*&, double*&, int32_t*&, int32_t&, double&) { return false; }

// The person's hand: after the press, the pointer moves to the band's far
// corner and the button is released once `releaseAt` of virtual time passed.
struct Hand {
  // Far corner of the band in global coordinates, set by Drag before the press.
  static inline int16_t h1 = 0, v1 = 0;
  static inline double releaseAt = 0.0;
  // 0 idle, 1 pressed but not yet moved, 2 moved and holding, 3 released; Drag sets 1.
  static inline int stage = 0;
  // Looked at once just before the release, while the band is shown.
  static inline std::function<void()> whileHeld;
  // Each call advances at most one step. The move goes out on the first call, whileHeld runs from
  // 0.1 s before the release, and the release follows once the clock reaches releaseAt, so the
  // band is still on screen when whileHeld looks at it.
  static void Pump(double) {
    if (stage == 1) {
      PostMouseMove_UiEvents(h1, v1, 0);
      stage = 2;
    } else if (stage == 2 && whileHeld && Now_SysClock() >= releaseAt - 0.1) {
      whileHeld();
      whileHeld = nullptr;
    } else if (stage == 2 && Now_SysClock() >= releaseAt) {
      PostMouseUp_UiEvents(h1, v1, 0);
      stage = 3;
    }
  }
};

class OsciZoom : public world::DialogWorld {
 protected:
  void SetUp() override {
    world::DialogWorld::SetUp();
    ASSERT_TRUE(Initialize_Graphics());  // the line patterns, as the program's start loads them
    InitModule_StimBase();
    AmplOnly_StimBase = false;
    ConfigurationRecord& c = Settings_Setup;
    c.OsciShow = true;
    c.OsciLeft = 10;
    c.OsciTop = 40;
    c.OsciWidth = 400;
    c.OsciHeight = 289;
    c.MultiChannels = 1;
    // Every automatic scaling is off, so the zoom alone decides the gain and the window the tests
    // check.
    c.FixedYScale = c.AutoYScaling = c.FreezeZeroLine = c.FixedXWidth = false;
    for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
      c.DispGain[i] = 1.0;
      c.DispOffset[i] = 0.0;
      c.DrawKind[i] = Show_Display | Vector_Display;
    }
    c.StartTime = 0.0;
    c.EndTime = 1.0;
    InitModule_Pulsed();
    InitModule_OsciDialog();
    InitModule_CursorUt();
    // The cursor hook is in place before the dialog opens; TearDown swaps NoFunction back.
    Hook_FunctionCursors_OnlineBase = Function;
    // Root, group, series, sweep and trace are each created under the one before.
    tree = Define_Tree("ZoomPulsed.VN", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    void* root = Create_Tree(tree, nullptr);
    auto* group = static_cast<GroupRecord*>(Create_Tree(tree, root));
    auto* series = static_cast<SeriesRecord*>(Create_Tree(tree, group));
    auto* sweep = static_cast<SweepRecord*>(Create_Tree(tree, series));
    auto* t = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
    t->TraceCount = t->DisplayIndex = 1;
    t->TraceAuxByte = 1;
    // 100 points at 0.01 s span 1 s, the same window as StartTime 0 to EndTime 1, so a fraction of
    // the area's width equals seconds.
    t->XInterval = 0.01;
    t->YRange = 10.0;
    // Points into the fixture's own vector, which outlives TearDown's freeing of the tree.
    t->SampleBuffer = samples.data();
    t->LoadedPoints = t->DataPoints = 100;
    TreeHandle& h = State_StimBase.Trees;
    // Marks the series and sweep just built as the last acquired, so the oscilloscope has a trace
    // to show.
    h.LastValid = true;
    h.LastSeries = reinterpret_cast<TreeNodeHeader*>(series);
    h.LastSweep = reinterpret_cast<TreeNodeHeader*>(sweep);
    ASSERT_TRUE(Initialize_OsciDialog());
    // From here the input backend calls Hand::Pump, which carries the simulated drag on while the
    // click handler tracks the mouse.
    InstallBackend_UiEvents(InputBackend{Hand::Pump});
  }
  void TearDown() override {
    // The pump is removed before the dialog it posts to is shut down.
    InstallBackend_UiEvents(InputBackend{nullptr});
    Hand::whileHeld = nullptr;
    Hook_FunctionCursors_OnlineBase = NoFunction;
    Shutdown_OsciDialog();
    Shutdown_Tree(tree);
    world::DialogWorld::TearDown();
  }
  // Global position of a fraction of the drawing area (y from the bottom).
  void Global(double fx, double fy, int16_t& h, int16_t& v) {
    const GfxRect& f = ItemVector_OsciBase[Window_OsciDialog]->frame;
    int32_t gh = 0, gv = 0;
    // fy counts up from the bottom edge, so 0.25 lands three quarters of the way down the frame;
    // results are narrowed to int16 for the event calls.
    LocalToGlobal_ModDialogTools(&Dialog_OsciDialog, int32_t(f.left + fx * (f.right - f.left)),
                                 int32_t(f.bottom - fy * (f.bottom - f.top)), gh, gv);
    h = int16_t(gh);
    v = int16_t(gv);
  }
  // Presses at (x0, y0), drags to (x1, y1) and releases after `hold` s.
  void Drag(double x0, double y0, double x1, double y1, double hold) {
    int16_t h0 = 0, v0 = 0;
    Global(x0, y0, h0, v0);
    Global(x1, y1, Hand::h1, Hand::v1);
    PostMouseMove_UiEvents(h0, v0, 0);
    PostMouseDown_UiEvents(h0, v0, 0);
    EventRecord e{};
    // Takes events off the queue up to the press itself, dropping the move before it, so the click
    // handler starts from the press in theEvent_MacEnv.
    while (GetNextEvent_UiEvents(EveryEvent_UiEvents, e) && e.what != MouseDown_UiEvents) {
    }
    theEvent_MacEnv = e;
    // Counted from the press, so hold is how long the button stays down.
    Hand::releaseAt = Now_SysClock() + hold;
    Hand::stage = 1;
    // The pointer motion and the release come from Hand's pump while this runs.
    HandleMouseClick_CursorUt();
  }
  TreeDescriptor* tree = nullptr;
  std::vector<float> samples = std::vector<float>(100, 0.0f);
};

}  // namespace

TEST_F(OsciZoom, ABandHeldLongEnoughZoomsXAndY) {
  // A band from a quarter to three quarters both ways: half the 1 s window gives 0.25 to 0.75 s,
  // and half the height doubles the gain of 1.
  Drag(0.25, 0.25, 0.75, 0.75, 1.0);
  const ConfigurationRecord& c = Settings_Setup;
  // Half the area's height: twice the gain, still centred.
  EXPECT_NEAR(Settings_Setup.DispGain[1], 2.0, 0.1);
  EXPECT_NEAR(c.DispOffset[1], 0.0, 0.02);
  EXPECT_NEAR(c.StartTime, 0.25, 0.02);
  EXPECT_NEAR(c.EndTime, 0.75, 0.02);
}

TEST_F(OsciZoom, TheBandIsADottedRectangleInRed) {
  // The band's top edge at 0.75 of the area, from 0.25 to 0.75 across.
  int32_t red = 0, other = 0;
  // Runs once inside the pump while the button is held, so it reads the window before the release
  // redraws it.
  Hand::whileHeld = [&] {
    const GfxRect& f = ItemVector_OsciBase[Window_OsciDialog]->frame;
    const int32_t top = int32_t(f.bottom - 0.75 * (f.bottom - f.top));
    GfxPort* previous = GetPort_Gfx();
    SetPort_Gfx(GetWindowPort_UiWindows(Dialog_OsciDialog.macWindow));
    // Samples the inner part of the top edge, 0.3 to 0.7 across, keeping the corners and side
    // edges out of the count; each column also checks one pixel above and below to allow for
    // rounding.
    for (int32_t h = int32_t(f.left + 0.3 * (f.right - f.left)); h < int32_t(f.left + 0.7 * (f.right - f.left)); ++h) {
      bool found = false;
      for (int32_t dv = -1; dv <= 1 && !found; ++dv) {
        RGBColor c{};
        GetCPixel_Gfx(int16_t(h), int16_t(top + dv), c);
        // Only the high byte of each colour component is compared.
        found = c.red >> 8 == Red_Graphics.red >> 8 && c.green >> 8 == Red_Graphics.green >> 8 &&
                c.blue >> 8 == Red_Graphics.blue >> 8;
      }
      (found ? red : other) += 1;
    }
    SetPort_Gfx(previous);
  };
  Drag(0.25, 0.25, 0.75, 0.75, 1.0);
  EXPECT_GT(red, 20);
  EXPECT_GT(other, 20);  // dotted, not solid
}

TEST_F(OsciZoom, AQuickReleaseChangesNothing) {
  // The same band as the first test, but released after 0.2 s instead of 1 s; every setting must
  // stay as set up.
  Drag(0.25, 0.25, 0.75, 0.75, 0.2);
  EXPECT_DOUBLE_EQ(Settings_Setup.DispGain[1], 1.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, 0.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.EndTime, 1.0);
}

TEST_F(OsciZoom, HoldingBelowTheAreaZoomsOutStepByStep) {
  // A band without width zooms nothing itself: only the widening steps at
  // 0.333 s and then every 0.2 s count, three of them in 0.8 s.
  Drag(0.5, 0.5, 0.5, -0.2, 0.8);
  // Three steps of 0.9 each: 1 × 0.9 × 0.9 × 0.9 = 0.729.
  EXPECT_NEAR(Settings_Setup.DispGain[1], 0.9 * 0.9 * 0.9, 1e-9);
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, 0.0);
}

TEST_F(OsciZoom, DraggingInCursorsModeMovesTheNearerBound) {
  // The slot's axes match the trace: 0 to 1 s across and -10 to 10 up, the trace's YRange.
  DisplaySlot& slot = State_StimBase.Displays[1];
  slot.Xstart = 0.0;
  slot.Xend = 1.0;
  slot.Ymin = -10.0;
  slot.Ymax = 10.0;
  // With cursors online, a drag moves a bound instead of zooming; this is switched off again at
  // the end.
  State_StimBase.CursorOnline = true;
  Left = 0.2;
  Right = 0.6;
  // The bounds are fractions of the trace's 100 points of 10 ms.
  Drag(0.3, 0.5, 0.8, 0.5, 0.3);
  EXPECT_DOUBLE_EQ(Left, 0.2);
  EXPECT_NEAR(Right, 0.8, 0.01);
  Drag(0.7, 0.5, 0.4, 0.5, 0.3);
  EXPECT_NEAR(Left, 0.4, 0.01);
  EXPECT_NEAR(Right, 0.8, 0.01);
  State_StimBase.CursorOnline = false;
}
