/*
 * Checks the main menus module through a fixture that resets module state in SetUp and builds
 * menus for one program kind and amplifier-only flag in Build; every menu lookup must come after
 * Build. The helpers read the live menu bar and the menu table by title and item text, and Choose
 * runs an item's procedure as a menu choice would. The quitting cases queue answers with
 * PushButton_UiResponder before calling AskToQuit_MainMenus. They then compare the questions
 * asked, the notebook lines, whether the configuration file exists and NotSavedAtQuit_MainMenus.
 * Table-driven cases call Restart between entries so that no state carries over.
 */
#include "app/MainMenus.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MenuWorld.h"
#include "app/CopyToClipboard.h"
#include "appenv/ModMenus.h"
#include "acquisition/TraceBuffer.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/tests/TestSets.h"
#include "runtime/Buffer.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/Tree.h"
#include "browser/TraceProperty.h"
#include "browser/WindowSwitch.h"
#include "dialogs/DialogUt.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiMenus.h"
#include "protocols/ProtBase.h"
#include "remote/MacrosTools.h"
#include "storage/Setup.h"
#include "storage/Program.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

using namespace world;

namespace {

// The marker file as the file layer reads it without the marker window's
// module (a case that ran the whole program installs that one).
const CompanionTree_FileIO PlainMarkers = Hook_MarkerTree_MarkerProcs;

// One menu of the bar as the tests compare it: its title and its item count.
struct Menu {
  std::string title;
  int32_t items;  // -1: the menu belongs to another module; only its place is checked
};

// Reads the bar in its on-screen order, so the first test compares positions as well as titles and
// counts.
std::vector<Menu> MenuBar() {
  std::vector<Menu> bar;
  for (UiMenuRef menu : GetMenuBar_UiMenus().menus)
    bar.push_back({GetMenuTitle_UiMenus(menu), CountMenuItems_UiMenus(menu)});
  return bar;
}

// The handle of the menu-table menu with that title; 0 when none.
int16_t Handle(const std::string& title) {
  // Handles run from 1 to MaxMenus_ModMenus; empty slots (menu 0) are skipped and the first slot
  // whose title text matches wins, so slot 0 is never looked at.
  for (int16_t h = 1; h <= MaxMenus_ModMenus; ++h)
    if (Info_ModMenus[h].menu != 0 && title == Info_ModMenus[h].texts[0]) return h;
  return 0;
}

// The item's text without the blanks some items are padded with.
std::string ItemText(int16_t menu, int16_t item) {
  // Only trailing blanks are trimmed; leading blanks stay, which is why indented items are named
  // with their indent, as in "  Delete Target" or "   No Labels".
  char text[NameLength_ModMenus];
  GetItemText_ModMenus(menu, item, text);
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The item of that text; 0 when the menu has none.
int16_t Item(int16_t menu, const std::string& text) {
  // Items are numbered from 1, so 0 is free to mean "not found"; with duplicate texts the first
  // one is returned.
  for (int16_t i = 1; i <= CountItems_ModMenus(menu); ++i)
    if (ItemText(menu, i) == text) return i;
  return 0;
}

// Passes the looked-up handle and item straight on without checking for 0, unlike Choose, which
// asserts both.
bool Enabled(const std::string& menu, const std::string& item) {
  const int16_t h = Handle(menu);
  return GetItemEnabled_ModMenus(h, Item(h, item));
}

bool Checked(const std::string& menu, const std::string& item) {
  const int16_t h = Handle(menu);
  return GetItemChecked_ModMenus(h, Item(h, item));
}

// Chooses the item as a person does, through the menu table.
void Choose(const std::string& menu, const std::string& item) {
  const int16_t h = Handle(menu);
  const int16_t i = Item(h, item);
  // An ASSERT in a void helper only returns from the helper; the failure is recorded and the
  // calling test goes on.
  ASSERT_NE(i, 0) << menu << ": " << item;
  ASSERT_TRUE(ExecuteMenuProc_ModMenus(h, i)) << menu << ": " << item;
}

// Fixture whose SetUp and TearDown bring the modules the menus use up and down; Restart reuses
// them for a fresh start.
class MainMenusTest : public MenuWorld {
 protected:
  void SetUp() override {
    // The base world comes first, then the modules the menus draw on, and InitModule_MainMenus
    // last.
    MenuWorld::SetUp();
    InitModule_SetupProcs();
    InitModule_WindowSwitch();
    InitModule_TraceProperty();
    InitModule_TermWindow();
    InitModule_TraceBuffer();
    InitModule_ProtBase();
    InitModule_CopyToClipboard();
    InitModule_MacrosTools();
    InitModule_MainMenus();
  }
  void TearDown() override {
    // TraceProperty is shut down before the base tear-down runs.
    Shutdown_TraceProperty();
    MenuWorld::TearDown();
  }

  // The kind and the amplifier-only flag are set before Define_Program and the StimBase set-up, so
  // the installed menus follow them. The settings file is placed in the test folder, which is the
  // file that ConfigurationSaved looks for.
  void Build(uint8_t kind, bool amplifierOnly) {
    ProgramKind_StimBase = kind;
    AmplOnly_StimBase = amplifierOnly;
    Define_Program();
    InitModule_StimBase();
    InitVersion_StimBase();
    Assign_Strings(SettingsFile_StimBase, Ref((folder / "Quorix.set").string()));
    ASSERT_TRUE(InstallMenus_MainMenus());
    InitializeHelp_MainMenus();
  }

  // A fresh start for the next case of a table.
  void Restart() {
    // After Restart no menus are installed, so each case must call Build again.
    TearDown();
    SetUp();
  }

  // A fresh patch-clamp program whose quit stores the configuration without
  // asking.
  void RestartStoringAtQuit() {
    // Kind 0 with quitting that asks nothing and stores the configuration, so AskToQuit_MainMenus
    // goes straight to writing the file.
    Restart();
    Build(0, false);
    Settings_Setup.VerifyExit = false;
    Settings_Setup.StoreOnExit = true;
  }

  // Only checks that the file exists at the path Build assigned; cases that assign another
  // settings path check that path themselves.
  bool ConfigurationSaved() const { return std::filesystem::exists(folder / "Quorix.set"); }
};

TEST_F(MainMenusTest, MenuBarHoldsTheMenusOfEachProgramKind) {
  struct Case {
    uint8_t kind;
    bool amplifierOnly;
    std::vector<Menu> bar;
  };
  // The Windows menu: two switch entries, "-" and its four items.
  const Case cases[] = {
      {0, false, {{"File", 18}, {"Edit", 13}, {"Windows", 7}, {"Replay", 30}, {"Display", 25}, {"Buffer", -1},
                  {"Notebook", 17}, {"Protocols", 31}, {"Help", 7}}},
      {1, false, {{"File", 18}, {"Edit", 13}, {"Windows", 7}, {"Replay", 30}, {"Display", 25}, {"Buffer", -1},
                  {"Notebook", 17}, {"Protocols", 31}, {"Help", 7}}},
      {2, false, {{"File", 18}, {"Edit", 13}, {"Windows", 7}, {"Replay", 30}, {"Display", 23}, {"Buffer", -1},
                  {"Notebook", 17}, {"Protocols", 31}, {"Help", 7}}},
      {3, false, {{"File", 18}, {"Edit", 13}, {"Windows", 7}, {"Replay", 29}, {"Display", 23}, {"Buffer", -1},
                  {"Notebook", 17}, {"Protocols", 31}, {"Help", 7}}},
  };
  // Each kind is built twice, and the amplifier-only expectation is derived from the full bar
  // rather than listed.
  for (const Case& c : cases) {
    for (bool amplifierOnly : {false, true}) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + (amplifierOnly ? " amplifier only" : ""));
      Restart();
      // The two switch entries are registered before Build so the Windows menu lists them first:
      // entries 1 and 2, the separator at 3, and "Close Front Window" at 4, seven items in all.
      SetSwitchProc_WindowSwitch(0, "Potentiostat", nullptr, ToNotebook_WindowSwitch);
      SetSwitchProc_WindowSwitch(1, "Notebook", nullptr, ToNotebook_WindowSwitch);
      Build(c.kind, amplifierOnly);
      std::vector<Menu> expected;
      for (const Menu& m : c.bar) {
        // In amplifier-only mode the five data menus are dropped and Notebook loses one item. Kind
        // 0, for example, keeps Edit 13, Windows 7, Notebook 16 and Help 7.
        const bool left = m.title == "File" || m.title == "Replay" || m.title == "Display" || m.title == "Buffer" ||
                          m.title == "Protocols";
        if (amplifierOnly && left) continue;
        // No "Auto Store" in amplifier-only mode.
        expected.push_back(amplifierOnly && m.title == "Notebook" ? Menu{m.title, 16} : m);
      }
      const std::vector<Menu> bar = MenuBar();
      ASSERT_EQ(bar.size(), expected.size());
      for (size_t i = 0; i < bar.size(); ++i) {
        EXPECT_EQ(bar[i].title, expected[i].title);
        // A count of -1 marks a menu built by another module, whose place alone is compared.
        if (expected[i].items >= 0) {
          EXPECT_EQ(bar[i].items, expected[i].items) << bar[i].title;
        }
      }
      const int16_t windows = Handle("Windows");
      EXPECT_EQ(ItemText(windows, 1), "Potentiostat");
      EXPECT_EQ(ItemText(windows, 4), "Close Front Window");
      EXPECT_EQ(QuitProc_MacEnv, SystemShutdown_MainMenus);
      // The File menu handle is nonzero exactly when the data menus exist.
      EXPECT_EQ(FileMenu_ModMenus != 0, !amplifierOnly);
      EXPECT_EQ(ReplayMenu_MainMenus != 0 && DisplayMenu_MainMenus != 0, !amplifierOnly);
      if (amplifierOnly) {
        // Only checks that updating runs with the Replay, Display and File menus absent.
        Update_MainMenus();  // the missing menus are skipped
        continue;
      }
      // Quit is the system's, in the application menu: the File menu ends
      // with its page items.
      EXPECT_EQ(ItemText(FileMenu_ModMenus, 18), "Page Properties Traces...");
      // The kind-dependent items account for the count differences: kind 3 lacks "Show Protocol
      // Method" (Replay 29, not 30), and kinds 2 and 3 lack both leak items (Display 23, not 25).
      EXPECT_EQ(Item(ReplayMenu_MainMenus, "Show Protocol Method") != 0, c.kind != 3);
      EXPECT_EQ(Item(DisplayMenu_MainMenus, "Show Leak Traces") != 0, c.kind < 2);
      EXPECT_EQ(Item(DisplayMenu_MainMenus, "Subtract Leak Traces") != 0, c.kind < 2);
      EXPECT_EQ(ItemText(FileMenu_ModMenus, 1), c.kind == 1 ? "Modify Analysis..." : "New...");
      // The generation-8 format is named by the program kind.
      const std::string format = c.kind == 2 ? "PotVexa v8.6" : "VEXA v8.6";
      // ExportTarget is not on the bar; it is found in the menu table by its title.
      const int16_t target = Handle("ExportTarget");
      EXPECT_EQ(ItemText(target, 4), format);
      EXPECT_EQ(ItemText(target, 24), "Set " + format + " Traces (" + std::to_string(Settings_Setup.ExpTrace1) +
                                          "," + std::to_string(Settings_Setup.ExpTrace2) + ")");
    }
  }
}

