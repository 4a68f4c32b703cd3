// The values of an analysis graph stored as a series of the open data file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysiseditor/tests/EditorWorld.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/PulsedFile.h"
#include "platform/sys/SysFiles.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// What the independent set reader finds: per trace "trace G S W T LABEL
// XSTART XINTERVAL" and its samples.
std::vector<std::string> Axes(const std::string& path) {
  // The source tree by the test data folder's absolute path: the file name
  // the compiler was given may be relative to a build folder.
  const std::string walker =
      (std::filesystem::path(QUORIX_TEST_DATA) / "../../../datafiles/tests/dat_walker.py").lexically_normal().string();
  // popen runs the reader with stderr merged into stdout, so an error becomes an output line and
  // fails the callers' line-count check.
  std::vector<std::string> lines;
  FILE* out = popen(("/usr/bin/python3 '" + walker + "' axes '" + path + "' 2>&1").c_str(), "r");
  // If the reader cannot be started the vector stays empty, which the callers' size checks catch.
  if (out == nullptr) return lines;
  char line[1024];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string l(line);
    while (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  pclose(out);
  return lines;
}

struct Walked {
  std::string head;  // "trace G S W T LABEL"
  double xStart = 0.0;
  double xInterval = 0.0;
  std::vector<float> samples;
};

Walked Parse(const std::string& line) {
  std::istringstream in(line);
  Walked w;
  std::string word;
  // The first six words form the head; the two numbers after them are read as the x start and
  // interval, and the rest as samples.
  for (int i = 0; i < 6 && in >> word; ++i) w.head += (i > 0 ? " " : "") + word;
  in >> w.xStart >> w.xInterval;
  double v = 0.0;
  while (in >> v) w.samples.push_back(float(v));
  return w;
}

// The text an edit-string question offered.
std::string Offered(const AskedQuestion& asked) {
  // Returns the text of the first edit-text item, or "" if the question had none.
  for (const ModalItem& item : asked.question.items)
    if (item.kind == DialogItemKind::editText) return item.text;
  return "";
}

class OnlineSaveGraphTest : public EditorWorld {
 protected:
  // Index 2 is graph 3, the number the notebook messages use.
  static constexpr int32_t G = 2;  // graph 3

  void SetUp() override {
    EditorWorld::SetUp();
    InitModule_PulsedFile();
    InitModule_AmplTree();
    InitModule_AmplTreeFile();
    // The descriptor is copied so TearDown can restore it, because Points aims its Values at this
    // fixture's ring, which is freed with the fixture.
    saved = GraphDescr_OnlineGraphs[G];
    State_StimBase.MaxSamplePoints = 100000;
    State_StimBase.ScratchSize = 400000;
    Allocate_Buffer(State_StimBase.ScratchHeap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
    Settings_Setup.UseBundle = false;
    Settings_Setup.ShownTraces = 8;
    const std::string set = folder / "Set.dat";
    std::snprintf(Settings_Setup.DataFile, sizeof Settings_Setup.DataFile, "%s", set.c_str());
    ASSERT_TRUE(OpenFiles_FileIO(true, false, New_OpenKind, false));
    ASSERT_TRUE(State_StimBase.Trees.DataFile.open);

    MethodRecord* m = OnlineMethod_OnlineBase;
    FunctionRecord* volt = Function(1);
    std::snprintf(volt->AutoName, sizeof volt->AutoName, "Volt");
    std::snprintf(volt->Unit, sizeof volt->Unit, "V");
    // Inserted at position 2, so Volt (V) is function 1 and Imean (A) is function 2; entry 0 plots
    // 1 against 2, and the traces are named X_Volt and Y_Imean.
    auto* current = static_cast<FunctionRecord*>(Insert_Tree(OnlinePool_OnlineBase, m, 2));
    FillDefaultFunction_OnlineProcs(current, 7);
    std::snprintf(current->AutoName, sizeof current->AutoName, "Imean");
    std::snprintf(current->Unit, sizeof current->Unit, "A");
    GraphRecord& graph = m->Graphs[G];
    graph.Active = true;
    graph.Sort = true;
    std::snprintf(graph.Header, sizeof graph.Header, "IV");
    EntryRecord& entry = graph.Entries[0];
    entry.Active = true;
    entry.XFunction = 1;
    entry.YFunction = 2;
    // Every other entry is switched off, so exactly one entry is active and the sequence gets one
    // channel.
    for (int32_t e = 1; e < EntryCount_OnlineBase; ++e) graph.Entries[e].Active = false;
    OnlineRoot_OnlineBase->GraphWindow[G] = 1;
    ActiveGraphIndex_OnlineBase = G;
  }
  void TearDown() override {
    CloseFiles_FileIO(false);
    GraphDescr_OnlineGraphs[G] = saved;
    EditorWorld::TearDown();
  }

  // The graph's points (x, y), the oldest first.
  void Points(const std::vector<std::pair<double, double>>& points) {
    // Each point goes into slot 0 of its own ValuePoint; LastIndex and NewestIndex are both the
    // last index, so the last given point is the newest.
    ring.assign(points.size(), ValuePoint{});
    for (size_t k = 0; k < points.size(); ++k) ring[k].Slots[0].Value = ValuePair{points[k].first, points[k].second};
    GraphDescriptor& d = GraphDescr_OnlineGraphs[G];
    d.Values = ring.data();
    d.ValuesSize = int32_t(ring.size()) * PointSize_OnlineRun;
    d.LastIndex = int32_t(ring.size()) - 1;
    d.NewestIndex = int32_t(ring.size()) - 1;
  }
  void SaveToTree(const std::string& name) {
    // The name is queued as the answer to the edit-string question the save click asks.
    PushText_UiResponder(name);
    Click(GrSave_OnlineFill);
  }
  SeriesRecord* Series(int32_t n) {
    // Series n of the first group under the data root.
    void* group = Get_Tree(State_StimBase.Trees.DataRoot, 1);
    return static_cast<SeriesRecord*>(Get_Tree(group, n));
  }
  std::string SetPath() const { return folder / "Set.dat"; }

  GraphDescriptor saved{};
  std::vector<ValuePoint> ring;
};

TEST_F(OnlineSaveGraphTest, ASummaryGraphGoesToOneSweepOfSortedPairs) {
  // Worked: sorting by x gives -0.08, -0.04, 0.02, and each y follows its x, giving 2e-9, 1e-9,
  // 3e-9.
  Points({{-0.04, 1e-9}, {-0.08, 2e-9}, {0.02, 3e-9}});
  SaveToTree("IV_3");
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Offered(Asked_UiResponder().front()), "IV_3");
  SeriesRecord* series = Series(1);
  ASSERT_NE(series, nullptr);
  EXPECT_STREQ(series->Label, "IV_3");
  EXPECT_EQ(Entries_Tree(series), 1);
  EXPECT_EQ(series->NumberSweeps, 1);
  // Its own stimulation record, one channel per active entry.
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  auto* sequence = static_cast<StimulationRecord*>(Get_Tree(State_StimBase.Trees.StimRoot, sweep->StimCount));
  ASSERT_NE(sequence, nullptr);
  EXPECT_STREQ(sequence->EntryName, "IV_3");
  EXPECT_EQ(Entries_Tree(sequence), 1);
  // The data file is closed before the reader opens it.
  CloseFiles_FileIO(true);

  const std::vector<std::string> lines = Axes(SetPath());
  ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
  // Y first, then X; both from the smallest X, at an interval of range / 2.
  const double lo = double(-0.08f);
  const double interval = (double(0.02f) - lo) / 2.0;
  const std::vector<Walked> expected = {
      {"trace 1 1 1 1 Y_Imean", lo, interval, {2e-9f, 1e-9f, 3e-9f}},
      {"trace 1 1 1 2 X_Volt", lo, interval, {-0.08f, -0.04f, 0.02f}},
  };
  for (size_t t = 0; t < 2; ++t) {
    const Walked found = Parse(lines[t]);
    EXPECT_EQ(found.head, expected[t].head) << lines[t];
    EXPECT_EQ(found.xStart, expected[t].xStart) << lines[t];
    EXPECT_EQ(found.xInterval, expected[t].xInterval) << lines[t];
    EXPECT_EQ(found.samples, expected[t].samples) << lines[t];
  }
}

TEST_F(OnlineSaveGraphTest, PairsOfEqualXKeepTheirOrder) {
  // The sort is stable: the two 0.02 keep the order of y 1 then 3; 0.0 and -0.0 compare equal, so
  // y 4 stays before 5; 1e-30 sorts above both.
  Points({{0.02, 1}, {-0.01, 2}, {0.02, 3}, {0.0, 4}, {-0.0, 5}, {-5.0, 6}, {1e-30, 7}});
  SaveToTree("Order");
  CloseFiles_FileIO(true);
  const std::vector<std::string> lines = Axes(SetPath());
  ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
  EXPECT_EQ(Parse(lines[0]).samples, (std::vector<float>{6, 2, 4, 5, 7, 1, 3}));
  EXPECT_EQ(Parse(lines[1]).samples, (std::vector<float>{-5.0f, -0.01f, 0.0f, 0.0f, 1e-30f, 0.02f, 0.02f}));
}

TEST_F(OnlineSaveGraphTest, AGraphOfOnePointOrWithoutAnActiveEntryIsNotStored) {
  Points({{0.01, 1.0}});
  SaveToTree("IV_3");
  // A single point is refused; then two points with no active entry are refused too, and in both
  // cases the group gets no series.
  EXPECT_TRUE(NotebookHas("Cannot store graph 3: at least 2 points are required."));
  EXPECT_EQ(Entries_Tree(Get_Tree(State_StimBase.Trees.DataRoot, 1)), 0);
  Points({{0.01, 1.0}, {0.02, 2.0}});
  OnlineMethod_OnlineBase->Graphs[G].Entries[0].Active = false;
  Click(GrSave_OnlineFill);
  EXPECT_TRUE(NotebookHas("Cannot store graph 3: no entry is active."));
  EXPECT_EQ(Entries_Tree(Get_Tree(State_StimBase.Trees.DataRoot, 1)), 0);
  // Clears any answers still queued in the responder before teardown.
  ClearAnswers_UiResponder();
}

TEST_F(OnlineSaveGraphTest, AnAppendThatFailsLeavesTheSeriesAsItWas) {
  Points({{0.01, 1.0}, {0.02, 2.0}});
  SaveToTree("IV_3");
  ASSERT_EQ(Entries_Tree(Series(1)), 1);
  // The series exists: "Append" adds a sweep.
  PushText_UiResponder("IV_3");
  // Button 3 answers "Append" and button 2 answers "Replace" on the question about an existing
  // series.
  PushButton_UiResponder(3);
  Click(GrSave_OnlineFill);
  EXPECT_EQ(Entries_Tree(Series(1)), 2);
  EXPECT_EQ(Asked_UiResponder().back().message, "Series \"IV_3\" already exists.");
  // Samples that cannot be written: the appended sweep goes again.
  SetFaultProvider_SysFiles([](int16_t operation, const char*) -> int16_t {
    return operation == WriteOp_SysFiles ? DiskFull_SysFiles : NoErr_SysFiles;
  });
  PushText_UiResponder("IV_3");
  PushButton_UiResponder(3);
  PushButton_UiResponder(1);  // the OK of the message
  Click(GrSave_OnlineFill);
  SetFaultProvider_SysFiles(nullptr);
  EXPECT_TRUE(NotebookHas("Storing graph data failed."));
  // The failed append is taken back: the series keeps two sweeps, in its entries and in
  // NumberSweeps alike.
  EXPECT_EQ(Entries_Tree(Series(1)), 2);
  EXPECT_EQ(Series(1)->NumberSweeps, 2);
  // "Replace" stores it anew.
  PushText_UiResponder("IV_3");
  PushButton_UiResponder(2);
  Click(GrSave_OnlineFill);
  // Replace stores the graph anew as a single sweep under the same label.
  EXPECT_EQ(Entries_Tree(Series(1)), 1);
  EXPECT_STREQ(Series(1)->Label, "IV_3");
}

TEST_F(OnlineSaveGraphTest, WithoutADataFileNothingIsStored) {
  // The data file opened by SetUp is closed first, so the save finds none open.
  CloseFiles_FileIO(false);
  Points({{0.01, 1.0}, {0.02, 2.0}});
  Click(GrSave_OnlineFill);
  EXPECT_TRUE(NotebookHas("Cannot store graph: No data file is open."));
}

}  // namespace
