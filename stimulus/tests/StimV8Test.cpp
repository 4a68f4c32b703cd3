/*
 * Tests loading of generation-8 stimulus pool files that an external Python walker script writes.
 * A tree is defined with the V8 level sizes and file converters, a file is read through
 * Load_TreeFiles, and the checks cover the decoded sequence, segment and trigger records and the
 * version questions the loader asks through the responder. Other cases flip bytes of a file or
 * fill records with extreme values, then check that the decode queries (segment index, data delay,
 * AD channel count) stay within range. Load releases the previous tree before defining a new one,
 * so each test holds one old tree at a time, and TearDown releases the last.
 */
#include "stimulus/StimV8.h"

#include <gtest/gtest.h>

#include "stimulus/StimDecodeV8.h"
#include "stimulus/StimFileV8.h"
#include "stimulus/tests/StimWorld.h"
#include "storage/TreeFiles.h"

using namespace stim;

namespace {

class StimV8 : public StimWorld {
 protected:
  void SetUp() override {
    StimWorld::SetUp();
    InitModule_StimV8();
    InitModule_StimFileV8();
  }
  void TearDown() override {
    Shutdown_Tree(old);
    StimWorld::TearDown();
  }

  // Loads a generation-8 file the walker made; nullptr when refused.
  void* Load(const std::string& path) {
    // The tree of an earlier Load in the same test is released here, so a loop of loads does not
    // pile up trees.
    Shutdown_Tree(old);
    old = Define_Tree("OldStim.VN", Levels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8, FileToRam_StimFileV8,
                      RamToFile_StimFileV8, nullptr);
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* r = nullptr;
    // The length argument is the index of the last character, as in the other ConstStringRef uses.
    // A non-zero result means the file was refused, which this helper reports as nullptr.
    if (Load_TreeFiles(ConstStringRef(path.c_str(), int32_t(path.size()) - 1), nullptr, old, levels, sizes, r) != 0)
      return nullptr;
    return r;
  }

  std::string Make(int32_t version, bool swapped = false) {
    // The name encodes version and byte order, e.g. "v8.pgf" or "big8.pgf". The walker must print
    // exactly "written" for the file to count as made.
    const std::string path = folder / ((swapped ? "big" : "v") + std::to_string(version) + ".pgf");
    EXPECT_EQ(Walker("v8 '" + path + "' " + std::to_string(version) + (swapped ? " big" : "")), "written\n");
    return path;
  }

