// The acquisition buffers sized for a sequence, their limits, and the memory
// alert and report.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acquisition/ContAlloc.h"
#include "acquisition/MemoryUsage.h"
#include "acquisition/StimRun.h"
#include "appenv/Alert.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/NotebookLines.h"

namespace {

class ContAlloc : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    InitModule_Stim();
    InitModule_StimDecode();
    InitModule_StimFile();
    State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.MaxSamplePoints = 1000;
    State_StimBase.MaxStimPoints = 1000;
    State_StimBase.MaxStimTraces = 2;
    InitModule_ContAlloc();
    tree = Define_StimFile("ContAllocPool.VN");
    root = Create_Tree(tree, nullptr);
    FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(root));
  }
  void TearDown() override {
    DeallocateTraceAndAdcBuffers_ContAlloc();
    AqDescr_StimRun.PoolStim = nullptr;
    Shutdown_Tree(tree);
  }

  // A sequence of 0.1 s at 0.1 ms (1000 points) whose channels record with
  // the kinds given (1 AD, 2 digital word, 3 digital bit), each stored, from DA 0.
  StimulationRecord* Sequence(const std::string& kinds, int32_t leaks = 0, uint8_t leakMode = 0) {
    auto* s = static_cast<StimulationRecord*>(Create_Tree(tree, root));
    FillDefaultStimulation_PgfPool(s, ConstStringRef("Buffers", 6));
    s->SampleInterval = 1e-4;
    s->NumberLeaks = leaks;
    for (size_t i = 0; i < kinds.size(); ++i) {
      auto* c = static_cast<StimChannelRecord*>(Create_Tree(tree, s));
      FillDefaultChannel_PgfPool(c);
      c->DacChannel = 0;
      c->DacMode = i == 0 ? ModeAnalog_Stim : ModeOff_Stim;
      c->LinkChannel = 1;  // every channel takes its stimulus from the first
      c->AdcMode = uint8_t(kinds[i] - '0');
      c->AdcChannel = int16_t(i);
      c->StoreAdc = true;
      c->CompressionFactor = 1;
      c->LeakStoreMode = leakMode;
      auto* g = static_cast<StimSegmentRecord*>(Create_Tree(tree, c));
      FillDefaultStimSegment_PgfPool(s, g);
      g->Duration = 0.1;
    }
    AqDescr_StimRun.PoolStim = s;
    return s;
  }

  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
};

TEST_F(ContAlloc, BuffersFollowTheSequenceAndDigitalTracesShareOne) {
  Sequence("1221");
  ASSERT_TRUE(AllocateAdcAndTraceBuffers_ContAlloc());
  // Two AD channels and one buffer for both digital traces.
  EXPECT_EQ(AdcBufCount_ContAlloc(), 3);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(1) - AdcBufferAdr_ContAlloc(0), AdcSizes_ContAlloc[0]);
  EXPECT_GE(AdcSizes_ContAlloc[0], 1000);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(22), nullptr);
  EXPECT_EQ(AdcBufferAdr_ContAlloc(-1), nullptr);
  EXPECT_EQ(AdcBufArray_ContAlloc()[0], AdcBufferAdr_ContAlloc(0));
  // One trace buffer per trace; the samples lie 16 bytes into a slot of 4 x points + 64 bytes.
  EXPECT_EQ(TrcBuffers_ContAlloc, 4);
  EXPECT_EQ(AllocatedBytes_ContAlloc(1), 4 * 1000);
  const auto* first = reinterpret_cast<const uint8_t*>(TrcBufferAdr_ContAlloc(1));
  const auto* second = reinterpret_cast<const uint8_t*>(TrcBufferAdr_ContAlloc(2));
  EXPECT_EQ(second - first, 4 * 1000 + 64);
  EXPECT_EQ(first - TrcBuffer_ContAlloc[0], 16);
  EXPECT_EQ(TrcBufferAdr_ContAlloc(0), nullptr);
  EXPECT_EQ(TrcBufferAdr_ContAlloc(33), nullptr);
  EXPECT_EQ(AllocatedBytes_ContAlloc(33), 0);
  // A smaller sequence keeps the blocks and gets at least the minimum.
  const int32_t traceBlock = TrcTotalBytes_ContAlloc;
  Sequence("1");
  ASSERT_TRUE(AllocateAdcAndTraceBuffers_ContAlloc());
  EXPECT_EQ(TrcTotalBytes_ContAlloc, traceBlock);
  EXPECT_GE(TrcTotalBytes_ContAlloc, State_StimBase.MaxSamplePoints * 128);
  EXPECT_GE(AdcTotalBytes_ContAlloc, State_StimBase.MaxStimPoints * State_StimBase.MaxStimTraces * 2);
}

TEST_F(ContAlloc, TooManyBuffersAreRefusedBeforeAnythingIsReleased) {
  struct Case {
    std::string kinds;
    int32_t leaks;
    uint8_t leakMode;
    const char* alert;
  };
  const Case cases[] = {
      {std::string(23, '1'), 0, 0, "Too many AD-Channels!"},
      // Eleven stored AD traces with an averaged and two single leaks each: 44 traces.
      {std::string(11, '1'), 2, 2, "Too many Traces!"},
  };
  Sequence("1");
  ASSERT_TRUE(AllocateAdcAndTraceBuffers_ContAlloc());
  int16_t* const block = AdcBufferAdr_ContAlloc(0);
  for (const Case& c : cases) {
    Reset_UiResponder();
    Sequence(c.kinds, c.leaks, c.leakMode);
    EXPECT_FALSE(AllocateAdcAndTraceBuffers_ContAlloc());
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    EXPECT_EQ(Asked_UiResponder()[0].message, c.alert);
    EXPECT_EQ(AdcBufferAdr_ContAlloc(0), block);
  }
  // Equal buffers of the continuous path; at least one trace buffer.
  EXPECT_FALSE(AllocateBuffers_ContAlloc(0, 1, 100, 100));
  ASSERT_TRUE(AllocateBuffers_ContAlloc(3, 2, 5000, 6000));
  EXPECT_EQ(AdcBufferAdr_ContAlloc(1) - AdcBufferAdr_ContAlloc(0), 6000);
  EXPECT_EQ(AllocatedBytes_ContAlloc(3), 20000);
}

TEST_F(ContAlloc, TheMemoryAlertExplainsAndTheReportGivesTheFigures) {
  ErrorAlert_MemoryUsage(ConstStringRef("Adc Buffers could not be allocated."));
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message,
            "Adc Buffers could not be allocated.\r\rThere seems to be insufficient memory on this computer for the "
            "present Configuration settings (memory = total available or \"virtual\").");
  WriteAlloc_MemoryUsage();
  const std::string line = NotebookLines().back();
  EXPECT_EQ(line.rfind("Allocate Memory:", 0), 0u) << line;
  EXPECT_NE(line.find("B  -  Free:"), std::string::npos) << line;
}

}  // namespace
