#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/ContinuousInternal.h"
#include "acquisition/StimRun.h"
#include "amplifier/Kova5n.h"
#include "daq/BrioBase.h"
#include "datafiles/tests/StoredSet.h"
#include "platform/sys/SysFiles.h"
#include "stimulus/CheckStim.h"
#include "runtime/VectorInt.h"
#include "storage/Digitizer.h"
#include "storage/TreeFiles.h"
#include "platform/sys/tests/Restore.h"

namespace {

struct Segment {
  double duration;
  uint8_t store = Stored_Stim;
  uint8_t kind = Constant_Stim;
};

// Writes into the raw data file fail once armed, as on a full disk.
bool DiskFull = false;
int16_t FullDisk(int16_t operation, const char* path) {
  const std::string p = path;
  if (DiskFull && p.find("Set.dat") != std::string::npos &&
      (operation == WriteOp_SysFiles || operation == SetLengthOp_SysFiles))
    return DiskFull_SysFiles;
  return NoErr_SysFiles;
}

// A set open for writing with a sequence recorded through the continuous
// path in simulated mode: every AD slot echoes its DA template, so what the
// walker finds in the file is known sample for sample.
class ContinuousSet : public StoredSet {
 protected:
  void SetUp() override {
    StoredSet::SetUp();
    InitAqDescr_StimRun();
    InitModule_ContAlloc();
    InitModule_Continuous();
    State_StimBase.ControlStatus = StatusNone_StimBase;
    Settings_Setup.MaxFileBytes = INT32_MAX;
    Settings_Setup.EndTime = 1.0;
    for (int32_t k = 0; k < 4; ++k) {
      IO_Digitizer.adChannels[k].factor = 1.0;
      IO_Digitizer.adChannels[k].offset = 0.0;
      AdcUnitsPerVolt_BrioBase[k] = 3200.0;
    }
  }
  void TearDown() override {
    SetFaultProvider_SysFiles(nullptr);
    DiskFull = false;
    FinishedSequence_Continuous();
    DeallocateTraceAndAdcBuffers_ContAlloc();
    StoredSet::TearDown();
  }

  // channels AD channels 0.. recorded, all timed and driven by channel 1.
  StimulationRecord* MakeSequence(int32_t channels, const std::vector<Segment>& segments, double interval,
                                  int32_t factor = 1) {
    TreeHandle& h = Trees();
    auto* s = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    Assign_Strings(s->EntryName, "Cont");
    s->SampleInterval = interval;
    s->NumberSweeps = 1;
    s->AdcChannelCount = channels;
    s->DacChannelCount = 1;
    s->Valid = true;
    for (int32_t c = 1; c <= channels; ++c) {
      auto* ch = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, s));
      ch->DacMode = c == 1 ? ModeAnalog_Stim : ModeOff_Stim;
      ch->LinkChannel = 1;
      ch->AdcMode = ModeAnalog_Stim;
      ch->AdcChannel = int16_t(c - 1);
      ch->StoreAdc = true;
      ch->CompressionFactor = factor;
      ch->CompressionMode = CompressMean_Stim;
      if (c > 1) continue;
      for (const Segment& g : segments) {
        auto* seg = static_cast<StimSegmentRecord*>(Create_Tree(h.StimTree, ch));
        seg->SegmentClass = g.kind;
        seg->StoreKind = g.store;
        seg->Duration = g.duration;
        seg->DeltaTFactor = 1.0;
        seg->DeltaVFactor = 1.0;
      }
    }
    sequence = s;
    stimEntry = Entries_Tree(h.StimRoot);
    return s;
  }

  // Templates of n points per slot; the values run through the int16 range.
  void Templates(int32_t channels, int32_t n) {
    templates.assign(size_t(channels), {});
    for (int32_t k = 0; k < channels; ++k) {
      templates[size_t(k)].resize(size_t(n));
      for (int32_t i = 0; i < n; ++i) templates[size_t(k)][size_t(i)] = int16_t((i * 37 + k * 1001) % 60000 - 30000);
      AqDescr_StimRun.DaBuffers[k] = templates[size_t(k)].data();
      AqDescr_StimRun.AdChannels[k] = uint16_t(k);
    }
  }

  static double Factor(int32_t adc) {
    AmplTrace_Kova5n a{};
    a.DataFactor = a.StoredFactor = 1.0;
    double factor = 1.0, offset = 0.0;
    FixupAdcFactor_Kova5n(a, adc, factor, offset, false);
    return factor;
  }

  bool StartSeries() {
    AqDescr_StimRun.FileStim = sequence;
    AqDescr_StimRun.Group = static_cast<GroupRecord*>(group);
    AqDescr_StimRun.Stored = true;
    AqDescr_StimRun.Demo = true;
    AqDescr_StimRun.SweepNumber = 1;
    return SetupSequence_Continuous();
  }

  // A sweep with one int16 trace per channel (display index = channel).
  bool StartSweep(int32_t channels) {
    series = Series(group, "", stimEntry);
    sweep = Sweep(series, 1);
    for (int32_t c = 1; c <= channels; ++c) {
      void* record = nullptr;
      EXPECT_TRUE(AddTrace_TreeTools(Trees().DataTree, sweep, record, c));
      auto* t = static_cast<TraceRecord*>(record);
      t->DisplayIndex = c;
      t->ADChannel = c;
      t->DAChannel = 1;
      t->SourceKind = 1;
      t->XInterval = sequence->SampleInterval * std::max(1, sequence == nullptr ? 1 : Channel_Stim(sequence, c)->CompressionFactor);
      t->DataFormat = 0;
      t->DataScaler = t->DataFactor = Factor(c - 1);
      if (c == computedTrace) {
        t->DataKind |= ComputedTrace_Pulsed;
        t->SourceKind = 4;
      }
    }
    return SetupSweep_Continuous(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep));
  }

  // Read passes with the given chunk sizes in turn until the sweep ends.
  int32_t Passes(const std::vector<int32_t>& chunks, int32_t limit = 100000) {
    int32_t passes = 0;
    for (size_t i = 0; passes < limit; ++i, ++passes)
      if (ReadNow_Continuous(chunks[i % chunks.size()])) return passes + 1;
    return -1;
  }

  TraceRecord* TraceAt(int32_t i) { return static_cast<TraceRecord*>(Get_Tree(sweep, i)); }

  // Stores the sweep's end, writes the trees and closes the set; the
  // walker's samples of the whole set.
  std::vector<double> FinishAndWalk(std::string& listing) {
    EXPECT_TRUE(Stored_Continuous());
    AppendSweep_FileIO(group, series, sweep, false);
    FinishedSequence_Continuous();
    CloseFiles_FileIO(true);
    return WalkOnly(listing);
  }

  std::vector<double> WalkOnly(std::string& listing) {
    const std::string out = folder / "samples.f64";
    const std::string script =
        (std::filesystem::path(QUORIX_TEST_DATA) / "../../../datafiles/tests/dat_walker.py").lexically_normal();
    FILE* pipe = popen(("/usr/bin/python3 '" + script + "' decode '" + path + "' '" + out + "' 2>&1").c_str(), "r");
    char chunk[1024];
    size_t n;
    while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) listing.append(chunk, n);
    if (pipe != nullptr) pclose(pipe);
    std::ifstream in(out, std::ios::binary);
    std::vector<double> samples;
    double value;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
    return samples;
  }

  // What the echo of channel k leaves in points first.. of its trace: the
  // template from the start delay on, averaged over the compression factor.
  std::vector<double> Echo(int32_t k, int32_t first, int32_t points, int32_t delay = 0, int32_t factor = 1) const {
    std::vector<double> values;
    const double f = Factor(k);
    for (int32_t i = first; i < first + points; ++i) {
      double sum = 0.0;
      for (int32_t j = 0; j < factor; ++j) {
        const size_t at = size_t(delay + i * factor + j);
        sum += at < templates[size_t(k)].size() ? templates[size_t(k)][at] : 0;
      }
      // Stored as int16 of the trace's own factor: the mean's nearest integer.
      values.push_back(std::nearbyint(float(sum / factor * f) / f) * f);
    }
    return values;
  }

  StimulationRecord* sequence = nullptr;
  int32_t stimEntry = 0;
  void* series = nullptr;
  void* sweep = nullptr;
  std::vector<std::vector<int16_t>> templates;
  int32_t computedTrace = 0;  // the trace count of a computed trace; 0 none
};

