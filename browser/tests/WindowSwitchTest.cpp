/*
 * Checks the window-switch table: registering named procedures in entries 0 to 31, finding an
 * entry by name, running entries through function keys and menu items, showing function keys in
 * the menu item texts, and the checks made before a window is shown or left. SetUp re-initialises
 * the buffer, terminal, mouse, menu, storage and switch modules and the scripted UI responder
 * before every test, so entries, menus, function keys and answers never carry over. RunA, RunB and
 * RunC push 0, 1 and 2 into Ran, so which procedures a call ran, and in what order, compares as
 * one vector.
 */
#include "browser/WindowSwitch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/Mouse.h"
#include "dialogs/DialogUt.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/tests/StimTrees.h"
#include "stimulus/PgfPool.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "terminal/TermWindow.h"

namespace {

// Every procedure a test runs appends its number here; SetUp and each function-key case clear it.
std::vector<int> Ran;
void RunA() { Ran.push_back(0); }
void RunB() { Ran.push_back(1); }
void RunC() { Ran.push_back(2); }

struct WindowSwitchTest : ::testing::Test {
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    // Keeps notebook lines off standard output; they still reach the notebook buffer that
    // LastNotebookLine reads.
    EchoToStdout_TermIO = false;
    InitModule_Mouse();
    // Menus created by an earlier test are deleted before the menu module is initialised again, so
    // each test sees only its own menus.
    for (int16_t h = 1; h <= MaxMenus_ModMenus; ++h) {
      int16_t handle = h;
      if (Info_ModMenus[h].menu != 0) DeleteMenu_ModMenus(handle);
    }
    InitModule_ModMenus();
    CombinedNames_MacEnv = false;
    InitModule_StimBase();
    InitModule_WindowSwitch();
    Reset_UiResponder();
    Ran.clear();
  }
  static std::string ItemText(int16_t menu, int16_t item) {
    char text[80];
    GetItemText_ModMenus(menu, item, text);
    return text;
  }
  // The messages of every question the scripted responder was asked since its last reset, in the
  // order asked.
  static std::vector<std::string> Questions() {
    std::vector<std::string> texts;
    for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
    return texts;
  }
  // Uses the record count as the record number to get the last record of "/Shell/List"; gives an
  // empty string while that buffer does not exist.
  static std::string LastNotebookLine() {
    BufferDescriptor* list = Lookup_Buffer("/Shell/List");
    char line[256] = "";
    if (list != nullptr) Get_BufferText(list, RecordCount_BufferText(list), line);
    return line;
  }
};

// Indices -1 and 32 lie outside the table and are ignored, so their names are never found; a long
// name keeps its first 31 characters, ending in "than", and appending entry 32's target leaves the
// text as it was.
TEST_F(WindowSwitchTest, RegistersOnlyEntriesZeroToThirtyOneAndKeepsThirtyOneCharacters) {
  SetSwitchProc_WindowSwitch(-1, "Below", nullptr, RunA);
  SetSwitchProc_WindowSwitch(32, "Above", nullptr, RunA);
  SetSwitchProc_WindowSwitch(31, "A name that is much longer than thirty-one characters", nullptr, RunB);
  EXPECT_EQ(std::string(SwitchList_WindowSwitch[31].name), "A name that is much longer than");
  EXPECT_EQ(StringToTarget_WindowSwitch("Below"), -1);
  EXPECT_EQ(StringToTarget_WindowSwitch("Above"), -1);
  char text[80] = "to ";
  AppendTarget_WindowSwitch(31, text);
  AppendTarget_WindowSwitch(32, text);
  EXPECT_EQ(std::string(text), "to A name that is much longer than");
}

// Lookup ignores case, and with two entries of the same name the lower index wins: "notebook"
// finds entry 1, not entry 2.
TEST_F(WindowSwitchTest, NamesAreFoundIgnoringCaseFirstIndexWins) {
  SetSwitchProc_WindowSwitch(0, "Control Window", nullptr, RunA);
  SetSwitchProc_WindowSwitch(1, "Notebook", nullptr, RunB);
  SetSwitchProc_WindowSwitch(2, "NOTEBOOK", nullptr, RunC);
  EXPECT_EQ(StringToTarget_WindowSwitch("notebook"), 1);
  // An unknown name, and the empty name of a free entry, name no entry.
  EXPECT_EQ(StringToTarget_WindowSwitch("Oscilloscope"), -1);
  EXPECT_EQ(StringToTarget_WindowSwitch(""), -1);
}

