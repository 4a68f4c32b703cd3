/*
 * Tests the menu procedures by driving them through a scripted UI responder, then checking
 * settings, alerts, file bytes, window order and tree state. Answers are queued before each call
 * and used in push order, so alert dismissals must be queued between retries. MenuProcsTest sets
 * the program kind, turns amplifier-only off and initializes the modules before each test;
 * KeyFileTest then adds a Windows menu with two switch entries. Module globals such as
 * Settings_Setup and State_StimBase are shared across cases, so loops reset the fields they check.
 */
#include "app/MenuProcs.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/MainMenus.h"
#include "app/tests/MenuWorld.h"
#include "appenv/ModMenus.h"
#include "browser/WindowSwitch.h"
#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "display/OsciDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/tests/StimTrees.h"
#include "remote/MacrosTools.h"
#include "stimulus/PgfPool.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

using namespace world;

namespace {

namespace fs = std::filesystem;

// Keeps only alert messages, in the order they were asked, so prompts do not show up when a test
// compares the exact sequence of alerts.
std::vector<std::string> Alerts() {
  std::vector<std::string> texts;
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.question.kind == QuestionKind::alert) texts.push_back(q.message);
  return texts;
}

// One answer carries both texts, filling the two fields of the trace-count prompt in order.
void AnswerTraceCounts(const std::string& first, const std::string& second) {
  ScriptedAnswer answer{};
  answer.texts = {first, second};
  PushAnswer_UiResponder(answer);
}
// An empty answer dismisses one alert; each rejected trace pair needs one of these before the next
// pair.
void AnswerAlert() { PushAnswer_UiResponder(ScriptedAnswer{}); }

// Binary mode returns line endings untranslated, which the "\r\n" case needs.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// LineEndMode_IOBase is a module global that format tests change, so it is set back to 2 (LF) in
// both SetUp and TearDown.
class MenuProcsTest : public MenuWorld {
 protected:
  void SetUp() override {
    MenuWorld::SetUp();
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = false;
    InitModule_StimBase();
    InitModule_SetupProcs();
    InitModule_MainMenus();
    InitModule_WindowSwitch();
    InitModule_MacrosTools();
    InitModule_OsciDialog();
    LineEndMode_IOBase = 2;
  }
  void TearDown() override {
    Shutdown_OsciDialog();
    LineEndMode_IOBase = 2;
    MenuWorld::TearDown();
  }
};

// Third case, traced: 33 is over 32, 5/5 are equal, 0 is under 1, -1 is under 0, 33 is over 32
// again, and 4/0 is accepted, giving five alerts and 4 and 0. A second trace of 0 means none.
TEST_F(MenuProcsTest, TraceCountsAreAskedUntilValid) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> answers;
    std::vector<std::string> alerts;
    int16_t first, second;
  };
  const Case cases[] = {
      {{{"1", "0"}}, {}, 1, 0},
      {{{"32", "31"}}, {}, 32, 31},
      {{{"33", "1"}, {"5", "5"}, {"0", "3"}, {"2", "-1"}, {"4", "33"}, {"4", "0"}},
       {"Trace indexes cannot be > 32 !", "The first and second trace cannot be the same.",
        "The index of the first Trace cannot be < 1 !", "The index of the second Trace cannot be < 0 !",
        "Trace indexes cannot be > 32 !"},
       4,
       0},
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    // These start values differ from every accepted result, so a pair that is never stored shows
    // up as a mismatch.
    Settings_Setup.ExpTrace1 = 1;
    Settings_Setup.ExpTrace2 = 2;
    for (size_t i = 0; i < c.answers.size(); ++i) {
      if (i > 0) AnswerAlert();
      AnswerTraceCounts(c.answers[i].first, c.answers[i].second);
    }
    EXPECT_TRUE(SetPulseTraces_MenuProcs());
    EXPECT_EQ(Alerts(), c.alerts);
    EXPECT_EQ(Settings_Setup.ExpTrace1, c.first);
    EXPECT_EQ(Settings_Setup.ExpTrace2, c.second);
    // Zero pending answers proves the procedure asked exactly as many times as answers were
    // queued.
    EXPECT_EQ(PendingAnswers_UiResponder(), 0);
  }
}

// Cancelling the first prompt asks once and keeps 3 and 7; the prompt is checked for its title and
// both field labels.
TEST_F(MenuProcsTest, TraceCountPromptNamesItsFieldsAndCancelKeepsValidValues) {
  Settings_Setup.ExpTrace1 = 3;
  Settings_Setup.ExpTrace2 = 7;
  PushCancel_UiResponder();
  EXPECT_TRUE(SetPulseTraces_MenuProcs());
  EXPECT_EQ(Settings_Setup.ExpTrace1, 3);
  EXPECT_EQ(Settings_Setup.ExpTrace2, 7);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  const std::string& prompt = Asked_UiResponder()[0].message;
  for (const char* text : {"Enter Trace Count of 1. and 2. Trace", "Trace Count of 1. Trace (1..32)",
                           "Trace Count of 2. Trace (none=0)"})
    EXPECT_NE(prompt.find(text), std::string::npos) << text;
}