std::vector<double> Join(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// ---- Mode decision and series set-up ----

TEST_F(ContinuousSet, ModeFollowsSweepLengthLeaksAverageAndTheNoRedrawFlag) {
  struct Case {
    double seconds;
    bool continuousSegment;
    bool noRedraw;
    int32_t leaks;
    int32_t average;
    bool chunkWise;
    bool segment;
  };
  const Case cases[] = {
      {0.99, false, false, 0, 1, false, false}, {1.0, false, false, 0, 1, true, false},
      {1.0, false, false, 2, 1, false, false},  {1.0, false, false, 0, 2, false, false},
      {0.5, true, false, 0, 1, false, true},    {0.5, true, true, 0, 1, false, false},
  };
  static int32_t average = 1;
  Restore averageHook(Hook_RunningAverage_ControlDialog, [] { return average; });
  for (const Case& c : cases) {
    std::vector<Segment> segments{{c.seconds}};
    if (c.continuousSegment) segments.push_back({0.5, Stored_Stim, Continuous_Stim});
    StimulationRecord* s = MakeSequence(1, segments, 1e-3);
    s->ContinuousRedraw = c.noRedraw;
    s->NumberLeaks = c.leaks;
    Channel_Stim(s, 1)->LeakOn = c.leaks > 0;
    average = c.average;
    double length = 0.0;
    bool chunkWise = false, segment = false;
    WillBeContinuous_Continuous(s, length, chunkWise, segment);
    EXPECT_EQ(chunkWise, c.chunkWise) << c.seconds << " s, leaks " << c.leaks << ", average " << c.average;
    EXPECT_EQ(segment, c.segment) << c.seconds << " s";
  }
}

TEST_F(ContinuousSet, ReferenceSubtractionIsSwitchedOffOnlyForAContinuousSegment) {
  double length = 0.0;
  bool chunkWise = false, segment = false;
  Settings_Setup.SubRefSeries = true;
  WillBeContinuous_Continuous(MakeSequence(1, {{2.0}}, 1e-3), length, chunkWise, segment);
  EXPECT_FALSE(chunkWise);
  EXPECT_TRUE(Settings_Setup.SubRefSeries);
  WillBeContinuous_Continuous(MakeSequence(1, {{0.1}, {1.0, Stored_Stim, Continuous_Stim}}, 1e-3), length,
                              chunkWise, segment);
  EXPECT_TRUE(segment);
  EXPECT_FALSE(Settings_Setup.SubRefSeries);
  EXPECT_TRUE(NotebookHas("## Subtraction of Reference Series disabled for continuous acquisition! ##"));
}

TEST_F(ContinuousSet, SampleMultipleGrowsOnlyByFactorsItIsNoMultipleOf) {
  struct Case {
    int32_t first, second, multiple;
  };
  const Case cases[] = {{2, 4, 8}, {4, 2, 4}, {2, 2, 2}};
  for (const Case& c : cases) {
    MakeSequence(2, {{2.0}}, 1e-4);
    Channel_Stim(sequence, 1)->CompressionFactor = c.first;
    Channel_Stim(sequence, 2)->CompressionFactor = c.second;
    ASSERT_TRUE(StartSeries());
    EXPECT_EQ(Run_Continuous.SampleMultiple, c.multiple) << c.first << ", " << c.second;
  }
}

TEST_F(ContinuousSet, RefusedCompressionsAndAPageWidthBelowTheMinimum) {
  struct Case {
    int32_t skip, offset;
    const char* line;
  };
  const Case cases[] = {
      {3, 0, "## CompressionSkip must be >= 0 and < CompressionFactor! ##"},
      {1, 1, "## CompressionOffset must be <= 0 and >= -CompressionSkip! ##"},
      {1, -2, "## CompressionOffset must be <= 0 and >= -CompressionSkip! ##"},
  };
  for (const Case& c : cases) {
    MakeSequence(1, {{2.0}}, 1e-4, 3);
    Channel_Stim(sequence, 1)->CompressionSkip = c.skip;
    Channel_Stim(sequence, 1)->CompressionOffset = c.offset;
    EXPECT_FALSE(StartSeries()) << c.line;
    EXPECT_FALSE(Running_Continuous);
    EXPECT_TRUE(NotebookHas(c.line)) << c.line;
  }
  // A 0.1 s page of a continuous recording at 10 kHz is widened to 0.4 s.
  MakeSequence(1, {{0.1}, {5.0, Stored_Stim, Continuous_Stim}}, 1e-4);
  Settings_Setup.EndTime = 1.0;
  ASSERT_TRUE(StartSeries());
  EXPECT_TRUE(Running_Continuous);
  EXPECT_TRUE(NotebookHas("## Page width increased to minimum of  0.400 s! ##"));
  EXPECT_DOUBLE_EQ(Run_Continuous.DisplayWidth, 0.4);
}

TEST_F(ContinuousSet, ASequenceWithoutADSlotsIsRefused) {
  MakeSequence(1, {{2.0}}, 1e-4);
  Channel_Stim(sequence, 1)->AdcMode = ModeOff_Stim;
  EXPECT_TRUE(StartSeries());  // TRUE without the path running: the series does not start
  EXPECT_FALSE(Running_Continuous);
  EXPECT_TRUE(NotebookHas("## Continuous acquisition needs at least one AD-channel! ##"));
}

TEST_F(ContinuousSet, TraceSequenceIsOrderedByTraceCountAndTakesAtMost31Traces) {
  MakeSequence(1, {{2.0}}, 1e-4);
  ASSERT_TRUE(StartSeries());
  series = Series(group, "", stimEntry);
  sweep = Sweep(series, 1);
  for (int32_t count : {7, 1, 3}) {
    void* record = nullptr;
    AddTrace_TreeTools(Trees().DataTree, sweep, record, count);
    auto* t = static_cast<TraceRecord*>(record);
    t->DisplayIndex = count;
    t->ADChannel = 1;
    t->DAChannel = 1;
  }
  ASSERT_TRUE(SetupSweep_Continuous(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep)));
  EXPECT_EQ(Run_Continuous.SeqTrace[0]->DisplayIndex, 1);
  EXPECT_EQ(Run_Continuous.SeqTrace[1]->DisplayIndex, 3);
  EXPECT_EQ(Run_Continuous.SeqTrace[2]->DisplayIndex, 7);
  EXPECT_EQ(Run_Continuous.SeqTrace[3], nullptr);

  void* full = Sweep(series, 2);
  for (int32_t count = 1; count <= 32; ++count) {
    void* record = nullptr;
    AddTrace_TreeTools(Trees().DataTree, full, record, count);
    auto* t = static_cast<TraceRecord*>(record);
    t->DisplayIndex = count;
    t->ADChannel = 1;
    t->DAChannel = 1;
  }
  EXPECT_FALSE(SetupSweep_Continuous(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(full)));
  EXPECT_TRUE(NotebookHas("This sweep has too many traces. "));
}

