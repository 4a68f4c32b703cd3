#include "remote/MacrosTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "appenv/HelpDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "platform/ui/UiMenus.h"
#include "dialogs/tests/DialogWorld.h"
#include "storage/tests/IOTestFolder.h"

namespace {

std::string Written(uint8_t code, char character, uint8_t modifiers, bool any, bool front, bool quoted) {
  char text[80] = "";
  AppendKey_MacrosTools(code, character, modifiers, any, front, quoted, text);
  return text;
}

struct Decoded {
  uint8_t code;
  char character;
  uint8_t modifiers;
  bool any;
  bool front;
  bool assigned;
};

Decoded Read(const std::string& text) {
  Decoded d{};
  DecodeKey_MacrosTools(world::Ref(text), 0, d.code, d.character, d.modifiers, d.any, d.front, d.assigned);
  return d;
}

TEST(MacrosTools, KeyDescriptionsAreWrittenInTheirNotation) {
  struct Case {
    uint8_t code;
    char character;
    uint8_t modifiers;
    bool any, front, quoted;
    const char* text;
  };
  const Case cases[] = {
      {29, 0, 0, false, true, false, "F5"},
      {36, 0, 2, false, true, false, "F12 shift"},
      {2, 's', 9, false, true, false, "Char s command option"},
      {2, 's', 9, true, true, false, "Char S any"},
      {2, 9, 0, false, true, false, "Char I"},
      {2, 3, 0, false, true, true, "\"^C\""},
      {2, 'k', 0, false, true, true, "\"k\""},
      {2, 13, 1, false, true, false, "RETURN command"},
      {40, 0, 0, false, false, false, "HOME back"},
      {47, 0, 16, false, true, false, "DeleteRight control"},
      // No key: nothing at all, not even the modifier words.
      {2, 0, 1, false, true, false, ""},
      {1, 'a', 1, false, true, false, ""},
      {48, 0, 2, false, true, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written(c.code, c.character, c.modifiers, c.any, c.front, c.quoted), c.text) << c.text;
}

TEST(MacrosTools, KeyDescriptionsAreReadBack) {
  struct Case {
    const char* text;
    Decoded expected;
  };
  const Case cases[] = {
      {"F12 SHIFT", {36, 0, 2, false, true, true}},
      {"f16", {25, 0, 0, false, true, true}},  // matched as a prefix: F1
      {"  CHARACTER x", {2, 'x', 0, false, true, true}},
      {"Char s command option", {2, 's', 9, false, true, true}},
      {"Char I CONTROL", {2, 9, 16, false, true, true}},
      {"Char I", {2, 'I', 0, false, true, true}},
      {"\"a\"", {2, 'a', 0, false, true, true}},
      {"\"A\"", {2, 'A', 2, false, true, true}},
      {"\"^c\"", {2, 3, 16, false, true, true}},
      {"HOME BACK", {40, 0, 0, false, false, true}},
      {"PAGEUP NOW SHIFT", {42, 0, 0, false, true, true}},
      {"code 65 any", {2, 'A', 0, true, true, true}},
      {"Numeric- option", {18, 0, 8, false, true, true}},
      {"NumericClear", {21, 0, 0, false, true, true}},
      {"DeleteLeft", {46, 0, 0, false, true, true}},
      {"ENTER", {17, 0, 0, false, true, true}},
      {"END", {41, 0, 0, false, true, true}},
      {"Tab", {0, 0, 0, false, true, false}},
      {"CHAR", {0, 0, 0, false, true, true}},
  };
  for (const Case& c : cases) {
    const Decoded d = Read(c.text);
    EXPECT_EQ(d.code, c.expected.code) << c.text;
    EXPECT_EQ(d.character, c.expected.character) << c.text;
    EXPECT_EQ(d.modifiers, c.expected.modifiers) << c.text;
    EXPECT_EQ(d.any, c.expected.any) << c.text;
    EXPECT_EQ(d.front, c.expected.front) << c.text;
    EXPECT_EQ(d.assigned, c.expected.assigned) << c.text;
  }
}

class MacrosWorld : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  int32_t table[KeyEntries_MacrosTools];

  void SetUp() override {
    world::DialogWorld::SetUp();
    // No menu of an earlier test is left to be found by name.
    ClearMenuBar_UiMenus();
    InitModule_ModMenus();
    InitModule_MacrosTools();
    for (int32_t& k : table) k = 7;
  }

  // A menu "Windows" with the items "Amplifier" and "Notebook".
  static int16_t WindowsMenu() {
    int16_t menu = 0;
    CreateMenu_ModMenus(menu, "Windows");
    AppendItem_ModMenus(menu, "Amplifier");
    AppendItem_ModMenus(menu, "Notebook");
    AppendMenu_ModMenus(menu);
    return menu;
  }
};

TEST_F(MacrosWorld, KeyFileSetsFunctionKeysMenuKeysAndItemKeys) {
  const int16_t menu = WindowsMenu();
  char amplifier[80] = "";
  char notebook[80] = "";
  char menuName[80] = "";
  GetItemName_ModMenus(menu, 1, amplifier);
  GetItemName_ModMenus(menu, 2, notebook);
  GetMenuName_ModMenus(menu, menuName);
  ASSERT_NE(world::Open<0>("Dlg", "DlgID"), nullptr);

  const std::string path = folder / "Quorix.key";
  WriteFileText(path, std::string("MACRO-FILE 900\n\n; MACRO-FILE -> Menu Keys\n") + "  @  " + menuName +
                          "  \"" + notebook + "\"  Key F3\n" + "  @  " + menuName + "  \"" + amplifier +
                          "\"  Key \"k\"\n" + ";  @  " + menuName + "  \"" + amplifier + "\"  Key F9\n\n" +
                          "; DlgID -> Dlg\n  DlgID  Press                 Key Char x command back\n");
  ASSERT_TRUE(LoadKeys_MacrosTools(world::Ref(path), table, KeyEntries_MacrosTools - 1, true));

  // Only the notebook's entry has a function key; the comment line sets none.
  for (int32_t i = 0; i < KeyEntries_MacrosTools; ++i) EXPECT_EQ(table[i], i == 1 ? 3 : 0) << i;
  char key = 0;
  GetCommandKey_ModMenus(menu, 1, key);
  EXPECT_EQ(key, 'k');
  const DialogItem& press = *world::Slot(0).record.items[1];
  EXPECT_EQ(press.keyCode, 2);
  EXPECT_EQ(press.keyChar, 'x');
  EXPECT_EQ(press.keyModifiers, 1);
  EXPECT_FALSE(press.frontOnly);
  EXPECT_TRUE(Asked_UiResponder().empty());
}

TEST_F(MacrosWorld, UnreadableKeyFilesLeaveTheTableAlone) {
  const std::string missing = folder / "Missing.key";
  EXPECT_FALSE(LoadKeys_MacrosTools(world::Ref(missing), table, KeyEntries_MacrosTools - 1, false));
  const std::vector<std::string> lines = world::NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Error reading '" + missing + "':  ", 0), 0u) << lines.back();

  const std::string notMacros = folder / "Other.key";
  WriteFileText(notMacros, "KEYS 900\n  @  Windows  \"Notebook\"  Key F3\n");
  EXPECT_FALSE(LoadKeys_MacrosTools(world::Ref(notMacros), table, KeyEntries_MacrosTools - 1, false));
  for (int32_t k : table) EXPECT_EQ(k, 7);
}

DialogRecord KeysDialog;
DialogItemPtr KeysItems[3];

void FillKeys() {
  FillTextField_ModDialogUt(&KeysDialog, 1, List_ItemKind, "Mode", true, "", 10, 60, 60, 16);
  FillTextField_ModDialogUt(&KeysDialog, 2, Drag_ItemKind, "Gain", true, "", 10, 90, 60, 16);
}

// A second key belongs to list items: for any other kind the line is refused
// with a notebook line, and what the item keeps where a list keeps its second
// key stays as it was.
TEST_F(MacrosWorld, SecondKeysGoToListsOnly) {
  ClearRecord_ModDialogUt(&KeysDialog);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(&KeysDialog, KeysItems, false, false, world::Ref("Keys Window"),
                                           world::Ref("Keys"), 0, 10, 2, 300, 400, 200, 150, 0));
  ASSERT_TRUE(Initialize_ModDialog(&KeysDialog, 0, FillKeys, NoProc_ModDialogUt, false, true, true, true, false,
                                   world::Ref("KeysID")));
  const DragState_ModDialogUt drag = KeysItems[2]->specific.drag;
  ASSERT_EQ(drag.pixelsPerStep, 2);
  ASSERT_EQ(drag.stepThreshold, 50);