// Protocols has 31 items: three leading ones, then "Execute 1" to "Execute 28" at items 4 to 31.
// With no pool generated, all of them are disabled.
TEST_F(MainMenusTest, ProtocolItemsWithoutAPoolShowTheirNumbersAndAreDisabled) {
  Build(0, false);
  const int16_t protocols = Handle("Protocols");
  for (int16_t n = 1; n <= 28; ++n) {
    EXPECT_EQ(ItemText(protocols, int16_t(n + 3)), "Execute " + std::to_string(n));
    EXPECT_FALSE(GetItemEnabled_ModMenus(protocols, int16_t(n + 3)));
  }
}

TEST_F(MainMenusTest, FileStateEnablesTheFileAndReplayItems) {
  struct Case {
    const char* name;
    bool open, readWrite, temp, native, deleted, analysisStore;
    bool merge, toPPC, toIntel, import, remove, update;
  };
  // Each case sets six file flags and lists which items should be enabled. A temporary file in
  // read-only mode, for example, enables only the delete items. Intel conversion needs a file
  // opened to modify that is either in foreign order or has deleted traces.
  const Case cases[] = {
      {"none", false, false, false, true, false, false, false, false, false, false, false, false},
      {"read-only", true, false, false, true, false, false, false, false, false, false, false, false},
      {"read-only, temporary", true, false, true, true, false, false, false, false, false, false, true, false},
      {"read-only, analysis stored", true, false, false, true, false, true, false, false, false, false, false, true},
      {"modify, native", true, true, false, true, false, false, true, true, false, true, true, true},
      {"modify, native, deleted", true, true, false, true, true, false, true, true, true, true, true, true},
      {"modify, foreign order", true, true, false, false, false, false, true, true, true, true, true, true},
  };
  // One build serves every case; each case overwrites all six flags it depends on.
  Build(0, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeHandle& trees = State_StimBase.Trees;
    trees.DataFile.open = c.open;
    trees.ReadWrite = c.readWrite;
    trees.TempFile.open = c.temp;
    trees.Native = c.native;
    trees.TracesDeleted = c.deleted;
    State_StimBase.FitAnalysis = c.analysisStore;
    // The file menu and the general update are both run before reading, since the cases check
    // items of File, Import, Export and Replay.
    UpdateFileMenu_MainMenus();
    Update_MainMenus();
    EXPECT_EQ(Enabled("File", "Merge..."), c.merge);
    EXPECT_EQ(Enabled("File", "Convert To PPC Format"), c.toPPC);
    EXPECT_EQ(Enabled("File", "Convert To Intel Format"), c.toIntel);
    EXPECT_EQ(Enabled("File", "Update File"), c.update);
    EXPECT_EQ(Enabled("File", "Close"), c.open);
    EXPECT_EQ(Enabled("Import", "from ASCII file"), c.import);
    EXPECT_EQ(Enabled("Export", "as Igor Wave"), c.open);
    EXPECT_EQ(Enabled("Replay", "Delete"), c.remove);
    EXPECT_EQ(Enabled("Replay", "  Delete Target"), c.remove);
    EXPECT_EQ(Enabled("Replay", "Show"), c.open);
    EXPECT_EQ(Enabled("Replay", "  Average Series"), c.open);
  }
}