// ---- Recording, storing, reading back ----

TEST_F(ContinuousSet, ChunkWiseRecordingIsStoredAsTheEchoOfItsTemplates) {
  MakeSequence(2, {{0.5}, {0.3, NotStored_Stim}, {0.6}}, 1e-4);
  Templates(2, 14000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(Running_Continuous);
  EXPECT_TRUE(Run_Continuous.ChunkWise);
  ASSERT_TRUE(StartSweep(2));
  EXPECT_GT(Passes({1234, 0, 777, 3001}), 3);
  EXPECT_EQ(TraceAt(1)->DataPoints, 11000);
  std::string listing;
  const std::vector<double> samples = FinishAndWalk(listing);
  // The 0.3 s that are not stored leave no gap in the traces.
  EXPECT_EQ(samples, Join({Echo(0, 0, 5000), Echo(0, 8000, 6000), Echo(1, 0, 5000), Echo(1, 8000, 6000)}))
      << listing;
  EXPECT_NE(listing.find("trace 1 1 1 1 11000"), std::string::npos) << listing;
}

TEST_F(ContinuousSet, CompressedChannelKeepsTheSamplesOfAnUnfinishedPointForTheNextPass) {
  MakeSequence(1, {{1.2}}, 1e-4, 3);
  Templates(1, 12000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(1));
  ASSERT_FALSE(ReadNow_Continuous(10));
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(1)), 3);
  EXPECT_EQ(continuous::SamplesProcessed(TraceAt(1), 3), 9);
  ASSERT_FALSE(ReadNow_Continuous(2));
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(1)), 4);
  EXPECT_GT(Passes({997}), 1);
  std::string listing;
  EXPECT_EQ(FinishAndWalk(listing), Echo(0, 0, 4000, 0, 3)) << listing;
}

