/*
 * Tests the oscilloscope commands on a DisplayScene. Both selection hooks read the file-level
 * Selected, which SetUp resets to 1, so commands act on trace count and display index 1. Restore
 * members clear the key, character and modifiers for each test, so a command runs as a plain click
 * unless a test sets ActiveModifiers. DrawnRamp draws a known sweep through DoSweep_Display, so
 * page moves, auto-scaling and the picture copy have something to redraw. Results are read from
 * the Settings_Setup scale arrays, the display slots and page in State_StimBase, the notebook
 * lines and a walked picture file.
 */
#include "display/OsciProcs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/Continuous.h"
#include "dialogs/ModDialogTools.h"
#include "display/tests/DisplayScene.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiEvents.h"
#include "runtime/RealTime.h"
#include "storage/tests/NotebookLines.h"
#include "platform/gfx/tests/PictWalker.h"

using namespace display_test;

namespace {

// Shared by both hooks; a test could change it to select another trace and index.
int32_t Selected = 1;
int32_t SelectedCount() { return Selected; }

class OsciCommands : public DisplayScene {
 protected:
  // No key is held in the click that runs a command, unless a case says so;
  // a dialog case before may have left its last key's modifiers.
  Restore<uint8_t> key{ActiveKey_ModDialogTools, 0};
  Restore<char> character{ActiveChar_ModDialogTools, 0};
  Restore<uint8_t> modifiers{ActiveModifiers_ModDialogTools, 0};
  void SetUp() override {
    DisplayScene::SetUp();
    Selected = 1;
    Hook_SelectedTrace_OsciDialog = SelectedCount;
    Hook_SelectedIndex_OsciDialog = SelectedCount;
  }
  // A drawn sweep of one trace at count 1 whose samples run from -1 to 1
  // over the page; 3.5 pages long.
  TraceRecord* DrawnRamp() {
    series = NewSeries();
    sweep = NewSweep(series);
    TraceRecord* t = Add(sweep, 1, 0.0f);
    for (int32_t i = 0; i < 100; ++i) samples.back()[size_t(i)] = -1.0f + 2.0f * float(i) / 99.0f;
    t->DataPoints = 350;
    EXPECT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
    return t;
  }
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
};

bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(OsciCommands, MinMaxScalingShowsTheRangeWithMarginsInEveryYMode) {
  SeriesRecord* s = NewSeries();
  TraceRecord* t = Add(NewSweep(s), 1, 0.0f);
  struct Case {
    double min, max;
    bool freeze;
    int16_t viewports;
    double lo, hi, gain, offset;
  };
  const Case cases[] = {
      {-1.0, 1.0, false, 1, -1.1, 1.1, 10.0 / 1.1, 0.0},
      {0.0, 4.0, false, 1, -0.2, 4.2, 20.0 / 4.4, -0.5 * 4.0 / 4.4 / (20.0 / 4.4)},
      {0.0, 4.0, true, 1, -0.2, 4.2, 20.0 / 4.4, -0.5 * 4.0 / 4.4},
      {0.0, 4.0, true, 2, -0.2, 4.2, 20.0 / 4.4, -0.25 * 4.0 / 4.4},  // index 0, offset halved
      {0.5, 0.5, false, 1, 0.49, 0.51, 20.0 / 0.02, -0.5 * 1.0 / 0.02 / (20.0 / 0.02)},  // a flat page
  };
  for (const Case& c : cases) {
    Settings_Setup.FreezeZeroLine = c.freeze;
    Settings_Setup.MultiChannels = c.viewports;
    SetTraceMinMax_OsciProcs(t, c.max, c.min, 1);
    // One viewport writes index 1; several write index 0, with the offset halved for two.
    const int32_t i = c.viewports < 2 ? 1 : 0;
    EXPECT_NEAR(Settings_Setup.FixedYmin[i], c.lo, 1e-12) << c.max;
    EXPECT_NEAR(Settings_Setup.FixedYmax[i], c.hi, 1e-12) << c.max;
    EXPECT_NEAR(Settings_Setup.DispGain[i], c.gain, 1e-9) << c.max;
    EXPECT_NEAR(Settings_Setup.DispOffset[i], c.offset, 1e-12) << c.max;
    // The round trip through SetYScaling_Display is only checked for the single-viewport cases.
    if (c.viewports > 1) continue;
    // Gain and offset give the same range as the fixed scale.
    SetYScaling_Display(s, t, false, false);
    EXPECT_NEAR(State_StimBase.Displays[1].Ymin, c.lo, 1e-9) << c.max;
    EXPECT_NEAR(State_StimBase.Displays[1].Ymax, c.hi, 1e-9) << c.max;
  }
}

// Centring keeps the scale and moves the middle: gain mode to 2, frozen gain 4 to -1, and a fixed
// width of 4 to 8..12. In auto mode a flat span leaves AutoOffset at 0.125, and the 0..4 span
// gives the same 0.125.
TEST_F(OsciCommands, CentringMovesTheCentreOfEachYMode) {
  SeriesRecord* s = NewSeries();
  TraceRecord* t = Add(NewSweep(s), 1, 0.0f);
  SetTraceCenter_OsciProcs(t, 2.0, 1);
  SetYScaling_Display(s, t, false, false);
  const DisplaySlot& slot = State_StimBase.Displays[1];
  EXPECT_DOUBLE_EQ((slot.Ymin + slot.Ymax) / 2.0, 2.0);
  Settings_Setup.FreezeZeroLine = true;
  Settings_Setup.DispGain[1] = 4.0;
  SetTraceCenter_OsciProcs(t, -1.0, 1);
  SetYScaling_Display(s, t, false, false);
  EXPECT_DOUBLE_EQ((slot.Ymin + slot.Ymax) / 2.0, -1.0);

  Settings_Setup.FixedYScale = true;
  Settings_Setup.FixedYmin[1] = 0.0;
  Settings_Setup.FixedYmax[1] = 4.0;
  SetTraceCenter_OsciProcs(t, 10.0, 1);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], 8.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 12.0);

  Settings_Setup.AutoYScaling = true;
  t->SeriesYMin = t->SeriesYMax = 3.0;  // flat: no span to divide by
  Settings_Setup.AutoOffset[1] = 0.125;
  SetTraceCenter_OsciProcs(t, 1.0, 1);
  EXPECT_DOUBLE_EQ(Settings_Setup.AutoOffset[1], 0.125);
  t->SeriesYMin = 0.0;
  t->SeriesYMax = 4.0;
  SetTraceCenter_OsciProcs(t, 1.0, 1);
  EXPECT_DOUBLE_EQ(Settings_Setup.AutoOffset[1], 0.125);  // (2 - 1) x 0.5 / 4
}

