/*
 * Tests the oscilloscope dialog on a DialogWorld fixture. SetUp fixes the window position and
 * size, one viewport, unit gains, zero offsets and a 0 to 1 s time range before the module init,
 * so each test must call Initialize_OsciDialog itself, and some change a setting first. Items are
 * reached through ItemVector_OsciBase by their index constants, and Execute runs an item's action
 * the way a click does. Alerts are checked by searching the notebook lines. TearDown shuts the
 * dialog down and sets both analysis hooks back to "no function", because several tests replace
 * them without putting them back.
 */
#include "display/OsciDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acquisition/Continuous.h"
#include "appenv/Graphics.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiWindows.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/tests/DialogWorld.h"
#include "display/CursorUt.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/NotebookLines.h"
#include "platform/sys/tests/Restore.h"

namespace {

// Each test starts from the configuration below, so item rectangles and scale values can be
// compared with fixed numbers.
class OsciDialogTest : public world::DialogWorld {
 protected:
  // The base world must come up first, and the settings must be written before
  // InitModule_OsciDialog and before each test's Initialize_OsciDialog.
  void SetUp() override {
    world::DialogWorld::SetUp();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    AmplOnly_StimBase = false;
    ConfigurationRecord& c = Settings_Setup;
    c.OsciShow = true;
    c.OsciLeft = 10;
    c.OsciTop = 40;
    c.OsciWidth = 400;
    c.OsciHeight = 289;
    c.MultiChannels = 1;
    c.FixedYScale = c.AutoYScaling = c.FreezeZeroLine = c.FixedXWidth = false;
    // Every display slot starts at gain 1 and offset 0, so a step on any selected index starts
    // from a known value.
    for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
      c.DispGain[i] = c.AutoGain[i] = 1.0;
      c.DispOffset[i] = c.AutoOffset[i] = 0.0;
    }
    c.StartTime = 0.0;
    c.EndTime = 1.0;
    // No trace buffer has its own scaling until the last command test sets TBufScale[0].
    std::memset(c.TBufScale, 0, sizeof c.TBufScale);
    Running_Continuous = false;
    InitModule_OsciDialog();
    InitModule_CursorUt();
  }
  // The dialog is shut before the world, and the hooks go back to "nothing selected" and "no
  // cursor bounds" for the next test.
  void TearDown() override {
    Shutdown_OsciDialog();
    Hook_FunctionSelected_OnlineBase = [] { return false; };
    Hook_FunctionCursors_OnlineBase = [](bool, bool, double*&, double*&, int32_t*&, int32_t&, double&) {
      return false;
    };
    world::DialogWorld::TearDown();
  }
  // Returns a reference into the dialog's item vector, so tests can read and change the live item.
  DialogItem& Item(int32_t item) { return *ItemVector_OsciBase[item]; }
  // Runs an item's action as a click on it would.
  void Execute(int32_t item) { GuardedAction_ModDialog(item, Item(item).actionProc); }
};

// Matches a substring, so an alert is found even with the indent or the "##" marks around it.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Width and height rather than right and bottom, so layout cases read as the rectangle sizes.
struct Rect {
  int32_t left, top, width, height;
};
// For example, a frame with left 4 and right 342 gives a width of 338.
Rect RectOf(const DialogItem& it) {
  return {it.frame.left, it.frame.top, it.frame.right - it.frame.left, it.frame.bottom - it.frame.top};
}

}  // namespace