TEST_F(ContinuousSet, HalfPointSegmentsOfACompressedChannelEndTheSweepAtItsSamples) {
  // Twenty 50 ms segments at 1 ms, 100 samples per point: the segments'
  // rounded points add up to 11, the samples make 10. The sweep ends after
  // the tenth point and stores ten.
  MakeSequence(1, std::vector<Segment>(20, Segment{0.05}), 1e-3, 100);
  Templates(1, 1000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(Run_Continuous.ChunkWise);
  ASSERT_TRUE(StartSweep(1));
  EXPECT_EQ(TraceAt(1)->DataPoints, 10);
  EXPECT_GT(Passes({95, 130}, 1000), 1);
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(1)), 10);
  std::string listing;
  EXPECT_EQ(FinishAndWalk(listing), Echo(0, 0, 10, 0, 100)) << listing;
}

TEST_F(ContinuousSet, LongTracesOfAContinuousSegmentAreInterleavedAndReadBack) {
  // Two traces of 600,000 points past the trace buffers: paged, and stored
  // in blocks of 1,200,000 bytes one after the other.
  MakeSequence(2, {{59.9}, {0.1, Stored_Stim, Continuous_Stim}}, 1e-4);
  Templates(2, 599000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(Running_Continuous);
  EXPECT_FALSE(Run_Continuous.ChunkWise);
  EXPECT_TRUE(Run_Continuous.Paged);
  ASSERT_TRUE(StartSweep(2));
  EXPECT_TRUE(Run_Continuous.Interleaved);
  EXPECT_EQ(TraceAt(1)->InterleaveSize, 1200000);
  EXPECT_EQ(TraceAt(2)->InterleaveSkip, 2400000);
  EXPECT_GT(Passes({4321, 7001, 2500}), 100);
  std::string listing;
  const std::vector<double> samples = FinishAndWalk(listing);
  EXPECT_NE(listing.find("trace 1 1 1 2 600000"), std::string::npos) << listing;
  EXPECT_TRUE(samples == Join({Echo(0, 0, 600000), Echo(1, 0, 600000)})) << listing;
}

TEST_F(ContinuousSet, PagedReadsNearTheRingSizeKeepEverySampleInPlace) {
  // 10 s at 10 kHz through rings of about 10,000 samples: reads nearly as
  // long as the ring, a compressed trace whose samples straddle the ring's
  // end once a one-sample gap shifted the other trace, and pages that hold
  // the reading back while a trace is at its limit.
  MakeSequence(2, {{9.4999}, {0.0001, NotStored_Stim}, {0.5, Stored_Stim, Continuous_Stim}}, 1e-4);
  Channel_Stim(sequence, 2)->CompressionFactor = 3;
  Templates(2, 95000);
  ASSERT_TRUE(StartSeries());
  EXPECT_TRUE(Run_Continuous.Paged);
  ASSERT_TRUE(StartSweep(2));
  EXPECT_GT(Passes({9000, 9999, 4000, 7777}), 10);
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(1)), 99999);
  // The compressed trace's point over the gap is taken whole with the
  // segment after it.
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(2)), 33333);
  std::string listing;
  const std::vector<double> samples = FinishAndWalk(listing);
  std::vector<double> expected = Join({Echo(0, 0, 94999), Echo(0, 95000, 5000), Echo(1, 0, 33333, 0, 3)});
  ASSERT_EQ(samples.size(), expected.size()) << listing;
  size_t wrong = 0;
  for (size_t i = 0; i < samples.size(); ++i) wrong += samples[i] != expected[i];
  EXPECT_EQ(wrong, 0u) << listing;
}

TEST_F(ContinuousSet, ATraceWhosePagesRunAheadStillGetsItsLastPoints) {
  // The gap makes the compressed trace skip the point over it (samples
  // 4,998 to 5,000), so its pages fill before the reference's, and the
  // reference's last page never fills.
  MakeSequence(2, {{0.5}, {0.0001, NotStored_Stim}, {9.4999, Stored_Stim, Continuous_Stim}}, 1e-4);
  Channel_Stim(sequence, 2)->CompressionFactor = 3;
  Templates(2, 5001);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(2));
  EXPECT_GT(Passes({9000, 9999, 4000, 7777}), 10);
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(1)), 99999);
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(2)), 33332);
}

TEST_F(ContinuousSet, InterleaveBlocksFollowTheContiguousTraces) {
  struct Case {
    std::vector<int32_t> points;  // INT16 traces in tree order
    std::vector<int32_t> size;    // interleave sizes
    std::vector<int32_t> offset;  // offsets from the write position
    int32_t skip;
  };
  const Case cases[] = {
      {{600000, 600000, 1000}, {1200000, 1200000, 0}, {2000, 1202000, 0}, 2400000},
      {{1000001, 1000001}, {1000002, 1000002}, {0, 1000002}, 2000004},
      {{2000000, 100}, {0, 0}, {200, 0}, 0},  // one long trace alone stays contiguous, behind
  };
  MakeSequence(1, {{0.1}, {1.0, Stored_Stim, Continuous_Stim}}, 1e-4);
  series = Series(group, "", stimEntry);
  const int32_t w = Trees().WritePosition;
  for (const Case& c : cases) {
    void* layout = Sweep(series);
    for (int32_t points : c.points) {
      void* record = nullptr;
      AddTrace_TreeTools(Trees().DataTree, layout, record, 0);
      static_cast<TraceRecord*>(record)->DataPoints = points;
      static_cast<TraceRecord*>(record)->DataFormat = 0;
    }
    Run_Continuous.Sweep = static_cast<SweepRecord*>(layout);
    Run_Continuous.ChunkWise = false;
    Run_Continuous.Interleaved = false;
    continuous::CalculateInterleaveParameter();
    EXPECT_EQ(Run_Continuous.Interleaved, c.skip > 0);
    for (size_t i = 0; i < c.points.size(); ++i) {
      const auto* t = static_cast<const TraceRecord*>(Get_Tree(layout, int32_t(i) + 1));
      EXPECT_EQ(t->InterleaveSize, c.size[i]) << c.points[0] << " trace " << i;
      EXPECT_EQ(t->InterleaveSkip, c.size[i] > 0 ? c.skip : 0) << c.points[0] << " trace " << i;
      EXPECT_EQ(t->FileOffset, w + c.offset[i]) << c.points[0] << " trace " << i;
    }
  }
}

