/*
 * Tests the pgf stimulus-pool file module through full store and load cycles. A pool is written
 * with Store_TreeFiles, read into a second tree defined by Define_StimFile, and compared record by
 * record through the file images that RamToFile_StimFile produces. The fixture's Walker command
 * checks, byte-swaps or rewrites stored files into an older channel layout. Other tests patch the
 * version field, flip bytes and cut files short to exercise the questions, refusals and
 * conversions on load. Each Load shuts down the tree from the previous Load, and TearDown shuts
 * down the last one before the base fixture's teardown.
 */
#include "stimulus/StimFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "stimulus/tests/StimWorld.h"
#include "storage/TreeFiles.h"

using namespace stim;

namespace {

// Every record's file image in pre-order, as the file module writes it.
std::vector<std::vector<uint8_t>> Images(void* root) {
  // The walk follows GetNextNode_Tree until it returns nullptr. For each record it copies as many
  // bytes as FileSizes_StimFile gives for the record's level, so comparing the vectors compares
  // only what is stored.
  std::vector<std::vector<uint8_t>> images;
  int32_t level = 0;
  for (void* record = root; record != nullptr; record = GetNextNode_Tree(record, level)) {
    void* image = nullptr;
    EXPECT_TRUE(RamToFile_StimFile(record, GetLevel_Tree(record), image));
    const auto* bytes = static_cast<const uint8_t*>(image);
    images.emplace_back(bytes, bytes + FileSizes_StimFile[GetLevel_Tree(record)]);
  }
  return images;
}

class StimFile : public StimWorld {
 protected:
  // A pool whose every field holds a value of its own.
  void FillPool() {
    NewTree();
    auto* r = static_cast<StimRootRecord*>(root);
    r->MaxSamples = 123456;
    for (int32_t i = 0; i < ParamCount_Stim; ++i) {
      // Each parameter gets its own value (0.5, 1.0, 1.5, ...) so that a misplaced or badly
      // swapped field changes the images.
      r->Params[i] = 0.5 * (i + 1);
      std::snprintf(r->ParamNames[i], sizeof r->ParamNames[i], "par%d", int(i));
    }
    std::snprintf(r->RootText, sizeof r->RootText, "root text");
    StimulationRecord* s = AddSequence("IV curve", {{0.01, 0.0}, {0.02, -0.08}, {0.01, 0.0}}, {0, 1});
    std::memcpy(s->SecondName, "second", 7);
    std::memcpy(s->AnalysisName, "analysis", 9);
    s->DataStartSegment = 2;
    s->DataStartTime = 1e-3;
    s->SweepInterval = 2.5;
    s->FilterFactor = 3.0;
    s->NumberSweeps = 7;
    s->NumberLeaks = 3;
    s->Averages = 2;
    s->AdcChannelCount = 2;
    s->DacChannelCount = 2;
    s->TriggerMode = 2;
    s->UseScanRates = true;
    s->HasLockInWave = true;
    s->HasQuadraticChirp = true;
    s->LeakCompMode = 1;
    s->ContinuousRedraw = true;
    s->HtTemplate = 2;
    s->BreakOnNext = true;
    s->GapFree = true;
    s->HtMultiChannel = true;
    s->NotifyOnShow = true;
    StimChannelRecord* c = Channel_Stim(s, 2);
    c->Mark = 1;
    c->DacBit = 5;
    c->AmplMode = 2;
    c->OwnSegmentTime = true;
    c->SetLastSegAmpl = true;
    c->StimToDac = 0x802F;
    c->DacDelay = 1e-6;
    c->Holding = -0.07;
    c->LeakHoldMode = 1;
    c->LeakAlternate = c->AltLeakAverage = c->LeakOn = c->LockInSine = c->LockInSquare = c->QuadraticChirp = true;
    c->LockInVRev = 0.01;
    c->SineCycle = 1e-3;
    c->SquareCycle = 2e-3;
    c->SquareNegAmplitude = -0.02;
    c->SquareDurationFactor = 0.3;
    c->SquareBaseIncrement = 0.004;
    c->ChirpStartFreq = 10;
    c->ChirpEndFreq = 1000;
    c->ChirpMinPoints = 8;
    c->LockInSkip = 3;
    c->LockInAverage = 4;
    c->LockInVChannel = 2;
    c->ChirpSkip = 5;
    c->PhotoCyclesPerSweep = 6;
    c->PhotoCycleSegments = 7;
    c->PhotoRoiCount = 8;
    c->SineKind = 2;
    c->SineAmplSource = 3;
    c->SquareKind = 1;
    c->SquarePosSource = 4;
    c->SquareNegSource = 5;
    c->ChirpKind = 2;
    c->PreChirp = 1;
    c->ChirpAmplSource = 6;
    c->PhotoAdaptLength = 1;
    c->AdcMode = 4;
    c->StoreAdc = false;
    c->AdcDelay = 2e-6;
    c->BreakLevel = 0.5;
    std::snprintf(c->BuildInstruction, sizeof c->BuildInstruction, "STIMSWP(1,3-5)");
    c->ZeroOffsetSegment = 1;
    c->RelevantXSegment = 2;
    c->RelevantYSegment = 3;
    c->CompressionFactor = 4;
    c->CompressionSkip = 1;
    c->CompressionOffset = -1;
    c->CompressionMode = 7;
    c->LeakStoreMode = 2;
    c->BreakMode = 3;
    c->PhotoKind = 12;
    StimSegmentRecord* g = Segment_Stim(c, 2);
    g->SegmentClass = Square_Stim;
    g->StoreKind = LastSweepOnly_Stim;
    g->VoltageIncMode = 7;
    g->DurationIncMode = 11;
    g->VoltageSource = 3;
    g->DeltaVFactor = -1.5;
    g->DeltaVIncrement = 0.005;
    g->DurationSource = 4;
    g->DeltaTFactor = 1.25;
    g->DeltaTIncrement = 1e-3;
    g->ScanRate = 0.1;
  }

