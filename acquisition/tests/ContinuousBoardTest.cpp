// Continuous recordings through the sweep cycle on the simulated boards,
// looped back: every sample the walker reads from the stored set is what the
// board's DA journal says went out.

#include <climits>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousInternal.h"
#include "acquisition/TraceMath.h"
#include "acquisition/tests/AcqHarness.h"
#include "amplifier/Kova5n.h"
#include "amplifier/PotAmplInit.h"
#include "daq/Brio.h"
#include "runtime/RealTime.h"
#include "platform/sys/tests/Restore.h"

namespace {

class ContinuousBoard : public AcqHarness, public ::testing::WithParamInterface<uint8_t> {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    InitModule_TraceMath();  // its keywords allow the continuous path
    InitModule_Continuous();
    Settings_Setup.MaxFileBytes = INT32_MAX;
    Settings_Setup.EndTime = 1.0;
    // The configuration's trace list gives every trace its trace count.
    Settings_Setup.ShownTraces = 8;
    for (int16_t i = 1; i <= 8; ++i) Settings_Setup.TcEnumerator[i] = int16_t(i - 1);
    // The stimulus generator works on templates of several seconds here.
    State_StimBase.ScratchSize = 400000;
    State_StimBase.MaxStimPoints = 1000000;
    Allocate_Buffer(scratch, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
  }
  void TearDown() override {
    FinishedSequence_Continuous();
    AcqHarness::TearDown();
  }

  // The DA codes of output k through the recording: the journal's first run,
  // then the last code held.
  std::vector<int16_t> Output(int32_t k, double interval, size_t samples) const {
    const auto runs = JournalRuns(k, interval);
    std::vector<int16_t> codes = runs.empty() ? std::vector<int16_t>{} : runs[0];
    const int16_t held = codes.empty() ? 0 : codes.back();
    codes.resize(samples, held);
    return codes;
  }
};

TEST_P(ContinuousBoard, ChunkWiseRecordingComesBackAsItWentOut) {
  OpenBoard(GetParam());
  StimulationRecord* pool = Sequence({{0.3, 0.5}, {0.5, -0.25}, {0.4, 0.125}}, 1e-4, {{0, 0}, {1, 1}});
  StartDacJournal_SimWorld();
  passTime = 0.037;
  bool wasContinuous = false;
  beforePass = [&](int32_t, int32_t) { wasContinuous = wasContinuous || Running_Continuous; };
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase;
  EXPECT_TRUE(wasContinuous);
  EXPECT_FALSE(Running_Continuous);
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 24000u) << listing;
  for (int32_t k = 0; k < 2; ++k) {
    // The whole stimulus went out on the board in one run.
    ASSERT_GE(JournalRuns(k, 1e-4).at(0).size(), 12000u) << "output " << k;
    const std::vector<int16_t> codes = Output(k, 1e-4, 12000);
    for (size_t i = 0; i < 12000; ++i)
      ASSERT_DOUBLE_EQ(samples[size_t(k) * 12000 + i], codes[i] / UnitsPerVolt) << "trace " << k << " point " << i;
  }
}

// Sweeps of a second and more are stored chunk by chunk and named in the tree
// files once complete. While a series of them runs, "After Series" keeps the
// tree files on disk naming every sweep complete for more than a few seconds
// (the couple of seconds between writes and the sweep that completes them).
TEST_F(ContinuousBoard, TheTreeFilesOnDiskFollowLongSweepsWithinSeconds) {
  OpenBoard(Brio3_Brio);
  Settings_Setup.FileFlush = 1;
  // Eight sweeps of 1.2 s: 9.6 s.
  StimulationRecord* pool = Sequence({{0.3, 0.5}, {0.5, -0.25}, {0.4, 0.125}}, 1e-4, {{0, 0}, {1, 1}});
  pool->NumberSweeps = 8;
  passTime = 0.037;
  bool chunkWise = false;
  const Followed f =
      FollowOnDisk(pool, 3.0 + 1.2, [&](int32_t, int32_t) { chunkWise = chunkWise || Running_Continuous; });
  EXPECT_TRUE(chunkWise);
  EXPECT_TRUE(f.whole);
  EXPECT_TRUE(f.everOnDisk);
  EXPECT_EQ(f.missed, 0);
  EXPECT_EQ(f.miscounted, 0) << "the series record named other than the sweeps on disk";
  EXPECT_EQ(f.unopenable, 0) << "the new set had no tree files after its first sweep";
  EXPECT_EQ(f.atEnd, 8);
  EXPECT_EQ(f.namedAtEnd, 8);
}