// ---- Pages ----

std::vector<double> PagesShown;
int32_t Draws = 0;
int32_t DimmedRedraws = 0;

TEST_F(ContinuousSet, ATenSecondSweepWithTwoSecondPagesShowsPagesOneToFiveOverlaid) {
  // The page width is that of the sequence's segments before the
  // continuous one.
  MakeSequence(1, {{2.0}, {8.0, Stored_Stim, Continuous_Stim}}, 1e-3);
  Templates(1, 2000);
  Settings_Setup.OverlayPages = true;
  Settings_Setup.GrayBackTrace = true;
  Settings_Setup.DimmedTraceRGB[1] = RGBColor{1, 2, 3};
  PagesShown.clear();
  Draws = DimmedRedraws = 0;
  Restore pageHook(Hook_UpdatePageNumber_Display, [] {
    if (PagesShown.empty() || PagesShown.back() != State_StimBase.DisplayPage)
      PagesShown.push_back(State_StimBase.DisplayPage);
  });
  Restore drawHook(Hook_DrawTrace_Display, [](GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord*) { ++Draws; });
  Restore polyHook(Hook_Draw_GraphPoly, [](int32_t traceCount, uint16_t r, uint16_t g, uint16_t b) {
    if (traceCount == 1 && r == 1 && g == 2 && b == 3) ++DimmedRedraws;
  });
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(1));
  EXPECT_EQ(Run_Continuous.DisplayPoints[1], 2000);
  EXPECT_EQ(Run_Continuous.UpdatePoints, 50);  // 20 updates a second at 1 kHz
  // A pass of several update steps at once is not drawn (unless it fills
  // the page); one step per pass is.
  ASSERT_FALSE(ReadNow_Continuous(170));
  EXPECT_EQ(Draws, 0);
  EXPECT_GT(Passes({50}), 190);
  EXPECT_EQ(PagesShown, (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(DimmedRedraws, 4);
  EXPECT_GE(Draws, 190);
}

TEST_F(ContinuousSet, ZeroOffsetIsSubtractedFromTheBufferOnceTheWindowIsInIncludingEarlierChunks) {
  // Zero segment 1 of 50 ms: its second half (samples 250..499) is the
  // window; the chunks of 200 samples before it is complete wait.
  MakeSequence(1, {{0.05}, {1.15}}, 1e-4);
  Channel_Stim(sequence, 1)->ZeroOffsetSegment = 1;
  Templates(1, 12000);
  Settings_Setup.SubtractZero = true;
  ASSERT_TRUE(StartSeries());
  EXPECT_TRUE(Run_Continuous.ZeroValid);
  EXPECT_EQ(Run_Continuous.ZeroSamples, 500);
  ASSERT_TRUE(StartSweep(1));
  ASSERT_FALSE(ReadNow_Continuous(200));
  ASSERT_FALSE(ReadNow_Continuous(200));
  EXPECT_EQ(Run_Continuous.PendingZeroPoints[1], 400);
  ASSERT_FALSE(ReadNow_Continuous(200));
  EXPECT_EQ(Run_Continuous.PendingZeroPoints[1], 0);
  const double f = Factor(0);
  double sum = 0.0;
  for (int32_t i = 250; i < 500; ++i) sum += templates[0][size_t(i)];
  const double zero = sum / 250 * f;
  TraceRecord* t = TraceAt(1);
  EXPECT_NEAR(t->ZeroOffset, zero, 1e-9);
  for (int32_t i : {0, 199, 399, 599})
    EXPECT_NEAR(t->SampleBuffer[i], templates[0][size_t(i)] * f - zero, 1e-6) << i;
  // The file keeps the samples as they came; the zero travels in the record.
  EXPECT_GT(Passes({1000}), 5);
  std::string listing;
  EXPECT_EQ(FinishAndWalk(listing), Echo(0, 0, 12000)) << listing;
}

TEST_F(ContinuousSet, AZeroSegmentAfterAStoredSegmentTurnsZeroSubtractionOff) {
  MakeSequence(1, {{0.6}, {0.05}, {0.6}}, 1e-4);
  Channel_Stim(sequence, 1)->ZeroOffsetSegment = 2;
  Templates(1, 12500);
  Settings_Setup.SubtractZero = true;
  ASSERT_TRUE(StartSeries());
  EXPECT_FALSE(Run_Continuous.ZeroValid);
  ASSERT_TRUE(StartSweep(1));
  EXPECT_FALSE(Settings_Setup.SubtractZero);
  EXPECT_TRUE(NotebookHas("## \"Zero Subtraction\" disabled:                    ##"));
  EXPECT_TRUE(NotebookHas("## Conditions not met for continuous acquisition ! ##"));
}

TEST_F(ContinuousSet, InGLPModeTheChecksumSumsTheWrittenPieces) {
  State_StimBase.GLPMode = true;
  MakeSequence(1, {{1.2}}, 1e-4);
  Templates(1, 12000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(1));
  EXPECT_GT(Passes({1234, 777}), 5);
  EXPECT_EQ(TraceAt(1)->DataChecksum,
            uint32_t(Checksum16_VectorInt(templates[0].data(), int32_t(templates[0].size() * 2))));
  State_StimBase.GLPMode = false;
}

TEST_F(ContinuousSet, TraceMathIsEvaluatedChunkByChunk) {
  MakeSequence(2, {{1.2}}, 1e-4);
  StimChannelRecord* computed = Channel_Stim(sequence, 2);
  computed->AdcMode = ModeVirtual_Stim;
  Assign_Strings(computed->BuildInstruction, "T1+T1");
  Templates(1, 12000);
  computedTrace = 2;
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(2));
  EXPECT_TRUE(std::isnan(TraceAt(2)->SampleBuffer[0]));  // nothing computed yet
  EXPECT_GT(Passes({1234, 777, 3001}), 3);
  const TraceRecord* raw = TraceAt(1);
  const TraceRecord* sum = TraceAt(2);
  EXPECT_EQ(continuous::TotPntsDone(sum), 12000);
  int32_t wrong = 0;
  for (int32_t i = 0; i < 12000; ++i) wrong += sum->SampleBuffer[i] != 2.0f * raw->SampleBuffer[i];
  EXPECT_EQ(wrong, 0);
}

