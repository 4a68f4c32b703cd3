#include "display/Display.h"

#include <gtest/gtest.h>

#include <cstring>

#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "display/OsciDialog.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// An open file set as the program holds it: its stimulus tree with one
// sequence of three channels (an AD input, a photometry input of kind 3 and
// the digital input bit 5) and its data tree with one sweep recorded with that
// sequence. The data, stimulus and display modules started as the program
// starts them.
class TraceLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    Settings_Setup = ConfigurationRecord{};
    Settings_Setup.AmplBoards = 1;
    Settings_Setup.Probes = 1;
    InitModule_Pulsed();
    InitModule_Stim();
    InitModule_OsciDialog();

    stim_ = Define_Tree("StimBuf.VN", Levels_Stim, RamSizes_Stim, RamSizes_Stim, nullptr, nullptr, nullptr);
    void* stimRoot = Create_Tree(stim_, nullptr);
    sequence_ = static_cast<StimulationRecord*>(Create_Tree(stim_, stimRoot));
    for (int32_t c = 0; c < 3; ++c) channels_[c] = static_cast<StimChannelRecord*>(Create_Tree(stim_, sequence_));
    channels_[1]->PhotoKind = 3;
    channels_[2]->AdcChannel = 5;
    State_StimBase.Trees.StimRoot = static_cast<TreeNodeHeader*>(stimRoot);

    data_ = Define_Tree("PulsedBuf.VN", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    void* node = Create_Tree(data_, nullptr);
    for (int32_t level = 1; level < Levels_Pulsed - 1; ++level) node = Create_Tree(data_, node);
    sweep_ = static_cast<SweepRecord*>(node);
    sweep_->StimCount = 1;
  }
  void TearDown() override {
    State_StimBase.Trees.StimRoot = nullptr;
    Shutdown_Tree(data_);
    Shutdown_Tree(stim_);
    Shutdown_Buffer();
  }

  struct Made {
    int32_t id;
    uint8_t source;
    int16_t number;
    uint16_t kind;
    int32_t adChannel;
    int32_t linked;
  };
  TraceRecord* Add(const Made& m) {
    auto* trace = static_cast<TraceRecord*>(Create_Tree(data_, sweep_));
    trace->TraceCount = m.id;
    trace->SourceKind = m.source;
    trace->SourceNumber = m.number;
    trace->DataKind = m.kind;
    trace->ADChannel = m.adChannel;
    trace->LeakCount = m.linked;
    return trace;
  }

  TreeDescriptor* stim_ = nullptr;
  TreeDescriptor* data_ = nullptr;
  StimulationRecord* sequence_ = nullptr;
  StimChannelRecord* channels_[3] = {};
  SweepRecord* sweep_ = nullptr;
};

}  // namespace

TEST_F(TraceLookups, TracesAreClassifiedByTheirStimulusChannelsAndMainTraces) {
  // Trace IDs need not follow the positions: ID 5 sits at position 4.
  struct Case {
    Made made;
    TcKind kind;
    int32_t enumerator;
  };
  const Case cases[] = {
      {{1, 1, 1, VoltageMonitor_Pulsed, 1, 0}, AmplMonitor_TcKind, 1},
      {{2, 1, 2, 0, 2, 0}, Photometry_TcKind, 2},      // photometry kind 3
      {{3, 3, 0, 0, 3, 0}, DigitalIn_TcKind, 6},       // digital input bit 5
      {{5, 1, 4, 0, 0, 0}, AdInput_TcKind, 4},         // no channel entry: its ADC
      {{4, 1, 1, LeakTrace_Pulsed, 1, 1}, Leak_TcKind, 1},  // leak of the monitor: the monitor's number
      {{6, 1, 4, LeakTrace_Pulsed, 1, 5}, Leak_TcKind, 2},  // of trace 5: the first leak past the monitors
      {{7, 1, 4, LeakTrace_Pulsed, 1, 9}, Leak_TcKind, 0},  // its main trace is missing
  };
  for (const Case& c : cases) Add(c.made);
  for (int32_t n = 1; n <= Entries_Tree(sweep_); ++n) Fill_TcKind_DialogUt(Get_Tree(sweep_, n));
  for (int32_t n = 1; n <= Entries_Tree(sweep_); ++n) {
    const TraceRecord* trace = static_cast<TraceRecord*>(Get_Tree(sweep_, n));
    EXPECT_EQ(trace->TcKind, cases[n - 1].kind) << "trace " << trace->TraceCount;
    EXPECT_EQ(trace->TcEnumerator, cases[n - 1].enumerator) << "trace " << trace->TraceCount;
  }
}

TEST_F(TraceLookups, ATraceFindsItsChannelAndALeakItsMainTrace) {
  TraceRecord* main = Add({3, 1, 0, 0, 2, 0});
  TraceRecord* leak = Add({1, 1, 0, LeakTrace_Pulsed, 2, 3});
  TraceRecord* lost = Add({2, 1, 0, 0, 4, 0});
  EXPECT_EQ(GetTraceADSource_StimDecode(main, sequence_), channels_[1]);
  EXPECT_EQ(GetTraceADSource_StimDecode(lost, sequence_), nullptr);  // the sequence has three channels
  EXPECT_EQ(GetTraceADSource_StimDecode(nullptr, sequence_), nullptr);

  struct Case {
    TraceRecord* trace;
    int32_t linked;
    uint16_t kind;
    TraceRecord* main;
  };
  const Case cases[] = {
      {leak, 3, LeakTrace_Pulsed, main},
      {leak, 1, LeakTrace_Pulsed, leak},  // ID 1 is the leak itself
      {leak, 33, LeakTrace_Pulsed, nullptr},
      {leak, -1, LeakTrace_Pulsed, nullptr},
      {main, 1, 0, nullptr},  // not a leak trace
  };
  for (const Case& c : cases) {
    c.trace->LeakCount = c.linked;
    c.trace->DataKind = c.kind;
    TraceRecord* found = lost;
    EXPECT_EQ(GetLeakToMainTrace_Display(c.trace, found), c.main != nullptr) << c.linked;
    EXPECT_EQ(found, c.main) << c.linked;
  }
}