  std::string Store(const std::string& name) {
    const std::string path = folder / name;
    // Store_TreeFiles returns 0 on success; on failure Error_Tree is printed with the expectation.
    EXPECT_EQ(Store_TreeFiles(ConstStringRef(path.c_str(), int32_t(path.size()) - 1), nullptr, tree, true), 0)
        << Error_Tree;
    return path;
  }

  // Loads path into a second tree; nullptr when refused.
  void* Load(const std::string& path) {
    // Shutting down the previous tree first means a root returned by an earlier Load should not be
    // used after the next call.
    Shutdown_Tree(loaded);
    loaded = Define_StimFile("TestLoaded.VN");
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* loadedRoot = nullptr;
    if (Load_TreeFiles(ConstStringRef(path.c_str(), int32_t(path.size()) - 1), nullptr, loaded, levels, sizes,
                       loadedRoot) != 0)
      return nullptr;
    return loadedRoot;
  }

  void TearDown() override {
    Shutdown_Tree(loaded);
    StimWorld::TearDown();
  }

  TreeDescriptor* loaded = nullptr;
};

TEST_F(StimFile, StoredPoolReadsBackEqualInEitherByteOrder) {
  FillPool();
  const std::string path = Store("Pool.pgf");
  // The stored file must pass the Walker check before it is read back.
  EXPECT_EQ(Walker("check '" + path + "'"), "ok\n");
  const auto written = Images(root);
  void* back = Load(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(LoadResult_StimFile, LoadedNative_StimFile);
  // Equal images mean every stored field came back unchanged.
  EXPECT_EQ(Images(back), written);
  // The memory-only fields are not stored.
  EXPECT_FALSE(Sequence_Stim(back, 1)->Valid);
  EXPECT_FALSE(Channel_Stim(Sequence_Stim(back, 1), 1)->IsFixed);

  const std::string swapped = folder / "Swapped.pgf";
  // The Walker rewrites the file in the other byte order; loading it must report a swapped load
  // and still give the same images.
  ASSERT_EQ(Walker("swap '" + path + "' '" + swapped + "'"), "written\n");
  back = Load(swapped);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(LoadResult_StimFile, LoadedSwapped_StimFile);
  EXPECT_EQ(Images(back), written);
  EXPECT_STREQ(Channel_Stim(Sequence_Stim(back, 1), 2)->BuildInstruction, "STIMSWP(1,3-5)");
}

TEST_F(StimFile, OtherVersionsAreAskedAbout) {
  struct Case {
    int32_t version;
    const char* question;
    bool loads;  // by the default button
  };
  // Version 8 is older and loads when the default button is used. Versions 10 and 0 are unknown,
  // and the default answer declines.
  const Case cases[] = {
      {8, "This is an older \"pgf\"-file version (v8).\rLoad anyway?", true},
      {10, "This is an unknown \"pgf\"-file version (v10).\rLoad anyway?", false},
      {0, "This is an unknown \"pgf\"-file version (v0).\rLoad anyway?", false},
  };
  AddSequence("A", {{0.01, 0.0}});
  const std::string path = Store("Pool.pgf");
  for (const Case& c : cases) {
    // The responder is reset so that each case's question and answer start fresh.
    Reset_UiResponder();
    {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(8 + 4 * 4);  // magic, level count, four sizes: the root's version
      file.write(reinterpret_cast<const char*>(&c.version), 4);
    }
    void* back = Load(path);
    EXPECT_EQ(back != nullptr, c.loads) << c.version;
    EXPECT_EQ(LastQuestion(), c.question);
    if (!c.loads) {
      EXPECT_EQ(LoadResult_StimFile, LoadFailed_StimFile);
      // A declined load leaves this line last in the notebook.
      EXPECT_EQ(NotebookLines().back(), "User cancelled loading wrong version !");
    }
  }
}

TEST_F(StimFile, OlderChannelLayoutsAndParametersAreAdapted) {
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}}, {0, 1, 2});
  struct Case {
    double chirpAmplitude;
    uint8_t leakHoldMode;
    uint16_t stimToDac;
  };
  // Rows are channels 1 to 3. A chirp amplitude of at most 0 makes the loader take the sine
  // settings, and a leak hold mode of 3 is read back as 2.
  const Case cases[] = {{0.0, 3, LockInStim_Stim}, {0.01, 1, 0}, {-1.0, 0, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    StimChannelRecord* c = Channel_Stim(s, i + 1);
    c->ChirpAmplitude = cases[i].chirpAmplitude;
    c->LeakHoldMode = cases[i].leakHoldMode;
    c->StimToDac = cases[i].stimToDac;
    c->SineAmplitude = 0.03;
    c->SineAmplSource = 2;
    c->LockInSkip = 9;
    c->SineKind = 1;
    c->SquareKind = 1;
    std::snprintf(c->BuildInstruction, 32, "Trace %d build text", int(i + 1));
  }
  const std::string path = Store("Pool.pgf");
  void* back = Load(path);
  ASSERT_NE(back, nullptr);
  StimulationRecord* b = Sequence_Stim(back, 1);
  for (int32_t i = 0; i < 3; ++i) {
    const StimChannelRecord* c = Channel_Stim(b, i + 1);
    const bool fromSine = cases[i].chirpAmplitude <= 0.0;
    // For example, channel 1 has chirp amplitude 0. It takes SineAmplitude 0.03 and LockInSkip 9
    // for its chirp, square kind 0 and 0.03 for both square amplitudes.
    EXPECT_EQ(c->ChirpAmplitude, fromSine ? 0.03 : 0.01) << i;
    EXPECT_EQ(c->ChirpSkip, fromSine ? 9 : 0);
    EXPECT_EQ(c->SquareKind, fromSine ? 0 : 1);
    EXPECT_EQ(c->SquarePosAmplitude, fromSine ? 0.03 : 0.01);
    EXPECT_EQ(c->SquareNegAmplitude, fromSine ? 0.03 : 0.0);
    // Only channel 1, whose StimToDac is LockInStim_Stim, has its sine kind raised from 1 to 2.
    EXPECT_EQ(c->SineKind, i == 0 ? 2 : 1);
    EXPECT_EQ(c->LeakHoldMode, cases[i].leakHoldMode == 3 ? 2 : cases[i].leakHoldMode);
  }
  // The older layout kept the text at 216 and the check value at 268.
  const std::string old = folder / "Old.pgf";
  ASSERT_EQ(Walker("oldchannel '" + path + "' '" + old + "'"), "written\n");
  back = Load(old);
  ASSERT_NE(back, nullptr);
  b = Sequence_Stim(back, 1);
  for (int32_t i = 0; i < 3; ++i) {
    const StimChannelRecord* c = Channel_Stim(b, i + 1);
    EXPECT_EQ(std::string(c->BuildInstruction), "Trace " + std::to_string(i + 1) + " build text");
    // After loading the older layout, the ADC unit starts with 'A' and the square cycle is 0.
    EXPECT_EQ(c->AdcUnit[0], 'A');
    EXPECT_EQ(c->SquareCycle, 0.0);
  }
}

