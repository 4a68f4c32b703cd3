// The "Scale Properties" dialog of the current graph, through the event queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysiseditor/tests/EditorWorld.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

// True when any notebook line contains text as a substring; an empty notebook gives false.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The dialog's items.
enum : int32_t {
  // Each value is an item's index in the dialog's items array, read through ScaleItem; numbers
  // left out belong to items these tests never touch, and a name without a value follows its
  // predecessor, so Cancel is 2 and YUnit 8.
  Done = 1, Cancel, Header, XUnit = 7, YUnit, XNice = 10, YNice, NiceH, Normalize = 16, Sort = 18, XCentered = 20,
  YCentered, CenteredH, XIncludeZero, YIncludeZero, XZLine = 26, YZLine, XLevel = 29, XScType = 32, YScType,
  XTicNr = 35, YTicNr, XGrid = 40, XGridFac, YGrid, YGridFac
};

class OnlineScaleTest : public EditorWorld {
 protected:
  DialogRecord* S() { return &Dialog_OnlineScale; }
  // Dereferences the item pointer unchecked, so only indices of items the dialog has may be
  // passed.
  const DialogItem& ScaleItem(int32_t item) { return *S()->items[item]; }
  GraphRecord& Graph(int32_t g) { return OnlineMethod_OnlineBase->Graphs[g]; }
  // The active graph and a zero scroll offset make Gr1_OnlineFill + g the row of graph g, so g
  // must lie on the first page of the graph list; ScMore_OnlineFill then opens the dialog for that
  // graph.
  void Open(int32_t g) {
    ActiveGraphIndex_OnlineBase = g;
    GraphScrollOffset_OnlineBase = 0;
    Click(Gr1_OnlineFill + g);
    Click(ScMore_OnlineFill);
    ASSERT_TRUE(S()->isVisible);
    ASSERT_TRUE(S()->isInFront);
  }
  // Clicks go to the scale dialog, not to the Analysis window that Click addresses.
  void Press(int32_t item) { ClickIn(S(), item); }
};

TEST_F(OnlineScaleTest, AnAutomaticAxisHidesCentringAndAFixedOneNiceValues) {
  GraphRecord& g = Graph(0);
  g.XScaling.ScaleMode = 1;
  g.XScaling.Centered = true;
  g.YScaling.ScaleMode = Fixed_OnlineBase;
  g.YScaling.Nice = true;
  g.YScaling.Centered = true;
  Open(0);
  // Cleared in the graph at once, before any "Done".
  EXPECT_FALSE(g.XScaling.Centered);
  EXPECT_FALSE(g.YScaling.Nice);
  EXPECT_TRUE(g.YScaling.Centered);
  // X is automatic (mode 1) and Y fixed, so each axis shows only the options its mode allows.
  struct Shown {
    int32_t item;
    bool shown;
  };
  for (const Shown s : {Shown{XCentered, false}, Shown{XNice, true}, Shown{XIncludeZero, true},
                        Shown{YCentered, true}, Shown{YNice, false}, Shown{YIncludeZero, false}})
    EXPECT_EQ(ScaleItem(s.item).isVisibleItem, s.shown) << s.item;
  // The shared nice header stays enabled while at least one axis, here X, still offers nice
  // values.
  EXPECT_TRUE(ScaleItem(NiceH).isEnabled);
  Press(Cancel);
  EXPECT_FALSE(S()->isVisible);

  // Both axes fixed: no nice values to choose.
  g.XScaling.ScaleMode = Fixed_OnlineBase;
  Open(0);
  EXPECT_FALSE(ScaleItem(NiceH).isEnabled);
  EXPECT_TRUE(ScaleItem(CenteredH).isEnabled);
  // The axis types stay free for a graph of values.
  EXPECT_TRUE(ScaleItem(XScType).isEnabled);
  // Escape, character 27, closes the dialog just as Cancel does.
  KeyIn(S(), KeyEscape_UiEvents, 27);
  EXPECT_FALSE(S()->isVisible);
}

TEST_F(OnlineScaleTest, ANormalisationHidesTheYUnitAndStoresItHidden) {
  GraphRecord& g = Graph(0);
  g.YScaling.NoUnit = false;
  Open(0);
  EXPECT_TRUE(ScaleItem(YUnit).isVisibleItem);
  // Choosing entry 1 of the normalisation list hides the Y unit at once, before Done.
  ChooseIn(S(), Normalize, 1);
  EXPECT_FALSE(ScaleItem(YUnit).isVisibleItem);
  Press(Done);
  EXPECT_FALSE(S()->isVisible);
  EXPECT_EQ(g.Normalize, 1);
  // Done stores the hidden unit as NoUnit on Y only.
  EXPECT_TRUE(g.YScaling.NoUnit);
  EXPECT_FALSE(g.XScaling.NoUnit);
  // Opened again: the unit box shows, but may not be changed.
  Open(0);
  EXPECT_TRUE(ScaleItem(YUnit).isVisibleItem);
  EXPECT_FALSE(ScaleItem(YUnit).isEnabled);
  // Choosing 0 again re-enables the unit box, yet Cancel keeps the stored Normalize of 1.
  ChooseIn(S(), Normalize, 0);
  EXPECT_TRUE(ScaleItem(YUnit).isEnabled);
  Press(Cancel);
  EXPECT_EQ(g.Normalize, 1);
}