  const std::string path = folder / "Quorix.key";
  WriteFileText(path, "MACRO-FILE 900\n  KeysID  Gain  Key2 Code 65\n  KeysID  Mode  Key2 Char m\n");
  ASSERT_TRUE(LoadKeys_MacrosTools(world::Ref(path), table, KeyEntries_MacrosTools - 1, true));
  EXPECT_EQ(KeysItems[1]->specific.list.secondKeyCode, 2);
  EXPECT_EQ(KeysItems[1]->specific.list.secondKeyChar, 'm');
  EXPECT_EQ(KeysItems[2]->specific.drag.pixelsPerStep, 2);
  EXPECT_EQ(KeysItems[2]->specific.drag.stepThreshold, 50);
  EXPECT_EQ(std::memcmp(&KeysItems[2]->specific.drag, &drag, sizeof drag), 0);
  const std::vector<std::string> lines = world::NotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "KeysID Gain: Key2 refused, the item is not a list."), lines.end());
  Shutdown_ModDialog(&KeysDialog);
}

TEST_F(MacrosWorld, ActionsAreHeldWhileRecordingWithoutExecution) {
  struct Case {
    bool recording, executeWhileRecording;
    const char* idName;
    int32_t item;
    bool runs;
  };
  const Case cases[] = {
      {false, false, "Other", 3, true},  {true, true, "Other", 3, true},    {true, false, "Other", 3, false},
      {true, false, "Other", 0, true},   {true, false, "Prot", 12, true},   {true, false, "prot", 12, false},
      {true, false, "Prot", 11, false},
  };
  for (const Case& c : cases) {
    ExecuteWhileRecord_MacrosTools = c.executeWhileRecording;
    SetRecordMode_MacrosTools(c.recording, NoNotify_MacrosTools, NoProc_ModDialogUt, NoProc_ModDialogUt, "Prot", 12);
    EXPECT_EQ(DoExecute_MacrosTools(world::Ref(c.idName), c.item), c.runs) << c.idName << " " << c.item;
    EXPECT_EQ(RecordProc_ModDialogTools != NoRecordProc_ModDialogUt, c.recording);
  }
  SetRecordMode_MacrosTools(false, NoNotify_MacrosTools, NoProc_ModDialogUt, NoProc_ModDialogUt, "", 0);
  // Recording cannot start while a macro is played back.
  PlaybackActive_MacrosTools = true;
  SetRecordMode_MacrosTools(true, NoNotify_MacrosTools, NoProc_ModDialogUt, NoProc_ModDialogUt, "Prot", 12);
  EXPECT_FALSE(RecordingActive_ModDialog);
  PlaybackActive_MacrosTools = false;
}