// Runs longer than the hardware FIFO need the pump thread on the Brio-2 and
// Brio-3; the racks and the Tavi 4+4 buffer in their drivers, which take the
// FIFO the hardware initialisation asks for: the maximal stimulus traces
// times the maximal stimulus points. A Tavi 4+4 grants no more than its
// rings hold, so its recording is shorter, yet still past 500,000 points.
using ContinuousLongRun = ContinuousBoard;

TEST_P(ContinuousLongRun, ContinuousSegmentPastTheBuffersIsInterleavedAndComesBack) {
  const uint8_t kind = GetParam();
  SetFIFOLength_Brio(FifoRequest_PotAmplInit(kind, State_StimBase.MaxStimTraces, State_StimBase.MaxStimPoints));
  OpenBoard(kind);
  // At 10 kHz: two traces of 600,000 points (Tavi 4+4: 501,000), paged
  // through trace buffers of 20,000 points and stored block-interleaved. The
  // start delay is longer than the AD rings.
  const double delay = kind == Tavi44_Brio ? 2.0 : 3.0;
  const double last = kind == Tavi44_Brio ? 49.6 : 59.5;
  const size_t points = size_t(std::llround((0.5 + last) / 1e-4));
  const size_t skipped = size_t(std::llround(delay / 1e-4));
  StimulationRecord* pool = Sequence({{delay, 0.0}, {0.5, 0.25}, {last, -0.5}}, 1e-4, {{0, 0}, {1, 1}});
  pool->DataStartSegment = 2;
  for (int32_t k = 1; k <= 2; ++k) ChannelOf(pool, k)->ZeroOffsetSegment = 0;
  for (int32_t k = 1; k <= 2; ++k)
    static_cast<StimSegmentRecord*>(Get_Tree(ChannelOf(pool, k), 3))->SegmentClass = Continuous_Stim;
  StartDacJournal_SimWorld();
  passTime = 0.01;
  ASSERT_TRUE(RunSeries(pool)) << ErrorText_BrioBase;
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  const std::string count = " " + std::to_string(points);
  EXPECT_NE(listing.find("trace 1 1 1 1" + count), std::string::npos) << listing;
  EXPECT_NE(listing.find("trace 1 1 1 2" + count), std::string::npos) << listing;
  ASSERT_EQ(samples.size(), 2 * points) << listing;
  for (int32_t k = 0; k < 2; ++k) {
    const std::vector<int16_t> codes = Output(k, 1e-4, skipped + points);
    for (size_t i = 0; i < points; ++i)
      ASSERT_DOUBLE_EQ(samples[size_t(k) * points + i], codes[skipped + i] / UnitsPerVolt)
          << "trace " << k << " point " << i;
  }
}

// The Tavi 4+4 and the racks have no pump: a recording longer than the FIFO
// they granted is refused at its start, before anything goes out.
TEST_F(ContinuousBoard, PastTheGrantedFifoATavi44RecordingIsRefused) {
  SetFIFOLength_Brio(FifoRequest_PotAmplInit(Tavi44_Brio, State_StimBase.MaxStimTraces, State_StimBase.MaxStimPoints));
  OpenBoard(Tavi44_Brio);
  // Two inputs of 630,000 samples: more than the 1,048,568 the driver's rings grant.
  StimulationRecord* pool = Sequence({{3.0, 0.0}, {0.5, 0.25}, {59.5, -0.5}}, 1e-4, {{0, 0}, {1, 1}});
  pool->DataStartSegment = 2;
  for (int32_t k = 1; k <= 2; ++k)
    static_cast<StimSegmentRecord*>(Get_Tree(ChannelOf(pool, k), 3))->SegmentClass = Continuous_Stim;
  StartDacJournal_SimWorld();
  EXPECT_FALSE(RunSeries(pool));
  EXPECT_STREQ(ErrorText_BrioBase, "Tavi 4+4 error: FIFO overflow.");
  EXPECT_TRUE(JournalRuns(0, 1e-4).empty());
}