// Function-key codes run from 25 for F1, so 29 is F5 and 39 is F15; a handled key's code becomes
// 1, and an unhandled one is left for the caller.
TEST_F(WindowSwitchTest, FunctionKeysRunTheFirstAssignedEntry) {
  SetSwitchProc_WindowSwitch(0, "First", nullptr, RunA);
  SetSwitchProc_WindowSwitch(1, "Second", nullptr, RunB);
  SetSwitchProc_WindowSwitch(2, "Third", nullptr, RunC);
  State_StimBase.FunctionKeys[1] = 5;
  State_StimBase.FunctionKeys[2] = 5;
  State_StimBase.FunctionKeys[0] = 15;
  struct Case {
    uint8_t code;
    bool handled;
    uint8_t after;
    std::vector<int> ran;
  };
  const Case cases[] = {
      {29, true, 1, {1}},  // F5: entries 1 and 2 share it; the lower index runs
      {39, true, 1, {0}},  // F15
      {30, false, 30, {}}, // F6: nothing assigned, the key stays for the dialogs
      {24, false, 24, {}}, // keypad code below F1
      {40, false, 40, {}}, // Home
  };
  for (const Case& c : cases) {
    Ran.clear();
    // The call changes the code it is given, so a copy is passed and compared afterwards.
    uint8_t code = c.code;
    EXPECT_EQ(ExecFunctionKey_WindowSwitch(code), c.handled) << int(c.code);
    EXPECT_EQ(code, c.after) << int(c.code);
    EXPECT_EQ(Ran, c.ran) << int(c.code);
  }
}

// Registering ToTarget_WindowSwitch acts as a marker: the table stores a procedure of that entry's
// own instead, distinct from every other entry's, which asks about that entry's window.
TEST_F(WindowSwitchTest, EveryEntryWithTheMarkerSwitchesToItsOwnWindow) {
  // Dialogs that were never opened: the fixed target names its own entry.
  DialogRecord windows[Entries_WindowSwitch]{};
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i) {
    const std::string name = "Window " + std::to_string(i);
    SetSwitchProc_WindowSwitch(i, ConstStringRef(name.c_str(), int32_t(name.size())), &windows[i], ToTarget_WindowSwitch);
  }
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i) {
    EXPECT_NE(SwitchList_WindowSwitch[i].proc, ToTarget_WindowSwitch) << i;
    for (int32_t j = 0; j < i; ++j) EXPECT_NE(SwitchList_WindowSwitch[i].proc, SwitchList_WindowSwitch[j].proc);
  }
  // The first and last entries, and the entries on both sides of 23/24.
  for (int32_t i : {0, 23, 24, 31}) {
    Reset_UiResponder();
    SwitchList_WindowSwitch[i].proc();
    ASSERT_EQ(Asked_UiResponder().size(), 1u) << i;
    EXPECT_EQ(Asked_UiResponder()[0].message, "The Window \"Window " + std::to_string(i) + "\" is not yet activated!");
  }
}

// While acquiring, the not-yet-activated message becomes a notebook line instead of a question.
TEST_F(WindowSwitchTest, AWindowNotYetBuiltIsReportedInTheNotebookWhileAcquiring) {
  SetSwitchProc_WindowSwitch(3, "Replay", nullptr, ToTarget_WindowSwitch);
  State_StimBase.Acquiring = true;
  SwitchList_WindowSwitch[3].proc();
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_NE(LastNotebookLine().find("The Window \"Replay\" is not yet activated!"), std::string::npos);
}

// Item 1 is the menu's own "Hide All", so switch entries start at item 2 and entry k is item k +
// 2.
TEST_F(WindowSwitchTest, MenuItemsShowFunctionKeysUnlessTheyHaveACommandKey) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "Windows");
  AppendItem_ModMenus(menu, "Hide All");
  SetSwitchProc_WindowSwitch(0, "Potentiostat", nullptr, RunA);
  SetSwitchProc_WindowSwitch(1, "I/O Control", nullptr, RunB);
  SetSwitchProc_WindowSwitch(2, "Notebook", nullptr, RunC);
  AppendSwitchMenu_WindowSwitch(menu);
  ASSERT_EQ(FirstSwitchItem_WindowSwitch, 2);
  ASSERT_EQ(CountItems_ModMenus(menu), 4);
  // Room for the longest name with "  (F12)": "Potentiostat" + 5 blanks.
  EXPECT_EQ(ItemText(menu, 2), "Potentiostat     ");
  EXPECT_EQ(ItemText(menu, 3), "I/O Control      ");

  SetCommandKey_ModMenus(menu, 4, 'L');
  // Entry 0 gets F1, entry 1 none (0), and entry 2 gets F12, which its command key keeps out of
  // its text.
  State_StimBase.FunctionKeys[0] = 1;
  State_StimBase.FunctionKeys[1] = 0;
  State_StimBase.FunctionKeys[2] = 12;
  AssignFunctionKeys_WindowSwitch();
  // An assigned key follows the name after two blanks, and an entry without a key shows its bare
  // name.
  EXPECT_EQ(ItemText(menu, 2), "Potentiostat  (F1)");
  EXPECT_EQ(ItemText(menu, 3), "I/O Control");
  EXPECT_EQ(ItemText(menu, 4), "Notebook         ");  // its command key keeps it plain

  // The items run their entries' procedures.
  ExecuteMenuProc_ModMenus(menu, 3);
  EXPECT_EQ(Ran, std::vector<int>{1});
  // The key file learns which items are switch entries.
  int32_t entry = -1;
  // Maps an item back to its entry: item 3 is entry 1, while item 1 ("Hide All") and item 5, past
  // the last entry, are not entries.
  EXPECT_TRUE(Hook_SwitchEntry_WindowSwitch(menu, 3, entry));
  EXPECT_EQ(entry, 1);
  EXPECT_FALSE(Hook_SwitchEntry_WindowSwitch(menu, 1, entry));
  EXPECT_FALSE(Hook_SwitchEntry_WindowSwitch(menu, 5, entry));

  // Renaming rewrites the entry's item: with its command key the text is the bare new name, while
  // entry 0 keeps its "  (F1)" suffix.
  ChangeItemText_WindowSwitch(2, "Journal");
  EXPECT_EQ(ItemText(menu, 4), "Journal");
  ChangeItemText_WindowSwitch(0, "Zento");
  EXPECT_EQ(ItemText(menu, 2), "Zento  (F1)");
}

