#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ExportFile.h"
#include "ExportSet.h"
#include "export/Convert9to8.h"
#include "export/ExpVexaV8.h"
#include "datafiles/ForAll.h"
#include "platform/sys/tests/Restore.h"
#include "platform/sys/SysServices.h"
#include "storage/StimBase.h"

namespace {

// The set as the generation-8 walker reads it, written from the file formats.
std::string Walk(const std::string& base) { return RunPython("v8_walker.py", base); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Traces stored as 2-byte integers at a scaler of 0.5: stored values are
// twice the values given.
class V8Set : public ExportSet {
 protected:
  void SetUp() override {
    ExportSet::SetUp();
    Settings_Setup.ExportTarget = VexaV8_Export;
    Settings_Setup.ExpTrace1 = 1;
    Settings_Setup.ExpTrace2 = 2;
    Settings_Setup.SubtractLeak = false;
    Settings_Setup.SubtractZero = true;
    kind = ProgramKind_StimBase;
    ProgramKind_StimBase = KindPatchClamp_StimBase;
  }
  void TearDown() override {
    ProgramKind_StimBase = kind;
    ExportSet::TearDown();
  }
  uint8_t kind = 0;
  TraceRecord* Int16(void* sweep, std::vector<float> values) { return Stored(sweep, std::move(values), 0); }
  // A trace stored in that data format.
  TraceRecord* Stored(void* sweep, std::vector<float> values, uint8_t format) {
    void* record = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(Trees().DataTree, sweep, record, 0));
    auto* t = static_cast<TraceRecord*>(record);
    t->DisplayIndex = Entries_Tree(sweep);
    t->DAChannel = 1;
    t->ADChannel = 1;
    t->XInterval = 1e-3;
    t->DataFormat = format;
    t->DataScaler = t->DataFactor = format == 0 || format == 1 ? 0.5 : 1.0;
    t->DataPoints = t->LoadedPoints = int32_t(values.size());
    t->SampleBuffer = values.data();
    EXPECT_TRUE(StoreTrace_DataFile(t, 0, false, true));
    t->SampleBuffer = nullptr;
    t->LoadedPoints = 0;
    return Named(t, "I-mon");
  }
  // A sweep of a first trace, a second trace and the first's leak (counts
  // 1, 2, 3).
  void* FullSweep(void* series, float base) {
    void* sweep = Sweep(series);
    TraceRecord* first = Int16(sweep, {base + 1, base + 2, base + 3});
    Int16(sweep, {base + 4, base + 5, base + 6});
    TraceRecord* leak = Int16(sweep, {-1, -2, -3});
    leak->DataKind |= LeakTrace_Pulsed;
    first->LeakTraces = 1;
    first->LeakCount = leak->TraceCount;
    return sweep;
  }
  std::string Base(const char* name) const { return folder / name; }
  bool Exists(const std::string& base, const char* extension) const {
    return std::filesystem::exists(base + extension);
  }
};

// A series of two sweeps: per sweep the first trace, its leak and the second
// trace, one block after another; the trees name where they lie, the
// stimulation has both traces, and the configuration comes back as it was.
TEST_F(V8Set, SeriesWritesFirstLeakAndSecondTraceOfEverySweep) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(-0.07, 0.01, 2));
  Assign_Strings(static_cast<SeriesRecord*>(series)->Comment, "cell 1");
  FullSweep(series, 0);
  FullSweep(series, 10);
  Export(series, Base("out"));
  EXPECT_STREQ(Error_ExpBase, "");
  const std::string set = Walk(Base("out"));
  EXPECT_TRUE(Has(set, "pgf root 8\n")) << set;
  EXPECT_TRUE(Has(set, "pgf stim 1 name= second= interval=0.001 filter=5 sweeps=3 leaks=0 traces=2 trigger=1/0 "))
      << set;
  EXPECT_TRUE(Has(set, " writemode=0 scale=2 ")) << set;
  EXPECT_TRUE(Has(set, " segments=2\npgf seg 1 1 class=0 holding=0 v=-0.07 d=0.002 ")) << set;
  EXPECT_TRUE(Has(set, "pul root 8 ")) << set;
  EXPECT_TRUE(Has(set, "pul series 1 1 holding=0 mode=6 comment=cell 1 unit1=A unit2=A ")) << set;
  const int flags = IsLittleEndian() ? 89 : 73;
  EXPECT_TRUE(Has(set, "pul sweep 1 1 1 stim=1 count=1 points=3 offset=0 leak=1 second=1 factor1=0.5 factor2=0.5 "
                       "flags=" + std::to_string(flags) + " format=0\n"
                       "dat 1 1 1 first=2,4,6 leak=-2,-4,-6 second=8,10,12\n"
                       "pul sweep 1 1 2 stim=1 count=2 points=3 offset=18 "))
      << set;
  EXPECT_TRUE(Has(set, "dat 1 1 2 first=22,24,26 leak=-2,-4,-6 second=28,30,32\ndat bytes 36\n")) << set;
  EXPECT_FALSE(Settings_Setup.SubtractLeak);
  EXPECT_TRUE(Settings_Setup.SubtractZero);
  EXPECT_TRUE(Hidden().empty());
}

