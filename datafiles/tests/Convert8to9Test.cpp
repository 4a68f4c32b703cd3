/*
 * Tests the conversion of generation-8 stimulus (.pgf) and data (.pul) sets into version-9 trees.
 * The V8World fixture writes sample sets with MakeSet and records notebook lines and UI questions.
 * ConvertSet sets the pgf and pul paths that later notebook checks compare against, and converts
 * both files into the fixture's trees, which TearDown disposes of. The cases cover the version
 * questions, the converted record fields and the byte offsets of trace samples, older layouts and
 * byte order, renaming with failed renames, unreadable and oversized input, and opening a set
 * read-only through FileIO.
 */
#include "datafiles/Convert8to9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "datafiles/tests/V8World.h"
#include "potentiostat/ZentoTypes.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeDefs.h"
#include "storage/IOFiles.h"

using namespace v8;

namespace {

class Convert8to9 : public V8World {
 protected:
  void TearDown() override {
    Shutdown_Tree(stimTree);
    Shutdown_Tree(dataTree);
  }

  bool ConvertSet(const std::string& base, bool renameAndStore = false) {
    pgf = base + ".pgf";
    pul = base + ".pul";
    return PulAndPgf_Convert8to9(Ref(pgf), Ref(pul), stimTree, stimRoot, dataTree, dataRoot, renameAndStore);
  }

  // Series n of the first group; Trace gives trace n of one of its sweeps.
  SeriesRecord* Series(int32_t n) { return static_cast<SeriesRecord*>(Get_Tree(Get_Tree(dataRoot, 1), n)); }
  TraceRecord* Trace(int32_t series, int32_t sweep, int32_t n) {
    return static_cast<TraceRecord*>(Get_Tree(Get_Tree(Series(series), sweep), n));
  }