// With no stimulation tree, the pulse-generator switch and the replay switch both refuse with the
// same single question.
TEST_F(WindowSwitchTest, ThePulseGeneratorNeedsASequenceToBeShown) {
  InitModules_PgfDialog();
  for (NoProc_Type toPgf : {ToPGF_WindowSwitch, ToReplayPGF_WindowSwitch}) {
    Reset_UiResponder();
    toPgf();
    EXPECT_EQ(Questions(), std::vector<std::string>{"The Stimulation Tree is empty!"});
  }
}

// With a one-node tree "A" in the pool and the pulse-generator dialog active, leaving asks one
// question; the scripted default answer, Continue, keeps the window, so the switch is refused.
TEST_F(WindowSwitchTest, SwitchingAwayAsksThePulseGeneratorWhoseSequenceHasErrors) {
  InitModule_Alert();
  InitModules_PgfDialog();
  PgfPoolTree_PgfBase = world::MakeStimTree("PgfPool", {"A"}, PgfPoolRoot_PgfBase);
  CheckingEnabled_PgfBase = false;
  Dialog_PgfDialog.isActive = true;
  PushAnswer_UiResponder(ScriptedAnswer{});  // Continue: stay and fix it
  EXPECT_FALSE(AllowToSwitch_WindowSwitch());
  ASSERT_EQ(Questions().size(), 1u);
  // rfind at position 0 checks only that the message starts with this text; more may follow.
  EXPECT_EQ(Questions()[0].rfind("Errors in Sequence prevent switching window!", 0), 0u);

  // The notebook's own poll loop switches without asking.
  Reset_UiResponder();
  InPollLoop_TermWindow = true;
  EXPECT_TRUE(AllowToSwitch_WindowSwitch());
  InPollLoop_TermWindow = false;
  EXPECT_TRUE(Asked_UiResponder().empty());
  // Resets the dialog record and the pool so later tests do not start with an active dialog or a
  // built tree.
  ClearRecord_ModDialogUt(&Dialog_PgfDialog);
  Shutdown_PgfPool();
}

// A locked configuration, a running protocol or an acquisition each refuse the Configuration
// window with one alert line in the notebook and no question; both busy cases share one text,
// which ends in a blank.
TEST_F(WindowSwitchTest, TheConfigurationIsRefusedWhileLockedOrBusy) {
  struct Case {
    bool locked, protocol, acquiring;
    const char* line;
  };
  const Case cases[] = {
      {true, false, false, "Cannot open Configuration Window: Configuration is locked."},
      {false, true, false, "Cannot open Configuration Window: still executing or acquiring... "},
      {false, false, true, "Cannot open Configuration Window: still executing or acquiring... "},
  };
  for (const Case& c : cases) {
    State_StimBase.ConfigLocked = c.locked;
    State_StimBase.ProtocolRunning = c.protocol;
    State_StimBase.Acquiring = c.acquiring;
    // AlertLines_TermIO counts the alert lines written, so the difference shows exactly one per
    // refusal.
    const int32_t before = AlertLines_TermIO;
    ToSetup_WindowSwitch();
    EXPECT_EQ(AlertLines_TermIO, before + 1) << c.line;
    EXPECT_NE(LastNotebookLine().find(c.line), std::string::npos) << c.line;
  }
  EXPECT_TRUE(Asked_UiResponder().empty());
}

}  // namespace