TEST_F(ContinuousSet, ATraceMathOperandTheSweepLacksEndsTheSweepWithItsName) {
  MakeSequence(2, {{1.2}}, 1e-4);
  StimChannelRecord* computed = Channel_Stim(sequence, 2);
  computed->AdcMode = ModeVirtual_Stim;
  Assign_Strings(computed->BuildInstruction, "T1+T5");
  Templates(1, 12000);
  computedTrace = 2;
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(2));
  EXPECT_TRUE(ReadNow_Continuous(1000));
  EXPECT_TRUE(NotebookHas("Trace-5 not found"));
}

TEST_F(ContinuousSet, ANarrowerPageDuringAPagedRecordingWrapsTheSurplusToANewPage) {
  MakeSequence(1, {{2.0}, {8.0, Stored_Stim, Continuous_Stim}}, 1e-4);
  Templates(1, 20000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(Run_Continuous.Paged);
  ASSERT_TRUE(StartSweep(1));
  static int32_t erased = 0;
  erased = 0;
  Restore eraseHook(Hook_Erase_Display, [](bool, bool) { ++erased; });
  for (int32_t i = 0; i < 30; ++i) ASSERT_FALSE(ReadNow_Continuous(500));
  TraceRecord* t = TraceAt(1);
  ASSERT_FALSE(Run_Continuous.Accumulating);  // the buffer holds one page by now
  const int32_t page = Run_Continuous.DisplayPoints[1];
  const int32_t before = erased;
  Settings_Setup.EndTime = 0.2;  // the X range: a fifth of the sequence's page, fewer points than shown
  ASSERT_FALSE(ReadNow_Continuous(500));
  EXPECT_LT(Run_Continuous.DisplayPoints[1], page);
  EXPECT_GT(erased, before);
  // The page's first point and its points add up to what was recorded: the
  // surplus went to a new page, the buffer still starts at its first point.
  EXPECT_EQ(t->FirstLoaded + t->LoadedPoints, continuous::TotPntsDone(t));
  EXPECT_LE(t->LoadedPoints, Run_Continuous.DisplayPoints[1]);
  for (int32_t i = 0; i < t->LoadedPoints; ++i)
    EXPECT_FLOAT_EQ(t->SampleBuffer[i], float(templates[0][size_t(t->FirstLoaded + i)] * Factor(0))) << i;
}

// ---- Failures while storing ----

// The listing's point count of trace T of the first sweep.
int32_t ListedPoints(const std::string& listing, int32_t trace) {
  const std::string key = "trace 1 1 1 " + std::to_string(trace) + " ";
  const size_t at = listing.find(key);
  return at == std::string::npos ? -1 : std::stoi(listing.substr(at + key.size()));
}

TEST_F(ContinuousSet, DiskFullWhileStoringChunksBreaksTheSeriesAndKeepsTheSetConsistent) {
  Settings_Setup.BreakStore = true;
  MakeSequence(2, {{1.1}}, 1e-4);
  Templates(2, 11000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(2));
  SetFaultProvider_SysFiles(FullDisk);
  for (int32_t i = 0; i < 3; ++i) ASSERT_FALSE(ReadNow_Continuous(1000));
  DiskFull = true;
  ReadNow_Continuous(1000);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusBreak_StimBase);
  EXPECT_TRUE(NotebookHas("Storing data of trace \"Trace1\" failed. -> Acquisition stopped."));
  // The free room comes back: no later chunk may take the lost one's place.
  DiskFull = false;
  EXPECT_GE(Passes({1000}, 10), 1);
  EXPECT_TRUE(Stopped_Continuous);
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(1)), 3000);
  std::string listing;
  const std::vector<double> samples = FinishAndWalk(listing);
  const int32_t first = ListedPoints(listing, 1), second = ListedPoints(listing, 2);
  EXPECT_EQ(first, 3000) << listing;
  ASSERT_GE(second, 0) << listing;
  EXPECT_EQ(samples, Join({Echo(0, 0, first), Echo(1, 0, second)})) << listing;
}

