/*
 * Loads older pulsed tree files through the PulsedFileV8 descriptor and checks how each file
 * version and byte order is read, questioned and written back. MakeSet builds a set file for a
 * version and byte order and returns its path without the extension. Load defines a fresh
 * descriptor each time and returns the loaded root, so a test can load, store with Store_TreeFiles
 * and load the stored file again. Versions up to 6 use a short layout whose newer fields read back
 * as zero or empty; versions 7 and 8 use the long one.
 */
#include "datafiles/PulsedFileV8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "datafiles/tests/V8World.h"
#include "potentiostat/ZentoTypes.h"

using namespace v8;

namespace {

// The fixture owns the one descriptor that Load replaces and TearDown shuts down.
class PulsedFileV8 : public V8World {
 protected:
  void TearDown() override { Shutdown_Tree(tree); }

  // The set's data tree; nullptr when refused.
  void* Load(const std::string& path) {
    // Shutting down the previous descriptor frees the tree of an earlier Load, so a root from an
    // earlier call must not be used afterwards.
    Shutdown_Tree(tree);
    tree = Define_PulsedFileV8("OldPulsed.VN");
    EXPECT_NE(tree, nullptr);
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* root = nullptr;
    if (Load_TreeFiles(Ref(path), nullptr, tree, levels, sizes, root) != 0) return nullptr;
    return root;
  }