// A set really opened and closed through the file layer: the File menu
// follows without anything else asking it to.
TEST_F(MainMenusTest, TheFileMenuFollowsASetAsItIsOpenedAndClosed) {
  // The marker hook is given the value captured in PlainMarkers before any case could replace it,
  // so the file layer reads markers without the marker window's module.
  Restore<CompanionTree_FileIO> markers(Hook_MarkerTree_MarkerProcs, PlainMarkers);
  Build(0, false);
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_TreeDefs();
  // The scratch vector gets eight bytes for each of the 100000 sample points (800000 / 100000).
  State_StimBase.MaxSamplePoints = 100000;
  BufferDescriptor* scratch = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  State_StimBase.ScratchHeap = scratch;
  State_StimBase.ScratchSize = 800000;
  Allocate_Buffer(scratch, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
  const std::string base = (folder / "Set").string();
  {
    // The set object ends in this block, before the file layer opens the files it wrote at base.
    test_sets::TestSet set("Menus");
    ASSERT_TRUE(set.WriteSeparate(base));
  }
  Assign_Strings(Settings_Setup.DataFile, Ref(base + ".dat"));
  Settings_Setup.SolBaseOn = false;  // the set has no solutions to require
  struct Case {
    uint8_t kind;
    bool update;
  };
  // Opening to modify enables Update File and Merge; opening read-only enables neither. Close is
  // enabled in both cases.
  const Case cases[] = {{Modify_OpenKind, true}, {ReadOnly_OpenKind, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    // Checked at the start of each pass, so the second pass also proves that the first Close left
    // no file open.
    ASSERT_FALSE(Enabled("File", "Close"));
    ASSERT_TRUE(OpenFiles_FileIO(true, false, c.kind, false));
    EXPECT_TRUE(Enabled("File", "Close"));
    EXPECT_EQ(Enabled("File", "Update File"), c.update);
    EXPECT_EQ(Enabled("File", "Merge..."), c.update);
    // Closed through the menu item itself; no direct call tells the menus the file is gone.
    Choose("File", "Close");
    EXPECT_FALSE(State_StimBase.Trees.DataFile.open);
    EXPECT_FALSE(Enabled("File", "Close"));
    EXPECT_FALSE(Enabled("File", "Update File"));
  }
  TreeHandle& trees = State_StimBase.Trees;
  // The trees the open created are shut down one by one, then the scratch buffer from the start of
  // the test is deleted.
  for (TreeDescriptor** t : {&trees.DataTree, &trees.StimTree, &trees.AmplTree, &trees.SolTree, &trees.MarkerTree,
                             &trees.OnlinePlotTree})
    Shutdown_Tree(*t);
  Delete_Buffer(scratch);
}

TEST_F(MainMenusTest, WaitStatusDisablesTheWholeReplayMenu) {
  Build(2, false);
  // The file is opened first, so Show would be enabled if the wait status did not block it.
  State_StimBase.Trees.DataFile.open = true;
  State_StimBase.ControlStatus = StatusWait_StimBase;
  Update_MainMenus();
  EXPECT_FALSE(Enabled("Replay", "Show"));
  // Index 0 asks about the menu as a whole rather than one item.
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(Info_ModMenus[ReplayMenu_MainMenus].menu, 0));
  State_StimBase.ControlStatus = StatusNone_StimBase;
  Update_MainMenus();
  EXPECT_TRUE(Enabled("Replay", "Show"));
  EXPECT_TRUE(IsMenuItemEnabled_UiMenus(Info_ModMenus[ReplayMenu_MainMenus].menu, 0));
}

TEST_F(MainMenusTest, ExportFormatAdjustsTheExportModes) {
  struct Case {
    const char* format;
    bool sweep, stimulus;
    uint8_t online;
    bool sweepAfter, stimulusAfter;
    uint8_t onlineAfter;
    bool stimulusItem, graphsItem, notebookItem;
  };
  // Each case gives the export modes before the choice and after it, plus which mode items the
  // format enables. Printer from (false, true, 0), for example, ends at (true, false, 0). Only
  // ASCII enables "Analysis - Notebook".
  const Case cases[] = {
      {"Printer", false, true, 0, true, false, 0, false, true, false},
      {"VEXA v8.6", false, true, 1, true, false, 0, false, false, false},
      {"Igor Pro", false, true, 1, false, true, 1, true, true, false},
      {"Igor Pro", true, false, 2, true, false, 0, true, true, false},
      {"MatLab", false, false, 0, true, false, 0, true, true, false},
      {"ASCII", false, false, 2, false, false, 2, true, true, true},
      {"PICT", true, true, 1, true, false, 1, false, true, false},
  };
  Build(0, false);
  // All cases share one build and run in order. Each sets the three modes itself, but the
  // previously chosen format is still current when the next choice is made.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " from " + std::to_string(c.sweep) + std::to_string(c.stimulus) +
                 std::to_string(c.online));
    ConfigurationRecord& s = Settings_Setup;
    s.ExportSweep = c.sweep;
    s.ExportStimulus = c.stimulus;
    s.ExportOnline = c.online;
    Choose("ExportTarget", c.format);
    EXPECT_EQ(s.ExportSweep, c.sweepAfter);
    EXPECT_EQ(s.ExportStimulus, c.stimulusAfter);
    EXPECT_EQ(s.ExportOnline, c.onlineAfter);
    // Replay item 12 names the current format.
    EXPECT_EQ(ItemText(ReplayMenu_MainMenus, 12), std::string("Export Format: ") + c.format);
    EXPECT_TRUE(Checked("ExportTarget", c.format));
    EXPECT_EQ(Enabled("ExportMode", "Stimulus"), c.stimulusItem);
    EXPECT_EQ(Enabled("ExportMode", "Analysis - Graphs"), c.graphsItem);
    EXPECT_EQ(Enabled("ExportMode", "Analysis - Notebook"), c.notebookItem);
    EXPECT_EQ(Checked("ExportMode", "Traces"), c.sweepAfter);
  }
  // With a file open, PICT disables "Export Full Sweep" and the kind-0 "Set VEXA v8.6 Traces"
  // item; choosing ASCII enables the first again.
  State_StimBase.Trees.DataFile.open = true;
  Choose("ExportTarget", "PICT");
  EXPECT_FALSE(Enabled("Replay", "Export Full Sweep"));
  EXPECT_FALSE(Enabled("ExportTarget", "Set VEXA v8.6 Traces (" + std::to_string(Settings_Setup.ExpTrace1) + "," +
                                          std::to_string(Settings_Setup.ExpTrace2) + ")"));
  Choose("ExportTarget", "ASCII");
  EXPECT_TRUE(Enabled("Replay", "Export Full Sweep"));
}