TEST_F(ContinuousSet, ACompactionThatFailsLeavesTheTraceWhereItsDataAre) {
  Settings_Setup.BreakStore = true;
  MakeSequence(2, {{1.1}}, 1e-4);
  Templates(2, 11000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(2));
  const int32_t reserved = TraceAt(2)->FileOffset;
  for (int32_t i = 0; i < 4; ++i) ASSERT_FALSE(ReadNow_Continuous(1000));
  // The pass that sees the break still takes its samples.
  State_StimBase.ControlStatus = StatusBreak_StimBase;
  EXPECT_TRUE(ReadNow_Continuous(1000));
  SetFaultProvider_SysFiles(FullDisk);
  DiskFull = true;
  EXPECT_TRUE(Stored_Continuous());
  DiskFull = false;
  EXPECT_TRUE(NotebookHas("## ATTENTION: compacting data file failed after break ! ##"));
  EXPECT_TRUE(NotebookHas("##            Message in trace \"Trace2\" ##"));
  EXPECT_EQ(TraceAt(2)->FileOffset, reserved);
  EXPECT_EQ(TraceAt(2)->DataPoints, 5000);
  AppendSweep_FileIO(group, series, sweep, false);
  FinishedSequence_Continuous();
  CloseFiles_FileIO(true);
  std::string listing;
  // The records name where the samples are, moved or not.
  EXPECT_EQ(WalkOnly(listing), Join({Echo(0, 0, 5000), Echo(1, 0, 5000)})) << listing;
}

TEST_F(ContinuousSet, TheTwoGigabyteStopIsTestedBeforeWriting) {
  MakeSequence(1, {{1.1}}, 1e-4);
  Templates(1, 11000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(1));
  TraceRecord* t = TraceAt(1);
  t->FileOffset = MaxFileEnd_DataFile - 1000;
  int32_t before = 0;
  GetLength_IOBytes(Trees().DataFile, before);
  std::vector<float> chunk(600, 1.0f);
  continuous::StoreTraceChunk(t, chunk.data(), 600);
  int32_t after = 0;
  GetLength_IOBytes(Trees().DataFile, after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(continuous::TotPntsDone(t), 0);
  EXPECT_EQ(Run_Continuous.RemainingSamples, -1);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusBreak_StimBase);
  EXPECT_EQ(LastAlert(), "ATTENTION: file length is limited to 2 giga bytes ! -> Acquisition stopped.");
  // The sweep then ends at the next pass.
  EXPECT_TRUE(ReadNow_Continuous(100));
}

TEST_F(ContinuousSet, FileSizeWarningInKilobytesThenMegabytes) {
  struct Case {
    int32_t end;
    const char* line;
  };
  const Case cases[] = {{2000000, " ### Warning - file is getting too long: 1954 kb! ### "},
                        {3000000, " ### Warning - file is getting too long: 2 MB! ### "}};
  MakeSequence(1, {{1.1}}, 1e-4);
  Templates(1, 11000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(1));
  Settings_Setup.MaxFileBytes = 1000000;
  std::vector<float> chunk(10, 0.0f);
  for (const Case& c : cases) {
    Run_Continuous.PointsDone[1] = 0;
    Run_Continuous.NextSizeWarning = 0.0;
    TraceAt(1)->FileOffset = c.end - 20;
    continuous::StoreTraceChunk(TraceAt(1), chunk.data(), 10);
    EXPECT_TRUE(NotebookHas(c.line)) << c.line;
  }
}

// The raw data file cut short from a shell while a long sweep or a long
// continuous segment is stored chunk by chunk: the next chunk notices it,
// nothing more goes into the file (a cut into the sweep before or into this
// sweep's own samples is not filled up with zeros), the alert names the
// file, the recording stops and the sweep is not kept; the close keeps the
// trees as separate files with the sweep stored before.
TEST_F(ContinuousSet, ADataFileCutShortUnderneathIsNeitherFilledUpNorWrittenBehind) {
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    bool interleaved;
    bool intoThisSweep;  // else the cut lies in the sweep stored before
  };
  const std::vector<Segment> longSweep = {{1.1}};
  const std::vector<Segment> continuousSegment = {{0.1}, {60.0, Stored_Stim, Continuous_Stim}};
  const Case cases[] = {
      {"LongSweepCutBefore", longSweep, false, false},
      {"LongSweepCutInto", longSweep, false, true},
      {"ContinuousCutBefore", continuousSegment, true, false},
      {"ContinuousCutInto", continuousSegment, true, true},
  };
  constexpr char message[] = "The data file was cut short on disk: nothing more is stored into it, and the set's "
                             "trees are kept as separate files.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseFiles_FileIO(false);
    const std::string dat = folder / (std::string(c.name) + ".dat");
    OpenNewSet(std::string(c.name) + ".dat");
    State_StimBase.ControlStatus = StatusNone_StimBase;
    // A sweep stored before, whole.
    MakeSequence(1, {{1.1}}, 1e-4);
    Templates(1, 11000);
    ASSERT_TRUE(StartSeries());
    ASSERT_TRUE(StartSweep(1));
    ASSERT_GT(Passes({3000}), 0);
    ASSERT_TRUE(Stored_Continuous());
    AppendSweep_FileIO(group, series, sweep, false);
    FinishedSequence_Continuous();
    const int32_t before = Trees().WritePosition;
    ASSERT_EQ(before, HeaderSize_DataFile + 22000);

    MakeSequence(2, c.segments, 1e-4);
    Templates(2, 20000);
    ASSERT_TRUE(StartSeries());
    ASSERT_TRUE(StartSweep(2));
    EXPECT_EQ(Run_Continuous.Interleaved, c.interleaved);
    for (int32_t i = 0; i < 3; ++i) ASSERT_FALSE(ReadNow_Continuous(1000));
    const size_t earlier = NotebookLines().size();
    std::filesystem::resize_file(dat, c.intoThisSweep ? before + 1000 : before - 1000);
    const std::string cut = ReadFileText(dat);
    ReadNow_Continuous(1000);
    EXPECT_EQ(State_StimBase.ControlStatus, StatusBreak_StimBase);
    EXPECT_TRUE(LostOnDisk_DataFile);
    EXPECT_FALSE(Storing_FileIO());
    EXPECT_GE(Passes({1000}, 10), 1);
    ASSERT_TRUE(Stored_Continuous());
    EXPECT_FALSE(GetStore_Tree(sweep));
    AppendSweep_FileIO(group, series, sweep, false);
    FinishedSequence_Continuous();
    CloseFiles_FileIO(true);

    const std::vector<std::string> lines = NotebookLines();
    int32_t said = 0;
    std::string notebook;
    for (size_t n = earlier; n < lines.size(); ++n) {
      notebook += lines[n] + "\n";
      // The file is named on the message's next line.
      if (lines[n].find(message) != std::string::npos && n + 1 < lines.size() &&
          lines[n + 1] == "File: \"" + dat + "\"")
        ++said;
    }
    EXPECT_EQ(said, 1) << notebook;
    // Nothing was written into or behind the file after the cut.
    EXPECT_EQ(ReadFileText(dat), cut);
    // The trees name the sweep stored before, and nothing of this one.
    const std::string pul = folder / (std::string(c.name) + ".pul");
    TreeDescriptor* tree = Define_PulsedFile("Kept.VN");
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* root = nullptr;
    const int32_t loaded =
        Load_TreeFiles(ConstStringRef(pul.c_str(), int32_t(pul.size())), nullptr, tree, levels, sizes, root);
    EXPECT_EQ(loaded, 0);
    if (loaded == 0) {
      void* kept = Get_Tree(root, 1);
      EXPECT_EQ(Entries_Tree(kept), 1);
      EXPECT_EQ(Entries_Tree(Get_Tree(kept, 1)), 1);
    }
    Shutdown_Tree(tree);
  }
}

