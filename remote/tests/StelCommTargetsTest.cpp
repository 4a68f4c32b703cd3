// The target, label, comment and marker commands of the batch link over an
// open data tree.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/tests/BrowserWorld.h"
#include "remote/BatchComm.h"
#include "protocols/ProtRunProcs.h"
#include "remote/StelCommProcs.h"
#include "datafiles/TreeProcs.h"
#include "platform/sys/SysClock.h"
#include "remote/StelComm.h"
#include "runtime/RealTime.h"
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Runs over the browser world's data tree. The marker hook is saved in SetUp and put back in
// TearDown, so a hook installed by a case does not reach later cases.
class StelCommTargetsTest : public world::BrowserWorld {
 protected:
  void SetUp() override {
    world::BrowserWorld::SetUp();
    InitModule_BatchComm();
    InitModule_StelCommProcs();
    savedAdd = Hook_AddMarker_MarkerDialog;
  }
  void TearDown() override {
    Hook_AddMarker_MarkerDialog = savedAdd;
    // The link closed and in its first state, however the case ended.
    InitModule_BatchComm();
    world::BrowserWorld::TearDown();
  }
  // Parses the line into the link's command state, then runs the handler, which reads its
  // arguments from there, and returns the output buffer it filled.
  std::string Run(const std::string& line, void (*handler)()) {
    EXPECT_TRUE(GetCommand_BatchComm(ConstStringRef(line.c_str(), int32_t(line.size())))) << line;
    handler();
    return OutputString_BatchComm;
  }
  // One group with series of 1 and 3 sweeps of two traces; the file open.
  void Experiment() {
    OpenFile();
    Build({{1, 3}}, 2);
  }
  // The marker hook as it was before the case, restored in TearDown.
  decltype(Hook_AddMarker_MarkerDialog) savedAdd = nullptr;
};

// Without an open file, the addressed commands reply "invalid (no file)" and set no error code.
// Addresses are group, series, sweep, trace, then the level: 0 is the root, 1 the group, 2 the
// series, 3 the sweep and 4 the trace.
TEST_F(StelCommTargetsTest, AddressedCommandsNeedAnOpenFileAndAnExistingRecord) {
  EXPECT_EQ(Run("GetTarget", GetTarget_StelCommProcs), "GetTarget  invalid (no file)");
  EXPECT_EQ(Run("GetLabel 1, 1, 1, 1, 2", GetLabel_StelCommProcs), "GetLabel  invalid (no file)");
  EXPECT_EQ(Error_BatchComm, 0);

  Experiment();
  struct Case {
    const char* line;
    void (*handler)();
    const char* reply;
    uint8_t error;
  };
  // For example, "1, 2, 3, 1, 3" asks for sweep 3 of series 2, which holds the world's two traces.
  // A series 3 that does not exist, level 5, and group 0 are range errors. Four numbers are a
  // syntax error. Sweeps and traces have no comment, so GetComment at levels 3 and 4 is a range
  // error.
  const Case cases[] = {
      {"GetChildren 1, 1, 1, 1, 0", GetChildren_StelCommProcs, "GetChildren  1", 0},
      {"GetChildren 1, 2, 1, 1, 2", GetChildren_StelCommProcs, "GetChildren  3", 0},
      {"GetChildren 1, 2, 3, 1, 3", GetChildren_StelCommProcs, "GetChildren  2", 0},
      // The numbers below the level need not point to anything.
      {"GetChildren 1, 2, 99, 99, 2", GetChildren_StelCommProcs, "GetChildren  3", 0},
      {"GetChildren 1, 3, 1, 1, 2", GetChildren_StelCommProcs, "GetChildren  ", ErrorRange_BatchComm},
      {"GetChildren 1, 2, 1, 1, 5", GetChildren_StelCommProcs, "GetChildren  ", ErrorRange_BatchComm},
      {"GetChildren 1, 2, 1, 1", GetChildren_StelCommProcs, "GetChildren  ", ErrorSyntax_BatchComm},
      {"GetChildren 0, 2, 1, 1, 2", GetChildren_StelCommProcs, "GetChildren  ", ErrorRange_BatchComm},
      {"GetLabel 1, 2, 3, 1, 3", GetLabel_StelCommProcs, "GetLabel  \"Swp3\"", 0},
      {"GetLabel 1, 2, 1, 1, 2", GetLabel_StelCommProcs, "GetLabel  \"S2\"", 0},
      {"GetComment 1, 2, 1, 1, 3", GetComment_StelCommProcs, "GetComment  ", ErrorRange_BatchComm},
      {"GetComment 1, 2, 1, 1, 4", GetComment_StelCommProcs, "GetComment  ", ErrorRange_BatchComm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line, c.handler), c.reply) << c.line;
    EXPECT_EQ(Error_BatchComm, c.error) << c.line;
  }
}