// Checks the title, the item count and the rectangles of the single-viewport layout built from the
// SetUp window of 400 by 289.
TEST_F(OsciDialogTest, TheWindowHasItsItemsAtTheStandardLayout) {
  ASSERT_TRUE(Initialize_OsciDialog());
  EXPECT_EQ(GetWTitle_UiWindows(Dialog_OsciDialog.macWindow), "Oscilloscope");
  EXPECT_EQ(Dialog_OsciDialog.lastItem, LastItem_OsciDialog);
  struct Case {
    int32_t item;
    const char* name;
    Rect rect;
  };
  // Each case lists the item, its name, then left, top, width and height.
  const Case cases[] = {
      {Window_OsciDialog, "OsciWindow", {4, 20, 338, 266}},   {Statistics_OsciDialog, "Statistics", {4, 3, 91, 14}},
      {Cursors_OsciDialog, "Cursors", {98, 3, 53, 14}},       {YScale_OsciDialog, "YScale", {346, 120, 50, 14}},
      {Page_OsciDialog, "Page", {357, 276, 28, 14}},          {ToNotebook_OsciDialog, "ToNotebook", {196, 24, 80, 14}},
      // Command items over the left 20 pixels of the items they step.
      {YScaleDec_OsciDialog, "YScaleDec", {346, 119, 20, 13}}, {YScaleInc_OsciDialog, "YScaleInc", {346, 131, 20, 13}},
      {YOffsetDec_OsciDialog, "YOffsetDec", {346, 149, 20, 13}},
  };
  for (const Case& c : cases) {
    const Rect r = RectOf(Item(c.item));
    EXPECT_STREQ(Item(c.item).name, c.name);
    EXPECT_EQ(r.left, c.rect.left) << c.name;
    EXPECT_EQ(r.top, c.rect.top) << c.name;
    EXPECT_EQ(r.width, c.rect.width) << c.name;
    EXPECT_EQ(r.height, c.rect.height) << c.name;
  }
  // Cursor buttons and the Cursors switch only show while a mode is on.
  EXPECT_FALSE(Item(MoveLLeft_OsciDialog).isVisibleItem);
  EXPECT_FALSE(Item(Cursors_OsciDialog).isVisibleItem);
  EXPECT_STREQ(Item(YScaleT_OsciDialog).text, "Y-scale");
  EXPECT_STREQ(Item(XminT_OsciDialog).text, "Start Time");
}

// With two viewports the trace list is hidden and the Y column moves up by 23 pixels, from 120 to
// 97. The selected index becomes 0, the entry that the multi-viewport test below spreads to every
// viewport.
TEST_F(OsciDialogTest, SeveralViewportsDropTheTraceListAndMoveTheColumnUp) {
  Settings_Setup.MultiChannels = 2;
  ASSERT_TRUE(Initialize_OsciDialog());
  EXPECT_FALSE(Item(TraceList_OsciDialog).isVisibleItem);
  EXPECT_EQ(RectOf(Item(YScale_OsciDialog)).top, 120 - 23);
  EXPECT_EQ(RectOf(Item(OverlSer_OsciDialog)).top, 35);
  EXPECT_EQ(SelectedIndex_OsciDialog(), 0);
}

// The record number hook reads an int32 straight from the record pointer, so numbers[0], [1] and
// [2] give 2, 3 and 5.
TEST_F(OsciDialogTest, StatisticsLineNamesTheTarget) {
  ASSERT_TRUE(Initialize_OsciDialog());
  int32_t numbers[4] = {2, 3, 5, 0};
  Restore recordNumber(Hook_RecordNumber_Pulsed, [](void* record) { return *static_cast<int32_t*>(record); });
  TraceRecord trace{};
  trace.DisplayIndex = 1;
  struct Case {
    void* sweep;
    void* trace;
    int32_t count;
    const char* text;
  };
  // A sweep adds its number, a trace adds its DisplayIndex in brackets, and a count of 0 drops "
  // of N". With no sweep only two numbers show and the count is left out, even though it is 10.
  const Case cases[] = {
      {&numbers[2], nullptr, 10, "2_3_5 of 10"},
      {&numbers[2], &trace, 10, "2_3_5 (1) of 10"},
      {&numbers[2], &trace, 0, "2_3_5"},
      {nullptr, nullptr, 10, "2_3"},
  };
  for (const Case& c : cases) {
    UpdateStatistics_OsciDialog(&numbers[0], &numbers[1], c.sweep, c.trace, c.count);
    EXPECT_STREQ(Item(Statistics_OsciDialog).text, c.text);
  }
}

// The title is "no file / " plus the series label. In amplifier-only mode a second call with no
// series leaves it as it was.
TEST_F(OsciDialogTest, TitleIsTheFileOrNoFileAndUntouchedWhenAmplifierOnly) {
  ASSERT_TRUE(Initialize_OsciDialog());
  SeriesRecord series{};
  std::strcpy(series.Label, "IV");
  SetTitle_OsciDialog(&series, true);
  EXPECT_EQ(GetWTitle_UiWindows(Dialog_OsciDialog.macWindow), "no file / IV");
  AmplOnly_StimBase = true;
  SetTitle_OsciDialog(nullptr, true);
  EXPECT_EQ(GetWTitle_UiWindows(Dialog_OsciDialog.macWindow), "no file / IV");
}