// What a reference at the front of a line names: the dialog and item, or a
// menu record (item -2) whose value is the item to choose.
struct Named {
  bool found;
  DialogRecord* dialog;
  ItemValueRecord record;
};

Named Resolve(const std::string& line, int32_t start = 0) {
  Named n{false, nullptr, {}};
  n.found = GetDialogItem_MacrosTools(world::Ref(line), start, n.dialog, n.record);
  return n;
}

TEST_F(MacrosWorld, ReferencesNameDialogItemsByNameOrNumber) {
  DialogRecord* dlg = world::Open<0>("Dlg", "DlgID");
  ASSERT_NE(dlg, nullptr);
  // A dialog that was shut names nothing.
  DialogRecord* closed = world::Open<1>("Shut", "ShutID");
  ASSERT_NE(closed, nullptr);
  Shutdown_ModDialog(closed);
  struct Case {
    const char* line;
    bool found;
    int32_t item;
  };
  const Case cases[] = {
      {"DlgID Press", true, 1},        {"dlgid   box  7.5 mV", true, 4},  {"DlgID 3", true, 3},
      // ":" belongs to the reference word; a number beyond the items is a name.
      {"DlgID Box;tip text", true, 4}, {"  DlgID PaneA:", false, 0},      {"DlgID 9", false, 0},
      {"DlgID", false, 0},             {"DlgID Nothing", false, 0},      {"", false, 0},
      {"ShutID Press", false, 0},      {"Dlg Press", false, 0},
  };
  for (const Case& c : cases) {
    const Named n = Resolve(c.line);
    EXPECT_EQ(n.found, c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(n.dialog, dlg) << c.line;
      EXPECT_EQ(n.record.item, c.item) << c.line;
    }
  }
  EXPECT_EQ(Resolve("Nobody Press").dialog, nullptr);
  // A reference further into a line.
  EXPECT_EQ(Resolve("xx DlgID Box", 3).record.item, 4);
  DialogRecord* first = nullptr;
  EXPECT_TRUE(IDtoDialog_MacrosTools(world::Ref("@"), first));
  EXPECT_EQ(first, RootDialog_ModDialogTools.next);
}

