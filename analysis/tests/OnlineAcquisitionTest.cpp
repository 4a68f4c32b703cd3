// Sweeps acquired on the simulated board pass through the online analysis as
// the acquisition hands them over; the results are checked against what the
// stored samples and the stimulus say, computed here, and against what the
// notebook, the batch link and the screen show of them.

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "acquisition/tests/AcqHarness.h"
#include "analysis/tests/AnalysisWindows.h"
#include "analysis/tests/OnlinePool.h"
#include "display/Display.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Decode.h"

namespace {

class OnlineAcquisition : public AcqHarness, public AnalysisPool {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    MakePool();
    InstallLookups_Display();
  }
  void TearDown() override {
    FreePool();
    AcqHarness::TearDown();
  }
};

TEST_F(OnlineAcquisition, FiveSweepsFillTheResultMatrixAndTheGraphPoints) {
  OpenBoard(Brio3_Brio);
  // Segment 2 steps up by 0.1 V per sweep: 0.5, 0.6, ... 0.9 V.
  StimulationRecord* sequence = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, -0.25}}, 1e-4);
  sequence->NumberSweeps = 5;
  StimChannelRecord* channel = ChannelOf(sequence, 1);
  channel->RelevantXSegment = 2;
  channel->RelevantYSegment = 2;
  channel->IsFixed = false;  // as the sequence check finds it
  auto* step = static_cast<StimSegmentRecord*>(Get_Tree(channel, 2));
  step->DeltaVIncrement = 0.1;
  step->DeltaVFactor = 1.0;
  step->VoltageIncMode = 0;
  // Segment 3 ramps from the step down to -0.25 V in 10 ms.
  static_cast<StimSegmentRecord*>(Get_Tree(channel, 3))->SegmentClass = 1;

  AddFunction(0);                            // 1 sweep count
  FunctionRecord* mean = AddFunction(10);    // 2 mean of segment 2
  mean->CursorSource = 0;
  AddFunction(5);                            // 3 duration of segment 2
  AddFunction(54);                           // 4 its start from the stimulus start
  AddFunction(31, 1, 2);                     // 5 count x mean
  AddFunction(52);                           // 6 analysis index
  AddFunction(4);                            // 7 amplitude of segment 2
  AddFunction(6);                            // 8 segment 2 is no ramp
  AddFunction(6)->XSegmentOffset = 1;        // 9 the ramp's rate
  AddFunction(26);                           // 10 segment 2's start in the trace
  ShowGraph(0, 1, {{1, 5}});
  ShowGraph(1, 1, {{1, 2}});

  ASSERT_TRUE(RunSeries(sequence)) << Messages();

  // The last sweep's results.
  EXPECT_EQ(GetLastResult_OnlineRun(1), 5.0);
  EXPECT_EQ(GetLastResult_OnlineRun(6), 5.0);
  EXPECT_NEAR(GetLastResult_OnlineRun(3), 0.02, 1e-12);
  EXPECT_NEAR(GetLastResult_OnlineRun(4), 0.01, 1e-12);
  EXPECT_NEAR(GetLastResult_OnlineRun(7), 0.9, 1e-9);
  EXPECT_TRUE(std::isnan(GetLastResult_OnlineRun(8)));
  EXPECT_NEAR(GetLastResult_OnlineRun(9), (-0.25 - 0.9) / 0.01, 1e-6);
  EXPECT_NEAR(GetLastResult_OnlineRun(10), 0.01, 1e-12);
  const std::vector<double> counts = Xs(0);
  const std::vector<double> products = Ys(0);
  const std::vector<double> means = Ys(1);
  ASSERT_EQ(counts, (std::vector<double>{1, 2, 3, 4, 5}));
  ASSERT_EQ(products.size(), 5u);
  ASSERT_EQ(means.size(), 5u);

  // The stored samples of each sweep: the mean over segment 2 (samples 100..299).
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 5u * 400u) << listing;
  for (size_t sweep = 0; sweep < 5; ++sweep) {
    const auto first = samples.begin() + std::ptrdiff_t(sweep * 400 + 100);
    const double expected = std::accumulate(first, first + 200, 0.0) / 200.0;
    EXPECT_NEAR(means[sweep], expected, 1e-6) << "sweep " << sweep + 1;
    EXPECT_NEAR(means[sweep], 0.5 + 0.1 * double(sweep), 1e-3) << "sweep " << sweep + 1;
    EXPECT_NEAR(products[sweep], double(sweep + 1) * expected, 1e-6) << "sweep " << sweep + 1;
  }
  EXPECT_NEAR(GetLastResult_OnlineRun(2), means.back(), 1e-12);
  EXPECT_NEAR(GetLastResult_OnlineRun(5), products.back(), 1e-12);
}