TEST_F(StelCommTargetsTest, LabelsAndCommentsAreWrittenCutToTheirFields) {
  Experiment();
  // Quotes keep a text with a comma as a single argument.
  EXPECT_EQ(Run("SetLabel 1, 1, 1, 1, 0, \"An experiment, with a comma\"", SetLabel_StelCommProcs), "SetLabel  Done");
  // The root's text is both its label and its comment.
  EXPECT_EQ(Run("GetLabel 1, 1, 1, 1, 0", GetLabel_StelCommProcs), "GetLabel  \"An experiment, with a comma\"");
  EXPECT_EQ(Run("GetComment 1, 1, 1, 1, 0", GetComment_StelCommProcs), "GetComment  \"An experiment, with a comma\"");

  const std::string forty(40, 'x');
  // Forty characters are more than a sweep label holds. The label is cut to its field, and at
  // least 31 characters must survive.
  EXPECT_EQ(Run("SetLabel 1, 2, 2, 1, 3, " + forty, SetLabel_StelCommProcs), "SetLabel  Done");
  // Reads group 1, series 2, sweep 2 straight from the tree, bypassing the link.
  const std::string label = static_cast<SweepRecord*>(Get_Tree(Get_Tree(Get_Tree(Trees().DataRoot, 1), 2), 2))->Label;
  EXPECT_EQ(label, forty.substr(0, label.size()));
  EXPECT_GE(label.size(), 31u);

  const std::string ninety(90, 'c');
  // Ninety characters are cut to the series comment field, which must keep at least 79.
  EXPECT_EQ(Run("SetComment 1, 2, 1, 1, 2, " + ninety, SetComment_StelCommProcs), "SetComment  Done");
  const std::string comment = static_cast<SeriesRecord*>(Get_Tree(Get_Tree(Trees().DataRoot, 1), 2))->Comment;
  EXPECT_EQ(comment, ninety.substr(0, comment.size()));
  EXPECT_GE(comment.size(), 79u);
  // Missing text is a syntax error. A sweep-level comment is a range error because sweeps have no
  // comment.
  EXPECT_EQ(Run("SetComment 1, 2, 1, 1, 2", SetComment_StelCommProcs), "SetComment  ");
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);
  EXPECT_EQ(Run("SetComment 1, 2, 1, 1, 3, text", SetComment_StelCommProcs), "SetComment  ");
  EXPECT_EQ(Error_BatchComm, ErrorRange_BatchComm);
}

TEST_F(StelCommTargetsTest, SetTargetSelectsTheRecordAndGetTargetNamesIt) {
  Experiment();
  // SetTarget takes two booleans after the address, so a single one is a syntax error.
  EXPECT_EQ(Run("SetTarget 1, 2, 3, 2, 4, FALSE", SetTarget_StelCommProcs), "SetTarget  ");
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);
  EXPECT_EQ(Run("SetTarget 1, 2, 3, 2, 4, false, false", SetTarget_StelCommProcs), "SetTarget  Done");
  // GetTarget gives back the five address numbers joined by commas without spaces.
  EXPECT_EQ(Run("GetTarget", GetTarget_StelCommProcs), "GetTarget  1,2,3,2,4");
  EXPECT_EQ(Run("SetTarget 1, 1, 1, 1, 2, false, false", SetTarget_StelCommProcs), "SetTarget  Done");
  EXPECT_EQ(Run("GetTarget", GetTarget_StelCommProcs), "GetTarget  1,1,1,1,2");
}

