#pragma once
// The browser windows on the headless screen over an open data file set:
// the dialog world, the configuration's defaults, the data tree of a set
// made as the program makes one (its raw data file with its header in a
// fresh folder), and builders for its records.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/TreeDialog.h"
#include "browser/TreeUtil.h"
#include "browser/tests/ScreenPlaces.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialogLoop.h"
#include "terminal/LineEditor.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/gfx/Gfx.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiMenus.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"

namespace world {

class BrowserWorld : public DialogWorld {
 protected:
  IOTestFolder folder;
  std::string path;

  void SetUp() override {
    DialogWorld::SetUp();
    Enter_Buffer("/Shell", BufferOrganization::directory);
    Enter_Buffer("/Shell/List", BufferOrganization::text);
    InitModule_StimBase();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    AmplOnly_StimBase = false;
    InitSettings_SetupProcs(false);
    ConfigurationRecord& c = Settings_Setup;
    c.TreeLeft = 40;
    c.TreeTop = 60;
    c.TreeWidth = 470;
    c.TreeHeight = 320;
    c.TreeShow = true;
    c.LowShow = 0;
    c.HighShow = 4;
    c.Tracing = 3;
    c.ShowLevel = 4;
    c.AutoShow = false;
    c.ScrollRate = 0.1;
    c.NextExpNumber = 1;
    c.SolBaseOn = false;
    Configure();
    InitModule_Stim();
    InitModule_StimDecode();
    InitModule_Pulsed();
    InitModule_DataFile();
    Hook_InitModule_TreeDialog = InitModule_TreeDialog;
    InitModules_TreeProcs();
    State_StimBase.MaxSamplePoints = 10000;
    ASSERT_TRUE(Initialize_TreeProcs());
  }
  // Settings a test's fixture wants before the windows and trees are made.
  virtual void Configure() {}
  void TearDown() override {
    Shutdown_TreeProcs();
    Shutdown_DataFile();
    DialogWorld::TearDown();
  }

  static TreeHandle& Trees() { return State_StimBase.Trees; }

  // The raw data file of the set, opened for writing as a new set is.
  void OpenFile() {
    TreeHandle& h = Trees();
    path = folder / "Set.dat";
    Assign_Strings(h.FilePath, ConstStringRef(path.c_str(), int32_t(path.size())));
    Assign_Strings(h.FileName, "Set");
    ASSERT_TRUE(Open_IOBytes(h.FilePath, nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase,
                             h.DataFile));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    h.WritePosition = HeaderSize_DataFile;
    h.ReadWrite = true;
  }