// The ramp's -1..1 becomes -1.1..1.1 with gain 10/1.1, and the sweep is drawn again in that scale.
TEST_F(OsciCommands, AutoSweepScalesTheSelectedTraceToItsPageAndRedraws) {
  DrawnRamp();
  AutoYScaleSweep_OsciProcs();
  EXPECT_NEAR(Settings_Setup.FixedYmin[1], -1.1, 1e-6);
  EXPECT_NEAR(Settings_Setup.FixedYmax[1], 1.1, 1e-6);
  EXPECT_NEAR(Settings_Setup.DispGain[1], 10.0 / 1.1, 1e-5);
  EXPECT_NEAR(State_StimBase.Displays[1].Ymax, 1.1, 1e-5);  // drawn again in the new scale
  // The ramp's ends now lie near the area's top and bottom edges.
  int32_t h = 0, top = 0, bottom = 0;
  WindowToGlobal_Graphics(twin, 0.99, 1.0, h, top);
  WindowToGlobal_Graphics(twin, 0.0, -1.0, h, bottom);
  EXPECT_LT(top, 10);
  EXPECT_GT(bottom, 90);
}

// Only index 1 is reset without shift. Modifiers 2 is the shift from the click and resets every
// index from 0 to 36. In fixed mode the reset gives -10..10.
TEST_F(OsciCommands, ResetYRestoresTheSelectedIndexInItsMode) {
  DrawnRamp();
  Settings_Setup.DispGain[1] = 3.0;
  Settings_Setup.DispOffset[1] = 0.2;
  Settings_Setup.DispGain[2] = 5.0;
  ResetY_OsciProcs();
  EXPECT_DOUBLE_EQ(Settings_Setup.DispGain[1], 1.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.DispOffset[1], 0.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.DispGain[2], 5.0);  // not selected, no shift
  // Shift held in the click: all 37 display indices.
  ActiveModifiers_ModDialogTools = 2;
  Settings_Setup.DispGain[0] = Settings_Setup.DispGain[36] = 7.0;
  ResetY_OsciProcs();
  ActiveModifiers_ModDialogTools = 0;
  for (int32_t i : {0, 2, 36}) EXPECT_DOUBLE_EQ(Settings_Setup.DispGain[i], 1.0) << i;

  Settings_Setup.FixedYScale = true;
  ResetY_OsciProcs();
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 10.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], -10.0);
}