// Items apply in order from the start state and only the end state is checked: {2,1} ends with "
// ", and {5,5} toggles headers on and off again. For line ends, 6 sets 0, 8 sets 1 and 7 sets 2,
// in both the settings and the IO module.
TEST_F(MenuProcsTest, ASCIIFormatItems) {
  struct Case {
    std::vector<int16_t> items;
    const char* separator;
    bool headers;
    uint8_t lineEnd;
  };
  // Start: comma separator, no headers, LF.
  const Case cases[] = {
      {{1}, "  ", false, 2},
      {{2}, ", ", false, 2},
      {{3}, "\t ", false, 2},
      {{2, 4}, "  ", false, 2},
      {{2, 1}, "  ", false, 2},
      {{5}, ", ", true, 2},
      {{5, 5}, ", ", false, 2},
      {{6}, ", ", false, 0},
      {{8}, ", ", false, 1},
      {{6, 7}, ", ", false, 2},
  };
  for (const Case& c : cases) {
    Assign_Strings(Settings_Setup.ASCIISeparator, ", ");
    Settings_Setup.ASCIIHeaders = false;
    Settings_Setup.LineEndMode = 2;
    LineEndMode_IOBase = 2;
    for (int16_t item : c.items) {
      SelectedItem_ModMenus = item;
      EXPECT_TRUE(SetASCIIFormat_MenuProcs());
    }
    // The separator is a counted string, so it is built from its length rather than read up to a
    // terminator.
    const std::string separator(Settings_Setup.ASCIISeparator,
                                size_t(Length_Strings(Settings_Setup.ASCIISeparator)));
    // The last item is streamed so a failure names the case.
    EXPECT_EQ(separator, c.separator) << c.items.back();
    EXPECT_EQ(Settings_Setup.ASCIIHeaders, c.headers) << c.items.back();
    EXPECT_EQ(Settings_Setup.LineEndMode, c.lineEnd) << c.items.back();
    EXPECT_EQ(LineEndMode_IOBase, c.lineEnd) << c.items.back();
  }
}

// Each item changes the line end written by the next file opened: 6 gives CR, 7 LF, 8 CRLF.
TEST_F(MenuProcsTest, LineEndFormatAppliesToTheNextTextFile) {
  struct Case {
    int16_t item;
    const char* ending;
  };
  const Case cases[] = {{6, "\r"}, {7, "\n"}, {8, "\r\n"}};
  for (const Case& c : cases) {
    SelectedItem_ModMenus = c.item;
    SetASCIIFormat_MenuProcs();
    const std::string path = (folder / "export.txt").string();
    ByteFile file{};
    ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, uint16_t(ModeWrite_IOBase | ModeCreate_IOBase), file));
    // 3 is the byte length of "1 2"; WriteLine_IOBytes then appends the current line ending.
    int32_t count = 3;
    ASSERT_TRUE(WriteLine_IOBytes(file, count, "1 2"));
    ASSERT_TRUE(Close_IOBytes(file));
    EXPECT_EQ(FileBytes(path), std::string("1 2") + c.ending) << c.item;
  }
}

// Replaces the oscilloscope's draw procedure so a redraw can be counted without drawing anything.
int oscilloscopeDrawings = 0;
void CountDrawing() { ++oscilloscopeDrawings; }

// With either reload value, test-pulse mode 1 clears LastValid and draws nothing, while mode 0
// keeps LastValid and draws exactly once.
TEST_F(MenuProcsTest, RepaintRedrawsUnlessTheTestPulseRuns) {
  Settings_Setup.OsciShow = true;
  ASSERT_TRUE(Initialize_OsciDialog());
  Dialog_OsciDialog.drawProc = CountDrawing;
  for (bool reload : {false, true}) {
    oscilloscopeDrawings = 0;
    Settings_Setup.TestPulseMode = 1;
    State_StimBase.Trees.LastValid = true;
    Repaint_MenuProcs(reload);
    EXPECT_FALSE(State_StimBase.Trees.LastValid);
    EXPECT_EQ(oscilloscopeDrawings, 0);

    Settings_Setup.TestPulseMode = 0;
    State_StimBase.Trees.LastValid = true;
    Repaint_MenuProcs(reload);
    EXPECT_TRUE(State_StimBase.Trees.LastValid);
    EXPECT_EQ(oscilloscopeDrawings, 1);
  }
}

