/*
 * Checks the key listing that SaveKeys_DialogUt writes to a key file and ListKeys_DialogUt writes
 * to the notebook. SetUp builds a fixed set of menus and a keyed dialog. It replaces three global
 * hooks with local functions, so key notations and window-switch targets come out as predictable
 * text, and it points the common path at a fresh temporary folder. TearDown puts the hooks back
 * and deletes that folder. Every test compares output with Expected(), whose lines MenuLine,
 * ItemLine and Align lay out column by column.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "appenv/ModMenus.h"
#include "dialogs/DialogUt.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

using namespace world;

namespace {

// The key's arguments, so that each line shows what it was given.
void Notation(uint8_t code, char character, uint8_t modifiers, bool anyModifier, bool frontOnly, bool last,
              StringRef text) {
  // The three flags are written as adjacent digits. Code 2, 'N', modifiers 0, anyModifier false,
  // frontOnly true and last true give "[2,N,0,011]". A zero character shows as '-', as in
  // "[3,-,0,000]".
  const std::string s = "[" + std::to_string(code) + "," + (character != 0 ? std::string(1, character) : "-") + "," +
                        std::to_string(modifiers) + "," + std::to_string(anyModifier) + std::to_string(frontOnly) +
                        std::to_string(last) + "]";
  Concat_Strings(text, ConstStringRef(s.c_str(), int32_t(s.size())));
}

// Item 1 of the window menu is the notebook's window-switch entry, item 2 the
// oscilloscope's, which has no function key.
int16_t WindowsMenu = 0;
// Item 1 becomes entry 0 and item 2 becomes entry 1. Any other menu, and item 3 and up, is not a
// switch entry.
bool SwitchEntry(int32_t menu, int32_t item, int32_t& entry) {
  if (menu != WindowsMenu || item > 2) return false;
  entry = item - 1;
  return true;
}
// Entry 0 names the notebook, and every other entry number names the oscilloscope.
void SwitchTarget(int32_t entry, StringRef text) {
  Concat_Strings(text, entry == 0 ? ConstStringRef("Notebook Window") : ConstStringRef("Oscilloscope"));
}

// The dialog under test has room for item pointers 0 to 5, and FillKeys declares items 1 to 5.
DialogRecord KeysDialog{};
DialogItemPtr KeysItems[6];
// SetUp binds these value fields to items 1 and 2.
bool Started = false;
uint8_t Mode = 0;

void FillKeys() {
  DialogRecord* d = &KeysDialog;
  // Items are declared here without keys. SetUp gives keys to items 1, 2, 3 and 5, and leaves the
  // text item 4 without one.
  FillTextField_ModDialogUt(d, 1, Button_ItemKind, "Start", true, "Start", 10, 30, 60, 18);
  FillTextField_ModDialogUt(d, 2, List_ItemKind, "Mode", true, "", 10, 60, 60, 16);
  // The name has 25 characters, one more than ItemLine's 24-column field, so its key word follows
  // it with no blank.
  FillTextField_ModDialogUt(d, 3, Button_ItemKind, "AVeryLongNameOfTwentyFour", true, "L", 10, 90, 60, 18);
  FillTextField_ModDialogUt(d, 4, Text_ItemKind, "Plain", false, "Plain", 10, 120, 60, 16);
  FillTextField_ModDialogUt(d, 5, Button_ItemKind, "Consumed", true, "C", 80, 30, 60, 18);
}

// "  " + text, then two blanks and blanks up to the column.
std::string Align(const std::string& text, size_t column) {
  // Align("  @  File", 19) makes 9 + 2 = 11 characters and pads them to 19. Text already at or
  // past the column keeps just the two blanks.
  std::string s = text + "  ";
  if (s.size() < column) s.append(column - s.size(), ' ');
  return s;
}

std::string MenuLine(const std::string& menu, const std::string& item, const std::string& key) {
  // For File/"New", the menu part fills 19 columns and the quoted item brings it to 24. Two blanks
  // make 26, padding reaches 44, and then "Key " and the notation follow.
  return Align(Align("  @  " + menu, 19) + item, 44) + "Key " + key;
}

std::string ItemLine(const std::string& name, const std::string& word, const std::string& key) {
  // Names shorter than 24 characters are padded to 24. Longer names are kept whole, so the
  // following word moves right.
  std::string field = name;
  if (field.size() < 24) field.append(24 - field.size(), ' ');
  return "  KeysID  " + field + word + key;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string ReadText(const std::filesystem::path& path) {
  // Binary mode keeps "\r\n" intact, so the tests can see which line ends were written.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KeyListTest : public DialogWorld {
 protected:
  void SetUp() override {
    DialogWorld::SetUp();
    // Every menu still registered in Info_ModMenus is deleted before InitModule_ModMenus, so the
    // menus built below are the only ones listed.
    for (int16_t h = 1; h <= MaxMenus_ModMenus; ++h) {
      int16_t handle = h;
      if (Info_ModMenus[h].menu != 0) DeleteMenu_ModMenus(handle);
    }
    InitModule_ModMenus();
    InitModule_DialogUt();
    // Mode 2 writes bare "\n" line ends; the first test switches to mode 1 and checks for "\r\n".
    LineEndMode_IOBase = 2;
    State_StimBase = ProgramState{};
    // The hooks are global. Their old values are kept here and put back in TearDown, so later
    // tests see them unchanged.
    savedAppend_ = Hook_AppendKey_MacrosTools;
    savedSwitch_ = Hook_SwitchEntry_WindowSwitch;
    savedTarget_ = Hook_AppendTarget_WindowSwitch;
    Hook_AppendKey_MacrosTools = Notation;
    Hook_SwitchEntry_WindowSwitch = SwitchEntry;
    Hook_AppendTarget_WindowSwitch = SwitchTarget;

    int16_t file = 0, edit = 0, options = 0, empty = 0, help = 0;
    CreateMenu_ModMenus(file, "File");
    AppendItem_ModMenus(file, "New");
    AppendItem_ModMenus(file, "Open...");
    AppendItem_ModMenus(file, "Quit");
    SetCommandKey_ModMenus(file, 1, 'N');
    SetCommandKey_ModMenus(file, 3, 'Q');
    CreateMenu_ModMenus(edit, "Edit");
    // The "-" item gets key 0 and is absent from Expected. Undo, Cut, Copy and Paste appear
    // commented out under the standard-keys note, while Select All is listed plainly.
    for (const char* item : {"Undo", "-", "Cut", "Copy", "Paste", "Select All"}) AppendItem_ModMenus(edit, ConstStringRef(item, int32_t(std::strlen(item))));
    const char keys[] = {'Z', 0, 'X', 'C', 'V', 'A'};
    for (int16_t i = 0; i < 6; ++i) SetCommandKey_ModMenus(edit, int16_t(i + 1), keys[i]);
    CreateMenu_ModMenus(WindowsMenu, "Windows");
    AppendItem_ModMenus(WindowsMenu, "Notebook");
    AppendItem_ModMenus(WindowsMenu, "Oscilloscope");
    // A menu whose only item has no key adds no section to Expected.
    CreateMenu_ModMenus(empty, "Empty");
    AppendItem_ModMenus(empty, "Nothing");
    CreateMenu_ModMenus(options, "Options");
    AppendItem_ModMenus(options, "One");
    AppendItem_ModMenus(options, "Two");
    AppendItem_ModMenus(options, "Three");
    SetCommandKey_ModMenus(options, 3, 'O');
    // With its name cleared, item 3 is listed by its number, as "  3".
    Info_ModMenus[options].names[3][0] = '\0';  // an item without a name
    // The help menu's 'T' key does not appear in Expected.
    CreateMenu_ModMenus(help, "Helper");
    AppendItem_ModMenus(help, "Tips");
    SetCommandKey_ModMenus(help, 1, 'T');
    FileMenu_ModMenus = file;
    EditMenu_ModMenus = edit;
    HelpMenu_ModMenus = help;
    // Function key 5 for switch entry 0 yields the "F5" on the Notebook Window line. Entry 1 keeps
    // the zero left by the reset above and gets no line.
    State_StimBase.FunctionKeys[0] = 5;

    ClearRecord_ModDialogUt(&KeysDialog);
    ASSERT_TRUE(InitializeRecord_ModDialogUt(&KeysDialog, KeysItems, false, false, ConstStringRef("Keys Window"),
                                             ConstStringRef("Keys"), 0, 10, 5, 300, 400, 200, 150, 0));
    ASSERT_TRUE(Initialize_ModDialog(&KeysDialog, 0, FillKeys, NoProc_ModDialogUt, false, true, true, true, false,
                                     ConstStringRef("KeysID")));
    FillProcField_ModDialogUt(&KeysDialog, 1, &Started, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(&KeysDialog, 2, &Mode, NoProc_ModDialogUt, NoProc_ModDialogUt);
    // Item 1 gets code 2, 'S', modifiers 1 and frontOnly set, which the listing shows as
    // "[2,S,1,010]".
    SetCommandKey_ModDialogUt(&KeysDialog, 1, 2, 'S', 1, false, true);
    SetCommandKey_ModDialogUt(&KeysDialog, 2, 3, '\0', 0, false, false);
    // The list's second key is written into the list record directly, and it is listed on a
    // separate "Key2" line.
    KeysDialog.items[2]->specific.list.secondKeyCode = 2;
    KeysDialog.items[2]->specific.list.secondKeyChar = 'M';
    // The lower-case 'l' is listed as "L", in "[2,L,0,110]".
    SetCommandKey_ModDialogUt(&KeysDialog, 3, 2, 'l', 0, true, true);
    // Code 1 with no character; item 5 has no line in Expected.
    SetCommandKey_ModDialogUt(&KeysDialog, 5, 1, '\0', 0, false, true);
    // A dialog without an ID-name is not listed.
    ASSERT_NE(Open<0>("Anonymous", ""), nullptr);
    // This dialog has no ID-name, so its 'b' key must not show up in the listing.
    SetCommandKey_ModDialogUt(&Slot(0).record, 1, 2, 'b', 0, false, true);

    // The process id keeps this folder apart from other runs' folders.
    folder_ = std::filesystem::temp_directory_path() / ("quorix_keys_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // With this path and program name, KeyFileName_DialogUt yields <folder>/Quorix.key, as the
    // first test checks.
    const std::string common = folder_.string() + "/";
    Assign_Strings(Settings_Setup.CommonPath, Ref(common));
    Assign_Strings(ProgramName_StimBase, ConstStringRef("Quorix"));
  }
  void TearDown() override {
    Hook_AppendKey_MacrosTools = savedAppend_;
    Hook_SwitchEntry_WindowSwitch = savedSwitch_;
    Hook_AppendTarget_WindowSwitch = savedTarget_;
    std::filesystem::remove_all(folder_);
    DialogWorld::TearDown();
  }

  // The expected listing has menu sections under the "; MACRO-FILE -> Menu Keys" heading, each
  // closed by a blank line, followed by the keyed items of dialog KeysID.
  static std::vector<std::string> Expected() {
    return {
        "MACRO-FILE 900",
        "",
        "; MACRO-FILE -> Menu Keys",
        MenuLine("File", "\"New\"", "[2,N,0,011]"),
        MenuLine("File", "\"Quit\"", "[2,Q,0,011]"),
        "",
        ";     the standard keys should not be changed:",
        ";" + MenuLine("Edit", "\"Undo\"", "[2,Z,0,011]").substr(1),
        ";" + MenuLine("Edit", "\"Cut\"", "[2,X,0,011]").substr(1),
        ";" + MenuLine("Edit", "\"Copy\"", "[2,C,0,011]").substr(1),
        ";" + MenuLine("Edit", "\"Paste\"", "[2,V,0,011]").substr(1),
        MenuLine("Edit", "\"Select All\"", "[2,A,0,011]"),
        "",
        MenuLine("Windows", "\"Notebook Window\"", "F5"),
        "",
        MenuLine("Options", "  3", "[2,O,0,011]"),
        "",
        "; KeysID -> Keys",
        ItemLine("AVeryLongNameOfTwentyFour", "Key ", "[2,L,0,110]"),
        ItemLine("Mode", "Key ", "[3,-,0,000]"),
        ItemLine("Mode", "Key2 ", "[2,M,0,000]"),
        ItemLine("Start", "Key ", "[2,S,1,010]"),
        "",
    };
  }

  std::filesystem::path KeyFile() const { return folder_ / "Quorix.key"; }

  std::filesystem::path folder_;
  decltype(Hook_AppendKey_MacrosTools) savedAppend_;
  decltype(Hook_SwitchEntry_WindowSwitch) savedSwitch_;
  decltype(Hook_AppendTarget_WindowSwitch) savedTarget_;
};

TEST_F(KeyListTest, SavedKeyFileListsMenuAndDialogKeys) {
  char name[256];
  KeyFileName_DialogUt(name);
  EXPECT_EQ(std::string(name), KeyFile().string());
  SaveKeys_DialogUt();
  // Saving raised no question or message.
  EXPECT_TRUE(Asked_UiResponder().empty());
  const std::string text = ReadText(KeyFile());
  EXPECT_EQ(SplitLines(text), Expected());
  // The last line is followed by the newline of a blank line, so the file ends in two newlines.
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  EXPECT_EQ(text.find('\r'), std::string::npos);

  LineEndMode_IOBase = 1;
  SaveKeys_DialogUt();
  // The 14 characters of the header plus "\r\n" make the 16 that are compared.
  EXPECT_EQ(ReadText(KeyFile()).substr(0, 16), "MACRO-FILE 900\r\n");
}

TEST_F(KeyListTest, ListingGoesToTheNotebook) {
  // Text already in the notebook must stay just above the listing.
  WriteString_TermIO(ConstStringRef("pending"));
  ListKeys_DialogUt();
  const std::vector<std::string> lines = NotebookLines();
  const std::vector<std::string> expected = Expected();
  ASSERT_GE(lines.size(), expected.size() + 1);
  EXPECT_EQ(lines[lines.size() - expected.size() - 1], "pending");
  EXPECT_EQ(std::vector<std::string>(lines.end() - long(expected.size()), lines.end()), expected);
  // Listing to the notebook writes no key file.
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

TEST_F(KeyListTest, CombinedNamesDropMenuAndDialogNames) {
  // With combined names the header becomes 920, and the lines drop the "@  menu" column and the
  // dialog ID.
  CombinedNames_MacEnv = true;
  ListKeys_DialogUt();
  const std::vector<std::string> lines = NotebookLines();
  const std::vector<std::string> expected = Expected();
  const std::vector<std::string> listing(lines.end() - long(expected.size()), lines.end());
  EXPECT_EQ(listing[0], "MACRO-FILE 920");
  // "  New" is padded straight to column 55, taking the place of the menu column.
  EXPECT_EQ(listing[3], Align("  New", 55) + "Key [2,N,0,011]");
  EXPECT_EQ(listing[17], "; Keys");
  // "  Start" plus 19 blanks is the 24-column name field after two leading blanks, without the
  // "KeysID" prefix.
  EXPECT_EQ(listing[21], "  Start" + std::string(19, ' ') + "Key [2,S,1,010]");
}

TEST_F(KeyListTest, EarlierKeyFilesAreKeptAsNumberedBackups) {
  // Each save renames the existing key file to the first free numbered name, so k00 keeps the
  // first content and k01 the second.
  std::ofstream(KeyFile()) << "first";
  SaveKeys_DialogUt();
  EXPECT_EQ(ReadText(folder_ / "Quorix.k00"), "first");
  std::ofstream(KeyFile()) << "second";
  SaveKeys_DialogUt();
  EXPECT_EQ(ReadText(folder_ / "Quorix.k00"), "first");
  EXPECT_EQ(ReadText(folder_ / "Quorix.k01"), "second");
  EXPECT_EQ(SplitLines(ReadText(KeyFile())), Expected());
  EXPECT_TRUE(Asked_UiResponder().empty());
}

TEST_F(KeyListTest, NoFreeBackupNameOrNoFolderSavesNothing) {
  // Fills every backup name from k00 to k99.
  for (int n = 0; n <= 99; ++n) {
    std::ofstream(folder_ / ("Quorix.k" + std::string(n < 10 ? "0" : "") + std::to_string(n))) << n;
  }
  std::ofstream(KeyFile()) << "kept";
  SaveKeys_DialogUt();
  EXPECT_EQ(ReadText(KeyFile()), "kept");
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  // With no free backup name, the old key file stays untouched and exactly one message is shown.
  EXPECT_EQ(Asked_UiResponder()[0].message, "Keys not saved. Could not rename old key file.");

  Reset_UiResponder();
  // The folder does not exist, so saving fails with one error message and the folder is not
  // created.
  const std::string missing = (folder_ / "missing").string() + "/";
  Assign_Strings(Settings_Setup.CommonPath, Ref(missing));
  SaveKeys_DialogUt();
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message.rfind("Error saving key file: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

}  // namespace