// With pages 1 s long, a click moves 0.1 page, so page 1.1 starts at 0.1 s. Two left moves stop at
// 1.0.
TEST_F(OsciCommands, PageMovesStopAtTheEndsAndAreRefusedWhileAcquiring) {
  DrawnRamp();
  MoveRight_OsciProcs();  // a click: one tenth of a page
  EXPECT_NEAR(State_StimBase.DisplayPage, 1.1, 1e-12);
  EXPECT_NEAR(State_StimBase.Displays[1].Xstart, 0.1, 1e-12);
  MoveLeft_OsciProcs();
  MoveLeft_OsciProcs();
  EXPECT_DOUBLE_EQ(State_StimBase.DisplayPage, 1.0);

  Settings_Setup.OverlayPages = true;  // a whole page, drawn over the last
  MoveRight_OsciProcs();
  EXPECT_NEAR(State_StimBase.DisplayPage, 2.0, 1e-12);
  // At the last page 3.5 a move right does nothing, and Coloured() == 0 after the erase shows
  // nothing was drawn again.
  State_StimBase.DisplayPage = 3.5;  // the last page
  Erase_Display(true, true);
  MoveRight_OsciProcs();
  EXPECT_DOUBLE_EQ(State_StimBase.DisplayPage, 3.5);
  EXPECT_EQ(Coloured(), 0);  // not redrawn

  State_StimBase.Acquiring = true;
  MoveLeft_OsciProcs();
  EXPECT_DOUBLE_EQ(State_StimBase.DisplayPage, 3.5);
  EXPECT_TRUE(NotebookHas("Cannot move page while acquiring!"));
  SetPage_OsciProcs();
  EXPECT_TRUE(NotebookHas("Cannot set page while acquiring!"));
  State_StimBase.Acquiring = false;
  // Page 9 is past the end, and SetPage clamps it to 3.5.
  State_StimBase.DisplayPage = 9.0;  // beyond the end: clamped to the last page
  SetPage_OsciProcs();
  EXPECT_DOUBLE_EQ(State_StimBase.DisplayPage, 3.5);
}

// OverlayAll turns on both overlay switches. ResetX returns to 0..1 s on page 1, and the slot's
// Xend follows.
TEST_F(OsciCommands, OverlaySwitchesImplyEachOtherAndResetXGoesBackToTheFirstPage) {
  Settings_Setup.OverlayAll = true;
  UpdateOverlays_OsciProcs();
  EXPECT_TRUE(Settings_Setup.OverlaySweeps);
  EXPECT_TRUE(Settings_Setup.OverlayTraces);

  DrawnRamp();
  Settings_Setup.StartTime = 0.5;
  Settings_Setup.EndTime = 0.75;
  State_StimBase.DisplayPage = 2.0;
  ResetX_OsciProcs();
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, 0.0);
  EXPECT_DOUBLE_EQ(Settings_Setup.EndTime, 1.0);
  EXPECT_DOUBLE_EQ(State_StimBase.DisplayPage, 1.0);
  EXPECT_DOUBLE_EQ(State_StimBase.Displays[1].Xend, 1.0);
}

namespace {


// Searches the walker's output lines, not the notebook.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// The tree handle points at the drawn group, series and sweep at level 3, so the copy redraws that
// sweep into a picture file under QUORIX_HOME, or "." when it is unset. The output goes back to
// the screen afterwards. Red foreground is the trace colour, and comment 140 marks the polyline.
TEST_F(OsciCommands, TheCopyRedrawsTheShownSweepIntoAPictureFile) {
  DrawnRamp();
  TreeHandle& h = State_StimBase.Trees;
  h.Group = reinterpret_cast<TreeNodeHeader*>(group);
  h.Series = reinterpret_cast<TreeNodeHeader*>(series);
  h.Sweep = reinterpret_cast<TreeNodeHeader*>(sweep);
  h.Trace = h.LastTrace;
  h.DrawLevel = 3;
  Settings_Setup.OverlayTraces = true;
  const std::string path = std::string(std::getenv("QUORIX_HOME") != nullptr ? std::getenv("QUORIX_HOME") : ".") +
                           "/Osci.pict";
  SetOutputDevice_Graphics(area, PictFile_Graphics, path.c_str());
  DrawToClipboard_OsciProcs();
  SetOutputDevice_Graphics(area, Screen_Graphics, nullptr);
  EXPECT_FALSE(State_StimBase.CopyingDisplay);
  EXPECT_TRUE(State_StimBase.Trees.LastValid);
  const std::vector<std::string> lines = WalkPicture_PictWalker(path);
  EXPECT_FALSE(Has(lines, "walker failed"));
  EXPECT_TRUE(Has(lines, "rgbFg ffff 0000 0000")) << "the trace's colour";
  EXPECT_TRUE(Has(lines, "shortComment 140")) << "the polyline's group";
}

TEST_F(OsciCommands, AHeldPageArrowRepeatsTenthsEveryFifthOfASecondUntilReleased) {
  DrawnRamp();
  SetVirtual_SysClock(true, 1000.0);  // no driver: each wait moves time to its end
  EventRecord event{};
  ASSERT_TRUE(PostMouseDown_UiEvents(100, 50, 0));
  ASSERT_TRUE(GetNextEvent_UiEvents(0xFFFF, event));  // the click on the arrow
  // The button stays down while pointer movements wait: one per 20 ms poll,
  // 25 of them hold it for half a second.
  for (int32_t i = 0; i < 25; ++i) PostMouseMove_UiEvents(100, 50, 0);
  const double start = GetTime_RealTime();
  MoveRight_OsciProcs();
  // Moves at 0, 0.2 and 0.4 s; released during the third wait.
  EXPECT_NEAR(State_StimBase.DisplayPage, 1.3, 1e-9);
  EXPECT_GT(GetTime_RealTime() - start, 0.4);
  EXPECT_LT(GetTime_RealTime() - start, 0.6);
  SetVirtual_SysClock(false);
}