TEST_F(MenuProcsTest, ZoomInBringsTheOscilloscopeForwardUnlessAmplifierOnly) {
  InstallNotebook(false);
  Settings_Setup.OsciShow = true;
  ASSERT_TRUE(Initialize_OsciDialog());
  // Opened after the oscilloscope, so this dialog is in front when ZoomIn runs.
  DialogRecord* other = Open<0>("Other", "Other");
  ASSERT_NE(other, nullptr);

  AmplOnly_StimBase = true;
  ZoomIn_MenuProcs();
  EXPECT_EQ(FrontWindow_UiWindows(), other->macWindow);

  AmplOnly_StimBase = false;
  ZoomIn_MenuProcs();
  EXPECT_EQ(FrontWindow_UiWindows(), Dialog_OsciDialog.macWindow);
}

// With no current series the call fails and RefSeries stays null. A zeroed, 8-aligned buffer then
// serves as the series; only its address is compared.
TEST_F(MenuProcsTest, ReferenceSeriesIsTheCurrentSeries) {
  TreeHandle& trees = State_StimBase.Trees;
  EXPECT_FALSE(SetRefSeries_MenuProcs());
  EXPECT_EQ(trees.RefSeries, nullptr);
  alignas(8) unsigned char series[64] = {};
  trees.Series = reinterpret_cast<TreeNodeHeader*>(series);
  EXPECT_TRUE(SetRefSeries_MenuProcs());
  EXPECT_EQ(trees.RefSeries, trees.Series);
  RefSeriesOff_MenuProcs();
  EXPECT_EQ(trees.RefSeries, nullptr);
  // Cleared so no pointer to the local buffer stays in the shared tree handle after the test.
  trees.Series = nullptr;
}

// With an empty replay tree the procedure writes a notice to the notebook and leaves both
// marked-only flags off.
TEST_F(MenuProcsTest, ShowMarkedNeedsMarkedTargets) {
  ShowMarked_MenuProcs();
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "There are no Marked Targets in the Replay Tree! ");
  EXPECT_FALSE(State_StimBase.MarkedOnly);
  EXPECT_FALSE(State_StimBase.SweepMarksIgnored);
}

// The pool starts with one sequence and the file's stimulus tree with two, so any copy shows up as
// a second pool entry.
TEST_F(MenuProcsTest, CopyPgfToPoolCopiesTheStimulationOfTheReplayTarget) {
  InitModules_PgfDialog();
  PgfPoolTree_PgfBase = MakeStimTree("PgfPool", {"A"}, PgfPoolRoot_PgfBase);
  void* fileRoot = nullptr;
  TreeDescriptor* fileStim = MakeStimTree("StimBuf.VN", {"Cont", "IV"}, fileRoot);
  TreeHandle& trees = State_StimBase.Trees;
  trees.StimRoot = static_cast<TreeNodeHeader*>(fileRoot);

  // As the program runs today: the Replay window has no tree view, so there
  // is no target; and with a tree view but nothing selected none either.
  int treeView = 0;
  // A null view and a view with nothing selected must both do nothing: no question asked, no pool
  // entry added, no modified flag.
  for (void* view : {static_cast<void*>(nullptr), static_cast<void*>(&treeView)}) {
    trees.TreeDisplay = view;
    CopyToPool_MenuProcs();
    EXPECT_TRUE(Asked_UiResponder().empty());
    EXPECT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), 1);
    EXPECT_FALSE(State_StimBase.PgfModified);
  }

  // A trace selected whose sweep was recorded with the file's second stimulus.
  InitModule_Pulsed();
  TreeDescriptor* data =
      Define_Tree("PulsedBuf.VN", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
  void* node = Create_Tree(data, nullptr);
  // Builds a chain with one node per level under a new root; the level-3 node is the sweep, and
  // its StimCount of 2 names the file's second stimulus.
  for (int32_t level = 1; level < Levels_Pulsed; ++level) {
    node = Create_Tree(data, node);
    if (level == 3) static_cast<SweepRecord*>(node)->StimCount = 2;
  }
  // The deepest node is selected, so the procedure must walk up to the sweep to find the stimulus.
  trees.LastSelection = static_cast<TreeNodeHeader*>(node);
  ScriptedAnswer name{};
  name.texts = {"IV copy"};
  PushAnswer_UiResponder(name);
  CopyToPool_MenuProcs();
  EXPECT_EQ(static_cast<void*>(trees.Stimulation), Get_Tree(fileRoot, 2));
  ASSERT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), 2);
  EXPECT_STREQ(Sequence(PgfPoolRoot_PgfBase, 2)->EntryName, "IV copy");
  // The copy is the file's second template (its validity is the editor's
  // check against a configured board, which this test does not make).
  EXPECT_EQ(Entries_Tree(Sequence(PgfPoolRoot_PgfBase, 2)), Entries_Tree(Get_Tree(fileRoot, 2)));
  EXPECT_TRUE(State_StimBase.PgfModified);

  // Frees the pool and both trees and clears the handle, so no later test sees pointers into freed
  // trees.
  Shutdown_PgfPool();
  Shutdown_Tree(fileStim);
  Shutdown_Tree(data);
  Hook_ClearTreeHandle_TreeTools(trees);
}