  TreeDescriptor* old = nullptr;
};

TEST_F(StimV8, VersionQuestions) {
  struct Case {
    int32_t version;
    const char* question;  // nullptr: none
    bool loads;           // by the default button
  };
  // Versions 8 and 7 load without a question. Version 6 asks, and its default button loads.
  // Versions 3, 9 and 0 ask, and their default button refuses.
  const Case cases[] = {
      {8, nullptr, true},
      {7, nullptr, true},
      {6, "This is an older \"pgf\"-file version (v6).\rLoad anyway?", true},
      {3, "This is a too old \"pgf\"-file version (v3).\rLoad anyway?", false},
      {9, "This is an unknown \"pgf\"-file version (v9).\rLoad anyway?", false},
      {0, "This is an unknown \"pgf\"-file version (v0).\rLoad anyway?", false},
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    void* r = Load(Make(c.version));
    EXPECT_EQ(r != nullptr, c.loads) << c.version;
    EXPECT_EQ(LastQuestion(), c.question == nullptr ? "" : c.question) << c.version;
    if (!c.loads) {
      EXPECT_EQ(LoadResult_StimFileV8, 3);
    } else if (r != nullptr) {
      // Older files that load report Version 8 in the tree they produce.
      EXPECT_EQ(static_cast<StimRootRecordV8*>(r)->Version, 8);
    }
  }
}

TEST_F(StimV8, SequencesOfEveryLayoutAndByteOrder) {
  // Both the long layout (8) and the short one (5) are read in native and swapped byte order, and
  // the same common fields must result.
  for (int32_t version : {8, 5}) {
    for (bool swapped : {false, true}) {
      void* r = Load(Make(version, swapped));
      ASSERT_NE(r, nullptr);
      auto* s = static_cast<StimulationRecordV8*>(Get_Tree(r, 1));
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(std::string(s->EntryName, 3), "Old");
      EXPECT_EQ(s->SampleInterval, 1e-4);
      EXPECT_EQ(s->NumberSweeps, 3);
      EXPECT_EQ(s->TriggerCount, 1);
      EXPECT_EQ(s->Triggers[0].TriggerSegment, 2);
      EXPECT_EQ(s->Triggers[0].TriggerTime, 5e-4);
      if (version == 5) {
        // The short layout: amplitude 5 V, no output code, one AD trace.
        EXPECT_EQ(s->NumberAdcTraces, 1);
        EXPECT_EQ(s->Triggers[0].TriggerAmplitude, 5.0);
        EXPECT_EQ(s->Triggers[0].TriggerOutput[0], 0);
        EXPECT_EQ(s->DacChannel, 3);
        EXPECT_STREQ(s->AdcUnit, "A");
      } else {
        EXPECT_EQ(s->NumberAdcTraces, 2);
        EXPECT_EQ(s->Triggers[0].TriggerOutput[0], 7);
        EXPECT_EQ(s->Triggers[0].TriggerOutput[1], 1);
      }
      // LoadResult_StimFileV8 is expected to be 1 for native byte order and 2 for swapped, as
      // against 3 for a refused file.
      EXPECT_EQ(LoadResult_StimFileV8, swapped ? 2 : 1);
      auto* g = static_cast<StimSegmentRecordV8*>(Get_Tree(s, 2));
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->Voltage, 0.02);
      EXPECT_EQ(g->Duration, 0.005);
      // Queries: segment 2 starts at 100 samples, the trigger 5 samples later.
      int32_t start = 0;
      int32_t length = 0;
      // The length comes from the segment's 0.005 s at 1e-4 s per sample, which is 50 samples. The
      // delay is 100 + 5e-4 / 1e-4 = 105.
      GetSegmentIndex_StimDecodeV8(1, s, 2, start, length);
      EXPECT_EQ(start, 100);
      EXPECT_EQ(length, 50);
      EXPECT_EQ(DataDelay_StimDecodeV8(1, s), 105);
    }
  }
  // Written back, a version-5 tree becomes a version-8 file of 408-byte sequences.
  Load(Make(5));
  const std::string out = folder / "Out.pgf";
  // Storing the tree loaded from version 5 (the last Load) writes the file that is then read back.
  ASSERT_EQ(Store_TreeFiles(ConstStringRef(out.c_str(), int32_t(out.size()) - 1), nullptr, old, true), 0);
  void* back = Load(out);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<StimRootRecordV8*>(back)->Version, 8);
  EXPECT_EQ(static_cast<StimulationRecordV8*>(Get_Tree(back, 1))->NumberAdcTraces, 1);
  // The external reader's output must contain these record sizes for the file's levels.
  EXPECT_NE(stim::Run("/usr/bin/python3 '" + std::string(QUORIX_TEST_DATA) + "/../../../storage/tests/tree_reader.py' '" +
                out + "'")
                .find("sizes 2 408 50"),
            std::string::npos);
}

// Every byte of an old file changed in turn: refused or read within its records.
TEST_F(StimV8, DamagedFilesAreRefusedOrReadSafely) {
  const std::string good = ReadFileText(Make(6));
  const std::string damaged = folder / "Damaged.pgf";
  int32_t read = 0;
  // Each copy flips a single byte with XOR 0x5A, stepping three bytes at a time through the good
  // file.
  for (size_t at = 0; at < good.size(); at += 3) {
    std::string bytes = good;
    bytes[at] = char(bytes[at] ^ 0x5A);
    WriteFileText(damaged, bytes);
    Reset_UiResponder();
    // The button is pushed in advance, so any version question the damaged header raises is
    // answered Yes rather than ending the load.
    PushButton_UiResponder(1);  // a version question answered Yes
    void* r = Load(damaged);
    // Refused copies are skipped. For a copy that loads, the three queries below have no expected
    // values: they need only run on the damaged records.
    if (r == nullptr) continue;
    ++read;
    auto* s = static_cast<StimulationRecordV8*>(Get_Tree(r, 1));
    ASSERT_NE(s, nullptr);
    int32_t start = 0;
    int32_t length = 0;
    GetSegmentIndex_StimDecodeV8(1, s, s->Triggers[0].TriggerSegment, start, length);
    GetAdcChannels_StimDecodeV8(s);
    DataDelay_StimDecodeV8(1, s);
  }
  // At least one damaged copy must load, or the queries would never have been exercised.
  EXPECT_GT(read, 0);
}

