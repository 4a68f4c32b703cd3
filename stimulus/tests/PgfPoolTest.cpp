#include "stimulus/PgfPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "runtime/BufferText.h"
#include "stimulus/PgfTempPool.h"
#include "stimulus/tests/StimWorld.h"
#include "storage/Digitizer.h"
#include "storage/SetupProcs.h"
#include "storage/TreeFiles.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/tests/Restore.h"
#include "potentiostat/ZentoTypes.h"

using namespace stim;

namespace {

std::string Text(const char* chars, size_t capacity) { return std::string(chars, strnlen(chars, capacity)); }

class PgfPool : public StimWorld {
 protected:
  void SetUp() override {
    StimWorld::SetUp();
    Hook_PgfPoolTree_PgfBase = &poolTree;
    Hook_PgfPoolRoot_PgfBase = &poolRoot;
    State_StimBase.PgfModified = false;
  }
  void TearDown() override {
    Shutdown_PgfTempPool();
    Shutdown_PgfPool();
    Hook_PgfPoolTree_PgfBase = nullptr;
    Hook_PgfPoolRoot_PgfBase = nullptr;
    StimWorld::TearDown();
  }

  // Stores the test tree (sequences added with AddSequence) as a pool file.
  std::string StoreTestTree(const std::string& name) {
    const std::string path = folder / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_EQ(Store_TreeFiles(ConstStringRef(path.c_str(), int32_t(path.size()) - 1), nullptr, tree, true), 0);
    return path;
  }

  void UsePoolFile(const std::string& path) {
    std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", path.c_str());
  }

  StimulationRecord* PoolSequence(int32_t n) { return Sequence_Stim(poolRoot, n); }

  TreeDescriptor* poolTree = nullptr;
  void* poolRoot = nullptr;
};

TEST_F(PgfPool, GeneratedDefaultPool) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  ASSERT_EQ(Entries_Tree(poolRoot), 1);
  StimulationRecord* s = PoolSequence(1);
  EXPECT_EQ(Text(s->EntryName, 32), "Test");
  EXPECT_TRUE(s->Valid);
  EXPECT_EQ(s->SampleInterval, 5e-5);
  EXPECT_EQ(s->NumberLeaks, 4);
  ASSERT_EQ(Entries_Tree(s), 1);
  StimChannelRecord* c = Channel_Stim(s, 1);
  EXPECT_EQ(Entries_Tree(c), 3);
  EXPECT_EQ(c->LeakHolding, -0.12);
  EXPECT_EQ(c->StimToDac, UseStimScale_Stim);
  EXPECT_TRUE(c->IsFixed);
  EXPECT_EQ(Segment_Stim(c, 1)->DurationIncMode, 5);
  auto* r = static_cast<StimRootRecord*>(poolRoot);
  EXPECT_EQ(Text(r->ParamNames[9], 32), "p10");
  EXPECT_EQ(r->Version, 9);
  // A new segment lasts 10 ms, or two sample intervals when those are longer.
  StimSegmentRecord segment{};
  s->SampleInterval = 0.02;
  FillDefaultStimSegment_PgfPool(s, &segment);
  EXPECT_EQ(segment.Duration, 0.04);
  s->SampleInterval = 5e-5;
  FillDefaultStimSegment_PgfPool(s, &segment);
  EXPECT_EQ(segment.Duration, 0.01);
  // The chart kind has no stimulus scale and no configured channels; its
  // trace carries the unit AD 0 is scaled to, volts when it names none.
  ProgramKind_StimBase = KindChart_StimBase;
  Restore<DigitizerChannel> input(IO_Digitizer.adChannels[0]);
  for (const char* unit : {"V", "mV", ""}) {
    std::strncpy(IO_Digitizer.adChannels[0].unit, unit, sizeof IO_Digitizer.adChannels[0].unit);
    StimChannelRecord chart{};
    FillDefaultChannel_PgfPool(&chart);
    EXPECT_EQ(chart.StimToDac, 0);
    EXPECT_EQ(chart.AdcChannel, 0);
    EXPECT_STREQ(chart.AdcUnit, unit[0] != 0 ? unit : "V");
  }
  ProgramKind_StimBase = KindPatchClamp_StimBase;
}

