/*
 * Tests of the display's trace slots against a real data file. SetUp opens Set.dat in a test
 * folder and writes its header, then sets up a 65536-byte scratch heap, a 4096-point maximum and a
 * pulsed tree with one series 0.5 s wide. Add stores real32 values through StoreTrace_DataFile and
 * then drops the in-memory buffer, so LoadTrace_Display has to read them back from the file. All
 * the tests share the globals Settings_Setup and State_StimBase, and the file-level Selected is
 * read through the selected-trace hook.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/Continuous.h"
#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TempBuffer.h"
#include "display/Display.h"
#include "display/OsciProcs.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// A substring match over every notebook line, so a message written earlier in the same test still
// counts; a check for absence must come before the step that would log it.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// SetUp never resets this value, so the value one test sets stays in place until another test sets
// it.
int32_t Selected = 0;
int32_t SelectedCount() { return Selected; }

// An open data file with one series; its sweeps get stored real32 traces.
// The display hooks itself into the data file layer as the program does.
class DisplaySlots : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
      Settings_Setup.DispGain[i] = Settings_Setup.AutoGain[i] = 1.0;
      Settings_Setup.DrawKind[i] = Show_Display | Vector_Display;
    }
    Settings_Setup.EndTime = 1.0;
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_DataFile();
    InitModule_TempBuffer();
    InitModule_TraceBuffer();
    InstallLookups_Display();
    Hook_SelectedTrace_OsciDialog = SelectedCount;
    // This is the first-load maximum the tests depend on: a 2000-point trace loads whole, a page
    // past point 4096 loads only its own part, and a slot buffer takes 4096 x 8 bytes.
    State_StimBase.MaxSamplePoints = 4096;
    heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.ScratchSize = 65536;
    Allocate_Buffer(heap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
    const std::string dat = folder / "Set.dat";
    TreeHandle& h = State_StimBase.Trees;
    ASSERT_TRUE(Open_IOBytes(Ref(dat), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile));
    Assign_Strings(h.FilePath, Ref(dat));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    h.WritePosition = 256;
    h.ReadWrite = true;
    tree = Define_PulsedFile("TestPulsed.VN");
    void* root = Create_Tree(tree, nullptr);
    h.DataRoot = static_cast<TreeNodeHeader*>(root);
    // The series is the first child of a group under the root. At 1 ms per sample, a page 0.5 s
    // wide holds 500 points.
    series = static_cast<SeriesRecord*>(Create_Tree(tree, Create_Tree(tree, root)));
    series->PageWidth = 0.5;
  }
  void TearDown() override {
    // The handle is cleared before Shutdown_Tree frees the nodes it pointed into.
    State_StimBase.Trees.DataRoot = nullptr;
    Shutdown_TempBuffer();
    Shutdown_DataFile();
    Close_DataFile();
    Shutdown_Tree(tree);
    Delete_Buffer(heap);
  }

  SweepRecord* NewSweep() {
    auto* sweep = static_cast<SweepRecord*>(Create_Tree(tree, series));
    sweep->SweepCount = Entries_Tree(series);
    return sweep;
  }

  // A trace with that ID and count; stored with values when there are any.
  TraceRecord* Add(SweepRecord* sweep, int32_t id, int32_t count, std::vector<float> values = {}) {
    auto* t = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
    t->TraceCount = id;
    t->DisplayIndex = count;
    t->DataFormat = 2;
    t->DataScaler = t->DataFactor = 1.0;
    t->XInterval = 1e-3;
    t->YRange = 10.0;
    t->TraceAuxByte = 1;
    // The trace borrows the parameter vector only while it is stored. Its pointer and loaded count
    // are cleared before the vector is destroyed, so the trace keeps DataPoints and the copy in
    // the file.
    if (!values.empty()) {
      t->DataPoints = t->LoadedPoints = int32_t(values.size());
      t->SampleBuffer = values.data();
      EXPECT_TRUE(StoreTrace_DataFile(t, 0, false, true));
      t->SampleBuffer = nullptr;
      t->LoadedPoints = 0;
    }
    return t;
  }

  // Each value equals its index, so a loaded value shows where the load began: SampleBuffer[0] ==
  // 4500 means a start at sample 4500.
  static std::vector<float> Ramp(int32_t n) {
    std::vector<float> v(size_t(n), 0.0f);
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = float(i);
    return v;
  }

  IOTestFolder folder;
  BufferDescriptor* heap = nullptr;
  TreeDescriptor* tree = nullptr;
  SeriesRecord* series = nullptr;
};

}  // namespace

TEST_F(DisplaySlots, PagesWithinTheFirstMaximumShareOneLoadAndLaterPagesLoadTheirPart) {
  SweepRecord* sweep = NewSweep();
  // 2000 points fit under the 4096 maximum, so page 1 loads all of them into slot 1 and the
  // trace's buffer is the slot's buffer.
  TraceRecord* shortTrace = Add(sweep, 1, 1, Ramp(2000));  // 4 pages of 500 points
  const DisplaySlot& slot = State_StimBase.Displays[1];

  ASSERT_TRUE(LoadTrace_Display(series, sweep, shortTrace, true));
  EXPECT_EQ(shortTrace->LoadedPoints, 2000);
  EXPECT_EQ(slot.SlotTrace, reinterpret_cast<TreeNodeHeader*>(shortTrace));
  EXPECT_EQ(slot.SlotFirst, 0);
  EXPECT_EQ(shortTrace->SampleBuffer, slot.SlotBuffer);
  // A mark in the buffer survives the move to page 2: nothing is read again.
  static_cast<float*>(slot.SlotBuffer)[0] = -7.0f;
  // Page 2 covers 0.5..1.0 s, the points 500..999 that are already loaded.
  State_StimBase.DisplayPage = 2.0;
  ASSERT_TRUE(LoadTrace_Display(series, sweep, shortTrace, true));
  EXPECT_EQ(static_cast<float*>(slot.SlotBuffer)[0], -7.0f);
  EXPECT_DOUBLE_EQ(slot.Xstart, 0.5);
  EXPECT_DOUBLE_EQ(slot.Xend, 1.0);
  // ...while a reload does read it.
  ASSERT_TRUE(ReloadTrace_Display(series, sweep, shortTrace));
  EXPECT_EQ(static_cast<float*>(slot.SlotBuffer)[0], 0.0f);

  // Beyond the first 4096 points a page loads its own part at its true index.
  TraceRecord* longTrace = Add(sweep, 2, 2, Ramp(6000));
  // Page 10 starts at (10 - 1) x 500 = 4500, beyond the 4096 first load, so only those 500 points
  // are read and FirstLoaded records where they begin.
  State_StimBase.DisplayPage = 10.0;  // points 4500..4999
  ASSERT_TRUE(LoadTrace_Display(series, sweep, longTrace, true));
  EXPECT_EQ(longTrace->FirstLoaded, 4500);
  EXPECT_EQ(longTrace->LoadedPoints, 500);
  EXPECT_EQ(longTrace->SampleBuffer[0], 4500.0f);
  int32_t first = -1, count = -1;
  // GetDataRange_Display counts relative to the loaded part, so page 10 of the last series gives
  // first 0 and count 500.
  State_StimBase.Trees.LastSeries = reinterpret_cast<TreeNodeHeader*>(series);  // the page of the drawn series
  GetDataRange_Display(longTrace, first, count);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 500);
  EXPECT_EQ(GetTraceData_Display(series, sweep, longTrace, false), State_StimBase.Displays[2].SlotBuffer);
  // A page past the end reads nothing but the slot records the trace there.
  State_StimBase.DisplayPage = 13.0;
  ASSERT_TRUE(LoadTrace_Display(series, sweep, longTrace, true));
  EXPECT_EQ(longTrace->LoadedPoints, 0);
  EXPECT_EQ(State_StimBase.Displays[2].SlotFirst, 6000);

  // Flushing empties slot 2 (no trace, first -1), so GetTraceData_Display then returns nullptr for
  // the trace.
  FlushTrace_Display(2);
  EXPECT_EQ(State_StimBase.Displays[2].SlotTrace, nullptr);
  EXPECT_EQ(State_StimBase.Displays[2].SlotFirst, -1);
  EXPECT_EQ(GetTraceData_Display(series, sweep, longTrace, false), nullptr);
}

TEST_F(DisplaySlots, SlotRefusalsAndAcquiredSamplesCopiedIntoTheSlot) {
  int32_t bytes = 0;
  // 37 slots are refused with a notebook message and 36 are accepted.
  EXPECT_FALSE(AllocateTempBuffer_Display(37, bytes));
  EXPECT_TRUE(NotebookHas("Display - too may traces to display."));
  ASSERT_TRUE(AllocateTempBuffer_Display(36, bytes));
  EXPECT_EQ(bytes, 4096 * 8);

  SweepRecord* sweep = NewSweep();
  // This trace has no stored values, only samples in memory. Loading with false copies those
  // samples into the buffer of slot 3, its DisplayIndex.
  TraceRecord* acquired = Add(sweep, 1, 3);
  std::vector<float> samples = {1.0f, 2.0f, 3.0f};
  acquired->SampleBuffer = samples.data();
  acquired->LoadedPoints = 3;
  ASSERT_TRUE(LoadTrace_Display(series, sweep, acquired, false));
  const auto* slot = static_cast<float*>(State_StimBase.Displays[3].SlotBuffer);
  EXPECT_EQ(std::vector<float>(slot, slot + 3), samples);
  // Two refusals: a null trace, and a DisplayIndex of 40, which the allocation check above shows
  // is beyond the slots.
  EXPECT_FALSE(LoadTrace_Display(series, sweep, nullptr, true));
  acquired->DisplayIndex = 40;
  EXPECT_FALSE(LoadTrace_Display(series, sweep, acquired, false));
}

TEST_F(DisplaySlots, TracesAreFoundByIdAndCountAndLeaksByTheirLinks) {
  SweepRecord* sweep = NewSweep();
  TraceRecord* a = Add(sweep, 1, 4);
  TraceRecord* b = Add(sweep, 3, 2);  // ID 3 at position 2
  TraceRecord* leak = Add(sweep, 2, 5);
  // a names its leak by the leak's ID (TraceCount 2), and LeakTraces 1 marks it as a single leak.
  // The leak points back with LeakCount 1, a's ID.
  a->LeakCount = 2;
  a->LeakTraces = 1;
  leak->DataKind = LeakTrace_Pulsed;
  leak->LeakCount = 1;
  TraceRecord* found = nullptr;
  EXPECT_TRUE(TraceIDToTrace_Display(sweep, 3, found));
  EXPECT_EQ(found, b);
  EXPECT_TRUE(TraceCountToTrace_Display(sweep, 2, found));
  EXPECT_EQ(found, b);
  EXPECT_FALSE(TraceCountToTrace_Display(sweep, 7, found));
  EXPECT_EQ(found, nullptr);

  std::vector<TraceRecord*> walk;
  int32_t count = 0;
  while (NextTraceByTraceCount_Display(sweep, count, found)) walk.push_back(found);
  EXPECT_EQ(walk, (std::vector<TraceRecord*>{b, a, leak}));

  EXPECT_TRUE(GetLeakTrace_Display(sweep, a, found));
  EXPECT_EQ(found, leak);
  EXPECT_FALSE(NotebookHas("single leak"));
  leak->LeakTraces = 2;  // one of several leaks, not their average
  EXPECT_TRUE(GetLeakTrace_Display(sweep, a, found));
  EXPECT_TRUE(NotebookHas("Warning - using single leak instead of averaged leak."));
  a->LeakCount = 9;
  EXPECT_FALSE(GetLeakTrace_Display(sweep, a, found));
  EXPECT_TRUE(NotebookHas("LoadTrace - leak trace not found."));
  EXPECT_FALSE(GetLeakTrace_Display(sweep, leak, found));  // a leak has no leak
  // The leak sits in slot 5 but is scaled with index 4, the count of a, which it names through
  // LeakCount 1.
  EXPECT_EQ(GetScaleIndex_Display(leak), 4);                // its main trace's count
  EXPECT_EQ(GetScaleIndex_Display(nullptr), 0);
}

TEST_F(DisplaySlots, VisibilityFollowsShowLeaksParametricPairsMarksAndColourCoding) {
  SweepRecord* sweep = NewSweep();
  TraceRecord* main = Add(sweep, 1, 1);
  TraceRecord* leak = Add(sweep, 2, 2);
  leak->DataKind = LeakTrace_Pulsed;
  leak->LeakCount = 1;
  TraceRecord* x = Add(sweep, 3, 3);
  TraceRecord* y = Add(sweep, 4, 4);
  x->TraceAuxByte = y->TraceAuxByte = 0;  // a parametric pair: y against x
  y->TraceAuxInt = 3;
  Settings_Setup.DrawKind[2] = 0;  // a leak does not use its own count's bits

  // A leak is hidden until ShowLeak is set, and then it follows the DrawKind of its main trace
  // (index 1); clearing that DrawKind hides both.
  EXPECT_FALSE(IsVisible_Display(leak));
  Settings_Setup.ShowLeak = true;
  EXPECT_TRUE(IsVisible_Display(leak));
  Settings_Setup.DrawKind[1] = 0;
  EXPECT_FALSE(IsVisible_Display(leak));
  EXPECT_FALSE(IsVisible_Display(main));
  Settings_Setup.DrawKind[1] = Show_Display;

  // y's TraceAuxInt 3 is x's ID. x can be visible but is not drawn alone, and y is drawn against
  // x; each can be found from the other, and x has no X trace.
  EXPECT_TRUE(CanBeVisible_Display(x));
  EXPECT_FALSE(IsVisible_Display(x));
  EXPECT_TRUE(IsVisible_Display(y));
  EXPECT_EQ(GetParametricXTrace_Display(sweep, y), x);
  EXPECT_EQ(GetParametricYTrace_Display(sweep, x), y);
  EXPECT_EQ(GetParametricXTrace_Display(sweep, x), nullptr);

  Settings_Setup.Graph3D = 2;  // colour coding: only the selected count
  Selected = 4;
  EXPECT_TRUE(IsVisible_Display(y));
  EXPECT_FALSE(IsVisible_Display(main));
  Settings_Setup.Graph3D = 0;

  // MarkedOnly hides unmarked traces, and Hidden overrides a mark.
  State_StimBase.MarkedOnly = true;
  EXPECT_FALSE(IsVisible_Display(main));
  SetMark_Tree(main, true);
  EXPECT_TRUE(IsVisible_Display(main));
  main->Hidden = true;
  EXPECT_FALSE(IsVisible_Display(main));
}

TEST(DisplayStyle, DrawKindBitsGiveLineAndMarkers) {
  struct Case {
    uint16_t kind;
    bool line, markers;
    uint8_t markerKind;
  };
  // The cases show that Points or any higher marker bit turns markers on. With Points alone the
  // marker kind is 0; bit 6 gives 2 and bit 7 gives 3, and with bits 6 and 9 the lower one
  // decides. Vector alone leaves the kind untouched.
  const Case cases[] = {
      {Vector_Display, true, false, 9},                      // kind unchanged
      {Vector_Display | Points_Display, true, false, 0},
      {Points_Display, false, true, 0},
      {Vector_Display | Points_Display | (1u << 7), true, true, 3},
      {(1u << 9) | (1u << 6), false, true, 2},               // the first set bit
  };
  for (const Case& c : cases) {
    Settings_Setup.DrawKind[5] = c.kind;
    bool line = false, markers = false;
    uint8_t markerKind = 9;
    DrawProperties_Display(5, line, markers, markerKind);
    EXPECT_EQ(line, c.line) << c.kind;
    EXPECT_EQ(markers, c.markers) << c.kind;
    EXPECT_EQ(markerKind, c.markerKind) << c.kind;
  }
}

TEST(DisplayPages, PageBoundsFromFixedWidthOrTheSeriesPageWidth) {
  InitModule_StimBase();
  SeriesRecord series{};
  series.PageWidth = 2.0;
  struct Case {
    bool fixed;
    double fixedMin, fixedMax, start, end, page;
    SeriesRecord* series;
    double xStart, xEnd;
  };
  // Without a fixed width the page runs from ((page - 1) x (end - start) + start) x width to the
  // same expression with end. Row 2: (2 x 0.5 + 0.25) x 2 = 2.5 and (1 + 0.75) x 2 = 3.5. A fixed
  // width of 4 moves page 2 to -1 + 4 .. 3 + 4.
  const Case cases[] = {
      {false, 0, 0, 0.0, 1.0, 1.0, &series, 0.0, 2.0},
      {false, 0, 0, 0.25, 0.75, 3.0, &series, 2.5, 3.5},
      {false, 0, 0, 0.0, 1.0, 2.5, nullptr, 1.5, 2.5},   // no series: width 1
      {false, 0, 0, -0.5, 0.5, 1.0, &series, 0.0, 1.0},  // negative start cut to 0
      {false, 0, 0, 0.5, 0.5, 1.0, &series, 1.0, 0.0},   // zero width: end 0
      {true, -1.0, 3.0, 0.0, 1.0, 2.0, &series, 3.0, 7.0},
      {true, -1.0, 3.0, 0.0, 1.0, 1.0, &series, -1.0, 3.0},  // fixed width keeps negatives
  };
  for (const Case& c : cases) {
    Settings_Setup.FixedXWidth = c.fixed;
    Settings_Setup.FixedXmin = c.fixedMin;
    Settings_Setup.FixedXmax = c.fixedMax;
    Settings_Setup.StartTime = c.start;
    Settings_Setup.EndTime = c.end;
    State_StimBase.DisplayPage = c.page;
    double xStart = 0.0, xEnd = 0.0;
    PageBounds_Display(c.series, xStart, xEnd);
    EXPECT_DOUBLE_EQ(xStart, c.xStart) << c.page;
    EXPECT_DOUBLE_EQ(xEnd, c.xEnd) << c.page;
  }
}

TEST_F(DisplaySlots, YRangeFromFixedScaleGainAndOffsetWithALeakOnItsMainTracesSettings) {
  SweepRecord* sweep = NewSweep();
  TraceRecord* main = Add(sweep, 1, 1);
  TraceRecord* leak = Add(sweep, 2, 5);
  leak->DataKind = LeakTrace_Pulsed;
  leak->LeakCount = 1;
  Settings_Setup.DispGain[1] = 2.0;
  Settings_Setup.DispOffset[1] = 0.1;
  Settings_Setup.FixedYmin[1] = -2.0;
  Settings_Setup.FixedYmax[1] = 3.0;
  struct Case {
    bool fixed, freeze;
    double ymin, ymax;
  };
  // Y range 10, gain 2, offset 0.1: shift 10 x 0.2 = 2, or 1 with the zero
  // line frozen (a fraction of the visible span).
  const Case cases[] = {{true, false, -2.0, 3.0}, {false, false, -7.0, 3.0}, {false, true, -6.0, 4.0}};
  for (const Case& c : cases) {
    Settings_Setup.FixedYScale = c.fixed;
    Settings_Setup.FreezeZeroLine = c.freeze;
    // The leak is in slot 5, yet it gets the same range as the main trace, from index 1's fixed
    // limits, gain and offset.
    for (TraceRecord* t : {main, leak}) {
      SetYScaling_Display(series, t, false, false);
      EXPECT_DOUBLE_EQ(State_StimBase.Displays[t->DisplayIndex].Ymin, c.ymin) << t->DisplayIndex;
      EXPECT_DOUBLE_EQ(State_StimBase.Displays[t->DisplayIndex].Ymax, c.ymax) << t->DisplayIndex;
    }
  }
}

TEST_F(DisplaySlots, AutomaticYRangeOverTheSeriesKeepsAFlatSeriesOnScreenAndHasA2PercentHysteresis) {
  Settings_Setup.AutoYScaling = true;
  TraceRecord* traces[3];
  for (TraceRecord*& t : traces) {
    t = Add(NewSweep(), 1, 1);
    t->YMin = t->YMax = 0.5;
    t->YRangeValid = true;
  }
  const DisplaySlot& slot = State_StimBase.Displays[1];
  SetYScaling_Display(series, traces[2], true, false);
  // Centred on 0.5 (+- 0.001 x Y range), with 2 % margins.
  for (TraceRecord* t : traces) {
    EXPECT_DOUBLE_EQ(t->SeriesYMin, 0.49);
    EXPECT_DOUBLE_EQ(t->SeriesYMax, 0.51);
  }
  // All three sweeps range 0.5..0.5, widened by 0.001 x Y range 10 to 0.49..0.51. The 2 % margins
  // of span 0.02 add 0.0004 on each side.
  EXPECT_NEAR(slot.Ymin, 0.4896, 1e-12);
  EXPECT_NEAR(slot.Ymax, 0.5104, 1e-12);

  // A series range within 2 % of the slot's span on both sides keeps it.
  traces[0]->YMin = -1.0;
  traces[1]->YMax = 1.0;
  SetYScaling_Display(series, traces[0], true, false);
  // The series now spans -1..1. A margin of 2 % of 2 is 0.04.
  EXPECT_NEAR(slot.Ymin, -1.04, 1e-12);
  EXPECT_NEAR(slot.Ymax, 1.04, 1e-12);
  State_StimBase.Displays[1].Ymin = -1.01;
  State_StimBase.Displays[1].Ymax = 1.03;
  // Both edges of -1.01..1.03 lie within 2 % of the slot's span around -1..1, so the slot is kept
  // unchanged and false is returned.
  EXPECT_FALSE(NewSeriesYrange_Display(traces[0]));
  EXPECT_DOUBLE_EQ(slot.Ymin, -1.01);
  State_StimBase.Displays[1].Ymax = 1.05;  // 5 % headroom: rescaled
  EXPECT_TRUE(NewSeriesYrange_Display(traces[0]));
  EXPECT_NEAR(slot.Ymax, 1.04, 1e-12);

  // Auto gain 2 shows the middle half; auto offset moves it by a fraction of
  // the range over the gain.
  Settings_Setup.AutoGain[1] = 2.0;
  Settings_Setup.AutoOffset[1] = 0.25;
  EXPECT_TRUE(NewSeriesYrange_Display(traces[0]));
  // Gain 2 halves span 2 to 1 around 0, giving -0.5..0.5. Offset 0.25 x range 2 / gain 2 shifts
  // that down by 0.25, and margins of 0.02 x 1 are added.
  EXPECT_NEAR(slot.Ymin, -0.75 - 0.02 * 1.0, 1e-12);
  EXPECT_NEAR(slot.Ymax, 0.25 + 0.02 * 1.0, 1e-12);
}

TEST_F(DisplaySlots, CentreOffsetIsTheMeanOfTheStartOrTheWholePage) {
  SweepRecord* sweep = NewSweep();
  State_StimBase.Trees.LastSeries = reinterpret_cast<TreeNodeHeader*>(series);
  TraceRecord* t = Add(sweep, 1, 1, Ramp(1000));  // page 1: points 0..499
  ASSERT_TRUE(LoadTrace_Display(series, sweep, t, true));
  // Page 1 holds points 0..499, whose mean is 249.5. Fraction 0.1 takes the first 50 points, mean
  // 24.5.
  EXPECT_DOUBLE_EQ(CenterOffset_Display(t, 1.0), 249.5);
  EXPECT_DOUBLE_EQ(CenterOffset_Display(t, 0.1), 24.5);
  State_StimBase.DisplayPage = 2.0;
  // Page 2 holds points 500..999, mean 749.5. Page 5 would start at 2000, past the 1000 points,
  // and gives 0.
  EXPECT_DOUBLE_EQ(CenterOffset_Display(t, 1.0), 749.5);
  State_StimBase.DisplayPage = 5.0;
  EXPECT_DOUBLE_EQ(CenterOffset_Display(t, 1.0), 0.0);
}

TEST_F(DisplaySlots, AutoSeriesWidensToEverySweepsPageUnlessAcquiring) {
  SweepRecord* first = NewSweep();
  TraceRecord* t = Add(first, 1, 1, Ramp(1000));  // page 1: 0..499
  std::vector<float> tripled = Ramp(1000);
  for (float& v : tripled) v *= 3.0f;
  Add(NewSweep(), 1, 1, tripled);  // page 1: 0..1497
  Selected = 1;
  ASSERT_TRUE(LoadTrace_Display(series, first, t, true));
  TreeHandle& h = State_StimBase.Trees;
  h.LastValid = true;
  h.LastSeries = reinterpret_cast<TreeNodeHeader*>(series);
  h.LastSweep = reinterpret_cast<TreeNodeHeader*>(first);
  h.LastTrace = reinterpret_cast<TreeNodeHeader*>(t);
  struct Case {
    void (*command)();
    bool acquiring;
    double hi;
  };
  // The limits are the highest value with 5 % margins: -0.05 x max and 1.05 x max. The sweep's
  // page tops at 499 and the second sweep's tripled page at 1497. While acquiring, the series
  // command uses only the current sweep.
  const Case cases[] = {{AutoYScaleSweep_OsciProcs, false, 499.0},
                        {AutoYScaleSeries_OsciProcs, false, 1497.0},
                        {AutoYScaleSeries_OsciProcs, true, 499.0}};  // while acquiring: the sweep
  for (const Case& c : cases) {
    State_StimBase.Acquiring = c.acquiring;
    // Marked valid again before each case, so every command starts from the same last-drawn trace.
    h.LastValid = true;
    ASSERT_TRUE(LoadTrace_Display(series, first, t, true));
    const double storedMax = t->YMax;
    c.command();
    EXPECT_NEAR(Settings_Setup.FixedYmin[1], -0.05 * c.hi, 1e-6) << c.hi;
    EXPECT_NEAR(Settings_Setup.FixedYmax[1], 1.05 * c.hi, 1e-6) << c.hi;
    EXPECT_EQ(t->YMax, storedMax) << "the stored range is put back";
  }
}

TEST_F(DisplaySlots, TheLastSeriesIsLoadedAgainFromTheFileSweepBySweep) {
  SweepRecord* first = NewSweep();
  TraceRecord* a = Add(first, 1, 1, Ramp(300));
  SweepRecord* second = NewSweep();
  TraceRecord* b = Add(second, 1, 1, Ramp(300));
  TreeHandle& h = State_StimBase.Trees;
  h.LastSeries = reinterpret_cast<TreeNodeHeader*>(series);
  LastSeries_Display();
  // Both sweeps were walked in order; the slot holds the second's trace.
  EXPECT_EQ(h.LastSweep, reinterpret_cast<TreeNodeHeader*>(second));
  EXPECT_TRUE(h.LastSweepDrawn);
  EXPECT_EQ(State_StimBase.Displays[1].SlotTrace, reinterpret_cast<TreeNodeHeader*>(b));
  EXPECT_EQ(a->LoadedPoints, 300);
  EXPECT_EQ(b->LoadedPoints, 300);
}

// Without a scratch heap the slots take their buffers from a heap of their
// own; when the buffer module starts afresh (every heap gone) a slot's next
// buffer comes from that heap made again, not through a handle to the old one.
TEST(DisplaySlotHeap, ASlotBufferComesFromTheOwnHeapAlsoAfterTheBufferModuleStartsAfresh) {
  InitModule_Buffer();
  InitModule_StimBase();
  State_StimBase.ScratchHeap = nullptr;
  // 1000 points at 8 bytes each give the 8000 bytes expected below.
  State_StimBase.MaxSamplePoints = 1000;
  int32_t bytes = 0;
  ASSERT_TRUE(AllocateTempBuffer_Display(1, bytes));
  ASSERT_NE(Lookup_Buffer("DisplaySlots.VN"), nullptr);
  InitModule_Buffer();
  ASSERT_EQ(Lookup_Buffer("DisplaySlots.VN"), nullptr);
  // The slot's pointer went into the heap that InitModule_Buffer just removed, so it is cleared
  // before the slot gets a new buffer.
  State_StimBase.Displays[1].SlotBuffer = nullptr;
  ASSERT_TRUE(AllocateTempBuffer_Display(1, bytes));
  EXPECT_NE(Lookup_Buffer("DisplaySlots.VN"), nullptr);
  EXPECT_EQ(bytes, 8000);
  State_StimBase.Displays[1].SlotBuffer = nullptr;
  // The slot is cleared and the buffer module restarted, so later tests begin without this test's
  // slot buffer or heap.
  InitModule_Buffer();
}
