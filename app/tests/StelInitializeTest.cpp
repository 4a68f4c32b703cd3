#include "app/StelInitialize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/ExecStellion.h"
#include "appenv/MacEnv.h"
#include "browser/ShowPulsed.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SetupDialog.h"
#include "display/OsciDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/tests/EndedProcess.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "proteditor/ProtDialog.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "storage/TreeFiles.h"
#include "storage/Program.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/tests/TestSets.h"
#include "runtime/Buffer.h"
#include "stimulus/Stim.h"
#include "tools/IOControls.h"

// The window building of every program kind, run in the real application
// environment: the start-up procedure below stands in for Run_Stellion's
// login, configuration and main loop, which are not what is looked at here.
namespace {

constexpr uint8_t Tavi44 = 3;
constexpr uint8_t NoBoard = 4;

struct Startup {
  uint8_t kind;
  bool amplOnly;
  uint8_t board;
  int16_t multiChannels;
  std::string dataFile;  // the configured data file
  std::string pgfFile = "";  // the configured stimulus pool
};

Startup Wanted;
bool Built = false;
std::vector<std::string> Entries;
std::vector<std::string> MenuTitles;
bool SetOpen = false;
bool SetWritable = true;
std::string OpenedPath;
std::vector<std::string> PoolNames;

// Where a window opened against where the configuration places its top-left
// corner.
struct Place {
  std::string window;
  int32_t wantedLeft, wantedTop, left, top;
};
std::vector<Place> Places;

void RecordPlaces() {
  const ConfigurationRecord& s = Settings_Setup;
  const struct {
    const char* window;
    const DialogRecord* dialog;
    int16_t left, top;
  } windows[] = {
      {"Oscilloscope", &Dialog_OsciDialog, s.OsciLeft, s.OsciTop},
      {"Configuration", &Dialog_SetupDialog, s.SetupLeft, s.SetupTop},
      {"Parameters", &Dialog_ShowPulsed, s.ShowParamLeft, s.ShowParamTop},
      {"I/O Control", &Dialog_IOControls, s.IOParamLeft, s.IOParamTop},
      {"PGF-Editor", &Dialog_PgfDialog, s.PgfLeft, s.PgfTop},
      {"Protocol Editor", &Dialog_ProtDialog, s.ProtLeft, s.ProtTop},
  };
  Places.clear();
  for (const auto& w : windows) {
    GfxRect r{};
    if (w.dialog->isOpen) GetWindowContentRect_UiWindows(w.dialog->macWindow, r);
    Places.push_back({w.window, w.left, w.top, r.left, r.top});
  }
}

void BuildWindows() {
  ProgramKind_StimBase = Wanted.kind;
  AmplOnly_StimBase = Wanted.amplOnly;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Wanted.board;
  Settings_Setup.MultiChannels = Wanted.multiChannels;
  Settings_Setup.AskForData = false;
  Assign_Strings(Settings_Setup.DataFile, ConstStringRef(Wanted.dataFile.c_str(), int32_t(Wanted.dataFile.size())));
  Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(Wanted.pgfFile.c_str(), int32_t(Wanted.pgfFile.size())));
  Settings_Setup.NeverStored = false;
  Built = Initialize_StelInitialize(false);
  PoolNames.clear();
  for (int32_t n = 1; n <= Entries_Tree(PgfPoolRoot_PgfBase); ++n)
    PoolNames.emplace_back(Sequence_Stim(PgfPoolRoot_PgfBase, n)->EntryName);
  Entries.clear();
  for (const SwitchTarget_WindowSwitch& entry : SwitchList_WindowSwitch)
    if (entry.name[0] != '\0') Entries.emplace_back(entry.name);
  MenuTitles.clear();
  for (UiMenuRef menu : GetMenuBar_UiMenus().menus) MenuTitles.push_back(GetMenuTitle_UiMenus(menu));
  SetOpen = State_StimBase.Trees.DataFile.open;
  SetWritable = State_StimBase.Trees.ReadWrite;
  OpenedPath = State_StimBase.Trees.FilePath;
  RecordPlaces();
  Shutdown_StelInitialize();
}