// A new channel stimulates and records with the amplifier the program kind
// works with: "HoldOut" and "CurrentIn" of the active amplifier, except that
// the patch-clamp kind takes a Zento 58's patch-clamp board (DA 2, AD 4)
// also while its potentiostat (DA 3, AD 6) is the active amplifier.
TEST_F(PgfPool, ANewChannelTakesTheAmplifierOfTheProgramKind) {
  Restore<ZentoState> active(State_ZentoTypes);
  Restore<ZentoState> first(States_ZentoTypes[0]);
  Restore<ZentoState> second(States_ZentoTypes[1]);
  Restore<uint8_t> amplKind(State_StimBase.AmplKind, 0);
  Restore<uint8_t> kind(ProgramKind_StimBase);
  ZentoState potentiostat{};
  potentiostat.VersionLetter = 'C';
  potentiostat.HasSecondAmpl = true;
  potentiostat.Z5.Kova6Board = true;
  potentiostat.AmplIndex = 0;
  potentiostat.StimDac = 3;
  potentiostat.CurrentAdc = 6;
  ZentoState board = potentiostat;
  board.AmplIndex = 1;
  board.IsSecondAmpl = true;
  board.StimDac = 2;
  board.CurrentAdc = 4;
  ZentoState zento52Ring = board;  // a second potentiostat board, no patch clamp
  zento52Ring.Z5.Kova6Board = false;
  struct Case {
    const char* what;
    uint8_t programKind;
    uint8_t amplifierType;
    const ZentoState* activeState;
    const ZentoState* otherState;
    int16_t holdOut, currentIn;  // of the active amplifier
    int16_t dac, adc;
  };
  const Case cases[] = {
      {"patch clamp, the Zento 58's potentiostat active", KindPatchClamp_StimBase, 1, &potentiostat, &board, 3, 6, 2, 4},
      {"patch clamp, the board active", KindPatchClamp_StimBase, 1, &board, &potentiostat, 2, 4, 2, 4},
      {"potentiostat kind, the potentiostat active", KindPotentiostat_StimBase, 1, &potentiostat, &board, 3, 6, 3, 6},
      {"patch clamp, a Zento 52", KindPatchClamp_StimBase, 1, &potentiostat, &zento52Ring, 3, 6, 3, 6},
      {"patch clamp, a Zento 70 type", KindPatchClamp_StimBase, 3, &potentiostat, &board, 3, 6, 3, 6},
      {"patch clamp, no amplifier", KindPatchClamp_StimBase, 0, &potentiostat, &board, -1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramKind_StimBase = c.programKind;
    Settings_Setup.ActiveAmpl = c.amplifierType;
    State_ZentoTypes = *c.activeState;
    States_ZentoTypes[c.activeState->AmplIndex] = *c.activeState;
    States_ZentoTypes[c.otherState->AmplIndex] = *c.otherState;
    Settings_Setup.HoldOut = c.holdOut;
    Settings_Setup.CurrentIn = c.currentIn;
    StimChannelRecord channel{};
    FillDefaultChannel_PgfPool(&channel);
    EXPECT_EQ(channel.DacChannel, c.dac);
    EXPECT_EQ(channel.AdcChannel, c.adc);
  }
}

TEST_F(PgfPool, LoadingRepairsAndChecksTheSequences) {
  AddSequence("Good", {{0.01, 0.0}, {0.02, -0.08}});
  StimulationRecord* bad = AddSequence("Bad", {{0.01, 0.0}}, {0, 0});
  AddSequence("Later", {{0.01, 0.0}});
  static_cast<StimRootRecord*>(root)->ParamNames[0][0] = '\0';
  (void)bad;
  UsePoolFile(StoreTestTree("Pool.pgf"));
  // The first failing check is shown, then asks whether to stop checking: Yes.
  PushAnswer_UiResponder(ScriptedAnswer{});
  PushButton_UiResponder(2);
  ASSERT_TRUE(Load_PgfPool());
  ASSERT_EQ(Entries_Tree(poolRoot), 3);
  EXPECT_TRUE(PoolSequence(1)->Valid);
  EXPECT_FALSE(PoolSequence(2)->Valid);
  EXPECT_FALSE(PoolSequence(3)->Valid);
  EXPECT_NE(std::find(Questions().begin(), Questions().end(), "Stop checking PGF-file ?"), Questions().end());
  EXPECT_EQ(Text(static_cast<StimRootRecord*>(poolRoot)->ParamNames[2], 32), "p3");
  EXPECT_TRUE(Channel_Stim(PoolSequence(1), 1)->IsFixed);
  EXPECT_FALSE(State_StimBase.PgfModified);
  // The chart kind clears the stimulus scale of every channel.
  ProgramKind_StimBase = KindChart_StimBase;
  Channel_Stim(Sequence_Stim(root, 1), 1)->StimToDac = UseStimScale_Stim;
  UsePoolFile(StoreTestTree("Chart.pgf"));
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_EQ(Channel_Stim(PoolSequence(1), 1)->StimToDac, 0);
  ProgramKind_StimBase = KindPatchClamp_StimBase;
}

// A load that fails at any point keeps the pool and its modified flag.
TEST_F(PgfPool, AFailedLoadKeepsTheOldPool) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  State_StimBase.PgfModified = true;
  // A pool without sequences.
  NewTree();
  const std::string empty = StoreTestTree("Empty.pgf");
  // A pool beyond the limits, which the user does not load.
  Shutdown_Tree(tree);
  root = nullptr;
  AddSequence("Huge", {{100.0, 0.0}});
  const std::string huge = StoreTestTree("Huge.pgf");
  // A file that is not a tree.
  const std::string junk = folder / "Junk.pgf";
  WriteFileText(junk, "not a tree file");
  for (const std::string& path : {empty, huge, junk, folder / "Missing.pgf"}) {
    Reset_UiResponder();
    UsePoolFile(path);
    EXPECT_FALSE(Load_PgfPool()) << path;
    ASSERT_NE(poolRoot, nullptr) << path;
    EXPECT_EQ(Text(PoolSequence(1)->EntryName, 32), "Test");
    EXPECT_TRUE(State_StimBase.PgfModified);
  }
  // The user was asked about the huge one: "Don't load" is the default.
  UsePoolFile(huge);
  EXPECT_FALSE(Load_PgfPool());
  EXPECT_NE(LastQuestion().find("Too many sample points:"), std::string::npos);
  EXPECT_EQ(Asked_UiResponder().back().defaultButton, "Don't load");
  PushButton_UiResponder(2);  // "My risk"
  EXPECT_TRUE(Load_PgfPool());
  EXPECT_EQ(Text(PoolSequence(1)->EntryName, 32), "Huge");
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> SequenceNames(void* root) {
  std::vector<std::string> names;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) names.push_back(Text(Sequence_Stim(root, n)->EntryName, 32));
  return names;
}