  TreeDescriptor* tree = nullptr;
};

// Series n of the first group; indices count from 1, as in Get_Tree.
SeriesRecordV8* Series(void* root, int32_t n) { return static_cast<SeriesRecordV8*>(Get_Tree(Get_Tree(root, 1), n)); }
SweepRecordV8* Sweep(void* root, int32_t series, int32_t n) {
  return static_cast<SweepRecordV8*>(Get_Tree(Series(root, series), n));
}

TEST_F(PulsedFileV8, ReadsEveryLayoutInEitherByteOrder) {
  struct Case {
    int32_t version;
    bool big;
  };
  // Version 8 in both byte orders, 7 and 6 big-endian, 5 little-endian, which covers both layouts.
  const Case cases[] = {{8, false}, {8, true}, {7, true}, {6, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + (c.big ? " big" : " little"));
    const bool shortLayout = c.version <= 6;
    void* root = Load(MakeSet("set", c.version, c.big) + ".pul");
    ASSERT_NE(root, nullptr) << Error_Tree;
    // LoadResult_PulsedFileV8 is 2 for a big-endian file and 1 for a little-endian one.
    EXPECT_EQ(LoadResult_PulsedFileV8, c.big ? 2 : 1);
    auto* r = static_cast<DataRootRecordV8*>(root);
    EXPECT_EQ(r->Version, c.version);
    EXPECT_STREQ(r->VersionName, "v8.80");
    EXPECT_STREQ(r->RootText, "old experiment");
    EXPECT_EQ(r->StartTime, 1.25e9);
    auto* g = static_cast<GroupRecordV8*>(Get_Tree(root, 1));
    EXPECT_STREQ(g->Label, "G1");
    // Short-layout files lack these fields, so ExperimentNumber reads 1 and CarriedGroupReal zero,
    // instead of 3 and 9.
    EXPECT_EQ(g->ExperimentNumber, shortLayout ? 1 : 3);
    EXPECT_EQ(g->CarriedGroupReal, shortLayout ? 0.0 : 9.0);
    ASSERT_EQ(Entries_Tree(g), 4);

    SeriesRecordV8* s = Series(root, 1);
    EXPECT_EQ(s->Time, 10.0);
    EXPECT_EQ(s->Bandwidth, 3000.0);
    EXPECT_EQ(s->Holding, 0.02);
    EXPECT_EQ(s->CellPotential, -0.05);
    EXPECT_EQ(s->SealResistance, 1e9);
    EXPECT_EQ(s->BackgroundNoise, 1e-12);
    EXPECT_EQ(s->Temperature, 22.0);
    EXPECT_EQ(s->PipettePressure, 12.0);
    EXPECT_EQ(s->RecordingMode, 1);
    EXPECT_STREQ(s->Comment, "series comment");
    EXPECT_EQ(s->InternalSolution, 4);
    EXPECT_EQ(s->ExternalSolution, 5);
    EXPECT_STREQ(s->Trace1Unit, "A");
    // Trace2Unit holds V only in the short layout. The long-layout fields, such as UserParam1 and
    // the lock-in reals, read back empty there.
    EXPECT_STREQ(s->Trace2Unit, shortLayout ? "V" : "");
    EXPECT_STREQ(s->UserParam1Name, shortLayout ? "" : "Temp");
    EXPECT_EQ(s->UserParam1Value, shortLayout ? 0.0 : 21.5);
    EXPECT_EQ(s->SweepCarryReal, shortLayout ? 0.0 : 0.75);
    EXPECT_EQ(s->LockInReals[4], shortLayout ? 0.0 : 5.0);
    // The amplifier block is the first 104 bytes of one state record, read
    // in the file's byte order; nothing of the fields behind it.
    const auto* state = reinterpret_cast<const ZentoState*>(s->AmplifierState);
    EXPECT_STREQ(state[0].StateID, "Z7STATE");
    EXPECT_EQ(state[0].EInitial, 0.125);
    EXPECT_EQ(state[0].IInitial, -2.5e-6);
    EXPECT_EQ(state[0].Z7.Capabilities, 0x1234);
    EXPECT_EQ(state[0].Z7.CurrentRange, 9);
    EXPECT_EQ(state[0].CellMode, 2);
    EXPECT_STREQ(state[0].SerialNumber, "");
    // Only the first state record is filled; the second keeps zeroes.
    EXPECT_EQ(state[1].StateID[0], 0);

    SweepRecordV8* w = Sweep(root, 1, 3);
    EXPECT_EQ(w->StimCount, 2);
    EXPECT_EQ(w->SweepCount, 3);
    EXPECT_STREQ(w->Label, "sw3");
    EXPECT_TRUE(w->HasLeak);
    // The version-5 file is the only one without a second trace.
    EXPECT_EQ(w->HasSecondTrace, c.version != 5);
    EXPECT_EQ(w->DataPoints, 1000);
    EXPECT_EQ(w->DataFactor1, 1e-12);
    EXPECT_EQ(w->ZeroOffset, 3.0);
    EXPECT_EQ(w->PhotoPoints, shortLayout ? 0 : 10);
    EXPECT_EQ(w->User2, shortLayout ? 0.0 : 12.0);
    // In the short layout the quad carries 1e-12 and 1e-3; in the long layout it is zero.
    EXPECT_EQ(w->CarriedSweepQuad[2], shortLayout ? 1e-12 : 0.0);
    EXPECT_EQ(w->CarriedSweepQuad[3], shortLayout ? 1e-3 : 0.0);
    // The little-endian flag is set only for long-layout little-endian files.
    EXPECT_EQ((w->SweepFlags & LittleEndian_PulsedV8) != 0, !shortLayout && !c.big);
  }
}

TEST_F(PulsedFileV8, VersionQuestions) {
  struct Case {
    int32_t version;
    const char* question;  // nullptr: none
    bool loads;            // by the default button
  };
  // Versions 7 and 8 load without a question. Version 6 is asked about and loads by default.
  // Version 3 is too old and 9 and 0 are unknown; the default refuses all three.
  const Case cases[] = {
      {8, nullptr, true},
      {7, nullptr, true},
      {6, "This is an older \"pul\"-file version (v6).\rLoad anyway?", true},
      {3, "This is a too old \"pul\"-file version (v3).\rLoad anyway?", false},
      {9, "This is an unknown \"pul\"-file version (v9).\rLoad anyway?", false},
      {0, "This is an unknown \"pul\"-file version (v0).\rLoad anyway?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Reset_UiResponder();
    InitModule_TermIO();  // a fresh notebook
    EchoToStdout_TermIO = false;
    void* root = Load(MakeSet("q", c.version) + ".pul");
    EXPECT_EQ(root != nullptr, c.loads);
    // The messages of the questions asked during this load.
    const std::vector<std::string> asked = Questions();
    if (c.question == nullptr) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0], c.question);
    }
    if (!c.loads) {
      // 3 marks a refused load, as in IllegalLevelIsRefused.
      EXPECT_EQ(LoadResult_PulsedFileV8, 3);
      EXPECT_TRUE(NotebookHas("User cancelled loading wrong version !"));
    }
  }
}