TEST_F(MacrosWorld, ReferencesNameMenuItemsByInternalNameOrNumber) {
  const int16_t menu = WindowsMenu();
  char notebook[80] = "";
  char menuName[80] = "";
  GetItemName_ModMenus(menu, 2, notebook);
  GetMenuName_ModMenus(menu, menuName);
  const std::string quoted = std::string("@  ") + menuName + "  \"" + notebook + "\"";
  Named n = Resolve(quoted);
  EXPECT_TRUE(n.found);
  EXPECT_EQ(n.record.item, -2);
  EXPECT_EQ(int16_t(n.record.menu), menu);
  EXPECT_EQ(n.record.value.int32, 2);
  EXPECT_EQ(Resolve(std::string("@ ") + menuName + " 1").record.value.int32, 1);
  // CHECK chooses only an item without its check mark, UNCHECK only one with it.
  CheckItem_ModMenus(menu, 2, true);
  EXPECT_FALSE(Resolve(quoted + " CHECK").found);
  EXPECT_TRUE(Resolve(quoted + " uncheck").found);
  // A quoted key makes a key assignment; a function key chooses nothing.
  n = Resolve(quoted + " KEY \"n\"");
  EXPECT_TRUE(n.found);
  EXPECT_TRUE(n.record.keyAssignment);
  EXPECT_EQ(n.record.character, 'n');
  EXPECT_FALSE(Resolve(quoted + " KEY F4").found);
  EXPECT_EQ(TempFKeys_MacrosTools[1], 4);
  for (const char* line : {"@", "@ Nomenu 1", "@ Windows", "@ Windows \"Missing\""})
    EXPECT_FALSE(Resolve(line).found) << line;
  // The help file's tips go to dialog items only.
  DialogRecord* dialog = nullptr;
  int32_t item = 0;
  EXPECT_FALSE(Hook_GetDialogItem_MacrosTools(world::Ref(quoted), dialog, item));
  ASSERT_NE(world::Open<0>("Dlg", "DlgID"), nullptr);
  EXPECT_TRUE(Hook_GetDialogItem_MacrosTools(world::Ref("DlgID Box"), dialog, item));
  EXPECT_EQ(item, 4);
}

TEST_F(MacrosWorld, CombinedNamesNameAnItemByOneWord) {
  CombinedNames_MacEnv = true;
  InitModule_MacrosTools();
  DialogRecord* dlg = world::Open<2>("Joint", "JointID");
  ASSERT_NE(dlg, nullptr);
  Named n = Resolve("Joint_Box  TRUE");
  EXPECT_TRUE(n.found);
  EXPECT_EQ(n.dialog, dlg);
  EXPECT_EQ(n.record.item, 4);
  EXPECT_FALSE(Resolve("JointID Box").found);
  EXPECT_FALSE(Resolve("Joint_Missing").found);
  Shutdown_ModDialog(dlg);
  CombinedNames_MacEnv = false;
  InitModule_MacrosTools();
}

}  // namespace

