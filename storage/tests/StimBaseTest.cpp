/*
 * Tests how InitModule_StimBase resets the global program state and how InitVersion_StimBase then
 * derives the version text, service flags, settings file, default directory and offline start. The
 * inputs are the program kind, the version string and the command line. SetUp clears every string
 * those two calls read or keep, and sets a default program kind and version, so that no earlier
 * test leaves anything behind. Tests call InitModule_StimBase before InitVersion_StimBase, and the
 * last test relies on that order. TearDown puts back the tree-handle hook and the current
 * directory.
 */
#include "storage/StimBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "IOTestFolder.h"
#include "KeepFolders.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/Program.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

class StimBaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Initialize_IOBase();
    // The default kind; tests that vary the kind set it again before initializing.
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    // Cleared because InitVersion_StimBase keeps a settings file that is already chosen (551), so
    // one left from before would hide the command-line results.
    Clear_Strings(SettingsFile_StimBase);
    Clear_Strings(TextVersion_StimBase);
    Clear_Strings(CommandLine_Program);
    Define_Program();
    // The version contains " v", so TextVersion_StimBase gets a value unless a test assigns its
    // own version.
    Assign_Strings(Version_Program, "Quorix v2x90, 03-Oct-2015");
  }
  void TearDown() override {
    // One test replaces this hook (432). savedClear_ took its value when the fixture was built,
    // before the test body ran.
    Hook_ClearTreeHandle_TreeTools = savedClear_;
    // The command-line cases change the current directory, so TearDown resets it.
    SetDirectory_IOBase("");
    Shutdown_Buffer();
  }
  ClearTreeHandleProc savedClear_ = Hook_ClearTreeHandle_TreeTools;
  KeepFolders folders_;  // a case makes folders of its own the current one
};

// A marker file beside the test program for the length of one test.
class Marker {
public:
  // An empty file in the user folder switches a service option on.
  explicit Marker(const char* name) {
    char folder[256];
    UserFolder_SysFiles(folder, 255);
    path_ = std::string(folder) + name;
    WriteFileText(path_, "");
  }
  // Removed at scope end, so later tests see the option off again (450).
  ~Marker() { std::remove(path_.c_str()); }

private:
  std::string path_;
};

int gClearCalls = 0;
void CountingClear(TreeHandle& trees) {
  ++gClearCalls;
  // 3 differs from the default FileKind of 2 (418). Seeing 3 after initialization shows that the
  // hook ran and that nothing reset the field after it.
  trees.FileKind = 3;
}

}  // namespace