// The shipped pool with sequence "IV" claiming 134,217,743 sweeps: the
// sequence is named and left out, the others load and pass their checks.
TEST_F(PgfPool, ADamagedSequenceIsLeftOutAndTheOthersLoad) {
  const std::string shipped = FileBytes(std::string(QUORIX_TEST_DATA) + "/../../Setup_Protocols/DefPgf_Multi.pgf");
  const std::string damagedPath = std::string(QUORIX_TEST_DATA) + "/Multi_DamagedIV.pgf";
  const std::string damaged = FileBytes(damagedPath);
  // The fixture is the shipped pool with the one count changed (IV's
  // NumberSweeps, little-endian at 2320), as the pool's writer stores it.
  ASSERT_EQ(damaged.size(), shipped.size());
  std::vector<size_t> differing;
  for (size_t i = 0; i < shipped.size(); ++i)
    if (shipped[i] != damaged[i]) differing.push_back(i);
  EXPECT_EQ(differing, std::vector<size_t>{2323});
  EXPECT_EQ(damaged.substr(2180, 3), std::string("IV\0", 3));
  int32_t sweeps = 0;
  std::memcpy(&sweeps, damaged.data() + 2320, 4);
  EXPECT_EQ(sweeps, 134217743);

  UsePoolFile(damagedPath);
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_EQ(SequenceNames(poolRoot), (std::vector<std::string>{"Test", "Ramp"}));
  for (int32_t n = 1; n <= Entries_Tree(poolRoot); ++n) EXPECT_TRUE(PoolSequence(n)->Valid) << n;
  EXPECT_TRUE(NotebookHas("Damaged sequence \"IV\" not loaded from \"" + damagedPath +
                          "\": NumberSweeps 134217743 is outside 1..32767."));
  EXPECT_NE(std::find_if(Questions().begin(), Questions().end(),
                         [](const std::string& q) { return q.find("Damaged sequence \"IV\"") != std::string::npos; }),
            Questions().end());
}