// The line of a recorded step: the dialog's ID-name and the item's name, the
// value in the item's own form after the name column; nothing for a dialog
// that is not open, FALSE for what no line can name.
TEST_F(MacrosWorld, RecordedStepsAreWrittenAsLines) {
  DialogRecord* dlg = world::Open<0>("Dlg", "DlgID");
  ASSERT_NE(dlg, nullptr);
  DialogItem* box = dlg->items[4];
  box->isMacroItem = true;
  auto line = [](const ItemValueRecord& r, bool* ok = nullptr) {
    char text[256] = "";
    const bool written = MacroItemToText_MacrosTools(r, text);
    if (ok != nullptr) *ok = written;
    return std::string(text);
  };
  ItemValueRecord r{};
  std::strcpy(r.dialogName, "DLGID");
  r.item = 4;
  r.value.boolean = true;
  // The name column ends at 19, the boolean takes two blanks before it.
  EXPECT_EQ(line(r), std::string("  DlgID  Box") + std::string(7, ' ') + "  TRUE");
  // A real in fixed form: times the scale, 12 places, the unit right behind.
  box->kind = Drag_ItemKind;
  box->valueType = LongRealValue;
  box->numberFormat = 1;
  box->digits = 2;
  box->scale = 1000.0;
  std::strcpy(box->unit, " mV");
  r.value.longReal = 0.5;
  EXPECT_EQ(line(r), std::string("  DlgID  Box") + std::string(7, ' ') + "      500.00mV");
  // A text with a double quote goes between single quotes.
  box->kind = EditText_ItemKind;
  box->valueType = StringValue;
  std::strcpy(r.text, "say \"hi\"");
  EXPECT_EQ(line(r), std::string("  DlgID  Box") + std::string(7, ' ') + "'say \"hi\"'");
  // The line reads back to the same item.
  DialogRecord* found = nullptr;
  ItemValueRecord back{};
  EXPECT_TRUE(GetDialogItem_MacrosTools(world::Ref(line(r)), 0, found, back));
  EXPECT_EQ(found, dlg);
  EXPECT_EQ(back.item, 4);
  bool ok = false;
  box->isMacroItem = false;
  line(r, &ok);
  EXPECT_FALSE(ok);
  r.item = 0;
  line(r, &ok);
  EXPECT_FALSE(ok);
  // A step of a dialog that is closed: TRUE with no line.
  r.item = 4;
  Shutdown_ModDialog(dlg);
  EXPECT_EQ(line(r, &ok), "");
  EXPECT_TRUE(ok);
  // A menu step names the menu and the item's internal name.
  const int16_t menu = WindowsMenu();
  ItemValueRecord m{};
  m.item = -2;
  m.menu = uint32_t(menu);
  m.value.int32 = 2;
  GetMenuName_ModMenus(menu, m.text);
  char notebook[80] = "";
  GetItemName_ModMenus(menu, 2, notebook);
  const std::string menuLine = line(m);
  EXPECT_EQ(menuLine.rfind(std::string("  @  ") + m.text, 0), 0u) << menuLine;
  EXPECT_NE(menuLine.find(std::string("\"") + notebook + "\""), std::string::npos) << menuLine;
  DialogRecord* none = nullptr;
  ItemValueRecord chosen{};
  EXPECT_TRUE(GetDialogItem_MacrosTools(world::Ref(menuLine), 0, none, chosen));
  EXPECT_EQ(chosen.value.int32, 2);
}

// Recording hands each step to the owner's notify procedure; switching off
// tells the owner once more.
TEST_F(MacrosWorld, RecordingNotifiesItsOwner) {
  static int32_t steps = 0;
  static int32_t updates = 0;
  steps = updates = 0;
  DialogRecord* dlg = world::Open<0>("Dlg", "DlgID");
  ASSERT_NE(dlg, nullptr);
  SetRecordMode_MacrosTools(
      true, [](const ItemValueRecord& r) { return ++steps > 0 && r.item == 4; }, [] { ++updates; },
      NoProc_ModDialogUt, "Prot", 34);
  EXPECT_EQ(updates, 1);
  RecordProc_ModDialogTools(dlg, 4);
  RecordProc_ModDialogTools(dlg, 0);  // closing is no step
  EXPECT_EQ(steps, 1);
  SetRecordMode_MacrosTools(false, NoNotify_MacrosTools, NoProc_ModDialogUt, NoProc_ModDialogUt, "", 0);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(RecordProc_ModDialogTools, NoRecordProc_ModDialogUt);
}