// A trace as target exports its whole sweep; without a second export trace
// a sweep is its first trace and the leak, and the series names no second unit.
TEST_F(V8Set, TraceTargetExportsItsSweepWithoutSecondTrace) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(-0.07, 0.01, 2));
  FullSweep(series, 0);
  void* sweep = FullSweep(series, 10);
  Settings_Setup.ExpTrace2 = 0;
  Export(Get_Tree(sweep, 2), Base("one"));
  EXPECT_STREQ(Error_ExpBase, "");
  const std::string set = Walk(Base("one"));
  EXPECT_TRUE(Has(set, " traces=1 ")) << set;
  EXPECT_TRUE(Has(set, " carried374=0 ")) << set;
  EXPECT_TRUE(Has(set, " unit1=A unit2= ")) << set;
  EXPECT_TRUE(Has(set, "dat 1 1 1 first=22,24,26 leak=-2,-4,-6\ndat bytes 12\n")) << set;
  EXPECT_FALSE(Has(set, "pul sweep 1 1 2")) << set;
}

// Samples the data file holds in the other byte order reach the ".dat" in
// ours; the open set's trace keeps its own description.
TEST_F(V8Set, SwappedSamplesAreWrittenInOurOrder) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(-0.07, 0.01, 2));
  void* sweep = Sweep(series);
  TraceRecord* t = Int16(sweep, {1, 2, -3});
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes(6);
    file.seekg(t->FileOffset);
    file.read(bytes.data(), 6);
    for (int i = 0; i < 6; i += 2) std::swap(bytes[size_t(i)], bytes[size_t(i) + 1]);
    file.seekp(t->FileOffset);
    file.write(bytes.data(), 6);
  }
  t->DataKind ^= LittleEndian_Pulsed;
  const uint16_t kind = t->DataKind;
  Export(sweep, Base("swapped"));
  EXPECT_STREQ(Error_ExpBase, "");
  EXPECT_TRUE(Has(Walk(Base("swapped")), "dat 1 1 1 first=2,4,-6\ndat bytes 6\n"));
  EXPECT_EQ(t->DataKind, kind);
}

// A second trace of another sample interval is left out with a message; the
// series is still exported with its first trace.
TEST_F(V8Set, SecondTraceOfOtherIntervalIsLeftOut) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(-0.07, 0.01, 2));
  void* sweep = Sweep(series);
  Int16(sweep, {1, 2, 3});
  Int16(sweep, {4, 5, 6})->XInterval = 2e-3;
  Export(series, Base("drop"));
  EXPECT_TRUE(NotebookHas("VEXA v8.6 Export: the 2. trace differs in its X-interval"));
  const std::string set = Walk(Base("drop"));
  EXPECT_TRUE(Has(set, " traces=1 ")) << set;
  EXPECT_TRUE(Has(set, "dat 1 1 1 first=2,4,6\ndat bytes 6\n")) << set;
}

// What generation 8 cannot hold ends the export with the message: no file of
// the set is written, and files of an earlier export stay as they were.
TEST_F(V8Set, RefusedFirstTraceLeavesTheEarlierSet) {
  struct Case {
    uint8_t kind;
    uint8_t format;
    const char* message;
  };
  for (const Case& c : {Case{KindPatchClamp_StimBase, 2, "VEXA v8.6 Export: only int16 format can be converted"},
                        Case{KindPatchClamp_StimBase, 1,
                             "VEXA v8.6 Export: Dataformat \"int32\" is not supported in v8.60!"},
                        Case{KindPotentiostat_StimBase, 3,
                             "PotVexa v8.6 Export: Dataformat \"real64\" is not supported in v8.60!"}}) {
    SCOPED_TRACE(c.message);
    ProgramKind_StimBase = c.kind;
    void* group = Group();
    void* series = PagedSeries(group, StepSequence(-0.07, 0.01, 2));
    void* sweep = Sweep(series);
    Stored(sweep, {1, 2, 3}, c.format);
    const std::string base = Base("old");
    std::ofstream(base + ".pgf") << "earlier pgf";
    Export(series, base);
    EXPECT_TRUE(NotebookHas(c.message)) << Error_ExpBase;
    EXPECT_TRUE(Has(Error_ExpBase, "problems")) << Error_ExpBase;
    EXPECT_FALSE(Exists(base, ".pul"));
    EXPECT_FALSE(Exists(base, ".dat"));
    EXPECT_EQ(Read(base + ".pgf"), "earlier pgf");
    EXPECT_TRUE(Hidden().empty());
  }
}