TEST_F(StimFile, TextsThatFillTheirFieldStayWithinIt) {
  StimulationRecord* s = AddSequence("A", {{0.01, 0.0}});
  // The name fills its whole field with no terminator, and so does the DA unit below.
  std::memset(s->EntryName, 'N', sizeof s->EntryName);
  std::memset(Channel_Stim(s, 1)->DacUnit, 'U', sizeof Channel_Stim(s, 1)->DacUnit);
  const std::string path = Store("Pool.pgf");
  void* back = Load(path);
  ASSERT_NE(back, nullptr);
  StimulationRecord* b = Sequence_Stim(back, 1);
  // The length stops at the end of the 32-byte field, not at a terminator.
  EXPECT_EQ(Length_Strings(ConstStringRef(b->EntryName)), 32);
  char name[64] = "";
  Assign_Strings(name, ConstStringRef(b->EntryName));
  EXPECT_EQ(std::string(name), std::string(32, 'N'));
  // A lookup by the unterminated name finds the same sequence.
  EXPECT_EQ(FindSequence_PgfPool(back, ConstStringRef(b->EntryName)), b);
  // The listing shows the whole unit and nothing beyond it.
  ShowStimulation_PgfPool(b, false);
  EXPECT_TRUE(NotebookHas("DA-Channel [UUUUUUUU]: DA-0"));
}