TEST_F(MainMenusTest, OptionsThatPullTheirPartnersAlong) {
  Build(0, false);
  ConfigurationRecord& s = Settings_Setup;
  s.IgorGraph = s.IgorLayout = false;
  // Turning layouts on also turns graphs on; turning graphs off then also turns layouts off.
  Choose("ExportTarget", "Igor - Make Layouts");
  EXPECT_TRUE(s.IgorLayout);
  EXPECT_TRUE(s.IgorGraph);
  Choose("ExportTarget", "Igor - Make Graphs");
  EXPECT_FALSE(s.IgorGraph);
  EXPECT_FALSE(s.IgorLayout);
  Choose("ExportTarget", "Igor for Windows");
  EXPECT_EQ(s.IgorOS, 1);
  EXPECT_TRUE(Checked("ExportTarget", "Igor for Windows"));
  Choose("ExportTarget", "Relative Trace Time");
  EXPECT_EQ(s.ExportTime, 3);

  s.OverlayTraces = s.OverlaySweeps = s.OverlayAll = true;
  // Turning trace overlay off clears all three overlay flags, and "Overlay Series" loses its check
  // mark.
  Choose("Display", "Overlay Traces");
  EXPECT_FALSE(s.OverlayTraces || s.OverlaySweeps || s.OverlayAll);
  EXPECT_FALSE(Checked("Display", "Overlay Series"));

  s.FixedYScale = false;
  s.AutoYScaling = true;
  // Fixed and auto Y-scaling exclude each other, and each choice clears the other flag.
  Choose("Display", "Fixed Y-scale");
  EXPECT_TRUE(s.FixedYScale);
  EXPECT_FALSE(s.AutoYScaling);
  Choose("Display", "Auto Y-scale");
  EXPECT_FALSE(s.FixedYScale);
  EXPECT_TRUE(s.AutoYScaling);

  // The scientific-notation toggle adds 3 notebook digits when turned on and removes them when
  // turned off, so two choices restore the starting count.
  const int16_t digits = s.NotebookDigits;
  s.ScientUnits = false;
  Choose("Notebook", "Scientific Notation");
  EXPECT_EQ(s.NotebookDigits, digits + 3);
  EXPECT_TRUE(Checked("Notebook", "Scientific Notation"));
  Choose("Notebook", "Scientific Notation");
  EXPECT_EQ(s.NotebookDigits, digits);

  s.GridMode = 0;
  s.PgfGridMode = 0;
  // After both choices GridMode is 3 and PgfGridMode is 2, and "No Labels" stays checked: the
  // [Pgf] item does not move the plain labeling check mark.
  Choose("Labeling", "   No Labels");
  Choose("Labeling", "   Grid + Values [Pgf]");
  EXPECT_EQ(s.GridMode, 3);
  EXPECT_EQ(s.PgfGridMode, 2);
  EXPECT_TRUE(Checked("Labeling", "   No Labels"));
  s.Graph3D = 0;
  // The color 3D item sets Graph3D to 2 and is checked.
  Choose("GrafMode", "3D Graph - Color");
  EXPECT_EQ(s.Graph3D, 2);
  EXPECT_TRUE(Checked("GrafMode", "3D Graph - Color"));
}