// Arguments are a time, a number, and then the text or solution fields. The number is
// range-checked: 5 passes and 129 is refused.
TEST_F(StelCommTargetsTest, MarkersTakeTheirTimeProbeAndSolution) {
  // Without a marker module nothing is counted or listed, and additions fail
  // with the marker module's reason.
  EXPECT_EQ(Run("GetMarker 0", GetMarker_StelCommProcs), "GetMarker  0");
  EXPECT_EQ(Run("GetMarker 1", GetMarker_StelCommProcs), "GetMarker  not found");
  EXPECT_EQ(Run("SetMarkerGeneral 0, 1, hello", SetMarkerGeneral_StelCommProcs),
            "SetMarkerGeneral  failed: No marker without the marker window.");

  struct Added {
    int32_t kind;
    double time;
    std::string text;
  };
  // Static, because the hook is a plain function pointer and only a lambda without captures
  // converts to one.
  static std::vector<Added> added;
  added.clear();
  Hook_AddMarker_MarkerDialog = [](bool, int32_t kind, double time, ConstStringRef text, StringRef) {
    added.push_back({kind, time, std::string(text.Chars, size_t(Length_Strings(text)))});
    return true;
  };
  const double now = GetTime_RealTime();
  // A time of 0 lands at the current real time, within the five-second tolerance below.
  EXPECT_EQ(Run("SetMarkerGeneral 0, 5, \"cells in\"", SetMarkerGeneral_StelCommProcs), "SetMarkerGeneral  Done");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].kind, 0);
  EXPECT_EQ(added[0].text, "cells in");
  EXPECT_NEAR(added[0].time, now, 5.0);
  EXPECT_EQ(Run("SetMarkerGeneral \"\", 5, x", SetMarkerGeneral_StelCommProcs), "SetMarkerGeneral  Done");
  // A clock time such as 12:00 is a syntax error, and neither refused line reaches the hook.
  EXPECT_EQ(Run("SetMarkerGeneral 12:00, 5, x", SetMarkerGeneral_StelCommProcs), "SetMarkerGeneral  ");
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);
  EXPECT_EQ(Run("SetMarkerGeneral 0, 129, x", SetMarkerGeneral_StelCommProcs), "SetMarkerGeneral  ");
  EXPECT_EQ(Error_BatchComm, ErrorRange_BatchComm);
  EXPECT_EQ(added.size(), 2u);

  // Without probes, probe 0 is all eight probes' solution.
  Settings_Setup.Probes = 0;
  for (int32_t& s : Settings_Setup.IntSols) s = 0;
  for (int32_t& s : Settings_Setup.ExtSols) s = 0;
  // The arguments are time, probe, index, the side word and the text. With no probes, probe 0 sets
  // every internal entry.
  EXPECT_EQ(Run("SetMarkerSolutionIndex 0, 0, 17, internal, washed", SetMarkerSolutionIndex_StelCommProcs),
            "SetMarkerSolutionIndex  Done");
  for (int32_t s : Settings_Setup.IntSols) EXPECT_EQ(s, 17);
  // The side word is case-insensitive. Probe 3 sets ExtSols[2] alone, so probes count from 1. This
  // marker reaches the hook as kind 1.
  EXPECT_EQ(Run("SetMarkerSolutionIndex 0, 3, -4, EXTERNAL, bath", SetMarkerSolutionIndex_StelCommProcs),
            "SetMarkerSolutionIndex  Done");
  EXPECT_EQ(Settings_Setup.ExtSols[2], -4);
  EXPECT_EQ(Settings_Setup.ExtSols[1], 0);
  EXPECT_EQ(added.back().kind, 1);
  // Probe 9 is a range error. An unknown side word is a syntax error.
  EXPECT_EQ(Run("SetMarkerSolutionIndex 0, 9, 1, INTERNAL, x", SetMarkerSolutionIndex_StelCommProcs),
            "SetMarkerSolutionIndex  ");
  EXPECT_EQ(Error_BatchComm, ErrorRange_BatchComm);
  EXPECT_EQ(Run("SetMarkerSolutionIndex 0, 1, 1, INSIDE, x", SetMarkerSolutionIndex_StelCommProcs),
            "SetMarkerSolutionIndex  ");
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);
  EXPECT_EQ(Run("SetMarkerSolutionValue 0, 2, \"KCl\", 1.5m, external, dose", SetMarkerSolutionValue_StelCommProcs),
            "SetMarkerSolutionValue  Done");
  EXPECT_EQ(added.back().kind, 2);
  EXPECT_EQ(added.back().text, "dose");
  // Five markers in total: two general, two solution index and one solution value; the three
  // refused lines added none.
  EXPECT_EQ(added.size(), 5u);
}