// The same runs with both analysis windows on the headless screen and the
// batch link listening.
std::vector<std::string> Replies;
void CaptureReply(ConstStringRef text, bool, int32_t) {
  Replies.emplace_back(text.Chars, size_t(Length_Strings(text)));
}

class OnlineAcquisitionOnScreen : public AcqHarness, public AnalysisPool {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    MakePool();
    InstallLookups_Display();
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
    ConfigurationRecord& c = Settings_Setup;
    analysis_test::PlaceGraphWindows(c);
    std::memset(c.WindowSwitch, 0, sizeof c.WindowSwitch);
    Dialogs_OnlineGraphs[1] = &dialog1;
    Dialogs_OnlineGraphs[2] = &dialog2;
    savedReply = Hook_WriteToOutFile_StelCommIO;
    Hook_WriteToOutFile_StelCommIO = CaptureReply;
    Replies.clear();
    c.BatchCommKind = 1;
    State_StimBase.BatchActive = true;
    State_StimBase.CommTarget = 2;
  }
  void TearDown() override {
    Hook_WriteToOutFile_StelCommIO = savedReply;
    SendOnlineAnalysis_OnlineBase = 0;
    Shutdown_OnlineRun();
    Shutdown_OnlineGraphs();
    Dialogs_OnlineGraphs[1] = Dialogs_OnlineGraphs[2] = nullptr;
    OnlineRoot_OnlineBase = nullptr;
    OnlineMethod_OnlineBase = nullptr;
    OnlinePool_OnlineBase = nullptr;
    Shutdown_Tree(pool);
    ShutAllModules_ModDialogLoop();
    for (UiWindowRef w : world::Windows()) DisposeWindow_UiWindows(w);
    ResetInput_UiEvents();
    AcqHarness::TearDown();
  }

  // Graph g of window 1 plotting function y over the sweep count in a
  // colour, lines without markers, both axes fixed.
  void Plot(int32_t g, int16_t y, const RGBColor& colour, double yMin, double yMax) {
    ShowGraph(g, 1, {{1, y}});
    GraphRecord& graph = method->Graphs[g];
    for (ScalingRecord* s : {&graph.XScaling, &graph.YScaling}) s->ScaleMode = Fixed_OnlineBase;
    graph.XScaling.Min = 0.0;
    graph.XScaling.Max = 6.0;
    graph.YScaling.Min = yMin;
    graph.YScaling.Max = yMax;
    EntryRecord& e = graph.Entries[0];
    e.MarkerKind = MarkerPoint_OnlineBase;
    e.Color[0] = colour.red;
    e.Color[1] = colour.green;
    e.Color[2] = colour.blue;
  }

  bool ShownAt(const analysis_test::Screenshot& shot, int32_t g, double x, double y, const RGBColor& c,
               int32_t radius = 1) {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(GraphDescr_OnlineGraphs[g].Layout.Plot, x, y, h, v);
    return shot.Near(h, v, c, radius);
  }
  int32_t InCell(const analysis_test::Screenshot& shot, int32_t g, const RGBColor& c) {
    GraphicsWindow* w = GraphDescr_OnlineGraphs[g].Window;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    WindowToGlobal_Graphics(w, 0.0, 1.0, left, top);
    WindowToGlobal_Graphics(w, 1.0, 0.0, right, bottom);
    return shot.Count(left, top, right, bottom, c);
  }

  DialogRecord dialog1{};
  DialogRecord dialog2{};
  void (*savedReply)(ConstStringRef, bool, int32_t) = nullptr;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', start)) {
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

