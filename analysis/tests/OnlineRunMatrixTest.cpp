/*
 * These tests cover the analysis result matrix and the point ring of each graph. The fixture's
 * method has two functions of kind 28, used as X and Y of graph 0's first entry. Store puts one
 * sweep's values into the matrix through PutResults and then copies them into graph 0's ring. The
 * tests read points back through ForEachDo_OnlineRun, via Xs and Ys, and through the graph
 * descriptor's indices and ranges. OnlineRunWrap adds a fixed X range of 0..10 with page wrapping,
 * stored through the scaling path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/tests/OnlinePool.h"
#include "platform/ui/UiResponder.h"

namespace {

// NaN stands for a missing result.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A method of two functions (X and Y of graph 0's first entry).
class OnlineRunMatrix : public OnlinePool {
 protected:
  void SetUp() override {
    OnlinePool::SetUp();
    x = AddFunction(28);
    y = AddFunction(28);
    ShowGraph(0, 1, {{1, 2}});
  }
  // Stores one sweep's (x, y) as a point of graph g.
  bool Store(double xv, double yv, bool restart = false, int32_t g = 0) {
    PutResults({xv, yv});
    return StoreFunctionResultsToGraph_OnlineRun(nullptr, 1, g, restart);
  }
  GraphDescriptor& D(int32_t g = 0) { return GraphDescr_OnlineGraphs[g]; }
  FunctionRecord* x = nullptr;
  FunctionRecord* y = nullptr;
};

TEST_F(OnlineRunMatrix, TheResultMatrixKeepsTheLastSweepWithinOnlineResults) {
  // Reallocating with one result also sets OnlineResults to 1.
  ASSERT_TRUE(ReallocateMatrix_OnlineRun(Settings_Setup.OnlineSweeps, 1));
  EXPECT_EQ(Settings_Setup.OnlineResults, 1);
  EXPECT_EQ(ResultMatrixSize_OnlineRun, 8);
  // The first function's target 3 sends its result to Settings_Setup.Value[2], which is checked
  // below as 7.5.
  x->TargetValue = 3;
  y->TargetValue = 0;
  PutResults({7.5, 9.0});
  EXPECT_EQ(GetLastResult_OnlineRun(1), 7.5);
  // The second function lies beyond "OnlineResults": not kept.
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(2)));
  // Numbers below 1 read as NaN, like numbers beyond the kept results.
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(0)));
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(-3)));
  EXPECT_EQ(Settings_Setup.Value[2], 7.5);
  ClearResultMatrix_OnlineRun();
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(1)));
  // A configuration that names more results than the matrix holds reads and
  // writes only what was allocated.
  Settings_Setup.OnlineResults = 1000;
  PutResults({1.0, 2.0});
  EXPECT_EQ(GetLastResult_OnlineRun(1), 1.0);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(2)));
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(500)));
}

TEST_F(OnlineRunMatrix, AMatrixThatCannotBeAllocatedKeepsTheOldOne) {
  PutResults({1.0, 2.0});
  // A count that cannot be had: the notebook says so, the matrix stays.
  EXPECT_FALSE(ReallocateMatrix_OnlineRun(Settings_Setup.OnlineSweeps, std::numeric_limits<int32_t>::max()));
  EXPECT_TRUE(NotebookHas("Allocating Analysis storage failed"));
  EXPECT_EQ(Settings_Setup.OnlineResults, 60);
  EXPECT_EQ(GetLastResult_OnlineRun(2), 2.0);
  // Without a matrix the same failure is a modal alert.
  Shutdown_OnlineRun();
  // With no scratch heap and no matrix, initialising fails with a modal alert instead. The heap is
  // put back for teardown.
  State_StimBase.ScratchHeap = nullptr;
  EXPECT_FALSE(Initialize_OnlineRun());
  EXPECT_EQ(LastAlert(), "Allocating Analysis storage failed");
  State_StimBase.ScratchHeap = scratch;
}

TEST_F(OnlineRunMatrix, TheHundredAndFirstSweepOverwritesPointZero) {
  // The ring holds OnlineSweeps = 100 points, so sweep 101 (i = 100) lands in slot 0. NewestIndex
  // becomes 0 and LastIndex stays 99.
  for (int32_t i = 0; i < 101; ++i) ASSERT_TRUE(Store(i, 10.0 * i, i == 0));
  EXPECT_EQ(D().NewestIndex, 0);
  EXPECT_EQ(D().LastIndex, 99);
  EXPECT_EQ(Capacity_OnlineRun(0), 100);
  const std::vector<double> xs = Xs(0);
  ASSERT_EQ(xs.size(), 100u);
  // Oldest to newest: points 1..99, then point 0 holding the 101st sweep.
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(xs[i], i + 1);
  int32_t index = -1;
  int32_t state = 0;
  // With false and a start index of -1, iteration gives only slot 0, the newest, and then ends.
  ASSERT_TRUE(ForEachDo_OnlineRun(0, false, index, state));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(ForEachDo_OnlineRun(0, false, index, state));
}

// With OnlineExtend, a full ring grows by 1024 points instead of overwriting. So 100 becomes 1124,
// then 2148. The earliest point, 0, is never lost.
TEST_F(OnlineRunMatrix, AnExtendingBufferGrowsBy1024Points) {
  Settings_Setup.OnlineExtend = true;
  for (int32_t i = 0; i < 101; ++i) ASSERT_TRUE(Store(i, i, i == 0));
  EXPECT_EQ(Capacity_OnlineRun(0), 1124);
  // ValuesSize counts bytes: the capacity times PointSize_OnlineRun.
  EXPECT_EQ(D().ValuesSize, 1124 * PointSize_OnlineRun);
  for (int32_t i = 101; i < 1124; ++i) ASSERT_TRUE(Store(i, i));
  EXPECT_EQ(Capacity_OnlineRun(0), 1124);
  EXPECT_EQ(D().NewestIndex, 1123);
  ASSERT_TRUE(Store(1124, 1124));
  EXPECT_EQ(Capacity_OnlineRun(0), 2148);
  const std::vector<double> xs = Xs(0);
  ASSERT_EQ(xs.size(), 1125u);
  EXPECT_EQ(xs.front(), 0.0);
  EXPECT_EQ(xs.back(), 1124.0);
}

TEST_F(OnlineRunMatrix, AShrunkRingKeepsBothIndicesInside) {
  // After 106 stores, sweeps 100..105 sit in slots 0..5. So NewestIndex is 5 and LastIndex is 99.
  for (int32_t i = 0; i < 106; ++i) ASSERT_TRUE(Store(i, i, i == 0));
  ASSERT_EQ(D().NewestIndex, 5);
  ASSERT_EQ(D().LastIndex, 99);
  // Shrinking to 50 keeps NewestIndex at 5 and clamps LastIndex to 49. The iteration then gives
  // exactly 50 points.
  ASSERT_TRUE(AllocateValues_OnlineRun(0, 50, false));
  EXPECT_EQ(Capacity_OnlineRun(0), 50);
  EXPECT_EQ(D().NewestIndex, 5);
  EXPECT_EQ(D().LastIndex, 49);
  // Every point the iteration gives lies in the new block.
  EXPECT_EQ(Xs(0).size(), 50u);
  // Smaller than "Max. Sweep Redrawn": refused with the alert, nothing changes.
  EXPECT_FALSE(AllocateValues_OnlineRun(0, 5, false));
  EXPECT_EQ(LastAlert(), "\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\"");
  EXPECT_EQ(Capacity_OnlineRun(0), 50);
}

TEST_F(OnlineRunMatrix, NewSweepCountsFreeTheBuffersAndTheirPoints) {
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(Store(i, i, i == 0));
  // A new sweep count frees graph 0's values, which leaves no points. The next store allocates a
  // ring of the new 200.
  ASSERT_TRUE(ReallocateMatrix_OnlineRun(200, Settings_Setup.OnlineResults));
  EXPECT_EQ(Settings_Setup.OnlineSweeps, 200);
  EXPECT_EQ(D().Values, nullptr);
  EXPECT_TRUE(Xs(0).empty());
  ASSERT_TRUE(Store(5, 5));
  EXPECT_EQ(Capacity_OnlineRun(0), 200);
  EXPECT_EQ(Xs(0), std::vector<double>{5.0});
}

TEST_F(OnlineRunMatrix, AnEntryIsSkippedOnlyUntilOneOfThePointIsStored) {
  // Entry 0 is switched off. Entries 2 and 3 copy it, so both plot against X function 1, with Y
  // functions 2 and 3.
  AddFunction(28);  // 3: a second Y
  method->Graphs[0].Entries[0].Active = false;
  method->Graphs[0].Entries[2] = method->Graphs[0].Entries[0];
  method->Graphs[0].Entries[2].Active = true;
  method->Graphs[0].Entries[3] = method->Graphs[0].Entries[2];
  method->Graphs[0].Entries[3].YFunction = 3;
  struct Case {
    double y2, y3;
    bool stored;
  };
  // A point is stored when at least one Y is valid, and its missing Y stays NaN. When both are
  // NaN, the whole point is dropped.
  const Case cases[] = {{NaN, 4.0, true}, {2.0, NaN, true}, {NaN, NaN, false}};
  bool restart = true;
  for (const Case& c : cases) {
    PutResults({1.0, c.y2, c.y3});
    const int32_t before = D().NewestIndex;
    ASSERT_TRUE(StoreFunctionResultsToGraph_OnlineRun(nullptr, 1, 0, restart));
    restart = false;
    if (!c.stored) {
      EXPECT_EQ(D().NewestIndex, before) << "the point is dropped";
      continue;
    }
    const int32_t i = D().NewestIndex;
    EXPECT_EQ(std::isnan(GetResult_Y_OnlineRun(i, 0, 2)), std::isnan(c.y2));
    EXPECT_EQ(std::isnan(GetResult_Y_OnlineRun(i, 0, 3)), std::isnan(c.y3));
  }
  // Two points were kept, in slots 0 and 1.
  EXPECT_EQ(D().LastIndex, 1);
  // A restart that keeps nothing leaves the buffer empty.
  PutResults({1.0, NaN, NaN});
  ASSERT_TRUE(StoreFunctionResultsToGraph_OnlineRun(nullptr, 1, 0, true));
  EXPECT_EQ(D().NewestIndex, -1);
  EXPECT_EQ(D().LastIndex, -1);
}

TEST_F(OnlineRunMatrix, ADroppedPointAfterTheWrapKeepsTheRing) {
  // With the ring full at 100, a dropped sweep must not advance NewestIndex. Otherwise it would
  // overwrite the oldest point, 0.
  for (int32_t i = 0; i < 100; ++i) ASSERT_TRUE(Store(i, i, i == 0));
  ASSERT_TRUE(Store(NaN, NaN));
  EXPECT_EQ(D().NewestIndex, 99);
  EXPECT_EQ(D().LastIndex, 99);
  const std::vector<double> xs = Xs(0);
  ASSERT_EQ(xs.size(), 100u);
  EXPECT_EQ(xs.front(), 0.0) << "the oldest point is not overwritten by a dropped sweep";
}

TEST_F(OnlineRunMatrix, NormalisedGraphsKeepRawValuesAndNormaliseWhenRead) {
  // Mode 1 divides by the largest Y when a point is read: 2/4, 4/4 and 1/4. The raw Y stays 4.0 in
  // point 1.
  method->Graphs[0].Normalize = 1;
  const double ys[] = {2.0, 4.0, 1.0};
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(Store(i, ys[i], i == 0));
  EXPECT_EQ(Ys(0), (std::vector<double>{0.5, 1.0, 0.25}));
  EXPECT_EQ(Point_OnlineRun(0, 1)->Slots[0].Value.Y, 4.0);
  // Mode 2: a single value has no range yet (0/0), two values span 0..1.
  method->Graphs[0].Normalize = 2;
  ASSERT_TRUE(Store(0, 3.0, true));
  EXPECT_TRUE(std::isnan(Ys(0)[0]));
  ASSERT_TRUE(Store(1, 5.0));
  ASSERT_TRUE(Store(2, 4.0));
  EXPECT_EQ(Ys(0), (std::vector<double>{0.0, 1.0, 0.5}));
}

TEST_F(OnlineRunMatrix, SortedEntriesStayInXOrderAndAskForAFullRedraw) {
  // With Sort, point 1 lands before 3 and the earlier drawing no longer matches. So a clear and a
  // redraw of all points are requested.
  method->Graphs[0].Sort = true;
  ASSERT_TRUE(Store(3, 30, true));
  ASSERT_TRUE(Store(1, 10));
  EXPECT_TRUE(D().ClearPending);
  EXPECT_TRUE(D().DrawAllPoints);
  ASSERT_TRUE(Store(2, 20));
  EXPECT_EQ(Xs(0), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Ys(0), (std::vector<double>{10, 20, 30}));
}

TEST_F(OnlineRunMatrix, AutomaticRangesFollowTheValidValues) {
  struct Case {
    std::vector<double> xs;
    uint8_t axis;
    bool includeZero;
    double min, max;
  };
  // Each case gives the stored X values, the axis type, the IncludeZero flag, and the expected
  // range. A single value 5 widens to 4.5..5.5, and a single 0 gives 0..1. Axes 1 and 3 leave out
  // values they cannot take: -2 and 0 on the log axis, -4 on axis 3. The range stays in the
  // values' own units, for example 10..100.
  const Case cases[] = {
      {{5.0}, 0, false, 4.5, 5.5},
      {{0.0}, 0, false, 0.0, 1.0},
      {{-2.0, 0.0, 10.0, 100.0}, 1, false, 10.0, 100.0},  // a log axis ignores 0 and below
      {{3.0, 5.0}, 0, true, 0.0, 5.0},
      {{-5.0, -3.0}, 0, true, -5.0, 0.0},
      {{-4.0, 0.0, 4.0}, 3, false, 0.0, 4.0},
  };
  for (const Case& c : cases) {
    method->Graphs[0].XScaling.AxisType = c.axis;
    method->Graphs[0].XScaling.IncludeZero = c.includeZero;
    for (size_t i = 0; i < c.xs.size(); ++i) ASSERT_TRUE(Store(c.xs[i], 1.0, i == 0));
    // ScaleChanged is cleared first, so the assertion below shows that this check set it.
    D().ScaleChanged = false;
    EXPECT_TRUE(CheckXminXmax_OnlineRun(0, true));
    EXPECT_EQ(D().XMin, c.min) << c.xs.size();
    EXPECT_EQ(D().XMax, c.max) << c.xs.size();
    EXPECT_TRUE(D().ScaleChanged);
    // The automatic range goes into the scaling.
    EXPECT_EQ(method->Graphs[0].XScaling.Min, c.min);
    // Once the range is in place, checking again without new points reports no change.
    if (c.xs.size() > 1) {
      EXPECT_FALSE(CheckXminXmax_OnlineRun(0, true)) << "nothing changed the second time";
    }
  }
}

TEST_F(OnlineRunMatrix, AFixedRangeKeepsItsScalingAndACentredOneFollowsTheFirstPoint) {
  GraphRecord& g = method->Graphs[0];
  // ScaleMode 0 fixes Y to -1..3, even though the point's 7 lies outside that range.
  g.YScaling.ScaleMode = 0;
  g.YScaling.Min = -1.0;
  g.YScaling.Max = 3.0;
  ASSERT_TRUE(Store(0.0, 7.0, true));
  EXPECT_TRUE(CheckYminYmax_OnlineRun(0, true));
  EXPECT_EQ(D().YMin, -1.0);
  EXPECT_EQ(D().YMax, 3.0);
  EXPECT_FALSE(CheckYminYmax_OnlineRun(0, false));
  g.YScaling.Centered = true;
  // A centred fixed range keeps its width of 4 but centres on the first point's 7. That gives 5..9
  // in the descriptor only.
  EXPECT_TRUE(CheckYminYmax_OnlineRun(0, false));
  EXPECT_EQ(D().YMin, 5.0);
  EXPECT_EQ(D().YMax, 9.0);
  EXPECT_EQ(g.YScaling.Min, -1.0) << "fixed values are never overwritten";
}

TEST_F(OnlineRunMatrix, AxisTransformsAndTheirValidValues) {
  struct Case {
    double v;
    uint8_t axis;
    bool valid;
    double t;
  };
  // Each case pairs a value and axis type with whether the value is valid and, if so, its
  // transform. The valid values fit log10 for type 1, the reciprocal for 2, the square root for 3,
  // the square for 4, and the value itself for 0.
  const Case cases[] = {{100.0, 1, true, 2.0}, {0.0, 1, false, 0}, {-1.0, 1, false, 0}, {4.0, 2, true, 0.25},
                        {0.0, 2, false, 0},    {16.0, 3, true, 4.0}, {-4.0, 3, false, 0}, {-3.0, 4, true, 9.0},
                        {-3.0, 0, true, -3.0}, {NaN, 0, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CheckValidAxisValue_OnlineRun(c.v, c.axis), c.valid) << c.v << " on " << int(c.axis);
    if (c.valid) {
      EXPECT_DOUBLE_EQ(TransformToAxisType_OnlineRun(c.v, c.axis), c.t);
    }
  }
  // Transforming NaN on a log axis gives NaN back.
  EXPECT_TRUE(std::isnan(TransformToAxisType_OnlineRun(NaN, 1)));
}

class OnlineRunWrap : public OnlineRunMatrix {
 protected:
  void SetUp() override {
    OnlineRunMatrix::SetUp();
    GraphRecord& g = method->Graphs[0];
    // Both axes are fixed, X runs 0..10, and Wrap 1 is on. SetActive must report w1 true, and
    // Cleared is reset so the tests start from a known flag.
    g.XScaling.ScaleMode = 0;
    g.YScaling.ScaleMode = 0;
    g.XScaling.Min = 0.0;
    g.XScaling.Max = 10.0;
    g.Wrap = 1;
    bool w1 = false;
    bool w2 = false;
    SetActive_OnlineRun(w1, w2);
    ASSERT_TRUE(w1);
    Cleared_OnlineRun = false;
  }
  void Sweep(double xv, bool newSeries = false) {
    PutResults({xv, 1.0});
    // Each sweep stores one point (xv, 1.0) through the scaling path, which is where page wrapping
    // is decided.
    ScaleAndStoreOneGraph_OnlineRun(nullptr, 1, 0, newSeries, false, false, true);
  }
};

TEST_F(OnlineRunWrap, APointBeyondTheFixedRangeStartsItsPage) {
  Sweep(3.0, true);
  // 23 lies on page (23-0)/10 = 2, so the shown range becomes 20..30. Wrap 1 wipes the page, and
  // only 23 is kept.
  Sweep(23.0);
  EXPECT_EQ(D().XPage, 2);
  EXPECT_EQ(D().XMin, 20.0);
  EXPECT_EQ(D().XMax, 30.0);
  EXPECT_TRUE(D().ClearPending);
  // The wiped page starts with the point that moved it.
  EXPECT_EQ(Xs(0), std::vector<double>{23.0});
  // Wrap 2 keeps the older pages' points and folds them when drawing.
  method->Graphs[0].Wrap = 2;
  Sweep(35.0);
  EXPECT_EQ(D().XPage, 3);
  EXPECT_TRUE(D().PageWrapped);
  EXPECT_EQ(Xs(0), (std::vector<double>{23.0, 35.0}));
}

TEST_F(OnlineRunWrap, PagesCountFromTheRangeMinimumAndAZeroWidthNeverWraps) {
  struct Case {
    double min, max, x;
    int32_t page;
    double shownMin;
  };
  // The cases: over 5..15, x = 27 gives (27-5)/10 = 2.2, so page 2 shown from 25. Over 0..10, x =
  // -3 gives -0.3, rounded down to page -1, shown from -10. x = 30 lies exactly on a boundary and
  // starts page 3.
  const Case cases[] = {{5.0, 15.0, 27.0, 2, 25.0}, {0.0, 10.0, -3.0, -1, -10.0}, {0.0, 10.0, 30.0, 3, 30.0}};
  for (const Case& c : cases) {
    method->Graphs[0].XScaling.Min = c.min;
    method->Graphs[0].XScaling.Max = c.max;
    D().XMin = c.min;
    D().XMax = c.max;
    D().XPage = 0;
    // Each case begins a new series inside page 0, then stores the point under test.
    Sweep(c.min + 1.0, true);
    Sweep(c.x);
    EXPECT_EQ(D().XPage, c.page) << c.x;
    EXPECT_EQ(D().XMin, c.shownMin) << c.x;
    EXPECT_EQ(WrapPage_OnlineRun(c.x, c.min, c.max - c.min), c.page);
  }
  // A zero-width range never wraps, even for 1e9. WrapPage also gives 0 for a negative width.
  method->Graphs[0].XScaling.Min = 4.0;
  method->Graphs[0].XScaling.Max = 4.0;
  D().XPage = 0;
  Sweep(1e9);
  EXPECT_EQ(D().XPage, 0);
  EXPECT_FALSE(WrapOne_OnlineRun(0));
  EXPECT_EQ(WrapPage_OnlineRun(1e9, 4.0, 0.0), 0);
  EXPECT_EQ(WrapPage_OnlineRun(1e9, 0.0, -1.0), 0);
}

TEST_F(OnlineRunMatrix, GraphsOfAWindowWithSharedXTakeTheFirstGraphsRange) {
  ShowGraph(1, 1, {{1, 2}});
  ShowGraph(2, 2, {{1, 2}});
  // With window 1 shared, graph 1 takes graph 0's X maximum of 10 and writes it into its scaling.
  // Graph 2 sits in window 2 and keeps 5.
  method->SharedX[0] = true;
  D(0).XMin = 0.0;
  D(0).XMax = 10.0;
  D(1).XMin = 0.0;
  D(1).XMax = 5.0;
  D(2).XMin = 0.0;
  D(2).XMax = 5.0;
  CombineSharedXaxis_OnlineRun(1);
  EXPECT_EQ(D(1).XMax, 10.0);
  EXPECT_TRUE(D(1).ScaleChanged);
  EXPECT_EQ(method->Graphs[1].XScaling.Max, 10.0);
  EXPECT_EQ(D(2).XMax, 5.0) << "window 2 is not touched";
  // A fixed reference axis shares nothing.
  method->Graphs[0].XScaling.ScaleMode = 0;
  D(1).XMax = 5.0;
  CombineSharedXaxis_OnlineRun(1);
  EXPECT_EQ(D(1).XMax, 5.0);
}

}  // namespace