// ---- Display ----

TEST_F(ContinuousSet, TheDisplayFilterKeepsAConstantTraceConstantUpToItsLastPoint) {
  MakeSequence(1, {{1.2}}, 1e-4);
  templates.assign(1, std::vector<int16_t>(12000, 1000));
  AqDescr_StimRun.DaBuffers[0] = templates[0].data();
  AqDescr_StimRun.AdChannels[0] = 0;
  Settings_Setup.DigBandwidth[1] = 50.0;  // 0.005 of the sampling rate: wide taps
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(1));
  EXPECT_GT(Passes({1700, 2333}), 3);
  TraceRecord* t = TraceAt(1);
  const float level = float(1000 * Factor(0));
  ASSERT_EQ(continuous::TotPntsDone(t), 12000);
  const float* buffer = t->SampleBuffer;
  int32_t off = 0;
  for (int32_t i = 0; i < 12000; ++i)
    if (std::fabs(buffer[i] - level) > 1e-6f * std::fabs(level)) ++off;
  EXPECT_EQ(off, 0) << "last point " << buffer[11999] << " for " << level;
}

// ---- Read pass ----

TEST_F(ContinuousSet, TheStartDelayIsWaitedForAndDropped) {
  MakeSequence(1, {{1.2}}, 1e-4);
  sequence->DataStartSegment = 1;
  sequence->DataStartTime = 0.1;  // 1,000 samples
  Templates(1, 12000);
  ASSERT_TRUE(StartSeries());
  ASSERT_TRUE(StartSweep(1));
  EXPECT_EQ(Run_Continuous.DelaySamples, 1000);
  // Nothing new: nothing to do while more than a sample multiple remains.
  EXPECT_FALSE(ReadNow_Continuous(0));
  // The delay's samples are dropped as they come; the data follow them.
  EXPECT_FALSE(ReadNow_Continuous(600));
  EXPECT_EQ(AqDescr_StimRun.DemoSamples, 0);
  EXPECT_FALSE(ReadNow_Continuous(400));
  EXPECT_EQ(AqDescr_StimRun.DemoSamples, 0);
  EXPECT_FALSE(ReadNow_Continuous(500));
  EXPECT_EQ(AqDescr_StimRun.DemoSamples, 500);
  EXPECT_EQ(continuous::TotPntsDone(TraceAt(1)), 500);
  EXPECT_FLOAT_EQ(TraceAt(1)->SampleBuffer[0], float(templates[0][1000] * Factor(0)));
}

TEST_F(ContinuousSet, ABreakBeforeOnePageDropsTheSweepAfterOnePageKeepsIt) {
  struct Case {
    int32_t samples;  // read before the break, at 10 kHz with a 2 s page
    bool kept;
  };
  const Case cases[] = {{5000, false}, {30000, true}};
  for (const Case& c : cases) {
    MakeSequence(1, {{2.0}, {10.0, Stored_Stim, Continuous_Stim}}, 1e-4);
    Templates(1, 20000);
    State_StimBase.ControlStatus = StatusNone_StimBase;
    ASSERT_TRUE(StartSeries());
    ASSERT_TRUE(StartSweep(1));
    for (int32_t read = 0; read < c.samples; read += 2500) ASSERT_FALSE(ReadNow_Continuous(2500));
    State_StimBase.ControlStatus = StatusBreak_StimBase;
    EXPECT_TRUE(ReadNow_Continuous(0));
    EXPECT_EQ(Stopped_Continuous, c.kept) << c.samples;
    EXPECT_TRUE(Stored_Continuous());
    TraceRecord* t = TraceAt(1);
    EXPECT_EQ(GetStore_Tree(t), c.kept) << c.samples;
    EXPECT_EQ(t->Label[0] == '#', !c.kept) << t->Label;
    EXPECT_EQ(static_cast<SweepRecord*>(sweep)->Label[0] == '#', !c.kept);
    EXPECT_EQ(static_cast<SeriesRecord*>(series)->Label[0] == '#', !c.kept);
    if (c.kept) {
      EXPECT_EQ(t->DataPoints, c.samples);
      // The stored sequence's continuous segment lasts what was recorded.
      EXPECT_NEAR(Segment_Stim(Channel_Stim(sequence, 1), 2)->Duration, 1.0, 1e-9);
    }
    FinishedSequence_Continuous();
  }
}

}  // namespace