// Counts the sequence editor cannot set make a sequence damaged; those at its
// limits are sound. A pool of damaged sequences only does not load.
TEST_F(PgfPool, CountsBeyondTheEditorsLimitsAreDamaged) {
  struct Case {
    const char* name;
    int32_t sweeps;
    int32_t leaks;
    const char* reason;  // nullptr: sound
  };
  const Case cases[] = {
      {"Most", 32767, 32767, nullptr},
      {"Least", 1, 0, nullptr},
      {"NoSweeps", 0, 0, "NumberSweeps 0 is outside 1..32767"},
      {"ManySweeps", 32768, 0, "NumberSweeps 32768 is outside 1..32767"},
      {"NegativeSweeps", -3, 0, "NumberSweeps -3 is outside 1..32767"},
      {"NegativeLeaks", 5, -1, "NumberLeaks -1 is outside 0..32767"},
      {"ManyLeaks", 5, 2147483647, "NumberLeaks 2147483647 is outside 0..32767"},
  };
  std::vector<std::string> sound;
  for (const Case& c : cases) {
    StimulationRecord* s = AddSequence(c.name, {{0.01, 0.0}, {0.02, -0.08}});
    s->NumberSweeps = c.sweeps;
    s->NumberLeaks = c.leaks;
    if (c.reason == nullptr) sound.push_back(c.name);
  }
  const std::string path = StoreTestTree("Counts.pgf");
  UsePoolFile(path);
  ASSERT_TRUE(Load_PgfPool());
  EXPECT_EQ(SequenceNames(poolRoot), sound);
  for (const Case& c : cases) {
    if (c.reason == nullptr) continue;
    EXPECT_TRUE(NotebookHas(std::string("Damaged sequence \"") + c.name + "\" not loaded from \"" + path + "\": " +
                            c.reason + "."))
        << c.name;
  }

  Shutdown_Tree(tree);
  root = nullptr;
  AddSequence("Only", {{0.01, 0.0}})->NumberSweeps = 40000;
  UsePoolFile(StoreTestTree("OnlyDamaged.pgf"));
  EXPECT_FALSE(Load_PgfPool());
  EXPECT_EQ(SequenceNames(poolRoot), sound);
}

TEST_F(PgfPool, StartUpLoadAndTheDefaultPoolFiles) {
  Settings_Setup.PgfFile[0] = '\0';
  EXPECT_TRUE(LoadDefPool_PgfPool(false));
  EXPECT_EQ(Text(PoolSequence(1)->EntryName, 32), "Test");
  // A configuration never stored takes the default pool of the program kind
  // and stores it as its pool file.
  AddSequence("Default", {{0.01, 0.0}});
  StoreTestTree("Setup_Protocols/DefPgf_Single.pgf");
  Settings_Setup.NeverStored = true;
  AmplOnly_StimBase = false;
  State_StimBase.ConfigLocked = false;
  UsePoolFile(folder / "Other.pgf");
  EXPECT_TRUE(LoadDefPool_PgfPool(false));
  EXPECT_EQ(Text(PoolSequence(1)->EntryName, 32), "Default");
  EXPECT_EQ(std::string(Settings_Setup.PgfFile), folder / "DefPgf.pgf");
  EXPECT_TRUE(std::filesystem::exists(folder / "DefPgf.pgf"));
  EXPECT_FALSE(State_StimBase.PgfModified);
  AmplOnly_StimBase = true;
}