// Runs the program's environment with the window building as start-up; the
// splash texts are what went to standard output in that order.
std::vector<std::string> Start(const Startup& startup, std::vector<const char*> arguments = {}) {
  Reset_UiResponder();
  Wanted = startup;
  Built = false;
  InitModule_ExecStellion();
  Hook_StartQuorix_ExecStellion = BuildWindows;
  arguments.insert(arguments.begin(), "quorix");
  arguments.push_back("-nologo");
  EchoToStdout_TermIO = true;
  ::testing::internal::CaptureStdout();
  Run_MacEnv(int32_t(arguments.size()), arguments.data());
  std::istringstream out(::testing::internal::GetCapturedStdout());
  std::vector<std::string> splash;
  // A step ends in "...": an alert nobody answered (a missing help file:
  // "Loading "Quorix.hlp": file not found") may begin like one.
  for (std::string line; std::getline(out, line);) {
    const bool step = line.find("...", line.size() < 4 ? 0 : line.size() - 4) != std::string::npos;
    for (const char* start : {"Initializing ", "Loading ", "Updating ", "Activating "})
      if (step && line.rfind(start, 0) == 0) splash.push_back(line);
  }
  return splash;
}

std::string UserFolder() {
  char folder[256];
  UserFolder_SysFiles(folder, 255);
  return folder;
}

// The marker file lives in the user's folder, which for a test program is its
// own folder; each case removes what it made.
struct MarkerFile {
  std::string path = UserFolder() + "ReadDataFile.On";
  explicit MarkerFile(const std::string& line) { WriteFileText(path, line + "\n"); }
  ~MarkerFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

TEST(StelInitialize, TheProgramAsDeliveredShowsItsStepsInOrder) {
  const std::vector<std::string> splash = Start({KindPotentiostat_StimBase, true, Tavi44, 1, ""});
  ASSERT_TRUE(Built);
  ASSERT_GE(splash.size(), 4u);
  EXPECT_EQ(splash[0], "Initializing Quorix ...");
  // The device step names the potentiostat or the interface.
  std::vector<std::string> steps(splash.begin() + 1, splash.end());
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0], "Initializing IconWindow ...");
  EXPECT_EQ(steps[1], "Initializing Notebook ...");
  EXPECT_EQ(steps[2].rfind("Initializing ", 0), 0u);
  EXPECT_EQ(steps[2].substr(steps[2].size() - 5), " ... ");
  steps.erase(steps.begin(), steps.begin() + 3);
  const std::vector<std::string> expected = {
      "Initializing Potentiostat Window ...", "Initializing Oscilloscope ...", "Initializing Rastova ...",
      "Initializing Configuration ...",       "Initializing Replay ...",       "Initializing Solution Base ...",
      "Initializing Solution Changer ...",    "Initializing Data Parameters ...",
      "Initializing I/O Controls ...",        "Initializing Analysis ...",     "Initializing PGF Editor ...",
      "Initializing Control Window ...",      "Initializing Protocol Editor ...", "Initializing Imaging ...",
      "Loading help file ...",                "Initializing Menus ...",        "Loading Keys File ...",
      "Updating Windows ..."};
  EXPECT_EQ(steps, expected);
}

// Amplifier-only: Edit, Windows, Notebook, the amplifier menu and Help, after
// the application's own menu; File, Replay, Display, Buffer and Protocols are
// not built.
TEST(StelInitialize, TheProgramAsDeliveredHasTheAmplifierOnlyMenuBar) {
  Start({KindPotentiostat_StimBase, true, Tavi44, 1, ""});
  ASSERT_TRUE(Built);
  ASSERT_FALSE(MenuTitles.empty());
  const std::vector<std::string> titles(MenuTitles.begin() + 1, MenuTitles.end());
  const std::vector<std::string> expected = {"Edit", "Windows", "Notebook", "Potentiostat", "Help"};
  EXPECT_EQ(titles, expected);
}