TEST_F(PulsedFileV8, WritesVersion8LayoutInOurByteOrder) {
  // The source is a big-endian version-6 file, so the store has to change both the layout and the
  // byte order.
  void* root = Load(MakeSet("old", 6, true) + ".pul");
  ASSERT_NE(root, nullptr);
  const std::string out = folder / "new.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(out), nullptr, tree, true), 0) << Error_Tree;

  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 24u);
  // The header is the magic value, level count 4, then image sizes 438, 106, 440 and 216 for root,
  // group, series and sweep.
  int32_t header[6];
  std::memcpy(header, bytes.data(), sizeof header);
  EXPECT_EQ(header[0], 0x54726565);  // our byte order
  EXPECT_EQ(header[1], 4);
  EXPECT_EQ(header[2], 438);
  EXPECT_EQ(header[3], 106);
  EXPECT_EQ(header[4], 440);
  EXPECT_EQ(header[5], 216);
  int16_t version = 0;
  std::memcpy(&version, bytes.data() + 24, 2);
  EXPECT_EQ(version, 8);
  // The first series follows root and group with their child counts; its
  // solution numbers lie behind the 104-byte amplifier block.
  const size_t series = 24 + 438 + 4 + 106 + 4;
  // The series starts at 24 + 438 + 4 + 106 + 4 = 576. Its solutions lie at 306 = 202 + 104, right
  // behind the amplifier block that starts 202 bytes into the series.
  int32_t solutions[2];
  std::memcpy(solutions, bytes.data() + series + 306, sizeof solutions);
  EXPECT_EQ(solutions[0], 4);
  EXPECT_EQ(solutions[1], 5);
  // The amplifier block: the big-endian state record read, then written in
  // our byte order.
  EXPECT_EQ(std::memcmp(bytes.data() + series + 202, "Z7STATE", 8), 0);
  double eInitial = 0.0;
  // EInitial lies 12 bytes into the block and Capabilities 100 bytes in, as in the loaded
  // ZentoState.
  std::memcpy(&eInitial, bytes.data() + series + 202 + 12, sizeof eInitial);
  EXPECT_EQ(eInitial, 0.125);
  uint16_t capabilities = 0;
  std::memcpy(&capabilities, bytes.data() + series + 202 + 100, sizeof capabilities);
  EXPECT_EQ(capabilities, 0x1234);
  // The first sweep follows the series image and its four-byte child count.
  const size_t sweep = series + 440 + 4;
  uint16_t flags = 0;
  std::memcpy(&flags, bytes.data() + sweep + 128, 2);
  // Every bit of WrittenFlags_PulsedV8 is set in the sweep flags, 128 bytes into the sweep.
  EXPECT_EQ(flags & WrittenFlags_PulsedV8, WrittenFlags_PulsedV8);

  // Read back as version 8: the same values, the long layout now.
  void* again = Load(out);
  // The values taken from the short layout survive the rewrite: Trace2Unit keeps V and
  // CarriedSweepQuad[2] keeps 1e-12.
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<DataRootRecordV8*>(again)->Version, 8);
  EXPECT_EQ(Series(again, 1)->Holding, 0.02);
  EXPECT_STREQ(Series(again, 1)->Trace2Unit, "V");
  EXPECT_EQ(Series(again, 1)->InternalSolution, 4);
  EXPECT_EQ(Sweep(again, 1, 3)->DataPoints, 1000);
  EXPECT_TRUE(Sweep(again, 1, 3)->HasSecondTrace);
  EXPECT_EQ(Sweep(again, 1, 3)->CarriedSweepQuad[2], 1e-12);
}

TEST_F(PulsedFileV8, IllegalLevelIsRefused) {
  alignas(8) uint8_t record[512] = {};
  void* image = nullptr;
  // Level 4 lies outside this tree's four levels, 0 to 3.
  EXPECT_FALSE(FileToRam_PulsedFileV8(record, 4, 216, false));
  EXPECT_EQ(LoadResult_PulsedFileV8, 3);
  EXPECT_FALSE(RamToFile_PulsedFileV8(record, 4, image));
  EXPECT_TRUE(NotebookHas("Fatal error: Illegal PulsedV8.Tree level!"));
}

TEST(PulsedV8, SeriesHoldingByRecordingMode) {
  struct Case {
    uint8_t mode;
    double holding;
  };
  // Every case has Holding 0.02 and CellPotential -0.05. Mode 0 gives the negated holding, mode 1
  // CellPotential minus Holding, mode 5 CellPotential alone, and modes 2 and 3 the holding
  // unchanged.
  const Case cases[] = {{0, -0.02}, {1, -0.07}, {5, -0.05}, {2, 0.02}, {3, 0.02}};
  for (const Case& c : cases) {
    SeriesRecordV8 s{};
    s.RecordingMode = c.mode;
    s.Holding = 0.02;
    s.CellPotential = -0.05;
    EXPECT_DOUBLE_EQ(SeriesHolding_StimDecodeV8(&s), c.holding) << int(c.mode);
  }
}

}  // namespace