TEST_F(MainMenusTest, SubtractingAReferenceSeriesNeedsOne) {
  Build(0, false);
  // With no reference series the choice leaves the flag off and raises an alert instead.
  Settings_Setup.SubRefSeries = false;
  State_StimBase.Trees.RefSeries = nullptr;
  Choose("Display", "Subtract Ref. Series");
  EXPECT_FALSE(Settings_Setup.SubRefSeries);
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "No Reference Series selected to be subtracted!");
}

TEST_F(MainMenusTest, FlushModeFollowsTheChosenItem) {
  Build(0, false);
  // "After Sweeps" sets FileFlush to 2 and "After Update File" sets it to 0, and only the current
  // item is checked.
  Choose("WriteTrees", "After Sweeps");
  EXPECT_EQ(Settings_Setup.FileFlush, 2);
  EXPECT_TRUE(Checked("WriteTrees", "After Sweeps"));
  EXPECT_FALSE(Checked("WriteTrees", "After Update File"));
  Choose("WriteTrees", "After Update File");
  EXPECT_EQ(Settings_Setup.FileFlush, 0);
}

TEST_F(MainMenusTest, IconConfigurationIsCheckedWhileOn) {
  // Built as kind 2 in amplifier-only mode, where the Windows menu remains. Each choice toggles
  // ConfigMode_ModDialogTools between 1 and 0 along with the check mark.
  Build(2, true);
  Choose("Windows", "Enable Icon Configuration");
  EXPECT_EQ(ConfigMode_ModDialogTools, 1);
  EXPECT_TRUE(Checked("Windows", "Enable Icon Configuration"));
  Choose("Windows", "Enable Icon Configuration");
  EXPECT_EQ(ConfigMode_ModDialogTools, 0);
  EXPECT_FALSE(Checked("Windows", "Enable Icon Configuration"));
}