TEST(StelInitialize, EachKindListsItsWindows) {
  const std::vector<std::string> fullTail = {"LockIn", "Spectroscopy", "Solution Base"};
  struct Case {
    Startup startup;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {{KindPotentiostat_StimBase, true, Tavi44, 1, ""}, {"Potentiostat", "I/O Control", "Notebook"}},
      {{KindPotentiostat_StimBase, true, NoBoard, 1, ""}, {"Potentiostat", "Notebook"}},
      {{KindPatchClamp_StimBase, true, Tavi44, 1, ""}, {"Oscilloscope", "Amplifier", "I/O Control", "Notebook"}},
      {{KindPatchClamp_StimBase, true, NoBoard, 1, ""}, {"Amplifier", "Notebook"}},
      {{KindChart_StimBase, true, Tavi44, 1, ""}, {"I/O Control", "Notebook"}},
  };
  for (const Case& c : cases) {
    Start(c.startup);
    EXPECT_TRUE(Built) << int(c.startup.kind);
    EXPECT_EQ(Entries, c.entries) << int(c.startup.kind) << " board " << int(c.startup.board);
  }
}

// All windows: the fixed entries in their order, with the analysis graphs by
// channel count; entries that other modules add sit at their places.
TEST(StelInitialize, AllWindowsModeListsTheFixedEntriesInOrder) {
  Start({KindPatchClamp_StimBase, false, Tavi44, 1, ""});
  ASSERT_TRUE(Built);
  auto position = [](const std::string& name) {
    for (size_t i = 0; i < Entries.size(); ++i)
      if (Entries[i] == name) return int(i);
    return -1;
  };
  const std::vector<std::string> ordered = {
      "Control Window", "Configuration", "Oscilloscope", "Amplifier",   "Replay",     "Protocol Editor",
      "Pulse Generator", "Analysis",     "Analysis Window 1", "Analysis Window 2", "Parameters",
      "I/O Control",    "LockIn",        "Spectroscopy", "Solution Base", "Solution Changer", "Markers",
      "Protocol Methods", "Calculator",  "Notebook"};
  int last = -1;
  for (const std::string& name : ordered) {
    const int at = position(name);
    EXPECT_GT(at, last) << name;
    last = at;
  }
  EXPECT_EQ(position("Analysis Window"), -1);
  EXPECT_EQ(position("Potentiostat"), -1);

  // The analysis-only kind needs the companion fitting program's window, which
  // this program does not have: its start-up stops there, after the list.
  const std::vector<std::string> splash = Start({KindAnalysis_StimBase, false, Tavi44, 2, ""});
  EXPECT_FALSE(Built);
  ASSERT_FALSE(splash.empty());
  EXPECT_EQ(splash.back(), "Initializing Fit Window ...");
  EXPECT_GE(position("Analysis Window"), 0);
  EXPECT_EQ(position("Analysis Window 1"), -1);
  EXPECT_EQ(position("Solution Changer"), -1);
  EXPECT_EQ(position("Amplifier"), -1);
}

// Each window opens with its top-left corner where the configuration puts it.
TEST(StelInitialize, WindowsOpenAtTheirConfiguredPlaces) {
  Start({KindPatchClamp_StimBase, false, Tavi44, 1, ""});
  ASSERT_TRUE(Built);
  ASSERT_FALSE(Places.empty());
  for (const Place& p : Places) {
    EXPECT_EQ(p.left, p.wantedLeft) << p.window;
    EXPECT_EQ(p.top, p.wantedTop) << p.window;
  }
}

// A set this program opens: the raw data file at datPath with its tree files
// beside it; returns the raw data file's bytes.
std::string WriteSet(const std::string& datPath) {
  InitModule_Buffer();
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_TreeDefs();
  test_sets::TestSet set("App");
  EXPECT_TRUE(set.WriteSeparate(datPath.substr(0, datPath.size() - 4)));
  return ReadFileText(datPath);
}

TEST(StelInitialize, ADataFileNamedAtStartOpensReadOnly) {
  IOTestFolder tmp;
  const std::string data = tmp / "cell 1.dat";
  const std::string bytes = WriteSet(data);
  Start({KindPatchClamp_StimBase, false, Tavi44, 1, ""}, {data.c_str()});
  ASSERT_TRUE(Built);
  EXPECT_TRUE(SetOpen);
  EXPECT_FALSE(SetWritable);
  EXPECT_EQ(OpenedPath, data);
  EXPECT_EQ(ReadFileText(data), bytes);
  // The command line was used up at the end of the start-up.
  EXPECT_EQ(CommandLine_MacEnv[0], '\0');
}