TEST_F(OnlineScaleTest, CancelLeavesTheGraphAndDoneWritesTheLimitedValues) {
  GraphRecord& g = Graph(1);
  g.XScaling.ScaleMode = Fixed_OnlineBase;
  g.XScaling.TicNr = 5;
  g.XScaling.GridFactor = 1.0;
  std::snprintf(g.Header, sizeof g.Header, "IV");
  // A byte copy of the whole record, compared with memcmp after Cancel.
  const GraphRecord before = g;
  State_StimBase.OnlineModified = false;
  Open(1);
  Press(XZLine);
  Press(Sort);
  // These values lie outside the dialog's limits: the Done below stores 2 tic marks for the typed
  // 1 and a grid factor of 100 for the typed 500.
  TypeIn(S(), XTicNr, "1");
  TypeIn(S(), XGridFac, "500");
  TypeIn(S(), Header, "Steps");
  // Edits mark the analysis modified even though Cancel later restores the graph byte for byte.
  EXPECT_TRUE(State_StimBase.OnlineModified);
  Press(Cancel);
  EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0);

  Open(1);
  Press(XZLine);
  Press(Sort);
  TypeIn(S(), XTicNr, "1");
  TypeIn(S(), XGridFac, "500");
  TypeIn(S(), Header, "Steps");
  ChooseIn(S(), XLevel, 2);
  Press(Done);
  // Zero line and sort are toggles: one press each inverts the value found before.
  EXPECT_EQ(g.XScaling.ZeroLine, !before.XScaling.ZeroLine);
  EXPECT_EQ(g.Sort, !before.Sort);
  EXPECT_EQ(g.XScaling.TicNr, 2);
  EXPECT_EQ(g.XScaling.GridFactor, 100.0);
  EXPECT_EQ(g.XScaling.Level, 2);
  EXPECT_STREQ(g.Header, "Steps");
}

TEST_F(OnlineScaleTest, DoneWritesOnlyIntoTheGraphItWasOpenedFor) {
  GraphRecord& first = Graph(0);
  Open(0);
  Press(XGrid);
  // Another graph became current meanwhile.
  ActiveGraphIndex_OnlineBase = 2;
  const GraphRecord third = Graph(2);
  const bool grid = first.XScaling.Grid;
  Press(Done);
  // Done writes to graph 0, the graph the dialog was opened for, not to the current graph 2.
  EXPECT_NE(first.XScaling.Grid, grid);
  EXPECT_EQ(std::memcmp(&Graph(2), &third, sizeof third), 0);

  // Its method deleted meanwhile: nothing is written anywhere.
  auto* other = static_cast<MethodRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
  FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, other);
  FillDefaultFunction_OnlineProcs(static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, other)), 7);
  ActiveMethodIndex_OnlineBase = 1;
  MethodScrollOffset_OnlineBase = 0;
  UpdateOnlinePool_OnlineProcs(true);
  Click(OA1_OnlineFill + 2);
  ASSERT_EQ(OnlineMethod_OnlineBase, other);
  Open(0);
  Press(XGrid);
  // Answers the deletion's question with button 2.
  PushButton_UiResponder(2);  // "Yes"
  DoDeleteOnline_OnlineProcs();
  ASSERT_EQ(Methods(), 1);
  // After the deletion one method is left; its graph 0 is copied so Done can be shown to leave it
  // untouched.
  const GraphRecord remaining = Method(1)->Graphs[0];
  Press(Done);
  EXPECT_FALSE(S()->isVisible);
  EXPECT_EQ(std::memcmp(&Method(1)->Graphs[0], &remaining, sizeof remaining), 0);
}

TEST_F(OnlineScaleTest, AReadOnlyAnalysisRefusesEveryChange) {
  GraphRecord& g = Graph(0);
  const GraphRecord before = g;
  Open(0);
  // Made read-only while the dialog is open.
  State_StimBase.OnlineReadOnly = true;
  State_StimBase.OnlineModified = false;
  // The press is refused with a notebook message and does not set the modified flag.
  Press(XZLine);
  EXPECT_TRUE(NotebookHas("Cannot modify read-only analysis."));
  EXPECT_FALSE(State_StimBase.OnlineModified);
  Press(Done);
  EXPECT_EQ(g.XScaling.ZeroLine, before.XScaling.ZeroLine);
  // The read-only flag is global state and is cleared before the test ends.
  State_StimBase.OnlineReadOnly = false;
}

}  // namespace