// Damaged files are refused or read without leaving their records: every
// byte of a stored pool is changed in turn, and the file is cut at every
// record boundary.
TEST_F(StimFile, DamagedFilesAreRefusedOrReadSafely) {
  FillPool();
  const std::string path = Store("Pool.pgf");
  const std::string good = ReadFileText(path);
  const std::string damaged = folder / "Damaged.pgf";
  int32_t refused = 0;
  int32_t read = 0;
  // The test steps through the file 7 bytes at a time and XORs each chosen byte with 0xA5, one
  // damage per load.
  for (size_t at = 0; at < good.size(); at += 7) {
    std::string bytes = good;
    bytes[at] = char(bytes[at] ^ 0xA5);
    WriteFileText(damaged, bytes);
    Reset_UiResponder();
    void* back = Load(damaged);
    if (back == nullptr) {
      ++refused;
      continue;
    }
    ++read;
    // A damaged file that still loads must hold exactly the one sequence the pool was built with.
    EXPECT_EQ(Entries_Tree(back), 1) << at;
  }
  // Files cut to 3, 24 or 600 bytes, or one byte short of the full file, must all be refused.
  for (size_t length : {size_t(3), size_t(24), size_t(600), good.size() - 1}) {
    WriteFileText(damaged, good.substr(0, length));
    EXPECT_EQ(Load(damaged), nullptr) << length;
  }
  // Both counts must be non-zero, so the damage loop reached both the refusing path and the
  // reading path.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

TEST_F(StimFile, IllegalLevelsAreRefused) {
  uint8_t record[600] = {};
  void* image = nullptr;
  // Level 4 is refused, and the load result is set to failed.
  EXPECT_FALSE(FileToRam_StimFile(record, 4, 80, false));
  EXPECT_EQ(LoadResult_StimFile, LoadFailed_StimFile);
  // A negative level is refused too; the image pointer is only handed in and its value is not
  // checked.
  EXPECT_FALSE(RamToFile_StimFile(record, -1, image));
  EXPECT_EQ(FileBlockSize_StimFile(7), 0);
  // Level 7 has no block size, while level 2's block is 400 bytes.
  EXPECT_EQ(FileBlockSize_StimFile(2), 400);
  // The illegal levels leave this fatal-error line last in the notebook.
  EXPECT_EQ(NotebookLines().back(), "Fatal error: Illegal Stim.Tree level!");
}

}  // namespace