// A disk reserve and a temporary data file are named after the program that
// holds them: a start removes those a crash left in the data folder, and
// keeps those of a program that runs (here this one) and files it cannot
// tell (a plain "SafetyNet", "Cell.tmp").
TEST(StelInitialize, AStartRemovesTheWorkingFilesACrashLeftInTheDataFolder) {
  struct Case {
    const char* stem;
    const char* extension;
    const char* plain;
  };
  const Case cases[] = {{"SafetyNet.", "", "SafetyNet"}, {"Cell.", ".tmp", "Cell.tmp"}};
  IOTestFolder tmp;
  std::vector<std::string> gone, kept;
  for (const Case& c : cases) {
    const std::string running = ProcessFileName_SysFiles(c.stem, c.extension);
    const std::string left = NamedAfterEndedProcess(running);
    ASSERT_FALSE(left.empty()) << running;
    gone.push_back(left);
    kept.insert(kept.end(), {running, c.plain});
  }
  for (const std::vector<std::string>& names : {gone, kept})
    for (const std::string& name : names) WriteFileText(tmp / name, "kept?");
  Start({KindPotentiostat_StimBase, true, Tavi44, 1, tmp / "Cell.dat"});
  ASSERT_TRUE(Built);
  for (const std::string& name : gone) EXPECT_FALSE(std::filesystem::exists(tmp / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(tmp / name)) << name;
}

TEST(StelInitialize, TheMarkerFileNamesTheDataFileBesideTheConfiguredOne) {
  IOTestFolder tmp;
  WriteSet(tmp / "old.dat");
  const std::string bytes = WriteSet(tmp / "new.dat");
  {
    MarkerFile marker("new.dat");
    Start({KindPotentiostat_StimBase, false, Tavi44, 1, tmp / "old.dat"});
    EXPECT_TRUE(SetOpen);
    EXPECT_FALSE(SetWritable);
    EXPECT_EQ(OpenedPath, tmp / "new.dat");
  }
  {
    // An empty first line opens the configured data file itself.
    MarkerFile marker("");
    Start({KindPotentiostat_StimBase, false, Tavi44, 1, tmp / "old.dat"});
    EXPECT_TRUE(SetOpen);
    EXPECT_EQ(OpenedPath, tmp / "old.dat");
  }
  {
    // A name that does not fit the configured file's folder is refused, not
    // cut into the name of some other file.
    MarkerFile marker(std::string(250, 'n') + ".dat");
    Start({KindPotentiostat_StimBase, false, Tavi44, 1, tmp / "old.dat"});
    EXPECT_FALSE(SetOpen);
  }
  EXPECT_EQ(ReadFileText(tmp / "new.dat"), bytes);
}

TEST(StelInitialize, AmplifierOnlyModeOpensNoDataFile) {
  IOTestFolder tmp;
  const std::string data = tmp / "run.dat";
  WriteFileText(data, "DATA");
  MarkerFile marker(data);
  Start({KindPotentiostat_StimBase, true, Tavi44, 1, data}, {data.c_str()});
  ASSERT_TRUE(Built);
  EXPECT_FALSE(SetOpen);
}

// Without a pool file the start-up generates the pool "Test"; with one it
// loads that pool.
TEST(StelInitialize, TheStimulusPoolIsLoadedOrGenerated) {
  Start({KindPatchClamp_StimBase, false, Tavi44, 1, ""});
  ASSERT_TRUE(Built);
  EXPECT_EQ(PoolNames, std::vector<std::string>{"Test"});
  IOTestFolder tmp;
  const std::string pool = tmp / "Lab.pgf";
  InitModule_Stim();
  InitModule_StimFile();
  TreeDescriptor* tree = Define_StimFile("LabPool.VN");
  void* root = Create_Tree(tree, nullptr);
  FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(root));
  GenDefStimulus_PgfPool(tree, root, "IV");
  GenDefStimulus_PgfPool(tree, root, "Ramp");
  ASSERT_EQ(Store_TreeFiles(ConstStringRef(pool.c_str(), int32_t(pool.size()) - 1), nullptr, tree, true), 0);
  Shutdown_Tree(tree);
  Start({KindPatchClamp_StimBase, false, Tavi44, 1, "", pool});
  ASSERT_TRUE(Built);
  EXPECT_EQ(PoolNames, (std::vector<std::string>{"IV", "Ramp"}));
}

}  // namespace