// A configuration never stored takes the shipped default only while no pool
// file is there: a pool the user saved under the configured name or the
// kind's own is loaded as it is, not marked modified, and never overwritten.
TEST_F(PgfPool, TheShippedDefaultNeverReplacesASavedPool) {
  Restore<bool> neverStored(Settings_Setup.NeverStored, true);
  Restore<bool> amplifierOnly(AmplOnly_StimBase, false);
  Restore<bool> locked(State_StimBase.ConfigLocked, false);
  AddSequence("Default", {{0.01, 0.0}});
  StoreTestTree("Setup_Protocols/DefPgf_Single.pgf");
  Shutdown_Tree(tree);
  root = nullptr;
  AddSequence("Mine", {{0.01, 0.0}});
  const char* kindPool = "DefPgf.pgf";
  const char* elsewhere = "Data/DefPgf.pgf";
  struct Case {
    const char* what;
    const char* configured;  // "PgfFile"
    const char* saved;       // where the user's pool lies, if anywhere
    std::string loaded;
    const char* poolFileAfter;
  };
  const Case cases[] = {
      {"nothing saved: the default, stored as the kind's pool", kindPool, nullptr, "Default", kindPool},
      {"saved as the kind's pool", kindPool, kindPool, "Mine", kindPool},
      {"saved under the configured name elsewhere", elsewhere, elsewhere, "Mine", elsewhere},
      // The configured file is missing: the generated pool stands in, the saved one stays.
      {"the kind's pool saved, another name configured", "Other.pgf", kindPool, "Test", "Other.pgf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder / kindPool);
    std::filesystem::remove(folder / elsewhere);
    if (c.saved != nullptr) StoreTestTree(c.saved);
    const std::string before = c.saved == nullptr ? "" : FileBytes(folder / c.saved);
    UsePoolFile(folder / c.configured);
    State_StimBase.PgfModified = false;
    Reset_UiResponder();
    ASSERT_TRUE(LoadDefPool_PgfPool(false));
    EXPECT_EQ(SequenceNames(poolRoot), std::vector<std::string>{c.loaded});
    EXPECT_FALSE(State_StimBase.PgfModified);  // quitting asks nothing about it
    EXPECT_EQ(std::string(Settings_Setup.PgfFile), folder / c.poolFileAfter);
    if (c.saved != nullptr) {
      EXPECT_EQ(FileBytes(folder / c.saved), before);
    }
    EXPECT_TRUE(Asked_UiResponder().empty());
  }
}

// A file that is there but is no pool: the notebook and the alert name the
// file and the reason, and the pool loaded before stays.
TEST_F(PgfPool, AFileThatIsNoPoolIsNamedWithTheReason) {
  Restore<bool> interactive(State_StimBase.Interactive, true);
  ASSERT_TRUE(GenDefPool_PgfPool());
  std::string noise(4096, '\0');
  uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  const std::string random = folder / "Random.pgf";
  WriteFileText(random, noise);
  // A tree header and nothing behind it.
  const int32_t header[3] = {0x54726565, 1, 4};
  const std::string cut = folder / "Cut.pgf";
  WriteFileText(cut, std::string(reinterpret_cast<const char*>(header), sizeof header));
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {random, "Tree.Load - not a Tree file"},
      {cut, "Tree.LoadInfo: reading block failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Reset_UiResponder();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    UsePoolFile(c.path);
    EXPECT_FALSE(Load_PgfPool());
    EXPECT_EQ(SequenceNames(poolRoot), std::vector<std::string>{"Test"});
    EXPECT_TRUE(NotebookHas("## " + c.reason + ": \"" + c.path + "\". ## "));
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    EXPECT_EQ(LastQuestion(), "Error reading PGF Tree: " + c.reason + "\r\"" + c.path + "\"");
  }
  // A pool file that is not there is the start-up's to replace, quietly.
  Reset_UiResponder();
  UsePoolFile(folder / "Missing.pgf");
  EXPECT_FALSE(Load_PgfPool());
  EXPECT_TRUE(Asked_UiResponder().empty());
}

// Every record's file image in pre-order.
std::vector<std::vector<uint8_t>> Images(void* root) {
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

TEST_F(PgfPool, ShippedDefaultPoolsStoreAndReadBackEqual) {
  const std::string shipped = std::string(QUORIX_TEST_DATA) + "/../../Setup_Protocols/";
  for (const char* kind : {"Single", "Multi", "Pelo"}) {
    const std::string source = shipped + "DefPgf_" + kind + ".pgf";
    EXPECT_EQ(Walker("check '" + source + "'"), "ok\n");
    UsePoolFile(source);
    ASSERT_TRUE(Load_PgfPool()) << kind;
    EXPECT_GE(Entries_Tree(poolRoot), 3);
    for (int32_t n = 1; n <= Entries_Tree(poolRoot); ++n) EXPECT_TRUE(PoolSequence(n)->Valid) << kind << n;
    auto images = Images(poolRoot);
    UsePoolFile(folder / "Copy.pgf");
    ASSERT_TRUE(Save_PgfPool());
    ASSERT_TRUE(Load_PgfPool());
    // The root tells the program that stored it; the sequences stay as they were.
    auto again = Images(poolRoot);
    EXPECT_EQ(std::vector(again.begin() + 1, again.end()), std::vector(images.begin() + 1, images.end())) << kind;
    EXPECT_EQ(std::vector(again[0].begin() + 48, again[0].end()), std::vector(images[0].begin() + 48, images[0].end()));
  }
  // A common path without the default pools takes the one shipped beside the program.
  char programFolder[256];
  ProgramFolder_SysFiles(programFolder, 255);
  const std::string beside = std::string(programFolder) + "Setup_Protocols";
  std::filesystem::create_directories(beside);
  std::filesystem::copy_file(shipped + "DefPgf_Multi.pgf", beside + "/DefPgf_Multi.pgf",
                             std::filesystem::copy_options::overwrite_existing);
  AtExit besideGone([beside] {
    std::error_code ignored;
    std::filesystem::remove_all(beside, ignored);
  });
  Restore multi(Hook_MultiAmplifier_Amplifier, [] { return true; });
  Settings_Setup.NeverStored = true;
  State_StimBase.PgfModified = false;
  UsePoolFile(folder / "Missing.pgf");
  EXPECT_TRUE(Load_PgfPool());
  EXPECT_EQ(Entries_Tree(Channel_Stim(PoolSequence(1), 1)), 3);
  EXPECT_EQ(Entries_Tree(PoolSequence(1)), 2);  // the two-amplifier pool
}

TEST_F(PgfPool, StoreAndMerge) {
  Shutdown_PgfPool();
  EXPECT_FALSE(Save_PgfPool());
  EXPECT_EQ(NotebookLines().back(), "PGF Tree not stored: it is empty. ");
  ASSERT_TRUE(GenDefPool_PgfPool());
  State_StimBase.PgfModified = true;
  UsePoolFile(folder / "Pool.pgf");
  ASSERT_TRUE(Save_PgfPool());
  EXPECT_FALSE(State_StimBase.PgfModified);

  AddSequence("Test", {{0.01, 0.0}});
  AddSequence("Test", {{0.01, 0.0}});
  AddSequence("New", {{0.01, 0.0}});
  const std::string merged = StoreTestTree("Merge.pgf");
  static std::string chosen;
  chosen = merged;
  Restore select(Hook_SelectFile_FileIO, [](StringRef path, ConstStringRef, ConstStringRef, int32_t, int32_t) {
    Assign_Strings(path, ConstStringRef(chosen.c_str(), int32_t(chosen.size()) - 1));
    return true;
  });
  PushButton_UiResponder(3);  // "Mark invalid" for the first "Test"
  PushButton_UiResponder(2);  // "Skip" for the second
  ASSERT_TRUE(Merge_PgfPool());
  ASSERT_EQ(Entries_Tree(poolRoot), 3);
  EXPECT_EQ(Text(PoolSequence(2)->EntryName, 32), "Test");
  EXPECT_FALSE(PoolSequence(2)->Valid);
  EXPECT_EQ(Text(PoolSequence(3)->EntryName, 32), "New");
  EXPECT_TRUE(State_StimBase.PgfModified);
  EXPECT_EQ(Questions().front(), "Stimulus name \"Test\" is not unique!");
  State_StimBase.ConfigLocked = true;
  EXPECT_FALSE(Merge_PgfPool());
  EXPECT_EQ(NotebookLines().back(), "Cannot merge to PGF-pool: Configuration is locked.");
}

TEST_F(PgfPool, Listing) {
  StimulationRecord* s = AddSequence("List", {{0.01, -0.08}, {0.02, 0.0}});
  s->TriggerMode = 2;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->StimToDac = UseReserved_Stim | UseStimScale_Stim;
  Segment_Stim(c, 2)->VoltageSource = 4;
  Segment_Stim(c, 2)->StoreKind = NotStored_Stim;
  ShowStimulation_PgfPool(s, false);
  const std::vector<std::string> lines = NotebookLines();
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("PGF-stimulus: List,  Sequence: 1"));
  EXPECT_TRUE(has("EXTERNAL TRIGGER MODE: TrigSweeps, Main + Leaks"));
  EXPECT_TRUE(has("DA-Channel [V]: DA-0, use reserved"));
  EXPECT_TRUE(has("LEAK SUBTRACTION:"));
  bool parameter = false;
  bool seconds = false;
  for (const std::string& line : lines) {
    parameter = parameter || (line.rfind("2: Constant,   parameter[ 4],             ", 0) == 0 &&
                              line.find(", not stored") != std::string::npos);
    seconds = seconds || (line.rfind("1: Constant,   ", 0) == 0 && line.find("ms, ") != std::string::npos);
  }
  EXPECT_TRUE(parameter);
  EXPECT_TRUE(seconds);
  // To the clipboard: the same lines and an empty one in "Edit.Paste".
  ShowStimulation_PgfPool(s, true);
  BufferDescriptor* paste = Lookup_Buffer("Edit.Paste");
  ASSERT_NE(paste, nullptr);
  char first[256] = "";
  Get_BufferText(paste, 1, first);
  EXPECT_STREQ(first, "PGF-stimulus: List,  Sequence: 1");
  char last[256] = "x";
  Get_BufferText(paste, RecordCount_BufferText(paste), last);
  EXPECT_STREQ(last, "");
  // The potentiostat shows no leak settings unless asked to.
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  Settings_Setup.ShowPgfLeaks = false;
  const size_t before = NotebookLines().size();
  ShowStimulation_PgfPool(s, false);
  const std::vector<std::string> again = NotebookLines();
  EXPECT_EQ(std::find(again.begin() + long(before), again.end(), "LEAK SUBTRACTION:"), again.end());
  ProgramKind_StimBase = KindPatchClamp_StimBase;
}

StimulationRecord* Current = nullptr;

TEST_F(PgfPool, UndoCopyOfTheEditedSequence) {
  ASSERT_TRUE(GenDefPool_PgfPool());
  GenDefStimulus_PgfPool(poolTree, poolRoot, ConstStringRef("Second"));
  Current = PoolSequence(1);
  Restore current(Hook_GetCurrentSequence_PgfDialog, [] { return Current; });
  TreeDescriptor* undoTree = nullptr;
  void* undoRoot = nullptr;
  StimulationRecord* stored = nullptr;
  Restore tempTree(Hook_TempPoolTree_PgfBase, &undoTree);
  Restore tempRoot(Hook_TempPoolRoot_PgfBase, &undoRoot);
  Restore tempStored(Hook_TempPoolStored_PgfBase, &stored);
  // The copy goes before the hooks that reach it are given back.
  AtExit copyGone([] { Shutdown_PgfTempPool(); });
  Store_PgfTempPool(false);
  ASSERT_EQ(stored, Current);
  Current->NumberSweeps = 9;
  Store_PgfTempPool(false);  // the same sequence: the first copy stays
  EXPECT_EQ(Sequence_Stim(undoRoot, 1)->NumberSweeps, 1);
  ASSERT_TRUE(Reload_PgfTempPool());
  EXPECT_EQ(Entries_Tree(poolRoot), 2);
  EXPECT_EQ(PoolSequence(1)->NumberSweeps, 1);
  EXPECT_EQ(Text(PoolSequence(2)->EntryName, 32), "Second");
  // Without a copy the question offers no Undo.
  Delete_PgfTempPool();
  Current = PoolSequence(1);
  bool markedInvalid = true;
  EXPECT_FALSE(Reloaded_PgfTempPool(ConstStringRef("Bad."), markedInvalid));
  EXPECT_FALSE(markedInvalid);
  EXPECT_EQ(Asked_UiResponder().back().buttons, (std::vector<std::string>{"Mark Invalid", "Continue"}));
  EXPECT_NE(LastQuestion().find("therefore changes cannot be undone!"), std::string::npos);
  // With the pool file read-only no copy is taken.
  State_StimBase.PgfReadOnly = true;
  Store_PgfTempPool(true);
  EXPECT_EQ(stored, nullptr);
  State_StimBase.PgfReadOnly = false;
  Shutdown_PgfTempPool();
  EXPECT_EQ(undoTree, nullptr);
}

}  // namespace