TEST_F(StimBaseTest, StartValuesReplaceEverythingLeftFromBefore) {
  // A fixed virtual clock gives TimerBase a known midnight to compare against.
  SetVirtual_SysClock(true, 1.0e9);
  State_StimBase.StopLoop = true;
  State_StimBase.ControlStatus = StatusQuit_StimBase;
  Assign_Strings(State_StimBase.SeriesComment, "old comment");
  State_StimBase.AdcValues[7] = 3.5;
  State_StimBase.Displays[36].LabelsDrawn = true;
  State_StimBase.Trees.DataFile.open = true;
  Assign_Strings(SettingsFile_StimBase, "/old/Quorix.set");
  Assign_Strings(SettingsKey_StimBase, "key");
  int dummy = 0;
  // Both pointers are aimed at a local variable; initialization must set them back to null (425).
  FirstDialogPtr_StimBase = &dummy;
  EncryptionKey_StimBase = &dummy;

  InitModule_StimBase();

  const ProgramState& s = State_StimBase;
  EXPECT_EQ(s.MaxSamplePoints, 500000);
  EXPECT_EQ(s.MaxStimPoints, 2000000);
  EXPECT_EQ(s.ScratchHeap, nullptr);
  EXPECT_EQ(s.ScratchSize, 0);
  EXPECT_EQ(s.ScratchVector, nullptr);
  EXPECT_EQ(s.MaxStimTraces, 5);
  EXPECT_EQ(s.CurrentSeries, nullptr);
  EXPECT_EQ(Length_Strings(s.SeriesComment), 0);
  EXPECT_EQ(s.ActiveAmplifier, 0);
  for (const DisplaySlot& slot : s.Displays) {
    EXPECT_EQ(slot.SlotBuffer, nullptr);
    EXPECT_EQ(slot.SlotTrace, nullptr);
    EXPECT_EQ(slot.SlotFirst, -1);
    EXPECT_EQ(slot.Xstart, 0.0);
    EXPECT_EQ(slot.Ymax, 0.0);
    EXPECT_FALSE(slot.LabelsDrawn);
  }
  EXPECT_EQ(s.StartTime, 0.0);
  EXPECT_EQ(s.EndTime, 1.0);
  EXPECT_EQ(s.GridCounter, 1);
  EXPECT_FALSE(s.StopLoop);
  EXPECT_EQ(s.ControlStatus, StatusNone_StimBase);
  EXPECT_TRUE(s.HardwareAccessAllowed);
  EXPECT_FALSE(s.HardwareBlocked);
  EXPECT_EQ(s.TimerBase, Midnight_RealTime());
  EXPECT_EQ(s.AmplifierMode, 3);
  EXPECT_EQ(s.MaxInVolts, 10.24);
  EXPECT_EQ(s.MaxOutVolts, 10.24);
  EXPECT_EQ(s.DisplayPage, 1.0);
  EXPECT_TRUE(s.FirstYScaling);
  EXPECT_EQ(s.AdcValues[7], 0.0);
  EXPECT_EQ(s.MaxDigInBit, 15);
  EXPECT_EQ(s.MaxDigOutBit, 15);
  EXPECT_TRUE(s.Interactive);
  EXPECT_FALSE(s.StoreData);
  EXPECT_FALSE(s.ConfigLocked);
  EXPECT_EQ(s.FunctionKeys[31], 0);
  // No login: no audited mode, before or since the start.
  EXPECT_FALSE(s.GLPMode);
  EXPECT_FALSE(s.GLPAtStart);
  // The open file set starts cleared, with its default flags.
  EXPECT_FALSE(s.Trees.DataFile.open);
  EXPECT_TRUE(s.Trees.Native);
  EXPECT_FALSE(s.Trees.TracesDeleted);
  EXPECT_EQ(s.Trees.FileKind, 2);
  EXPECT_EQ(s.Trees.TreeViewReset, 1);
  EXPECT_EQ(s.Trees.AnchorReset, 1);
  EXPECT_EQ(s.Trees.DataTree, nullptr);

  EXPECT_EQ(Length_Strings(SettingsFile_StimBase), 0);
  EXPECT_EQ(Length_Strings(SettingsKey_StimBase), 0);
  EXPECT_EQ(FirstDialogPtr_StimBase, nullptr);
  EXPECT_EQ(EncryptionKey_StimBase, nullptr);
  // Switches the virtual clock back off, since the clock state outlives this test.
  SetVirtual_SysClock(false);
}

TEST_F(StimBaseTest, TheDataFileLayerClearsTheTreeHandleWhenInstalled) {
  gClearCalls = 0;
  Hook_ClearTreeHandle_TreeTools = CountingClear;
  InitModule_StimBase();
  EXPECT_EQ(gClearCalls, 1);
  EXPECT_EQ(State_StimBase.Trees.FileKind, 3);
}

TEST_F(StimBaseTest, AcquisitionKindFollowsTheProgramKind) {
  struct Case {
    uint8_t kind;
    uint8_t acquisitionKind;
  };
  // Kinds 0 to 2 give 0, and both kinds checked here from 3 upward give 4.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 4}, {9, 4}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    InitModule_StimBase();
    EXPECT_EQ(State_StimBase.AcquisitionKind, c.acquisitionKind) << int(c.kind);
    // Without the marker file slow acquisition stays off, even for the
    // potentiostat whose kind would allow it.
    EXPECT_FALSE(State_StimBase.SlowAcqAllowed) << int(c.kind);
    EXPECT_FALSE(State_StimBase.TestDacAllowed) << int(c.kind);
  }
}

TEST_F(StimBaseTest, MarkerFilesSwitchServiceOptions) {
  // The markers must exist before InitModule_StimBase looks for them. The chart kind still gets
  // both options when the files are there.
  Marker slow("AllowSlowAq.On");
  Marker dac("AllowTestDac.On");
  ProgramKind_StimBase = KindChart_StimBase;
  InitModule_StimBase();
  EXPECT_TRUE(State_StimBase.SlowAcqAllowed);
  EXPECT_TRUE(State_StimBase.TestDacAllowed);
}

TEST_F(StimBaseTest, VersionTextIsTheVersionWithoutTheProgramName) {
  struct Case {
    const char* version;
    const char* text;
  };
  const Case cases[] = {
      {"Quorix v2x90, 03-Oct-2015", "v2x90, 03-Oct-2015"},
      {" v2x90", ""},          // " v" at the very start does not count
      {"Quorix 2.90", ""},     // no " v" at all
      {"A v1 v2", "v1 v2"},    // the first " v" decides
  };
  for (const Case& c : cases) {
    Clear_Strings(TextVersion_StimBase);
    Assign_Strings(Version_Program, ConstStringRef(c.version, int32_t(std::string(c.version).size())));
    InitModule_StimBase();
    InitVersion_StimBase();
    EXPECT_STREQ(TextVersion_StimBase, c.text) << c.version;
    // The program name does not come from the version string; it stays the same even for "A v1
    // v2".
    EXPECT_STREQ(ProgramName_StimBase, "Quorix");
  }
}