// A polling receiver is started on its own folder. After each selection, the test fires the notify
// hook by hand and reads what the next exchange sends out.
TEST_F(StelCommTargetsTest, ANewTargetShownIsSentToThePeersWhenTheyKeepInStep) {
  Experiment();
  // This program as a polling receiver on a folder of its own.
  const std::string batch = folder / "batch";
  // The folder gets owner-only access; other tests here show that the link refuses a folder others
  // may enter.
  ASSERT_EQ(::mkdir(batch.c_str(), 0700), 0);
  { std::ofstream(batch + "/K5Batch.In"); }
  ::chmod((batch + "/K5Batch.In").c_str(), 0600);
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = true;
  Settings_Setup.BatchCommAddresses = 0;
  const std::string path = batch + "/";
  Assign_Strings(Settings_Setup.BatchCommPath, ConstStringRef(path.c_str(), int32_t(path.size())));
  InitModules_StelComm();
  Activate_StelComm();
  ASSERT_TRUE(State_StimBase.BatchActive);
  // One block of the controlling program and the answer to it.
  int32_t block = 0;
  // Each exchange writes a block with a larger number, advances the clock a second so the poll
  // reads it, and returns the whole out-file.
  const auto exchange = [&] {
    block += 2;
    char head[16];
    std::snprintf(head, sizeof head, "+%08d", block);
    std::ofstream(batch + "/K5Batch.In") << head << "\nQuery\n";
    Advance_SysClock(1.0);
    Process_StelComm();
    std::ifstream out(batch + "/K5Batch.Out");
    std::stringstream text;
    text << out.rdbuf();
    return text.str();
  };
  // The first exchange gets the link answering before any selection is made.
  exchange();

  Settings_Setup.BatchCommSync = false;
  // Without BatchCommSync the selection is not announced, even after the notify hook fires.
  Run("SetTarget 1, 2, 3, 1, 4, false, false", SetTarget_StelCommProcs);
  Hook_NotifyExternal_StelCommProcs(nullptr);
  EXPECT_EQ(exchange().find("TargetSelected"), std::string::npos);

  // Only the newest of two selections goes out.
  Settings_Setup.BatchCommSync = true;
  // This call comes before the new selection, so it has nothing to send. The selection made
  // without sync earlier is still not sent here.
  Hook_NotifyExternal_StelCommProcs(nullptr);
  Run("SetTarget 1, 2, 3, 2, 4, false, false", SetTarget_StelCommProcs);
  Hook_NotifyExternal_StelCommProcs(nullptr);
  const std::string answer = exchange();
  EXPECT_NE(answer.find("TargetSelected  1,2,3,2,4\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("1,2,3,1,4"), std::string::npos) << answer;
  Close_StelComm();
}

}  // namespace