TEST_F(StimV8, IncrementsAndTriggerOutputs) {
  StimulationRecordV8 s{};
  s.NumberSweeps = 10;
  s.IncrementMode = 1;
  // Mode 1 counts down: with 10 sweeps, sweep 1 gets n = 9 (1 + 9 = 10) and sweep 10 gets n = 0.
  EXPECT_EQ(IncrementedValue_StimDecodeV8(1, &s, 1.0, 1.0, 1.0), 10.0);  // n = 9
  EXPECT_EQ(IncrementedValue_StimDecodeV8(10, &s, 1.0, 1.0, 1.0), 1.0);  // n = 0
  s.NumberSweeps = 5;
  s.IncrementMode = 2;
  const double interleaved[] = {0, 2, 1, 4, 3};
  // Mode 2 interleaves: from start 0 with step 1, sweeps 1 to 5 get 0, 2, 1, 4, 3.
  for (int32_t n = 1; n <= 5; ++n) EXPECT_EQ(IncrementedValue_StimDecodeV8(n, &s, 0.0, 1.0, 1.0), interleaved[n - 1]);
  s.IncrementMode = 0;
  s.ExponentialIncrement = true;
  EXPECT_EQ(IncrementedValue_StimDecodeV8(3, &s, 1.0, 2.0, 1.0), 5.0);  // factor 1: linear
  EXPECT_EQ(IncrementedValue_StimDecodeV8(3, &s, 1.0, 2.0, 0.0), 1.0);  // factor 0 freezes
  EXPECT_NEAR(IncrementedValue_StimDecodeV8(3, &s, 1.0, 2.0, 3.0), 1.0 + 2.0 * 3.0, 1e-12);
  s.ExponentialIncrement = false;
  EXPECT_NEAR(IncrementedValue_StimDecodeV8(3, &s, 1.0, 2.0, 3.0), 9.0 + 4.0, 1e-12);

  // Code 2 appears twice but is counted once.
  const uint16_t codes[] = {2, 7, 2};
  for (int32_t i = 0; i < 3; ++i) s.Triggers[i].TriggerOutput[0] = codes[i];
  s.TriggerCount = 3;
  EXPECT_EQ(GetAdcChannels_StimDecodeV8(&s), 3);  // DA 2 and the digital output
  // A count above the record's trigger capacity gives the same result as the three set triggers.
  s.TriggerCount = 200;  // more than the record holds
  EXPECT_EQ(GetAdcChannels_StimDecodeV8(&s), 3);
  s.TriggerCount = 1;
  EXPECT_EQ(GetAdcChannels_StimDecodeV8(&s), 2);
}

TEST_F(StimV8, PointCountsOfDamagedSequencesStayInRange) {
  old = Define_Tree("OldStim.VN", Levels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8, FileToRam_StimFileV8,
                    RamToFile_StimFileV8, nullptr);
  // The sequence is built in memory rather than loaded, so values no file check would pass reach
  // the decoder directly.
  void* root = Create_Tree(old, nullptr);
  auto* s = static_cast<StimulationRecordV8*>(Create_Tree(old, root));
  s->SampleInterval = 1e-4;
  s->NumberSweeps = 1;
  s->TriggerCount = 1;
  s->Triggers[0].TriggerSegment = 2;
  // A trigger time of 1e300 s and a duration of -1e300 s are far outside int32 sample counts, and
  // the queries must clamp them to the int32 limits.
  s->Triggers[0].TriggerTime = 1e300;
  for (double duration : {0.02, -1e300}) {
    auto* g = static_cast<StimSegmentRecordV8*>(Create_Tree(old, s));
    g->Duration = duration;
    g->DeltaTFactor = 1.0;
    g->SegmentClass = duration < 0.0 ? 2 : 0;  // outside the sum of positions
  }
  int32_t start = 0;
  int32_t length = 0;
  GetSegmentIndex_StimDecodeV8(1, s, 2, start, length);
  EXPECT_EQ(length, INT32_MIN);
  EXPECT_EQ(start, INT32_MAX);  // not wrapped round to a negative start
  EXPECT_EQ(DataDelay_StimDecodeV8(1, s), INT32_MAX);
}

}  // namespace