// ------------------------------------------------------------------ quitting

struct QuitCase {
  const char* name;
  bool verifyExit, storeOnExit, locked, amplifierOnly, allowCancel;
  int16_t answer;  // item of the first question: 0 Return, 2..4 the buttons
  std::string message;
  std::vector<std::string> buttons;
  std::string defaultButton;
  // result is what AskToQuit_MainMenus returns; saved is whether the configuration file exists
  // afterwards.
  bool result, saved;
};

TEST_F(MainMenusTest, QuitQuestionDependsOnTheConfiguration) {
  const std::string head = "Exit Quorix:";
  // Lines are separated by "\r"; the configuration wording differs for the amplifier-only case.
  const std::string files =
      head + "\r- Exit:\r    save modified files first.\r- Save and Exit:\r    save Configuration file as well.";
  const std::string amplifier =
      head + "\r- Exit:\r    don't save Configuration file.\r- Save and Exit:\r    save Configuration file.";
  // Sample cases: "exit without storing" answers 3 and quits without saving. "cancel" answers 4
  // and neither quits nor saves. "locked" shows the bare heading with Exit and Cancel and no
  // default, and quits unsaved.
  const QuitCase cases[] = {
      {"store on exit", true, true, false, false, true, 0, files, {"Save and Exit", "Exit", "Cancel"}, "Save and Exit",
       true, true},
      {"exit without storing", true, true, false, false, true, 3, files, {"Save and Exit", "Exit", "Cancel"},
       "Save and Exit", true, false},
      {"default exit", true, false, false, true, true, 0, amplifier, {"Save and Exit", "Exit", "Cancel"}, "Exit", true,
       false},
      {"cancel", true, true, false, false, true, 4, files, {"Save and Exit", "Exit", "Cancel"}, "Save and Exit", false,
       false},
      {"no cancel", true, true, false, false, false, 0, files, {"Save and Exit", "Exit"}, "Save and Exit", true, true},
      {"locked", true, true, true, false, true, 3, head, {"Exit", "Cancel"}, "", true, false},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Build(2, c.amplifierOnly);
    Settings_Setup.VerifyExit = c.verifyExit;
    Settings_Setup.StoreOnExit = c.storeOnExit;
    State_StimBase.ConfigLocked = c.locked;
    // The answer is queued before the call, and each case expects exactly one question.
    PushButton_UiResponder(c.answer);
    EXPECT_EQ(AskToQuit_MainMenus("Exit", c.allowCancel), c.result);
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    const AskedQuestion& q = Asked_UiResponder().front();
    EXPECT_EQ(q.message, c.message);
    EXPECT_EQ(q.buttons, c.buttons);
    EXPECT_EQ(q.defaultButton, c.defaultButton);
    EXPECT_EQ(ConfigurationSaved(), c.saved);
  }
}