TEST_F(OnlineAcquisitionOnScreen, FiveSweepsInTheNotebookOnTheLinkAndInWindowOne) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* sequence = Sequence({{0.01, 0.0}, {0.02, 0.5}, {0.01, 0.0}}, 1e-4);
  sequence->NumberSweeps = 5;
  StimChannelRecord* channel = ChannelOf(sequence, 1);
  channel->RelevantXSegment = 2;
  channel->RelevantYSegment = 2;
  channel->IsFixed = false;
  auto* step = static_cast<StimSegmentRecord*>(Get_Tree(channel, 2));
  step->DeltaVIncrement = 0.1;
  step->DeltaVFactor = 1.0;
  step->VoltageIncMode = 0;

  // Functions 1 and 2 go to the notebook; 3..6 give count - 3 and, through
  // (count - 3) / (count - 3) * count, the count with a hole at sweep 3.
  AddFunction(0);                                       // 1 sweep count
  AddFunction(10)->CursorSource = 0;                    // 2 mean of segment 2
  AddFunction(28, 1, 1, 3.0)->Notebook = false;         // 3 the constant 3
  AddFunction(30, 1, 3)->Notebook = false;              // 4 count - 3
  AddFunction(32, 4, 4)->Notebook = false;              // 5 NaN at sweep 3, else 1
  AddFunction(31, 5, 1)->Notebook = false;              // 6 count, NaN at sweep 3
  Plot(0, 2, analysis_test::Red, 0.0, 1.0);
  Plot(1, 4, analysis_test::Green, -3.0, 3.0);
  // Graph 2 keeps a point whose first entry (the constant, black) is valid:
  // its blue entry then holds the NaN of sweep 3.
  Plot(2, 3, RGBColor{0, 0, 0}, 0.0, 6.0);
  EntryRecord& holedEntry = method->Graphs[2].Entries[1];
  holedEntry = method->Graphs[2].Entries[0];
  holedEntry.YFunction = 6;
  holedEntry.Color[2] = analysis_test::Blue.blue;
  ASSERT_TRUE(Initialize_OnlineGraphs());

  struct Run {
    uint8_t sendMode;
    size_t columns;  // functions in the replies
  };
  const Run runs[] = {{0, 0}, {1, 2}, {2, 6}};
  for (const Run& run : runs) {
    SCOPED_TRACE("send mode " + std::to_string(run.sendMode));
    Replies.clear();
    SendOnlineAnalysis_OnlineBase = run.sendMode;
    const size_t before = NotebookLines().size();
    ASSERT_TRUE(RunSeries(sequence)) << Messages();

    // The result matrix holds the last sweep, the graphs one point per sweep.
    EXPECT_EQ(GetLastResult_OnlineRun(1), 5.0);
    EXPECT_EQ(GetLastResult_OnlineRun(4), 2.0);
    EXPECT_EQ(GetLastResult_OnlineRun(6), 5.0);
    const std::vector<double> means = Ys(0);
    ASSERT_EQ(Xs(0), (std::vector<double>{1, 2, 3, 4, 5}));
    ASSERT_EQ(means.size(), 5u);
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(means[k], 0.5 + 0.1 * double(k), 1e-3) << k;
    EXPECT_EQ(Ys(1), (std::vector<double>{-2, -1, 0, 1, 2}));
    EXPECT_EQ(Ys(2), (std::vector<double>{3, 3, 3, 3, 3}));
    const std::vector<double> holed = Ys(2, 1);
    ASSERT_EQ(holed.size(), 5u);
    EXPECT_TRUE(std::isnan(holed[2]));
    EXPECT_EQ(holed[4], 5.0);

    // The notebook: the header of the two notebook functions, then a line per
    // sweep that starts with its count.
    const std::vector<std::string> all = NotebookLines();
    std::vector<std::string> lines;
    for (size_t i = before; i < all.size(); ++i)
      if (all[i].rfind("Sweep #", 0) == 0 || (all[i].size() > 8 && all[i][7] == ',' && all[i][6] != ' '))
        lines.push_back(all[i]);
    ASSERT_EQ(lines.size(), 6u) << Messages();
    EXPECT_EQ(Fields(lines[0]).size(), 3u) << lines[0];
    EXPECT_EQ(Trimmed(Fields(lines[0])[1]), "SweepC");
    for (int32_t k = 1; k <= 5; ++k) {
      const std::vector<std::string> f = Fields(lines[size_t(k)]);
      ASSERT_EQ(f.size(), 3u) << lines[size_t(k)];
      EXPECT_EQ(Trimmed(f[0]), std::to_string(k));
      EXPECT_EQ(Trimmed(f[1]), std::to_string(k));
    }

    // The link: nothing in mode 0; else the column names once, then a line a
    // sweep with its time and the chosen functions' values.
    if (run.sendMode == 0) {
      EXPECT_TRUE(Replies.empty());
      continue;
    }
    ASSERT_EQ(Replies.size(), 6u);
    // The series just recorded: the last of the data file's last group.
    void* dataRoot = Trees().DataRoot;
    ASSERT_NE(dataRoot, nullptr);
    auto* group = static_cast<GroupRecord*>(Get_Tree(dataRoot, Entries_Tree(dataRoot)));
    ASSERT_NE(group, nullptr);
    auto* series = static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
    ASSERT_NE(series, nullptr);
    const std::string head = "GetOnlineAnalysis " + std::to_string(group->GroupCount) + ", " +
                             std::to_string(series->SeriesCount) + ", ";
    EXPECT_EQ(Replies[0].rfind(head + "0, \"SweepTime[s],,SweepC,", 0), 0u) << Replies[0];
    EXPECT_EQ(Fields(Replies[0]).size(), 3u + 2u + run.columns) << Replies[0];
    for (int32_t k = 1; k <= 5; ++k) {
      const std::string& reply = Replies[size_t(k)];
      EXPECT_EQ(reply.rfind(head + std::to_string(k) + ", ", 0), 0u) << reply;
      const std::vector<std::string> f = Fields(reply);
      ASSERT_EQ(f.size(), 4u + run.columns) << reply;
      EXPECT_EQ(Trimmed(f[4]), std::to_string(k)) << reply;
      // Mode 2 sends the functions kept out of the notebook too, the hole included.
      if (run.sendMode == 2) {
        EXPECT_EQ(Trimmed(f[9]) == "NAN", k == 3) << reply;
      }
    }
  }

  // Window 1 as a person sees it: three cells one below the other, each line
  // only in its own, and the blue line broken at the missing third value.
  analysis_test::Screenshot shot(folder / "window1.png");
  ASSERT_TRUE(shot.Ok());
  const std::vector<double> means = Ys(0);
  EXPECT_TRUE(ShownAt(shot, 0, 1.5, (means[0] + means[1]) / 2, analysis_test::Red));
  EXPECT_TRUE(ShownAt(shot, 0, 4.5, (means[3] + means[4]) / 2, analysis_test::Red));
  EXPECT_TRUE(ShownAt(shot, 1, 2.5, -0.5, analysis_test::Green));
  EXPECT_TRUE(ShownAt(shot, 2, 1.5, 1.5, analysis_test::Blue));
  EXPECT_TRUE(ShownAt(shot, 2, 4.5, 4.5, analysis_test::Blue));
  EXPECT_FALSE(ShownAt(shot, 2, 3.0, 3.0, analysis_test::Blue, 2));
  EXPECT_FALSE(ShownAt(shot, 2, 2.5, 2.5, analysis_test::Blue, 0));
  EXPECT_FALSE(ShownAt(shot, 2, 3.5, 3.5, analysis_test::Blue, 0));
  EXPECT_GT(InCell(shot, 0, analysis_test::Red), 0);
  EXPECT_GT(InCell(shot, 1, analysis_test::Green), 0);
  EXPECT_GT(InCell(shot, 2, analysis_test::Blue), 0);
  EXPECT_EQ(InCell(shot, 1, analysis_test::Red) + InCell(shot, 2, analysis_test::Red), 0);
  EXPECT_EQ(InCell(shot, 0, analysis_test::Green) + InCell(shot, 2, analysis_test::Green), 0);
  EXPECT_EQ(InCell(shot, 0, analysis_test::Blue) + InCell(shot, 1, analysis_test::Blue), 0);
  int32_t h = 0, top0 = 0, top1 = 0, top2 = 0;
  WindowToGlobal_Graphics(GraphDescr_OnlineGraphs[0].Layout.Plot, 0.0, 1.0, h, top0);
  WindowToGlobal_Graphics(GraphDescr_OnlineGraphs[1].Layout.Plot, 0.0, 3.0, h, top1);
  WindowToGlobal_Graphics(GraphDescr_OnlineGraphs[2].Layout.Plot, 0.0, 6.0, h, top2);
  EXPECT_LT(top0, top1);
  EXPECT_LT(top1, top2);
}

}  // namespace