  std::string pgf, pul;
  TreeDescriptor* stimTree = nullptr;
  TreeDescriptor* dataTree = nullptr;
  void* stimRoot = nullptr;
  void* dataRoot = nullptr;
};

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a T at the offset and returns a zero value when the bytes do not reach that far, so a
// wrong offset fails the comparison instead of reading past the vector.
template <typename T>
T At(const std::vector<uint8_t>& bytes, int64_t offset) {
  T value{};
  if (offset >= 0 && size_t(offset) + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Each case resets the responder. A pushed button answers only the first question, the pul one, so
// the pgf check that follows is expected not to convert. Version 8 asks nothing, older versions
// stay silent when silentForOlder is set, and unknown versions such as 12 or 0 are always asked,
// with Skip as the default.
TEST_F(Convert8to9, VersionQuestion) {
  struct Case {
    int32_t version;
    bool silentForOlder;
    int16_t answer;        // dialog item pressed, 2 "Convert"; 0: the default button
    const char* question;  // nullptr: none
    bool converts;
  };
  const Case cases[] = {
      {8, false, 0, nullptr, true},
      {3, true, 0, nullptr, true},
      {3, false, 0, "WARNING - Older 'Pulsed'-version: 3", false},
      {7, false, 2, "WARNING - Older 'Pulsed'-version: 7", true},
      {12, true, 0, "WARNING - Unknown 'Pulsed'-version: 12", false},
      {0, false, 2, "WARNING - Unknown 'Pulsed'-version: 0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Reset_UiResponder();
    if (c.answer != 0) PushButton_UiResponder(c.answer);
    EXPECT_EQ(IsOldPulVersion_Convert8to9(c.version, "Pulsed", c.silentForOlder), c.converts);
    EXPECT_EQ(IsOldPgfVersion_Convert8to9(c.version, "Pulsed", c.silentForOlder), c.converts && c.answer == 0);
    if (c.question == nullptr) {
      EXPECT_TRUE(Asked_UiResponder().empty());
    } else {
      ASSERT_FALSE(Asked_UiResponder().empty());
      const AskedQuestion& q = Asked_UiResponder().front();
      EXPECT_EQ(q.message, c.question);
      EXPECT_EQ(q.defaultButton, "Skip");
    }
  }
}

TEST_F(Convert8to9, DataTreeOfASet) {
  const std::string base = MakeSet("Cell");
  ASSERT_TRUE(ConvertSet(base));
  EXPECT_TRUE(NotebookHas(pgf + " - V8..  "));
  EXPECT_TRUE(NotebookHas(pul + " - V8..  "));
  EXPECT_TRUE(NotebookHas("  successfully converted ! "));

  auto* root = static_cast<DataRootRecord*>(dataRoot);
  EXPECT_EQ(root->Version, 9);
  EXPECT_STREQ(root->VersionName, "v8.80");
  EXPECT_STREQ(root->RootText, "old experiment");
  EXPECT_EQ(root->StartTime, 1.25e9);
  EXPECT_EQ(root->RootFlags, 0);
  EXPECT_EQ(root->MaxSamples, 100000);
  auto* group = static_cast<GroupRecord*>(Get_Tree(dataRoot, 1));
  EXPECT_EQ(group->ExperimentNumber, 3);
  EXPECT_STREQ(group->Label, "G1");
  EXPECT_STREQ(group->Text, "first group");
  ASSERT_EQ(Entries_Tree(group), 4);

  SeriesRecord* s = Series(1);
  EXPECT_STREQ(s->Label, "Photo");
  EXPECT_EQ(s->NumberSweeps, 3);
  EXPECT_STREQ(s->Comment, "series comment");
  EXPECT_EQ(s->Time, 10.0);
  EXPECT_STREQ(s->AuxParamDescr[0].Name, "Temp");
  EXPECT_STREQ(s->AuxParamDescr[0].Unit, "C");
  EXPECT_EQ(s->AuxParams[0], 21.5);
  EXPECT_STREQ(s->AuxParamDescr[1].Name, "pH");
  EXPECT_EQ(s->AuxParams[1], 7.2);
  EXPECT_STREQ(s->AuxParamDescr[2].Name, "BackgroundNoise");
  EXPECT_STREQ(s->AuxParamDescr[2].Unit, "A");
  EXPECT_EQ(s->AuxParams[2], 1e-12);
  EXPECT_STREQ(s->AuxParamDescr[3].Name, "PipettePressure");
  EXPECT_STREQ(s->AuxParamDescr[3].Unit, "cm");
  EXPECT_EQ(s->AuxParams[3], 12.0);
  // The first five doubles are copied out from the start of LockInParams; the fifth must be 5.0.
  double lockIn[5];
  std::memcpy(lockIn, s->LockInParams, sizeof lockIn);
  EXPECT_EQ(lockIn[4], 5.0);
  EXPECT_EQ(s->LockInParams[56], 1);
  // AmplifierState is read as an array of ZentoState: the first holds the converted state, and the
  // second stays zeroed.
  const auto* state = reinterpret_cast<const ZentoState*>(s->AmplifierState);
  EXPECT_STREQ(state[0].StateID, "Z7STATE");
  EXPECT_EQ(state[0].EInitial, 0.125);
  EXPECT_EQ(state[0].Z7.Capabilities, 0x1234);
  EXPECT_EQ(state[1].StateID[0], 0);
  EXPECT_GE(s->PageWidth, 0.03);
  // No sweeps, or a missing sequence: the defaults stay.
  EXPECT_STREQ(Series(2)->Label, "");
  EXPECT_EQ(Series(2)->NumberSweeps, 0);
  EXPECT_STREQ(Series(3)->Label, "");
  EXPECT_EQ(Series(3)->PageWidth, 0.0);

  auto* sweep = static_cast<SweepRecord*>(Get_Tree(s, 3));
  EXPECT_STREQ(sweep->Label, "sw3");
  EXPECT_EQ(sweep->StimCount, 2);
  EXPECT_EQ(sweep->SweepCount, 3);
  EXPECT_EQ(sweep->Timer, 7.5);
  EXPECT_EQ(sweep->Temperature, 22.0);
  EXPECT_EQ(sweep->SweepCarryReal, 0.75);

  // Traces in the order main, second, photometry, leak; the blocks lie
  // behind the main trace in the order main, leak, second, photometry.
  struct Case {
    int32_t sweep;
    int32_t traces;
    int32_t photo;     // entry of the photometry trace
    int32_t photoAt;   // bytes behind the main trace's first sample
    int32_t leakCount; // of the main trace
  };
  // Main, leak and second blocks each hold 1000 int16 samples, 2000 bytes. The photometry block
  // therefore starts 2000 bytes behind main when it follows main alone, 4000 behind main and leak,
  // and 6000 behind main, leak and second.
  const Case cases[] = {{1, 2, 2, 2000, 0}, {2, 3, 2, 4000, 3}, {3, 4, 3, 6000, 4}};
  const std::vector<uint8_t> dat = FileBytes(base + ".dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sweep);
    ASSERT_EQ(Entries_Tree(Get_Tree(s, c.sweep)), c.traces);
    TraceRecord* main = Trace(1, c.sweep, 1);
    TraceRecord* photo = Trace(1, c.sweep, c.photo);
    EXPECT_EQ(photo->FileOffset - main->FileOffset, c.photoAt);
    EXPECT_EQ(main->LeakCount, c.leakCount);
    EXPECT_EQ(main->LeakTraces, c.leakCount > 0 ? 1 : 0);
    EXPECT_STREQ(main->Label, "Current");
    EXPECT_EQ(main->DataKind, LittleEndian_Pulsed | CurrentMonitor_Pulsed);
    EXPECT_STREQ(main->YUnit, "A");
    EXPECT_EQ(main->DataPoints, 1000);
    EXPECT_EQ(main->DataScaler, 1e-12);
    // YRange is the int16 full scale, 32768 steps of DataScaler.
    EXPECT_EQ(main->YRange, 32768 * 1e-12);
    EXPECT_EQ(main->Bandwidth, 3000.0);
    EXPECT_EQ(main->ZeroOffset, 3.0);
    EXPECT_EQ(main->XInterval, 5e-5);
    // XStart is 180 sample intervals.
    EXPECT_NEAR(main->XStart, 180 * 5e-5, 1e-12);
    EXPECT_EQ(main->SealResistance, 1e9);
    EXPECT_EQ(main->InternalSolution, 4);
    EXPECT_EQ(main->SourceKind, 1);
    EXPECT_STREQ(photo->Label, "Photo");
    EXPECT_EQ(photo->DataPoints, 10);
    EXPECT_EQ(photo->DataFormat, 2);
    EXPECT_DOUBLE_EQ(photo->TimeOffset, 5e-5);
    EXPECT_DOUBLE_EQ(photo->YRange, 10.24 * photo->DataScaler);
    // The samples the converted traces point at are those the set holds.
    for (int32_t k : {0, 1, 999}) EXPECT_EQ(At<int16_t>(dat, main->FileOffset + 2 * k), c.sweep * 100 + k % 100);
    for (int32_t k : {0, 9}) EXPECT_EQ(At<float>(dat, photo->FileOffset + 4 * k), 0.5f * k);
  }
  TraceRecord* second = Trace(1, 3, 2);
  EXPECT_STREQ(second->Label, "Voltage");
  EXPECT_STREQ(second->YUnit, "V");
  EXPECT_EQ(second->DataKind, LittleEndian_Pulsed | VoltageMonitor_Pulsed);
  EXPECT_EQ(second->ADChannel, 2);
  EXPECT_EQ(second->DataScaler, 1e-3);
  EXPECT_DOUBLE_EQ(second->TimeOffset, 2.5e-5);
  // At sample 5 of sweep 3 the main trace holds 305; the voltage trace holds twice that, and the
  // leak trace holds its negative.
  EXPECT_EQ(At<int16_t>(dat, second->FileOffset + 2 * 5), 2 * 305);
  TraceRecord* leak = Trace(1, 3, 4);
  EXPECT_STREQ(leak->Label, "Leak_1");
  EXPECT_EQ(leak->DataKind, LittleEndian_Pulsed | LeakTrace_Pulsed);
  EXPECT_EQ(leak->AverageCount, 2);
  EXPECT_EQ(leak->LeakCount, 1);
  EXPECT_EQ(leak->FileOffset - Trace(1, 3, 1)->FileOffset, 2000);
  EXPECT_EQ(At<int16_t>(dat, leak->FileOffset + 2 * 5), -305);
  // The sweep whose sequence is missing keeps a trace without timing.
  EXPECT_EQ(Trace(3, 1, 1)->XInterval, 0.0);
}

TEST_F(Convert8to9, SequencesOfASet) {
  ASSERT_TRUE(ConvertSet(MakeSet("Cell")));
  ASSERT_EQ(Entries_Tree(stimRoot), 3);
  EXPECT_EQ(static_cast<StimRootRecord*>(stimRoot)->Version, 9);

  // "Step": one channel; AD 9 and DA 5 become the configured channels.
  StimulationRecord* step = Sequence_Stim(stimRoot, 1);
  EXPECT_STREQ(step->EntryName, "Step");
  ASSERT_EQ(Entries_Tree(step), 1);
  StimChannelRecord* c1 = Channel_Stim(step, 1);
  EXPECT_EQ(c1->AdcChannel, Settings_Setup.CurrentIn);
  EXPECT_EQ(c1->DacChannel, Settings_Setup.HoldOut);
  EXPECT_EQ(c1->AdcMode, ModeAnalog_Stim);
  EXPECT_EQ(c1->DacMode, ModeAnalog_Stim);
  EXPECT_EQ(c1->ZeroOffsetSegment, 1);
  EXPECT_EQ(c1->StimToDac, UseStimScale_Stim);
  EXPECT_FALSE(c1->LeakOn);
  ASSERT_EQ(Entries_Tree(c1), 3);
  EXPECT_EQ(Segment_Stim(c1, 1)->VoltageSource, HoldingSource_Stim);
  EXPECT_EQ(Segment_Stim(c1, 2)->Voltage, 0.02);
  EXPECT_EQ(Segment_Stim(c1, 2)->DeltaVIncrement, 0.01);

  // "Photo": the second AD channel is made, then the trigger on DA 2 takes
  // it over with three segments of its own timing.
  StimulationRecord* photo = Sequence_Stim(stimRoot, 2);
  EXPECT_EQ(photo->DataStartSegment, 2);
  EXPECT_EQ(photo->DataStartTime, 1e-3);
  EXPECT_EQ(photo->AdcChannelCount, 2);
  ASSERT_EQ(Entries_Tree(photo), 2);
  c1 = Channel_Stim(photo, 1);
  EXPECT_TRUE(c1->LeakOn);
  EXPECT_EQ(c1->LeakStoreMode, 1);
  EXPECT_EQ(c1->LeakSize, 0.25);
  // The holding of the later series that used the sequence (-0.05 - 0.01).
  EXPECT_DOUBLE_EQ(c1->Holding, -0.06);
  ASSERT_EQ(Entries_Tree(c1), 4);
  EXPECT_EQ(Segment_Stim(c1, 2)->SegmentClass, Constant_Stim);
  EXPECT_EQ(Segment_Stim(c1, 2)->StoreKind, NotStored_Stim);
  EXPECT_EQ(Segment_Stim(c1, 4)->SegmentClass, Continuous_Stim);
  StimChannelRecord* c2 = Channel_Stim(photo, 2);
  EXPECT_EQ(c2->AdcMode, ModeAnalog_Stim);
  EXPECT_EQ(c2->AdcChannel, 1);
  EXPECT_STREQ(c2->AdcUnit, "V");
  EXPECT_EQ(c2->Holding, 0.0);
  EXPECT_EQ(c2->DacMode, ModeAnalog_Stim);
  EXPECT_EQ(c2->DacChannel, 2);
  EXPECT_TRUE(c2->OwnSegmentTime);
  ASSERT_EQ(Entries_Tree(c2), 3);
  // The trigger channel's first segment spans the data-start time of 1e-3 plus 160 sample
  // intervals, 9e-3 in all.
  EXPECT_NEAR(Segment_Stim(c2, 1)->Duration, 1e-3 + 160 * 5e-5, 1e-12);
  EXPECT_EQ(Segment_Stim(c2, 2)->Duration, 1e-3);
  EXPECT_EQ(Segment_Stim(c2, 2)->Voltage, 5.0);
  EXPECT_EQ(Segment_Stim(c2, 3)->Duration, 5e-5);
  EXPECT_EQ(Segment_Stim(c2, 3)->Voltage, 0.0);

  // "Scan": scan rates, logarithmic durations only where the factor is not
  // 1, a sine; of three triggers only two count, the first (code 4) adds
  // nothing and the second (code 7) a digital bit channel.
  StimulationRecord* scan = Sequence_Stim(stimRoot, 3);
  EXPECT_TRUE(scan->UseScanRates);
  EXPECT_TRUE(scan->HasLockInWave);
  ASSERT_EQ(Entries_Tree(scan), 2);
  c1 = Channel_Stim(scan, 1);
  EXPECT_TRUE(c1->LockInSine);
  StimSegmentRecord* ramp = Segment_Stim(c1, 1);
  EXPECT_EQ(ramp->SegmentClass, Ramp_Stim);
  EXPECT_EQ(ramp->ScanRate, 0.1);
  EXPECT_EQ(ramp->DeltaTIncrement, 1.0);
  EXPECT_EQ(ramp->VoltageIncMode, 1);
  EXPECT_EQ(ramp->DurationIncMode, 6);
  EXPECT_EQ(Segment_Stim(c1, 2)->SegmentClass, Sine_Stim);
  EXPECT_EQ(Segment_Stim(c1, 2)->DeltaTIncrement, 1.0);
  c2 = Channel_Stim(scan, 2);
  EXPECT_EQ(c2->DacMode, ModeDigitalBit_Stim);
  EXPECT_EQ(c2->DacBit, 2);
  EXPECT_EQ(c2->AdcMode, ModeOff_Stim);
  EXPECT_EQ(Entries_Tree(c2), 3);
  EXPECT_EQ(Segment_Stim(c2, 2)->Voltage, 2.0);
}

TEST_F(Convert8to9, OlderLayoutsAndTheOtherByteOrder) {
  for (int32_t version : {6, 5}) {
    SCOPED_TRACE(version);
    // TearDown disposes of the previous iteration's trees, and nulling the pointers keeps the
    // fixture's own TearDown from disposing of them a second time.
    TearDown();
    stimTree = dataTree = nullptr;
    ASSERT_TRUE(ConvertSet(MakeSet("Old" + std::to_string(version), version, true)));
    TraceRecord* main = Trace(1, 3, 1);
    EXPECT_EQ(main->DataKind, CurrentMonitor_Pulsed);  // big-endian samples
    EXPECT_EQ(main->DataFormat, 0);
    // Versions 5 and 6 carry no photometry; version 5 no second trace.
    EXPECT_EQ(Entries_Tree(Get_Tree(Series(1), 3)), version == 5 ? 2 : 3);
    // The data file's version follows its name; headless, the question about
    // the older version, which nobody answered, stands between them.
    const std::vector<std::string> lines = NotebookLines();
    const std::string v = std::to_string(version);
    ASSERT_GE(lines.size(), 5u);
    // These are the last five notebook lines: the pul path, the two lines of the question, its
    // automatic answer, and the data-file line that starts with the version.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    ASSERT_GE(tail[0].size(), pul.size());
    EXPECT_EQ(tail[0].substr(tail[0].size() - pul.size()), pul);
    EXPECT_EQ(tail[1], "This is an older \"pul\"-file version (v" + v + ").");
    EXPECT_EQ(tail[2], "Load anyway?");
    EXPECT_EQ(tail[3], "Answered \"Yes\" (nobody to answer).");
    EXPECT_EQ(tail[4].rfind(" - V" + v + "..  ", 0), 0u) << tail[4];
  }
}

TEST_F(Convert8to9, RenameAndStore) {
  const std::string base = MakeSet("Pool");
  const std::string pgfPath = base + ".pgf";
  // Without renaming nothing changes on disk.
  ASSERT_TRUE(Pgf_Convert8to9(Ref(pgfPath), "NewPoolBuf.VN", stimTree, stimRoot, false));
  EXPECT_EQ(dataTree, nullptr);
  EXPECT_EQ(folder.Listing().find("_v8"), std::string::npos);
  EXPECT_EQ(ReadVersion_PgfPool(Ref(pgfPath)), 8);
  Shutdown_Tree(stimTree);

  // With renaming, the converted pool replaces the pgf under its own name, the old file moves to
  // _v8.pgf, and no .new file is left behind.
  ASSERT_TRUE(Pgf_Convert8to9(Ref(pgfPath), "NewPoolBuf.VN", stimTree, stimRoot, true));
  EXPECT_EQ(ReadVersion_PgfPool(Ref(pgfPath)), 9);
  EXPECT_EQ(ReadVersion_PgfPool(Ref(base + "_v8.pgf")), 8);
  EXPECT_EQ(folder.Listing().find(".new"), std::string::npos);
  Shutdown_Tree(stimTree);

  // The whole set: the data tree too, read back as version 9.
  ASSERT_TRUE(ConvertSet(MakeSet("Set"), true));
  // The renamed pul keeps the value 8 at byte 24, while the new Set.pul loads as a version-9 tree
  // whose third sweep has four traces.
  EXPECT_EQ(At<int16_t>(FileBytes(folder / "Set_v8.pul"), 24), 8);
  TreeDescriptor* again = Define_PulsedFile("Again.VN");
  int32_t levels = 0;
  int32_t sizes[8] = {};
  void* root = nullptr;
  ASSERT_EQ(Load_TreeFiles(Ref(folder / "Set.pul"), nullptr, again, levels, sizes, root), 0) << Error_Tree;
  EXPECT_EQ(static_cast<DataRootRecord*>(root)->Version, 9);
  EXPECT_EQ(Entries_Tree(Get_Tree(Get_Tree(Get_Tree(root, 1), 1), 3)), 4);
  Shutdown_Tree(again);
}

TEST_F(Convert8to9, FailedRenameKeepsTheOldFile) {
  const std::string base = MakeSet("Pool");
  const std::string pgfPath = base + ".pgf";
  // An existing _v8.pgf blocks the rename: the conversion fails, both files stay as they were, and
  // the error is asked and written to the notebook.
  WriteFileText(base + "_v8.pgf", "taken");
  EXPECT_FALSE(Pgf_Convert8to9(Ref(pgfPath), "NewPoolBuf.VN", stimTree, stimRoot, true));
  EXPECT_NE(stimTree, nullptr);  // the caller disposes of it
  EXPECT_EQ(ReadVersion_PgfPool(Ref(pgfPath)), 8);
  EXPECT_EQ(ReadFileText(base + "_v8.pgf"), "taken");
  EXPECT_EQ(folder.Listing().find(".new"), std::string::npos);
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message.rfind("Error renaming file - ", 0), 0u);
  EXPECT_TRUE(NotebookHas("  -> Error renaming file - "));
}

TEST_F(Convert8to9, FailedRenameOfTheDataTreeKeepsThePair) {
  const std::string base = MakeSet("Cell");
  const std::vector<uint8_t> pgfBefore = FileBytes(base + ".pgf");
  // A blocked rename of the pul also leaves the pgf unchanged and creates no Cell_v8.pgf, so the
  // pair on disk stays at one version.
  WriteFileText(base + "_v8.pul", "taken");
  EXPECT_FALSE(ConvertSet(base, true));
  EXPECT_EQ(FileBytes(base + ".pgf"), pgfBefore);
  EXPECT_EQ(At<int16_t>(FileBytes(base + ".pul"), 24), 8);
  EXPECT_EQ(ReadFileText(base + "_v8.pul"), "taken");
  EXPECT_EQ(folder.Listing().find("Cell_v8.pgf"), std::string::npos);
  EXPECT_EQ(folder.Listing().find(".new"), std::string::npos);
  EXPECT_TRUE(NotebookHas("  -> Error renaming file - "));
}

TEST_F(Convert8to9, UnreadableFiles) {
  const std::string base = MakeSet("Cell");
  // A truncated pul fails while the data tree loads; a missing set already fails on the stimulus
  // tree, and neither one reports success.
  WriteFileText(base + ".pul", "Tree");  // truncated
  EXPECT_FALSE(ConvertSet(base));
  EXPECT_TRUE(NotebookHas("  -> Error loading PulsedTree - "));
  EXPECT_FALSE(ConvertSet(folder / "Missing"));
  EXPECT_TRUE(NotebookHas("  -> Error loading StimTree - "));
  EXPECT_FALSE(NotebookHas("successfully converted"));
}

TEST_F(Convert8to9, SweepBeyondTheFileLimitIsRefused) {
  const std::string base = MakeSet("Cell");
  std::vector<uint8_t> bytes = FileBytes(base + ".pul");
  // The first sweep follows header, root, group and series with their child counts.
  const size_t sweep = 24 + 438 + 4 + 106 + 4 + 440 + 4;
  const int32_t points = 0x40000000;
  std::memcpy(bytes.data() + sweep + 120, &points, 4);
  std::ofstream(base + ".pul", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  EXPECT_FALSE(ConvertSet(base));
  EXPECT_TRUE(NotebookHas("  -> PulsedSweep points beyond the data file limit ! "));
  EXPECT_FALSE(NotebookHas("successfully converted"));
}

TEST_F(Convert8to9, PoolLoadConvertsThroughTheHooks) {
  const std::string pgfPath = MakeSet("Pool") + ".pgf";
  bool quiet = true;
  // Loading the pool of a version-8 pgf converts it without asking anything.
  ASSERT_TRUE(LoadFile_PgfPool(Ref(pgfPath), "PoolBuf.VN", stimTree, stimRoot, false, quiet, false, false));
  ASSERT_EQ(Entries_Tree(stimRoot), 3);
  EXPECT_STREQ(Sequence_Stim(stimRoot, 2)->EntryName, "Photo");
  EXPECT_TRUE(Asked_UiResponder().empty());
}

}  // namespace

namespace {

// A generation-8 set opened as the File menu opens it: converted on the fly,
// its traces loading the samples the set holds, its files untouched.
TEST_F(Convert8to9, OpenedReadOnlyThroughTheFileSet) {
  // Every module the file set needs is initialized, and a 400000-byte scratch heap is allocated
  // into State_StimBase's scratch vector; the trace loads below are given this same buffer.
  InitModule_TreeDefs();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_DataFile();
  State_StimBase.Interactive = true;
  BufferDescriptor* scratch = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  State_StimBase.ScratchHeap = scratch;
  State_StimBase.ScratchSize = 400000;
  Allocate_Buffer(scratch, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
  const std::string base = MakeSet("Cell");
  const std::vector<uint8_t> pul = FileBytes(base + ".pul");
  Assign_Strings(Settings_Setup.DataFile, Ref(base + ".dat"));
  // Opens the set read-only from the data file path set above; both trees arrive converted to
  // version 9.
  ASSERT_TRUE(OpenFiles_FileIO(true, false, ReadOnly_OpenKind, false));
  TreeHandle& h = State_StimBase.Trees;
  ASSERT_NE(h.DataRoot, nullptr);
  EXPECT_EQ(static_cast<DataRootRecord*>(static_cast<void*>(h.DataRoot))->Version, 9);
  ASSERT_EQ(Entries_Tree(h.StimRoot), 3);
  void* sweep = Get_Tree(Get_Tree(Get_Tree(h.DataRoot, 1), 1), 3);
  ASSERT_EQ(Entries_Tree(sweep), 4);
  auto* photo = static_cast<TraceRecord*>(Get_Tree(sweep, 3));
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, photo, scratch, photo->DataPoints, 0, true, true));
  // Photometry sample 9 is 0.5 * 9, and main sample 42 of sweep 3 is 342 steps of 1e-12.
  EXPECT_EQ(photo->SampleBuffer[9], 4.5f);
  auto* main = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, main, scratch, main->DataPoints, 0, true, true));
  EXPECT_FLOAT_EQ(main->SampleBuffer[42], 342 * 1e-12f);
  CloseFiles_FileIO(false);
  EXPECT_EQ(FileBytes(base + ".pul"), pul);
  EXPECT_EQ(folder.Listing().find("_v8"), std::string::npos);
}

}  // namespace