  void* Group() {
    void* group = nullptr;
    EXPECT_TRUE(AddGroup_TreeTools(Trees().DataTree, Trees().DataRoot, group, 7, 0));
    return group;
  }
  void* Series(void* group, const char* label) {
    void* series = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(Trees().DataTree, group, series, 0));
    Assign_Strings(static_cast<SeriesRecord*>(series)->Label, ConstStringRef(label, int32_t(std::strlen(label))));
    return series;
  }
  void* Sweep(void* series, int32_t traces) {
    void* sweep = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(Trees().DataTree, series, sweep, 0));
    static_cast<SeriesRecord*>(series)->NumberSweeps = Entries_Tree(series);
    for (int32_t t = 1; t <= traces; ++t) {
      void* trace = nullptr;
      EXPECT_TRUE(AddTrace_TreeTools(Trees().DataTree, sweep, trace, 0));
      static_cast<TraceRecord*>(trace)->DisplayIndex = t;
    }
    return sweep;
  }
  // Series of the given sweep counts in one group after another, each sweep
  // with `traces` traces.
  void Build(const std::vector<std::vector<int32_t>>& groups, int32_t traces) {
    bool first = true;
    int32_t n = 0;
    for (const std::vector<int32_t>& sweeps : groups) {
      // The first group is the empty one the trees were made with.
      void* group = first ? Get_Tree(Trees().DataRoot, 1) : Group();
      first = false;
      for (int32_t count : sweeps) {
        const std::string label = "S" + std::to_string(++n);
        void* series = Series(group, label.c_str());
        for (int32_t w = 0; w < count; ++w) {
          void* sweep = Sweep(series, traces);
          const std::string name = "Swp" + std::to_string(w + 1);
          Assign_Strings(static_cast<SweepRecord*>(sweep)->Label, ConstStringRef(name.c_str(), int32_t(name.size())));
        }
      }
    }
  }
  void* At(std::initializer_list<int32_t> path) {
    void* node = Trees().DataRoot;
    for (int32_t n : path) node = Get_Tree(node, n);
    return node;
  }
  // The file is open and the window shows its tree from the root's first group.
  void Show() {
    FileOpenedOrMerged_TreeProcs();
    NewSelection_TreeProcs(At({1}), false);
    ShowWindow_TreeProcs();
    BringToFront_TreeProcs();
    Run();
  }

  static TreeViewDescriptor* View() { return static_cast<TreeViewDescriptor*>(Trees().TreeDisplay); }

  // Runs the event loop until every posted input is used.
  static inline bool Stop = false;
  static void Filter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool fromLoop) {
    EventRecord pending;
    if (fromLoop && code == 0 && !EventAvail_UiEvents(EveryEvent_UiEvents, pending)) Stop = true;
  }
  // Text a person types only once they see the text line open.
  static inline std::string TypeWhileEditing;
  static void EditingDisplay(double) {
    if (!Editting_LineEditor || TypeWhileEditing.empty()) return;
    PostText_UiEvents(TypeWhileEditing);
    TypeWhileEditing.clear();
  }
  // The loop runs on the front window, as the person left it.
  void Run() {
    Stop = false;
    DialogRecord* front = nullptr;
    if (!FrontDialog_ModDialog(front) || front == nullptr) front = &Dialog_TreeDialog;
    if (!TypeWhileEditing.empty()) InstallBackend_UiEvents(InputBackend{EditingDisplay});
    Execute_ModDialogLoop(front->terminal, front, Filter, Stop);
    InstallBackend_UiEvents(InputBackend{nullptr});
    TypeWhileEditing.clear();
  }

  static GfxPoint Global(const DialogRecord* d, int32_t h, int32_t v) {
    int32_t gh = 0, gv = 0;
    LocalToGlobal_ModDialogTools(const_cast<DialogRecord*>(d), h, v, gh, gv);
    return GfxPoint{int16_t(gv), int16_t(gh)};
  }
  // The middle of an item of the Replay window.
  static GfxPoint Middle(int32_t item) {
    const GfxRect& f = ItemVector_TreeDialog[item]->frame;
    return Global(&Dialog_TreeDialog, (f.left + f.right) / 2, (f.top + f.bottom) / 2);
  }
  // The middle of the box at (level, row) of the tree view, on the screen.
  static GfxPoint Box(int32_t level, int32_t row) { return TreeBox(*View(), level, row); }
  // A click well after the one before it: never part of a double click.
  static void Click(GfxPoint p, uint16_t modifiers = 0) {
    Advance_SysClock(1.0);
    PostMouseMove_UiEvents(p.h, p.v, modifiers);
    PostClick_UiEvents(p.h, p.v, modifiers);
  }
  static void DoubleClick(GfxPoint p) {
    Click(p);
    PostClick_UiEvents(p.h, p.v, 0);
  }
  static void Key(uint8_t code, char character = 0, uint16_t modifiers = 0) {
    PostKey_UiEvents(code, character, modifiers);
  }
  // Chooses entry k (1..) of a list item of the window as a person does:
  // pressed, the pointer onto the entry of the open popup, released.
  static void Choose(DialogRecord* d, int32_t item, int32_t k) {
    const DialogItem& it = *d->items[item];
    constexpr int32_t entryHeight = 18, topBorder = 1;
    const GfxPoint anchor = Global(d, it.frame.left, it.frame.top + it.textV - 12);
    const int32_t current = int32_t(*static_cast<const uint8_t*>(it.valueAddress));
    const int32_t count = CountMenuItems_UiMenus(it.specific.list.menu);
    GfxRect screen{};
    GetBounds_UiScreen(screen);
    const int32_t height = topBorder + count * entryHeight + 1;
    int32_t top = anchor.v - (topBorder + current * entryHeight);
    if (top + height > screen.bottom) top = screen.bottom - height;
    if (top < MenuBarHeight_UiMenus) top = MenuBarHeight_UiMenus;
    const GfxPoint entry{int16_t(top + topBorder + (k - 1) * entryHeight + entryHeight / 2), int16_t(anchor.h + 30)};
    const GfxPoint press = Global(d, it.frame.left + 20, (it.frame.top + it.frame.bottom) / 2);
    PostMouseMove_UiEvents(press.h, press.v, 0);
    PostMouseDown_UiEvents(press.h, press.v, 0);
    PostMouseMove_UiEvents(entry.h, entry.v, 0);
    PostMouseUp_UiEvents(entry.h, entry.v, 0);
  }
  static bool NotebookHas(const std::string& text) {
    for (const std::string& line : NotebookLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static std::string SavePng(const DialogRecord& d, const std::string& file) {
    EXPECT_EQ(SavePNG_Gfx(GetWindowPort_UiWindows(d.macWindow), file.c_str()), 0);
    return file;
  }
  static std::string RunPython(const std::string& script, const std::string& arguments) {
    std::string folder = QUORIX_TEST_DATA;  // the tests' folder is the one above it
    folder = folder.substr(0, folder.rfind('/'));
    const std::string command = "/usr/bin/python3 '" + folder + "/" + script + "' " + arguments;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "cannot run " + script;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    if (status != 0) output += "exit " + std::to_string(status);
    return output;
  }
};

}  // namespace world