// A Break ends the export at the next sweep: none of the three files is
// written and no temporary is left.
TEST_F(V8Set, BreakLeavesNoFile) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(-0.07, 0.01, 2));
  for (int i = 0; i < 3; ++i) FullSweep(series, float(10 * i));
  Restore stop(Hook_Aborted_ControlDialog, [] { return true; });
  Export(series, Base("broken"));
  EXPECT_STREQ(Error_ExpBase, "VEXA v8.6 Export: problems during export.");
  for (const char* extension : {".dat", ".pul", ".pgf"}) EXPECT_FALSE(Exists(Base("broken"), extension)) << extension;
  EXPECT_TRUE(Hidden().empty());
}

// Without a file name the set is named after the open data file with "V8";
// without the permission to overwrite, an existing ".pgf" of that name stops
// the next export before anything is written.
TEST_F(V8Set, ProposedNameAndOverwriteRuleForAllThreeFiles) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(-0.07, 0.01, 2));
  FullSweep(series, 0);
  Select(series);
  FileName_ExpBase[0] = '\0';
  DoExport_Export();
  EXPECT_STREQ(Error_ExpBase, "");
  for (const char* extension : {".dat", ".pul", ".pgf"}) EXPECT_TRUE(Exists(Base("SetV8"), extension)) << extension;
  std::filesystem::remove(Base("SetV8") + ".dat");
  std::filesystem::remove(Base("SetV8") + ".pul");
  AutoOverwrite_ExpBase = false;
  FileName_ExpBase[0] = '\0';
  DoExport_Export();
  EXPECT_EQ(std::string(Error_ExpBase), "Output file exists: " + Base("SetV8") + ".pgf");
  EXPECT_FALSE(Exists(Base("SetV8"), ".dat"));
}

// One increment mode per stimulation: segments that disagree keep the first
// mode with the alert lines; a constant segment stored in the first sweep
// only is of class 2; a long continuous first segment is split.
TEST_F(V8Set, SegmentsAndIncrementModes) {
  const int32_t n = StepSequence(-0.07, 0.01, 2);
  StimChannelRecord* channel = Channel_Stim(Sequence_Stim(Trees().StimRoot, n), 1);
  StimSegmentRecord* first = Segment_Stim(channel, 1);
  StimSegmentRecord* second = Segment_Stim(channel, 2);
  first->DeltaVIncrement = 0.01;
  first->VoltageIncMode = Increase_Stim;
  second->DeltaTIncrement = 0.001;
  second->DurationIncMode = Alternate_Stim;
  second->StoreKind = FirstSweepOnly_Stim;
  void* group = Group();
  void* series = PagedSeries(group, n);
  FullSweep(series, 0);
  Export(series, Base("modes"));
  EXPECT_TRUE(NotebookHas("different segments: converted using first increment mode."));
  std::string set = Walk(Base("modes"));
  EXPECT_TRUE(Has(set, " incmode=0 factor=0 ")) << set;
  EXPECT_TRUE(Has(set, "pgf seg 1 2 class=2 ")) << set;

  first->SegmentClass = Continuous_Stim;
  first->Duration = 20.0;  // 20000 sample intervals
  first->DeltaVIncrement = 0.0;
  second->DurationIncMode = InterleavePlus_Stim + LogIncrease_Stim;
  Export(series, Base("split"));
  set = Walk(Base("split"));
  EXPECT_TRUE(Has(set, " incmode=2 factor=1 ")) << set;
  EXPECT_TRUE(Has(set, " continuous=1 ")) << set;
  EXPECT_TRUE(Has(set, "pgf seg 1 1 class=0 holding=0 v=-0.07 d=16 ")) << set;
  EXPECT_TRUE(Has(set, "pgf seg 1 2 class=3 holding=0 v=-0.07 d=4 ")) << set;
  EXPECT_TRUE(Has(set, "pgf seg 1 3 class=2 ")) << set;

  uint8_t mode = 9;
  bool factor = true;
  ConvertIncrementMode_Convert9to8(Toggle_Stim, mode, factor);
  EXPECT_EQ(mode, 0);
  EXPECT_FALSE(factor);
  EXPECT_TRUE(NotebookHas("Unsupported increment mode: changed to \"Increase\". "));
}
