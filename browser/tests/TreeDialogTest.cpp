/*
 * Drives the tree dialog through the simulated world. Build takes, for each group, the sweep count
 * of each series plus the traces per sweep, and Box(level, row) clicks the box at that column and
 * row. The tests cover selection, replay, marking, collapsing, stepping and held scrolling, level
 * limits and a narrowed window. They also cover scroll clicks queued during a replay and a picture
 * checked pixel by pixel by a Python script.
 */
#include "browser/TreeDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser/tests/BrowserWorld.h"
#include "platform/sys/SysClock.h"

namespace {

class TreeDialogTest : public world::BrowserWorld {};

constexpr uint16_t Shift = ShiftKey_UiEvents;
constexpr uint16_t Control = ControlKey_UiEvents;

TEST_F(TreeDialogTest, AClickSelectsADoubleClickReplaysAndShiftMarks) {
  // Group 1 has series of 3 and 2 sweeps and group 2 one series of 2 sweeps, with two traces a
  // sweep.
  Build({{3, 2}, {2}}, 2);
  OpenFile();
  Show();
  ASSERT_NE(View(), nullptr);
  ASSERT_TRUE(View()->Valid);
  // The group on row 1; its first series and sweep share the row.
  Click(Box(3, 1));
  Run();
  EXPECT_EQ(Trees().LastSelection, At({1, 1, 1}));
  EXPECT_EQ(Trees().Level, 3);
  EXPECT_EQ(Trees().Sweep, At({1, 1, 1}));
  EXPECT_FALSE(Trees().LastValid) << "a single click only updates the target";
  // The second sweep, below the first one's two traces, with a double click: replayed.
  DoubleClick(Box(3, 3));
  Run();
  EXPECT_EQ(Trees().LastSelection, At({1, 1, 2}));
  EXPECT_TRUE(Trees().LastValid);
  EXPECT_EQ(Trees().LastSweep, At({1, 1, 2}));
  // Shift marks the clicked sweep with its traces; control unmarks it.
  Click(Box(3, 5), Shift);
  Run();
  EXPECT_TRUE(GetMark_Tree(At({1, 1, 3})));
  EXPECT_TRUE(GetMark_Tree(At({1, 1, 3, 2})));
  EXPECT_FALSE(GetMark_Tree(At({1, 1, 2})));
  Click(Box(3, 5), Control);
  Run();
  EXPECT_FALSE(GetMark_Tree(At({1, 1, 3})));
}

TEST_F(TreeDialogTest, ShiftAndControlTogglesTheChildren) {
  Build({{3, 2}}, 2);
  OpenFile();
  Show();
  void* series = At({1, 1});
  ASSERT_TRUE(GetShowChildren_Tree(series));
  // The same Shift and Control click on a series box turns its children off, and a second click
  // turns them on again.
  Click(Box(2, 1), uint16_t(Shift | Control));
  Run();
  EXPECT_FALSE(GetShowChildren_Tree(series));
  Click(Box(2, 1), uint16_t(Shift | Control));
  Run();
  EXPECT_TRUE(GetShowChildren_Tree(series));
}

TEST_F(TreeDialogTest, DownOntoTheLastRowScrollsTheEntryToTheTop) {
  // With one trace a sweep and levels 1..3 shown, each sweep takes one row.
  Build({{30}}, 1);
  OpenFile();
  Settings_Setup.LowShow = 1;
  Settings_Setup.HighShow = 3;
  Trees().TreeViewReset = 1;
  Show();
  Click(Box(3, 1));
  Run();
  ASSERT_EQ(Trees().Level, 3);
  const int32_t rows = View()->RowCount;
  ASSERT_GT(rows, 4);
  // Starting on row 1, each Down moves one row until row rows - 1. With 10 rows, sweep 9 sits on
  // row 9, and the next Down puts sweep 10 on row 1.
  for (int32_t row = 1; row < rows - 1; ++row) {
    Click(Middle(ScrollDown_TreeDialog));
    Run();
    ASSERT_EQ(View()->SelectedRow, row + 1);
  }
  Click(Middle(ScrollDown_TreeDialog));
  Run();
  EXPECT_EQ(View()->SelectedRow, 1);
  EXPECT_EQ(Trees().LastSelection, At({1, 1, rows}));
  EXPECT_EQ(Trees().LastStart, At({1, 1, rows}));
}

TEST_F(TreeDialogTest, HoldingScrollDownRepeatsAtTheRateAndStopsAtTheEnd) {
  Build({{8}}, 1);
  OpenFile();
  Settings_Setup.ScrollRate = 0.25;
  Show();
  Click(Box(3, 1));
  Run();
  ASSERT_EQ(Trees().Sweep, At({1, 1, 1}));
  const GfxPoint p = Middle(ScrollDown_TreeDialog);
  Advance_SysClock(1.0);
  const double start = Now_SysClock();
  PostMouseMove_UiEvents(p.h, p.v, 0);
  PostMouseDown_UiEvents(p.h, p.v, 0);
  Run();
  EXPECT_EQ(Trees().Sweep, At({1, 1, 8}));
  // The first step at once, then one every 0.25 s of the program's time:
  // seven steps to the last sweep.
  const double elapsed = Now_SysClock() - start;
  // The first step comes at once, so seven steps to sweep 8 take six intervals: between 1.5 and
  // 1.75 seconds.
  EXPECT_GE(elapsed, 6 * 0.25 - 1e-9);
  EXPECT_LT(elapsed, 6 * 0.25 + 0.25);
  PostMouseUp_UiEvents(p.h, p.v, 0);
  Run();
  // "ScrollEnd" never repeats, but goes to the level's last entry at once.
  Click(Middle(ScrollHome_TreeDialog));
  Run();
  EXPECT_EQ(Trees().Sweep, At({1, 1, 1}));
  Click(Middle(ScrollEnd_TreeDialog));
  Run();
  EXPECT_EQ(Trees().Sweep, At({1, 1, 8}));
}

TEST_F(TreeDialogTest, LevelLimitsFollowEachOtherAndApplyCollapsesGroups) {
  Build({{2}, {2}}, 1);
  OpenFile();
  Settings_Setup.LowShow = 0;
  Settings_Setup.HighShow = 2;
  Settings_Setup.Tracing = 1;
  Trees().TreeViewReset = 1;
  Show();
  // Menu item 4 is level 3, so HighShow is raised to meet LowShow and Tracing is pulled up to 3.
  Choose(&Dialog_TreeDialog, LowShow_TreeDialog, 4);  // "Sweep", above "Series"
  Run();
  EXPECT_EQ(Settings_Setup.LowShow, 3);
  EXPECT_EQ(Settings_Setup.HighShow, 3);
  EXPECT_EQ(Settings_Setup.Tracing, 3) << "kept between the limits";
  EXPECT_EQ(View()->LeftLevel, 3);

  // "apply" with the groups visible only: every group collapses.
  Settings_Setup.ShowLevel = 1;
  Click(Middle(ApplyVisible_TreeDialog));
  Run();
  for (int32_t g = 1; g <= 2; ++g) EXPECT_FALSE(GetShowChildren_Tree(At({g}))) << g;
  Settings_Setup.ShowLevel = 4;
  Click(Middle(ApplyVisible_TreeDialog));
  Run();
  EXPECT_TRUE(GetShowChildren_Tree(At({2, 1})));
}

TEST_F(TreeDialogTest, ANarrowWindowIsTooSmallForTheTree) {
  Build({{1}}, 1);
  OpenFile();
  // A 24-point font makes the boxes wide enough that a 40-pixel window cannot hold one column.
  Settings_Setup.TreeFontSize = 24;
  Trees().TreeViewReset = 1;
  Show();
  // The grow box dragged to the left, as a person narrows the window.
  const GfxRect frame = world::Content(&Dialog_TreeDialog);
  // The vertical field comes first, so the point lies 5 pixels inside the bottom-right corner.
  const GfxPoint corner{int16_t(frame.bottom - 5), int16_t(frame.right - 5)};
  Advance_SysClock(1.0);
  PostMouseMove_UiEvents(corner.h, corner.v, 0);
  PostMouseDown_UiEvents(corner.h, corner.v, 0);
  PostMouseMove_UiEvents(int16_t(frame.left + 40), corner.v, 0);
  PostMouseUp_UiEvents(int16_t(frame.left + 40), corner.v, 0);
  Run();
  EXPECT_LT(world::Content(&Dialog_TreeDialog).right - world::Content(&Dialog_TreeDialog).left, 100);
  EXPECT_TRUE(NotebookHas("Window too small !!!"));
  ASSERT_NE(View(), nullptr);
  EXPECT_FALSE(View()->Valid);
}

std::vector<void*> Targets;
// Records the sweep argument of each target call, so the order in which the queued scrolls ran can
// be read back.
void NoteTarget(void*, void*, void*, void* sweep, void*, int32_t) { Targets.push_back(sweep); }

TEST_F(TreeDialogTest, ScrollClicksDuringAReplayRunInTheirOrderAfterIt) {
  Build({{6}}, 1);
  OpenFile();
  Show();
  Click(Box(3, 3));
  Run();
  ASSERT_EQ(Trees().Sweep, At({1, 1, 3}));
  // Twelve clicks while a replay runs: ten are kept, the others dropped.
  Replaying_TreeProcs = true;
  const int32_t clicks[] = {ScrollUp_TreeDialog,  ScrollUp_TreeDialog,   ScrollDown_TreeDialog,
                            ScrollHome_TreeDialog, ScrollDown_TreeDialog, ScrollEnd_TreeDialog,
                            ScrollUp_TreeDialog,  ScrollDown_TreeDialog, ScrollUp_TreeDialog,
                            ScrollUp_TreeDialog,  ScrollDown_TreeDialog, ScrollDown_TreeDialog};
  for (int32_t item : clicks) {
    Click(Middle(item));
    Run();
  }
  EXPECT_EQ(EventStackIndex_TreeDialog, EventStackSize_TreeDialog);
  // While Replaying_TreeProcs is set, clicks are stacked and the selection does not move.
  EXPECT_EQ(Trees().Sweep, At({1, 1, 3}));
  Replaying_TreeProcs = false;
  Targets.clear();
  Hook_Target_ShowPulsed = NoteTarget;
  // Each later event of the window lets the oldest kept click run.
  for (int32_t i = 0; i < 20 && EventStackIndex_TreeDialog > 0; ++i) {
    Click(Middle(LowShowH_TreeDialog));
    Run();
  }
  std::vector<void*> expected;
  // From sweep 3, the first ten clicks give Up 2, Up 1, Down 2, Home 1, Down 2, End 6, Up 5, Down
  // 6, Up 5, Up 4. The last two Downs were dropped.
  for (int32_t sweep : {2, 1, 2, 1, 2, 6, 5, 6, 5, 4}) expected.push_back(At({1, 1, sweep}));
  EXPECT_EQ(Targets, expected);
  EXPECT_EQ(EventStackIndex_TreeDialog, 0);
}

TEST_F(TreeDialogTest, ThePictureShowsBoxesKnotsConnectorsAndMarks) {
  Settings_Setup.LowShow = 1;
  Settings_Setup.HighShow = 4;
  Trees().TreeViewReset = 1;
  // The row count is read before Build so that the first series can be made one window long.
  ASSERT_NE(View(), nullptr);
  const int32_t rows = View()->RowCount;
  ASSERT_GT(rows, 8);
  // Two groups, three series, two traces a sweep: the first series longer
  // than the window, its second sweep marked (and with it its series and
  // group), its third collapsed.
  Build({{rows, 2}, {3}}, 2);
  OpenFile();
  MarkAllChildren_TreeTools(Trees(), At({1, 1, 2}), false);
  SetShowChildren_Tree(At({1, 1, 3}), false);
  Show();
  Click(Box(3, 1));
  Run();
  ASSERT_EQ(Trees().LastSelection, At({1, 1, 1}));
  ASSERT_EQ(View()->FirstShownLevel, 1);
  const TreeViewDescriptor& v = *View();
  Update_ModDialog(&Dialog_TreeDialog);
  const std::string png = SavePng(Dialog_TreeDialog, folder / "Replay.png");
  const WindowScaling& s = v.Window->WorldScaling;
  const RGBColor& e = v.EntryColor;
  const RGBColor& sel = v.SelectedColor;
  const RGBColor& line = v.LineColor;
  EXPECT_EQ(sel.red, Settings_Setup.TreeSelectRGB.red);
  EXPECT_EQ(sel.blue, Settings_Setup.TreeSelectRGB.blue);
  // The script gets the window scaling, the box geometry and the colours cut to 8 bits a channel,
  // followed by each box, knot, line and bottom it expects, given by level and row.
  char arguments[1200];
  std::snprintf(arguments, sizeof arguments,
                "'%s' --scale %.9g %.9g %.9g %.9g --box %.9g %.9g --spacing %.9g %.9g --top %.9g --inset %.9g "
                "--m %.9g --knot %.9g %.9g --rows %d --first %d --colours %d,%d,%d %d,%d,%d %d,%d,%d "
                "box:1:1:marked box:2:1:marked box:3:1:selected box:4:1:entry box:4:2:entry "
                "box:3:3:marked box:4:3:marked box:4:4:marked box:3:5:entry box:3:6:entry "
                "knot:1:1:down knot:2:1:down knot:3:1:down knot:3:5:right "
                "vline:3:1:3 vline:3:3:5 vline:4:1:2 bottom:1:1 bottom:2:1",
                png.c_str(), s.XFactor, s.XOffset, s.YFactor, s.YOffset, v.BoxWidth, v.BoxHeight, v.LevelSpacing,
                v.RowSpacing, v.TopRowY, v.FirstColumnInset, v.M, v.KnotHalfWidth, v.KnotHalfHeight, v.RowCount,
                v.FirstShownLevel, e.red >> 8, e.green >> 8, e.blue >> 8, sel.red >> 8, sel.green >> 8,
                sel.blue >> 8, line.red >> 8, line.green >> 8, line.blue >> 8);
  // The script prints "ok" only when every listed element matches the saved picture.
  EXPECT_EQ(RunPython("tree_pixels.py", arguments), "ok\n");
}

}  // namespace