// The program name makes the key file "Quorix.key", and the common path carries a trailing slash
// so the file name can be appended directly.
class KeyFileTest : public MenuProcsTest {
 protected:
  int16_t windows = 0;

  void SetUp() override {
    MenuProcsTest::SetUp();
    // The Edit menu first, as in the program: the Windows menu is never the first.
    CreateMenu_TermWindow();
    CreateMenu_ModMenus(windows, "Windows");
    AppendMenu_ModMenus(windows);
    SetSwitchProc_WindowSwitch(0, "Scope", nullptr, NoProc_ModDialogUt);
    SetSwitchProc_WindowSwitch(1, "Notebook", nullptr, NoProc_ModDialogUt);
    AppendSwitchMenu_WindowSwitch(windows);
    Assign_Strings(ProgramName_StimBase, "Quorix");
    Assign_Strings(Settings_Setup.CommonPath, Ref(folder.string() + "/"));
  }

  // Menu text may be padded with trailing spaces; trimming them lets the "  (F1)" suffix be
  // compared exactly.
  std::string SwitchItem(int32_t entry) {
    char text[NameLength_ModMenus];
    GetItemText_ModMenus(windows, int16_t(FirstSwitchItem_WindowSwitch + entry), text);
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(KeyFileTest, SavedKeysAreReadFromTheFolderTheyWereSavedTo) {
  // The key file as "Save Keys" writes it: into the common folder, not the
  // folder the program runs in.
  std::ofstream(folder / "Quorix.key") << "MACRO-FILE 900\n"
                                       << "\n"
                                       << "; MACRO-FILE -> Menu Keys\n"
                                       << "  @  Windows            \"Scope\"                  Key F1\n";
  // The file must be absent from the working folder, or a load from there could pass the test.
  ASSERT_FALSE(fs::exists("Quorix.key")) << fs::current_path();
  // Every key is preset to 5, so the zeros afterwards prove that loading resets keys the file does
  // not name.
  for (int32_t i = 0; i < FunctionKeyEntries_StimBase; ++i) State_StimBase.FunctionKeys[i] = 5;
  DialogRecord* open = Open<0>("Scope", "Scope");
  ASSERT_NE(open, nullptr);
  Log().clear();

  LoadKeyFile_MenuProcs();
  // FunctionKeys is indexed by switch entry and holds the F-key number, 0 meaning none: Scope gets
  // F1 from the file.
  EXPECT_EQ(State_StimBase.FunctionKeys[0], 1);
  for (int32_t i = 1; i < FunctionKeyEntries_StimBase; ++i) EXPECT_EQ(State_StimBase.FunctionKeys[i], 0) << i;
  EXPECT_EQ(SwitchItem(0), "Scope  (F1)");
  EXPECT_EQ(SwitchItem(1), "Notebook");
  EXPECT_EQ(Log(), std::vector<std::string>{"A broadcast 4"});
  EXPECT_TRUE(Alerts().empty());
}

// A user's first start has no key file: it is written with the keys the
// program starts with and read from there, without an alert.
TEST_F(KeyFileTest, AFirstStartWritesTheKeyFileWithTheKeysItStartsWith) {
  // Entry 1 is given F3 before the first load; the file written from the start keys then yields
  // Notebook  (F3), while entry 0 stays 0.
  State_StimBase.FunctionKeys[1] = 3;
  Open<0>("Scope", "Scope");
  Log().clear();
  ASSERT_FALSE(fs::exists(folder / "Quorix.key"));
  LoadKeyFile_MenuProcs();
  EXPECT_TRUE(fs::exists(folder / "Quorix.key"));
  EXPECT_EQ(State_StimBase.FunctionKeys[0], 0);
  EXPECT_EQ(State_StimBase.FunctionKeys[1], 3);
  EXPECT_EQ(SwitchItem(1), "Notebook  (F3)");
  EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
  EXPECT_EQ(Log(), std::vector<std::string>{"A broadcast 4"});

  // The next start reads what the first one wrote.
  State_StimBase.FunctionKeys[1] = 0;
  // Clearing entry 1 before reloading shows that the 3 comes back from the written file and not
  // from memory.
  LoadKeyFile_MenuProcs();
  EXPECT_EQ(State_StimBase.FunctionKeys[1], 3);
  EXPECT_TRUE(Alerts().empty());
}

}  // namespace
