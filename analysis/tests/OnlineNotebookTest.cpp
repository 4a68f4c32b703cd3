/*
 * Checks how online analysis results become notebook lines and batch replies. PutInText_OnlineRun
 * collects one value per function, WriteNotebookLines_OnlineRun writes the notebook functions as
 * header and sweep lines, and SendAnalysisResults_OnlineRun sends replies through a captured
 * output hook. Evaluate runs these three calls in that order for the three Sweep results. The
 * globals SendAnalysiMode_OnlineRun and NewSeries_OnlineRun choose which functions are replied and
 * whether header lines go out, and TearDown resets them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "datafiles/Pulsed.h"
#include "export/ExpBase.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/NotebookLines.h"

namespace {

// Every reply the hook received, with its connection number, in order; SetUp clears it.
std::vector<std::pair<std::string, int32_t>> Replies;

// Installed as Hook_WriteToOutFile_StelCommIO. It copies the given length of text rather than
// relying on a terminator.
void Capture(ConstStringRef text, bool, int32_t connection) {
  Replies.emplace_back(std::string(text.Chars, size_t(Length_Strings(text))), connection);
}

// One function result: whether it goes to the notebook, its value, whether it prints as an
// integer, and its name and unit.
struct Result {
  bool notebook;
  double value;
  bool isInteger;
  const char* name;
  const char* unit;
};

// The sweep count, a mean in amperes written to the notebook, and a maximum
// in volts that is not.
const Result Sweep[] = {
    {true, 3.0, true, "SweepC", ""},
    {true, 1.5e-3, false, "Mean", "A"},
    {false, 2.0, false, "Max", "V"},
};

class OnlineNotebook : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    InitModule_OnlineBase();
    // Zero the whole setup, then set only what the output depends on: 8 digits, a comma separator
    // and batch communication kind 1.
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.NotebookDigits = 8;
    std::memcpy(Settings_Setup.ASCIISeparator, ",", 2);
    Settings_Setup.BatchCommKind = 1;
    // Replies need an active batch, and go to connection 2, which the send-mode test checks.
    State_StimBase.BatchActive = true;
    State_StimBase.CommTarget = 2;
    Replies.clear();
    Hook_WriteToOutFile_StelCommIO = Capture;
    NotebookCount_ExpBase = 0;

    // Three tree levels: root, group and series. Group 4 and series 12 reappear as the first
    // numbers of every reply.
    const int32_t sizes[] = {64, int32_t(sizeof(GroupRecord)), int32_t(sizeof(SeriesRecord))};
    tree = Define_Tree("NotebookTest.VN", 3, sizes, sizes, nullptr, nullptr, nullptr);
    void* root = Create_Tree(tree, nullptr);
    group = static_cast<GroupRecord*>(Create_Tree(tree, root));
    series = static_cast<SeriesRecord*>(Create_Tree(tree, group));
    group->GroupCount = 4;
    series->SeriesCount = 12;
    sweep.SweepCount = 3;
    sweep.Time = 86400.0 * 5 + 13 * 3600 + 62.25;  // 13:01:02.250
  }
  // Put the module globals back to mode 0 and a new series, since Evaluate and the tests change
  // them.
  void TearDown() override {
    Shutdown_Tree(tree);
    SendAnalysiMode_OnlineRun = 0;
    NewSeries_OnlineRun = true;
  }

  // One evaluation of the three functions in a send mode.
  void Evaluate(uint8_t mode, bool newSeries) {
    NewSeries_OnlineRun = newSeries;
    SendAnalysiMode_OnlineRun = mode;
    ClearResultTexts_OnlineRun();
    for (const Result& r : Sweep) {
      FunctionRecord f{};
      f.Notebook = r.notebook;
      PutInText_OnlineRun(f, r.value, r.isInteger, ConstStringRef(r.name, int32_t(std::strlen(r.name))),
                          ConstStringRef(r.unit, int32_t(std::strlen(r.unit))));
    }
    // Notebook lines are written before the reply is sent.
    WriteNotebookLines_OnlineRun(&sweep);
    SendAnalysisResults_OnlineRun("GetOnlineAnalysis ", series, &sweep);
  }

  TreeDescriptor* tree = nullptr;
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord sweep{};
};

TEST_F(OnlineNotebook, HeaderAndSweepLinesAlignTheirColumns) {
  Evaluate(0, true);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 2u);
  // Max is not a notebook function, so only SweepC and Mean appear. A new series writes its header
  // first, which makes two notebook lines counted.
  EXPECT_EQ(lines[lines.size() - 2], "Sweep #,   SweepC,  Mean[A]");
  EXPECT_EQ(lines.back(), "      3,        3,  1.5000m");
  EXPECT_EQ(NotebookCount_ExpBase, 2);

  // Later sweeps of the series write their line alone; a value without
  // magnitude letter keeps its column.
  Settings_Setup.NotebookDigits = 9;
  NewSeries_OnlineRun = false;
  ClearResultTexts_OnlineRun();
  FunctionRecord f{};
  f.Notebook = true;
  // Both values go through one FunctionRecord with Notebook set, so both reach the notebook line.
  PutInText_OnlineRun(f, 2.0, false, "Max", "V");
  PutInText_OnlineRun(f, 1234567.0, true, "Online_i", "");
  WriteNotebookLines_OnlineRun(&sweep);
  EXPECT_EQ(NotebookLines().size(), lines.size() + 1);
  EXPECT_EQ(NotebookLines().back(), "      3,   2.00000,   1234567");
  EXPECT_EQ(NotebookCount_ExpBase, 3);
}

TEST_F(OnlineNotebook, ScientificNotationWhenAsked) {
  Settings_Setup.ScientUnits = true;
  Settings_Setup.NotebookDigits = 12;
  // Not a new series, so only the sweep line is written, with the mean in E notation rather than
  // with a magnitude letter.
  Evaluate(0, false);
  EXPECT_EQ(NotebookLines().back(), "      3,            3,  1.50000E-03");
}

TEST_F(OnlineNotebook, NoLinesWithoutNotebookFunctions) {
  NewSeries_OnlineRun = true;
  SendAnalysiMode_OnlineRun = 2;
  ClearResultTexts_OnlineRun();
  FunctionRecord f{};
  // A default FunctionRecord is not a notebook function, so no notebook line is written.
  PutInText_OnlineRun(f, 2.0, false, "Max", "V");
  const size_t before = NotebookLines().size();
  WriteNotebookLines_OnlineRun(&sweep);
  EXPECT_EQ(NotebookLines().size(), before);
  SendAnalysisResults_OnlineRun("GetOfflineAnalysis ", series, &sweep);
  ASSERT_EQ(Replies.size(), 2u);  // replies go on without the notebook
  // In mode 2 the reply carries values that are not in the notebook. The value line holds group,
  // series, sweep count, and the time of day taken from sweep.Time.
  EXPECT_EQ(Replies[1].first, "GetOfflineAnalysis 4, 12, 3, 13:01:02.250,    2.0000");
}

TEST_F(OnlineNotebook, SendModesChooseTheRepliedFunctions) {
  struct Case {
    uint8_t mode;
    std::vector<std::string> replies;
  };
  // Mode 0 sends nothing, mode 1 only the notebook functions, and mode 2 every function. A new
  // series first sends a header reply with sweep number 0.
  const Case cases[] = {
      {0, {}},
      {1,
       {"GetOnlineAnalysis 4, 12, 0, \"SweepTime[s],,SweepC,Mean[A]\"",
        "GetOnlineAnalysis 4, 12, 3, 13:01:02.250,         3,  1.5000m"}},
      {2,
       {"GetOnlineAnalysis 4, 12, 0, \"SweepTime[s],,SweepC,Mean[A],Max[V]\"",
        "GetOnlineAnalysis 4, 12, 3, 13:01:02.250,         3,  1.5000m,   2.0000"}},
  };
  for (const Case& c : cases) {
    Replies.clear();
    Evaluate(c.mode, true);
    std::vector<std::string> texts;
    for (const auto& [text, connection] : Replies) {
      texts.push_back(text);
      EXPECT_EQ(connection, 2);
    }
    EXPECT_EQ(texts, c.replies) << int(c.mode);
  }

  // Later sweeps of a series send their values only.
  Replies.clear();
  Evaluate(2, false);
  ASSERT_EQ(Replies.size(), 1u);
  EXPECT_EQ(Replies[0].first.rfind("GetOnlineAnalysis 4, 12, 3, ", 0), 0u);
}

TEST_F(OnlineNotebook, RepliesNeedTheBatchLinkAndAnEvaluation) {
  Settings_Setup.BatchCommKind = 0;
  Evaluate(2, true);
  EXPECT_TRUE(Replies.empty());

  Settings_Setup.BatchCommKind = 1;
  State_StimBase.BatchActive = false;
  Evaluate(2, true);
  EXPECT_TRUE(Replies.empty());

  // A run that evaluated nothing sends nothing, not the last sweep's values again.
  State_StimBase.BatchActive = true;
  Evaluate(2, false);
  EXPECT_EQ(Replies.size(), 1u);
  // A second send with no new evaluation adds no reply.
  SendAnalysisResults_OnlineRun("GetOnlineAnalysis ", series, &sweep);
  EXPECT_EQ(Replies.size(), 1u);
}

TEST_F(OnlineNotebook, LongResultLinesAreNotCut) {
  SendAnalysiMode_OnlineRun = 2;
  NewSeries_OnlineRun = false;
  ClearResultTexts_OnlineRun();
  FunctionRecord f{};
  // 150 integer results make a reply longer than 1088 characters. The check on its end shows that
  // the last value is still there.
  for (int32_t n = 0; n < 150; ++n) PutInText_OnlineRun(f, n, true, "SweepC", "");
  SendAnalysisResults_OnlineRun("GetOnlineAnalysis ", series, &sweep);
  ASSERT_EQ(Replies.size(), 1u);
  EXPECT_GT(Replies[0].first.size(), 1088u);
  EXPECT_EQ(Replies[0].first.substr(Replies[0].first.size() - 10), ",      149");
}

}  // namespace