TEST_F(MainMenusTest, ModifiedPoolsAreAskedForInOrderAndCancelSavesNothing) {
  Build(0, false);
  Settings_Setup.VerifyExit = true;
  Settings_Setup.StoreOnExit = true;
  State_StimBase.PgfModified = true;
  State_StimBase.OnlineModified = true;
  State_StimBase.OnlineReadOnly = true;  // a read-only pool is not asked for
  State_StimBase.SolModified = true;
  // Answers are used in question order: the quit question, then the PGF-pool, then the Solution
  // Base. The read-only online pool gets no question.
  PushButton_UiResponder(0);  // save and exit
  PushButton_UiResponder(3);  // PGF-pool: don't save
  PushButton_UiResponder(4);  // solution base: cancel
  // The cancel at the third question stops the quit, and the configuration is not written even
  // though the first answer was save and exit.
  EXPECT_FALSE(AskToQuit_MainMenus("Exit", true));
  ASSERT_EQ(Asked_UiResponder().size(), 3u);
  EXPECT_EQ(Asked_UiResponder()[1].message, "The PGF-pool was modified:");
  EXPECT_EQ(Asked_UiResponder()[2].message, "The Solution Base was modified:");
  EXPECT_EQ(Asked_UiResponder()[1].buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
  EXPECT_EQ(Asked_UiResponder()[1].defaultButton, "Save");
  EXPECT_FALSE(ConfigurationSaved());
}

// The pool goes to its own file without a question for a name; when that
// fails (its folder is gone) the alert says why and the notebook where and
// why; a quit that goes on all the same is marked for exit status 1.
TEST_F(MainMenusTest, AFailedSaveStopsTheQuitOnlyWhenItMayBeCancelled) {
  for (bool allowCancel : {true, false}) {
    SCOPED_TRACE(allowCancel ? "with cancel" : "without cancel");
    Restart();
    Build(0, false);
    Settings_Setup.VerifyExit = true;
    Settings_Setup.StoreOnExit = true;
    // A default pool is generated, marked modified and given a file in a folder that does not
    // exist, so saving it must fail.
    ASSERT_TRUE(GenDefPool_PgfPool());
    State_StimBase.PgfModified = true;
    const std::string pool = (folder / "gone" / "DefPgf.pgf").string();
    Assign_Strings(Settings_Setup.PgfFile, Ref(pool));
    PushButton_UiResponder(0);  // save and exit
    PushButton_UiResponder(0);  // save the PGF-pool
    // With cancel allowed the failed save stops the quit and nothing is written. Without it the
    // quit goes on, saves the configuration and sets the exit-status mark.
    EXPECT_EQ(AskToQuit_MainMenus("Exit", allowCancel), !allowCancel);
    EXPECT_EQ(ConfigurationSaved(), !allowCancel);
    EXPECT_FALSE(std::filesystem::exists(pool));
    const std::vector<std::string> lines = NotebookLines();
    const auto where =
        std::find(lines.begin(), lines.end(), "PGF-pool not saved to \"" + pool + "\": directory not found.");
    // where[-1] is the line just before the match; the checks against begin and end keep that read
    // in range.
    const std::string before = where != lines.end() && where != lines.begin() ? where[-1] : "(no such line)";
    EXPECT_EQ(before.rfind("Error: ", 0), 0u) << before;
    EXPECT_EQ(NotSavedAtQuit_MainMenus, !allowCancel);
    // Each pass generates its own pool and shuts it down before the next Restart.
    Shutdown_PgfPool();
  }
}

// The configuration, like a pool: one that cannot be written is named with
// the reason, and a quit that goes on without it is marked for exit status 1;
// a locked configuration is kept on purpose and marks nothing. A full disk
// fails the write midway, after the file was made, and a reason that ends in
// a full stop gets no second one.
TEST_F(MainMenusTest, AConfigurationNotSavedAtTheQuitIsNamed) {
  struct Case {
    const char* what;
    bool allowCancel;
    bool locked;
    const char* folder;  // of the configuration file
    FaultProvider_SysFiles faults;
    bool quits;
    const char* reason;  // the end of the notebook line; nullptr: no line
  };
  // Fault providers get the operation and a name. The full disk fails only writes; the protected
  // disk fails only temporary-file creation.
  const FaultProvider_SysFiles fullDisk = [](int16_t operation, const char*) {
    return operation == WriteOp_SysFiles ? DiskFull_SysFiles : NoErr_SysFiles;
  };
  const FaultProvider_SysFiles protectedDisk = [](int16_t operation, const char*) {
    return operation == CreateTemporaryOp_SysFiles ? WriteProtected_SysFiles : NoErr_SysFiles;
  };
  // The folder "gone" does not exist, and "" puts the file straight in the test folder. The locked
  // case quits without any notebook line and is not marked.
  const Case cases[] = {
      {"gone, with cancel", true, false, "gone", nullptr, false, ": file not found."},
      {"gone", false, false, "gone", nullptr, true, ": file not found."},
      {"locked", false, true, "gone", nullptr, true, nullptr},
      {"full disk", false, false, "", fullDisk, true, ": disk full."},
      {"write-protected disk", false, false, "", protectedDisk, true, ": disk is write protected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestartStoringAtQuit();
    State_StimBase.ConfigLocked = c.locked;
    // The same normalized text is assigned and used to build the expected notebook line, so the
    // two compare equal.
    const std::string settings = (folder / c.folder / "Quorix.set").lexically_normal().string();
    Assign_Strings(SettingsFile_StimBase, Ref(settings));
    // The provider is in place only for the quit call and is cleared right after, so the checks
    // below run unfaulted.
    SetFaultProvider_SysFiles(c.faults);
    const bool quits = AskToQuit_MainMenus("Exit", c.allowCancel);
    SetFaultProvider_SysFiles(nullptr);
    EXPECT_EQ(quits, c.quits);
    // No file is left at the path in any case, including the full disk, where the file was made
    // before the write failed.
    EXPECT_FALSE(std::filesystem::exists(settings));
    // Marked only when the quit goes on and a reason is logged. "gone, with cancel" does not quit,
    // and "locked" logs nothing.
    EXPECT_EQ(NotSavedAtQuit_MainMenus, c.quits && c.reason != nullptr);
    const std::vector<std::string> lines = NotebookLines();
    const std::string line = "Configuration not saved to \"" + settings + "\"" + (c.reason ? c.reason : "");
    // Any line with the prefix counts as naming the file; the exact text is checked only where a
    // reason is expected.
    const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind("Configuration not saved to", 0) == 0;
    });
    EXPECT_EQ(named, c.reason != nullptr);
    if (c.reason != nullptr) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << ::testing::PrintToString(lines);
    }
    // The lock is cleared again before the next Restart.
    State_StimBase.ConfigLocked = false;
  }
}