TEST_F(StimBaseTest, HardwareAndFitFlagsFollowTheProgramKind) {
  struct Case {
    uint8_t kind;
    bool noHardware;
    bool fitAnalysis;
  };
  const Case cases[] = {
      {0, false, false}, {1, true, true}, {2, false, false}, {3, false, false}, {5, true, false}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    InitModule_StimBase();
    InitVersion_StimBase();
    EXPECT_EQ(State_StimBase.NoHardware, c.noHardware) << int(c.kind);
    EXPECT_EQ(State_StimBase.FitAnalysis, c.fitAnalysis) << int(c.kind);
  }
}

TEST_F(StimBaseTest, WithoutCommandLineTheConfigurationIsBesideTheProgram) {
  char before[256];
  Assign_Strings(before, DefaultDir_IOBase);
  InitModule_StimBase();
  InitVersion_StimBase();
  EXPECT_STREQ(SettingsFile_StimBase, "Quorix.set");
  EXPECT_STREQ(DefaultDir_IOBase, before);
  // Without a data file on the command line the hardware stays on.
  EXPECT_FALSE(State_StimBase.HardwareOff);
}

TEST_F(StimBaseTest, CommandLineChoosesTheConfigurationAndOfflineStart) {
  IOTestFolder folder;
  std::filesystem::create_directories(folder / "x/y");
  std::filesystem::create_directories(folder / "prog dir");
  const std::string set = folder / "x/y/my.set";
  const std::string exe = folder / "prog dir/quorix.exe";
  char programFolder[256];
  Assign_Strings(programFolder, DefaultDir_IOBase);
  struct Case {
    std::string commandLine;
    std::string settingsFile;
    std::string defaultDir;  // empty: unchanged
    bool hardwareOff;
  };
  // Arguments are quoted and separated by commas. A second argument, the data file, starts
  // offline. A settings file as the first argument makes its folder, with a trailing slash, the
  // default directory.
  const Case cases[] = {
      {"\"" + set + "\"", set, folder / "x/y/", false},
      {"\"" + set + "\", \"/data/run.dat\"", set, folder / "x/y/", true},
      {"\"/data/run.dat\"", "Quorix.set", "", true},
      // Started on a data file: the configuration beside the named program.
      {"\"" + exe + "\", \"/data/run.dat\"", folder / "prog dir/Quorix.set", folder / "prog dir/",
       true},
      // The program's path alone changes nothing.
      {"\"" + exe + "\"", "Quorix.set", "", false},
      // A program path whose folder does not exist is not used.
      {"\"/no/such/folder/quorix.exe\", \"/data/run.dat\"", "Quorix.set", "", true},
  };
  for (const Case& c : cases) {
    // Each case starts from the program's folder, since earlier cases move the default directory.
    SetDirectory_IOBase(programFolder);
    // Cleared because a settings file already chosen would be kept and would hide this case's
    // result.
    Clear_Strings(SettingsFile_StimBase);
    Assign_Strings(CommandLine_Program, Ref(c.commandLine));
    InitModule_StimBase();
    InitVersion_StimBase();
    EXPECT_EQ(std::string(SettingsFile_StimBase), c.settingsFile) << c.commandLine;
    EXPECT_EQ(std::string(DefaultDir_IOBase), c.defaultDir.empty() ? programFolder : c.defaultDir)
        << c.commandLine;
    EXPECT_EQ(State_StimBase.HardwareOff, c.hardwareOff) << c.commandLine;
  }
}

TEST_F(StimBaseTest, AConfigurationChosenBeforeIsKept) {
  Assign_Strings(CommandLine_Program, "\"/a/b/other.set\", \"/d/run.dat\"");
  InitModule_StimBase();
  // Assigned after InitModule_StimBase, which clears the settings file (423), and before
  // InitVersion_StimBase, which then keeps it.
  Assign_Strings(SettingsFile_StimBase, "/chosen/Quorix.set");
  InitVersion_StimBase();
  EXPECT_STREQ(SettingsFile_StimBase, "/chosen/Quorix.set");
  // The command line is not looked at at all then.
  EXPECT_FALSE(State_StimBase.HardwareOff);
}