// A demo recording with a start delay: after the delay the samples come at
// the pace of the virtual clock, never ahead of it, so the sweep ends when its
// time is over and the data are the template from the delay on.
TEST_F(ContinuousBoard, DemoWithAStartDelayKeepsThePaceOfTheClock) {
  OpenBoard(NoBoard_Brio);
  const double interval = 1e-4;
  StimulationRecord* pool = Sequence({{0.3, 0.5}, {0.5, -0.25}, {0.7, 0.125}}, interval, {{0, 0}});
  pool->DataStartSegment = 2;  // the first 0.3 s are the start delay
  ChannelOf(pool, 1)->ZeroOffsetSegment = 0;
  passTime = 0.037;
  int32_t ahead = 0;
  double lastPass = 0.0;
  beforePass = [&](int32_t, int32_t) {
    const AcquisitionDescriptor& d = AqDescr_StimRun;
    const double now = GetTime_RealTime();
    const int64_t due = int64_t(std::trunc((now - d.DemoStartTime) / interval)) - 3000;
    if (d.DemoSamples > std::max<int64_t>(due, 0)) ++ahead;
    lastPass = now - d.DemoStartTime;
  };
  ASSERT_TRUE(RunSeries(pool, true)) << Messages();
  EXPECT_EQ(ahead, 0);
  // The 1.5 s of the sweep passed on the clock before its end was read.
  EXPECT_GE(lastPass + passTime, 1.5 - 1e-9);
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  ASSERT_EQ(samples.size(), 12000u) << listing;
  for (size_t i = 0; i < 12000; ++i)
    ASSERT_DOUBLE_EQ(samples[i], (i < 5000 ? -0.25 : 0.125)) << "point " << i;
}

// Both paths hand the amplifier the same channel: it learns that the channel
// reads the current input (and undoes its display correction there) and
// turns the trace's last values back into volts with the digitizer factor.
TEST_F(ContinuousBoard, TheAmplifierSeesTheSameChannelOnTheSweepAndTheContinuousPath) {
  static int32_t undone = 0;
  Restore undo(Hook_UndoCorrectCurrent_PotDialog, [](double& value) {
    ++undone;
    value += 1000.0;
  });
  OpenBoard(NoBoard_Brio);
  Settings_Setup.CurrentIn = 0;
  IO_Digitizer.adChannels[0].factor = 2.0;
  struct Case {
    const char* path;
    double lastSegment;  // s; over a second of data goes chunk by chunk
    bool continuous;
  };
  const Case cases[] = {{"sweep", 0.05, false}, {"continuous", 1.2, true}};
  for (const Case& c : cases) {
    ReopenSet();
    undone = 0;
    State_StimBase.AdcValues[0] = 0.0;
    StimulationRecord* pool = Sequence({{0.02, 0.5}, {c.lastSegment, -0.25}}, 1e-4, {{0, 0}});
    bool wasContinuous = false;
    beforePass = [&](int32_t, int32_t) { wasContinuous = wasContinuous || Running_Continuous; };
    ASSERT_TRUE(RunSeries(pool, true)) << c.path << Messages();
    EXPECT_EQ(wasContinuous, c.continuous) << c.path;
    std::string listing;
    const std::vector<double> samples = Stored(listing);
    ASSERT_FALSE(samples.empty()) << c.path << listing;
    EXPECT_GT(undone, 0) << c.path;
    EXPECT_DOUBLE_EQ(State_StimBase.AdcValues[0], (samples.back() + 1000.0) / 2.0) << c.path;
  }
  beforePass = nullptr;
}

std::string BoardName(const ::testing::TestParamInfo<uint8_t>& info) {
  static const char* const names[] = {"Brio2", "Brio3", "Racks", "Tavi44"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Boards, ContinuousBoard, ::testing::Values(Brio2_Brio, Brio3_Brio, Tavi900_Brio, Tavi44_Brio),
                         BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, ContinuousLongRun,
                         ::testing::Values(Brio2_Brio, Brio3_Brio, Tavi900_Brio, Tavi44_Brio), BoardName);

}  // namespace
