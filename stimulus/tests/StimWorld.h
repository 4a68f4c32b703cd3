#pragma once
// What the stimulus tests share: the modules set up headless in a fresh
// folder of their own, questions answered by the responder and recorded,
// a scratch heap as the configuration gives it, and small sequence builders.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "daq/BrioBase.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace stim {

inline std::vector<std::string> Questions() {
  std::vector<std::string> texts;
  for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
  return texts;
}

inline std::string LastQuestion() {
  return Asked_UiResponder().empty() ? std::string() : Asked_UiResponder().back().message;
}

inline bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Runs a script and returns its output.
inline std::string Run(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  pclose(pipe);
  return text;
}

inline std::string Walker(const std::string& arguments) {
  return Run("/usr/bin/python3 '" + std::string(QUORIX_TEST_DATA) + "/../pgf_walker.py' " + arguments);
}

class StimWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    InitModule_BrioBase();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.HoldOut = 0;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.ShowPgfLeaks = true;
    std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", (folder / "Pool.pgf").c_str());
    std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s", folder.Root().c_str());
    InitModule_Stim();
    InitModule_StimFile();
    InitModule_StimGen();
    Hook_PgfPoolTree_PgfBase = nullptr;
    Hook_PgfPoolRoot_PgfBase = nullptr;
    MakeScratch(100000);
  }
  void TearDown() override {
    Shutdown_StimGen();
    Shutdown_PgfPool();
    Shutdown_Tree(tree);
  }

  // The scratch heap and vector of the program state for maxStimPoints.
  void MakeScratch(int32_t maxStimPoints) {
    State_StimBase.MaxStimPoints = maxStimPoints;
    State_StimBase.MaxSamplePoints = maxStimPoints;
    BufferDescriptor* heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    void* vector = nullptr;
    const int32_t size = maxStimPoints * 4 + 16;
    Allocate_Buffer(heap, size, vector);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.ScratchVector = vector;
    State_StimBase.ScratchSize = size;
  }

  // A tree of its own with a root whose parameters are all 0.
  void* NewTree() {
    tree = Define_StimFile("TestStim.VN");
    root = Create_Tree(tree, nullptr);
    FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(root));
    return root;
  }

  // A sequence of one channel per entry of dacs (its DacChannel, or -1 for
  // DacMode 0) with the given segments (duration, voltage) on each channel.
  StimulationRecord* AddSequence(const char* name, std::vector<std::pair<double, double>> segments,
                                 std::vector<int16_t> dacs = {0}) {
    if (root == nullptr) NewTree();
    auto* s = static_cast<StimulationRecord*>(Create_Tree(tree, root));
    FillDefaultStimulation_PgfPool(s, ConstStringRef(name, int32_t(std::strlen(name)) - 1));
    s->NumberLeaks = 0;
    for (int16_t dac : dacs) {
      auto* c = static_cast<StimChannelRecord*>(Create_Tree(tree, s));
      FillDefaultChannel_PgfPool(c);
      c->StimToDac = 0;
      c->DacChannel = dac < 0 ? 0 : dac;
      c->DacMode = dac < 0 ? ModeOff_Stim : ModeAnalog_Stim;
      c->AdcChannel = int16_t(Entries_Tree(s) - 1);
      for (auto [duration, voltage] : segments) {
        auto* g = static_cast<StimSegmentRecord*>(Create_Tree(tree, c));
        FillDefaultStimSegment_PgfPool(s, g);
        g->Duration = duration;
        g->Voltage = voltage;
        g->DurationIncMode = 0;
      }
    }
    return s;
  }

  IOTestFolder folder;
  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
};

}  // namespace stim