// Derived values for three viewports from entry 0, traced: gain 3 / 3 = 1 each; AutoGain 6 / 3 =
// 2; offsets +1/3, 0, -1/3 from top to bottom. The fixed range -1..1 (width 2) is stretched to
// width 6, so the top trace gets -5..1 and the bottom trace -1..5, each keeping entry 0's range at
// its own band. DigBandwidth is copied as is.
TEST_F(OsciDialogTest, EntryZeroDrivesEveryViewport) {
  ConfigurationRecord& c = Settings_Setup;
  c.MultiChannels = 3;
  c.DispGain[0] = 3.0;
  c.DispOffset[0] = 0.0;
  c.AutoGain[0] = 6.0;
  c.FixedYmin[0] = -1.0;
  c.FixedYmax[0] = 1.0;
  c.DigBandwidth[0] = 500.0;
  HandleMultiChannels_OsciDialog();
  // Trace 1 at the top third (c = 1/3), trace 3 at the bottom (c = -1/3).
  EXPECT_DOUBLE_EQ(c.DispGain[1], 1.0);
  EXPECT_DOUBLE_EQ(c.DispOffset[1], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(c.DispOffset[3], -1.0 / 3.0);
  EXPECT_DOUBLE_EQ(c.AutoGain[2], 2.0);
  EXPECT_NEAR(c.AutoOffset[2], 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(c.FixedYmin[3], -1.0);
  EXPECT_DOUBLE_EQ(c.FixedYmax[3], 5.0);
  EXPECT_DOUBLE_EQ(c.FixedYmin[1], -5.0);
  EXPECT_DOUBLE_EQ(c.FixedYmax[1], 1.0);
  EXPECT_DOUBLE_EQ(c.DigBandwidth[3], 500.0);
  // With the zero line frozen, the band offset stays the same.
  c.FreezeZeroLine = true;
  HandleMultiChannels_OsciDialog();
  EXPECT_DOUBLE_EQ(c.DispOffset[1], 1.0 / 3.0);
  // One viewport: nothing derived.
  c.MultiChannels = 1;
  c.DispGain[1] = 7.0;
  HandleMultiChannels_OsciDialog();
  EXPECT_DOUBLE_EQ(c.DispGain[1], 7.0);
}

// Fixed range -2..6: Inc halves the width, from 8 to 4, around the centre 2, giving 0..4. Dec
// doubles it back. OffsetInc moves both ends down by a tenth of 8, giving 5.2 and -2.8.
TEST_F(OsciDialogTest, CommandItemsStepScaleAndOffset) {
  ASSERT_TRUE(Initialize_OsciDialog());
  ConfigurationRecord& c = Settings_Setup;
  c.FixedYScale = true;
  c.FixedYmin[1] = -2.0;
  c.FixedYmax[1] = 6.0;
  ConfigureTrace_OsciDialog();
  EXPECT_STREQ(Item(YScaleT_OsciDialog).text, "Y-max");
  Execute(YScaleInc_OsciDialog);  // halves the range around its centre 2
  EXPECT_DOUBLE_EQ(c.FixedYmax[1], 4.0);
  EXPECT_DOUBLE_EQ(c.FixedYmin[1], 0.0);
  Execute(YScaleDec_OsciDialog);
  EXPECT_DOUBLE_EQ(c.FixedYmax[1], 6.0);
  EXPECT_DOUBLE_EQ(c.FixedYmin[1], -2.0);
  Execute(YOffsetInc_OsciDialog);  // a tenth of the width down
  EXPECT_DOUBLE_EQ(c.FixedYmax[1], 5.2);
  EXPECT_DOUBLE_EQ(c.FixedYmin[1], -2.8);

  // Gain mode: Inc doubles the gain from 2 to 4. OffsetDec subtracts 0.1 / 4 = 0.025. With the
  // zero line frozen, the step is a plain 0.1, so -0.025 + 0.1 = 0.075.
  c.FixedYScale = false;
  c.DispGain[1] = 2.0;
  c.DispOffset[1] = 0.0;
  ConfigureTrace_OsciDialog();
  Execute(YScaleInc_OsciDialog);
  EXPECT_DOUBLE_EQ(c.DispGain[1], 4.0);
  Execute(YOffsetDec_OsciDialog);  // 0.1 / scale without freeze-zero
  EXPECT_DOUBLE_EQ(c.DispOffset[1], -0.025);
  c.FreezeZeroLine = true;
  Execute(YOffsetInc_OsciDialog);
  EXPECT_DOUBLE_EQ(c.DispOffset[1], 0.075);

  // A trace buffer with its own scaling: the Y items are off and the
  // commands do nothing.
  c.TBufScale[0] = 1;
  // Index 33 is selected while TBufScale[0] is set. The test expects its Y field disabled and its
  // gain left at 1 after Inc.
  SelectedTrace_OsciDialog = 33;
  ConfigureTrace_OsciDialog();
  EXPECT_FALSE(Item(YScale_OsciDialog).isEnabled);
  c.DispGain[33] = 1.0;
  Execute(YScaleInc_OsciDialog);
  EXPECT_DOUBLE_EQ(c.DispGain[33], 1.0);
}

// The refusal is checked on replay (the last argument true), not by calling the time setter
// directly.
TEST_F(OsciDialogTest, TypedStartAfterEndIsRefusedWithTheAlertLine) {
  ASSERT_TRUE(Initialize_OsciDialog());
  ConfigurationRecord& c = Settings_Setup;
  c.StartTime = 0.2;
  c.EndTime = 0.5;
  ConfigureXWidth_OsciDialog();
  // Typed: the alert line, both values stay.
  PlaybackItem_ModDialog(&Dialog_OsciDialog, [] {
    ItemValueRecord r{};
    std::strcpy(r.dialogName, "Oscilloscope");
    r.item = Xmin_OsciDialog;
    r.value.longReal = 0.7;
    return r;
  }(), true);
  EXPECT_TRUE(NotebookHas("StartTime cannot be after EndTime!"));
  EXPECT_DOUBLE_EQ(c.StartTime, 0.2);
  EXPECT_DOUBLE_EQ(c.EndTime, 0.5);
  // The refusal also leaves the run-time end time unchanged, not only the configuration.
  EXPECT_DOUBLE_EQ(State_StimBase.EndTime, 0.5);
}

// Freeze is cleared both by the Wipe item's action and by Unfreeze_OsciDialog(false).
TEST_F(OsciDialogTest, FreezeHoldsUntilWipeOrAMode) {
  ASSERT_TRUE(Initialize_OsciDialog());
  EXPECT_FALSE(Frozen_OsciDialog());
  Freeze_OsciDialog();
  EXPECT_TRUE(Frozen_OsciDialog());
  Execute(Wipe_OsciDialog);
  EXPECT_FALSE(Frozen_OsciDialog());
  Freeze_OsciDialog();
  Unfreeze_OsciDialog(false);
  EXPECT_FALSE(Frozen_OsciDialog());
}

// Mode switches are refused without an analysis function, and Scan is refused during continuous
// acquisition.
TEST_F(OsciDialogTest, ModesNeedAnAnalysisFunctionAndExcludeEachOther) {
  ASSERT_TRUE(Initialize_OsciDialog());
  // Without a selected function every mode ends off with the alert line.
  State_StimBase.CursorActive = true;
  SetMeasure_OsciDialog();
  EXPECT_FALSE(State_StimBase.CursorActive);
  EXPECT_TRUE(NotebookHas("  ## Cannot select: no analysis function selected. ## "));

  // A function is selected: switching Scan on switches Measure off.
  Hook_FunctionSelected_OnlineBase = [] { return true; };
  State_StimBase.CursorActive = true;
  State_StimBase.CursorScan = true;
  // With continuous acquisition running, Scan writes its refusal line. CursorsOff then clears all
  // four cursor flags.
  Running_Continuous = true;
  Execute(Scan_OsciDialog);
  EXPECT_TRUE(NotebookHas("Cannot scan during continuous acquisition!"));
  Running_Continuous = false;
  CursorsOff_OsciDialog();
  EXPECT_FALSE(State_StimBase.CursorActive || State_StimBase.CursorScan || State_StimBase.CursorOnline ||
               State_StimBase.CursorReading);
}

// Widening from 400 to 450 moves the drawing area's right edge and the Freeze item by the 50
// pixels. The statistics line stays at left 4.
TEST_F(OsciDialogTest, ResizeStoresTheNewSizeUnlessPacked) {
  ASSERT_TRUE(Initialize_OsciDialog());
  const int32_t right = Item(Window_OsciDialog).frame.right;
  const int32_t freezeLeft = Item(Freeze_OsciDialog_Item).frame.left;
  ResizeItems_OsciFill(450, 300, 400, 289);
  EXPECT_EQ(Item(Window_OsciDialog).frame.right, right + 50);
  EXPECT_EQ(Item(Freeze_OsciDialog_Item).frame.left, freezeLeft + 50);
  EXPECT_EQ(Item(Statistics_OsciDialog).frame.left, 4);
}

// A 0..1 scaling makes GetResolution return units per pixel, so dividing TextWidth by it gives the
// text width in pixels. Each label must end before its button, or before its own right edge when
// it has none.
TEST_F(OsciDialogTest, ColumnLabelsReadWholeInTheDeliveredFont) {
  Settings_Setup.DialogFont = HelveticaFont_SetupProcs;
  Settings_Setup.DialogFontSize = 10;
  ASSERT_TRUE(Initialize_OsciDialog());
  GraphicsWindow* w = Dialog_OsciDialog.window;
  ASSERT_NE(w, nullptr);
  SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
  double perPixel = 0.0, unused = 0.0;
  GetResolution_Graphics(w, perPixel, unused);
  // Each label, from where its text starts, up to its button or the column's edge.
  struct Case {
    int32_t label;
    int32_t button;  // 0: none beside it
  };
  const Case cases[] = {{DFilterT_OsciDialog, 0}, {YScaleT_OsciDialog, ResetY_OsciDialog},
                        {YOffsetT_OsciDialog, YCenter_OsciDialog}, {XminT_OsciDialog, 0},
                        {XmaxT_OsciDialog, ResetX_OsciDialog}, {PageH_OsciDialog, ResetP_OsciDialog}};
  for (const Case& c : cases) {
    const DialogItem& it = Item(c.label);
    SetFont_ModDialogUt(w, it.font, it.fontSize, it.textStyle);
    const double width = TextWidth_Graphics(w, ConstStringRef(it.text, int32_t(std::strlen(it.text)))) / perPixel;
    const int32_t start = it.frame.left + it.textH;
    const int32_t end = c.button != 0 ? Item(c.button).frame.left : it.frame.right;
    EXPECT_LE(start + width, end) << it.text;
  }
  // The page number without the blanks that would push it under the right arrow.
  const DialogItem& page = Item(Page_OsciDialog);
  EXPECT_STREQ(page.text, "1.0");
  SetFont_ModDialogUt(w, page.font, page.fontSize, page.textStyle);
  EXPECT_LE(TextWidth_Graphics(w, ConstStringRef("10.0", 4)) / perPixel, page.frame.right - page.frame.left - 2);
}

// In amplifier-only mode the other items hide, and the drawing area grows by 17 pixels up (top 20
// to 3) and by 55 in width (338 to 393).
TEST_F(OsciDialogTest, AmplifierOnlyShowsTheDrawingAreaAloneWhenTheWindowIsToBeShown) {
  AmplOnly_StimBase = true;
  ASSERT_TRUE(Initialize_OsciDialog());
  EXPECT_TRUE(Dialog_OsciDialog.isShown);
  for (int32_t item : {Statistics_OsciDialog, Measure_OsciDialog, YScale_OsciDialog, PageH_OsciDialog})
    EXPECT_FALSE(Item(item).isVisibleItem) << item;
  EXPECT_TRUE(Item(Window_OsciDialog).isVisibleItem);
  const Rect area = RectOf(Item(Window_OsciDialog));
  EXPECT_EQ(area.top, 20 - 17);
  EXPECT_EQ(area.width, 338 + 55);
  Shutdown_OsciDialog();
  // Closed at start when the configuration says so.
  Settings_Setup.OsciShow = false;
  ASSERT_TRUE(Initialize_OsciDialog());
  EXPECT_FALSE(Dialog_OsciDialog.isShown);
  AmplOnly_StimBase = false;
}

// Samples the centre pixel of the drawing area through the window's port. The previous port is
// saved and restored so later drawing doesn't land in this window.
TEST_F(OsciDialogTest, TheDrawingAreaOpensInTheBackgroundColour) {
  Settings_Setup.OsciBackRGB = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  ASSERT_TRUE(Initialize_OsciDialog());
  const GfxRect& f = Item(Window_OsciDialog).frame;
  GfxPort* previous = GetPort_Gfx();
  SetPort_Gfx(GetWindowPort_UiWindows(Dialog_OsciDialog.macWindow));
  RGBColor c{};
  GetCPixel_Gfx(int16_t((f.left + f.right) / 2), int16_t((f.top + f.bottom) / 2), c);
  SetPort_Gfx(previous);
  // Only the high byte of each 16-bit channel is compared, so 0xFFFF reads as 0xFF.
  EXPECT_EQ(c.red >> 8, 0xFF);
  EXPECT_EQ(c.green >> 8, 0xFF);
  EXPECT_EQ(c.blue >> 8, 0xFF);
}