// Another program on the user's folder stored its configuration after this
// one last saved it: the quit asks before replacing it, and keeps it when
// nobody answers; a kept file is said in the notebook, and the quit goes on.
TEST_F(MainMenusTest, AConfigurationAnotherProgramStoredIsReplacedOnlyWhenThePersonSaysSo) {
  struct Case {
    const char* what;
    int16_t answer;  // -1: nobody answers (a quit by a signal)
    bool replaced;
  };
  const Case cases[] = {
      {"Return: Keep", 0, false},
      {"Replace", 3, true},
      {"nobody to answer", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestartStoringAtQuit();
    const std::string settings = (folder / "Quorix.set").string();
    // This program stores first, so the later store below comes after its own.
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
    // The other program's store: a whole new file in its place.
    std::string other = ReadFileText(settings);
    const size_t at = other.find("CtrlLeft ");
    ASSERT_NE(at, std::string::npos);
    // Inserts a "2" at the end of the "CtrlLeft " line, so the other program's file differs from
    // this one's.
    other.insert(other.find_first_of("\r\n", at), "2");
    WriteFileText(settings + ".new", other);
    // Written beside the file and renamed over it, so the path holds a whole new file, not an
    // edited one.
    std::filesystem::rename(settings + ".new", settings);

    // With -1 no answer is queued and cancel is not allowed; the quit still returns true in every
    // case.
    if (c.answer >= 0) PushButton_UiResponder(c.answer);
    EXPECT_TRUE(AskToQuit_MainMenus("Exit", c.answer >= 0));
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    const AskedQuestion& q = Asked_UiResponder().front();
    EXPECT_EQ(q.message, "The Configuration file \"" + settings +
                             "\" was saved by another program after this one loaded it.\r"
                             "Replace it with the settings of this program?");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"Keep", "Replace"}));
    EXPECT_EQ(q.defaultButton, "Keep");
    // The file keeps the other program's text unless Replace was answered.
    EXPECT_EQ(ReadFileText(settings) == other, !c.replaced);
    const std::vector<std::string> lines = NotebookLines();
    const std::string kept = "Configuration not saved: \"" + settings + "\" is kept as the other program saved it.";
    EXPECT_EQ(std::find(lines.begin(), lines.end(), kept) != lines.end(), !c.replaced);
    // Keeping the other program's file never sets the exit-status mark.
    EXPECT_FALSE(NotSavedAtQuit_MainMenus);
  }
}

TEST_F(MainMenusTest, QuittingWithoutQuestionsNamesTheDroppedPools) {
  Build(0, false);
  Settings_Setup.VerifyExit = false;
  Settings_Setup.StoreOnExit = true;
  State_StimBase.PgfModified = true;
  State_StimBase.SolModified = true;
  State_StimBase.OnlineModified = true;
  State_StimBase.OnlineReadOnly = true;
  // Alert lines are counted from here, so only alerts raised by the quits below are measured.
  const int32_t alerts = AlertLines_TermIO;
  EXPECT_TRUE(AskToQuit_MainMenus("Exit", true));
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_TRUE(ConfigurationSaved());
  EXPECT_EQ(AlertLines_TermIO, alerts + 1);
  ASSERT_FALSE(NotebookLines().empty());
  // The read-only online pool is left out of the list of dropped pools.
  EXPECT_EQ(NotebookLines().back(), "Modified, not saved: PGF-pool, Solution Base");

  // Nothing modified: nothing to report.
  State_StimBase.PgfModified = State_StimBase.SolModified = false;
  EXPECT_TRUE(AskToQuit_MainMenus("Exit", true));
  // The second quit adds no alert, because the online pool, though modified, is read-only.
  EXPECT_EQ(AlertLines_TermIO, alerts + 1);
}

TEST_F(MainMenusTest, SystemQuitRequestIsRefusedWhileUserActionsAreDisabled) {
  // Kind 2 in amplifier-only mode, with no question and no store at the quit, so only the input
  // lock can stop it.
  Build(2, true);
  Settings_Setup.VerifyExit = false;
  Settings_Setup.StoreOnExit = false;
  State_StimBase.InputLocked = true;
  // While input is locked the system quit is refused and the notebook says why.
  QuitProc_MacEnv();
  EXPECT_FALSE(Terminated_MacEnv);
  ASSERT_FALSE(NotebookLines().empty());
  EXPECT_EQ(NotebookLines().back(), "User actions are disabled!");

  State_StimBase.InputLocked = false;
  // Once unlocked the same request terminates the program and sets the quit status.
  QuitProc_MacEnv();
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusQuit_StimBase);
}

}  // namespace
