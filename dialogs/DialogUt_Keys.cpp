/*
 * Builds a listing of every menu command key and dialog item key in macro-file notation, and sends
 * it either to the terminal notebook or into one string that is saved as the key file.
 * ListKeys_DialogUt and SaveKeys_DialogUt both run WriteListing. The shared Output record decides
 * where each Write helper goes, so SaveKeys_DialogUt switches it to the file only around
 * WriteListing and resets it afterwards. Before saving, an existing key file is renamed to a
 * numbered backup. The file also installs the default key and window-switch hooks that the macro
 * and window-switch modules may replace.
 */
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/Shell.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "terminal/ANSIBase.h"

namespace {

// The listing goes to the key file while one is being written, else to the
// notebook. The file's text is gathered whole and saved in one step.
struct KeyOutput {
  // While TRUE, every Write helper below appends to text instead of the terminal.
  bool toFile = false;
  std::string text;
};
KeyOutput Output;

void Put(StringRef text, const char* piece) { Assign_Strings(text, ConstStringRef(piece, int32_t(std::strlen(piece)))); }
void Cat(StringRef text, const char* piece) { Concat_Strings(text, ConstStringRef(piece, int32_t(std::strlen(piece)))); }

void CatInt(StringRef text, int32_t value, int32_t width = 0) { Integer_Decode(value, text, width); }

void WriteText(ConstStringRef text) {
  if (!Output.toFile) {
    WriteString_TermIO(text);
  } else {
    // Only Length_Strings(text) characters are copied, never the whole buffer.
    Output.text.append(text.Chars, size_t(Length_Strings(text)));
  }
}

void WriteEnd() {
  if (!Output.toFile) {
    WriteLn_TermIO();
  } else {
    // The line end comes from the configured line-end mode, so the file uses the platform's
    // convention rather than a fixed "\n".
    char ending[4];
    int32_t count = 0;
    LineEndMode_To_LineEndChars_IOBase(ending, count);
    Output.text.append(ending, size_t(count));
  }
}

void WriteLine(ConstStringRef text) {
  WriteText(text);
  WriteEnd();
}

// The macro files' column width, and their version, which tells a reader
// whether item names are combined with their dialog's name.
int32_t DefMinChars() { return CombinedNames_MacEnv ? 30 : 19; }
int32_t MacrosVersion() { return CombinedNames_MacEnv ? 920 : 900; }

void PadTo(StringRef text, int32_t column) {
  while (Length_Strings(text) < column && Length_Strings(text) < text.High) Cat(text, " ");
}

// Two blanks, then blanks up to the column.
void AlignText(StringRef text, int32_t column) {
  Cat(text, "  ");
  PadTo(text, column);
}

// Default for Hook_AppendKey_MacrosTools: the any-modifier, front-only and last flags are ignored
// and only the key's name is appended.
void KeyName(uint8_t keyCode, char keyChar, uint8_t modifiers, bool, bool, bool, StringRef text) {
  char name[80];
  KeyToString_ModDialogUt(keyCode, keyChar, modifiers, name);
  Concat_Strings(text, name);
}

bool NoSwitchEntry(int32_t, int32_t, int32_t&) { return false; }
void NoSwitchTarget(int32_t, StringRef) {}

// The Edit menu's standard keys, listed as comments so that a reader keeps them.
bool IsStandardEditKey(int32_t item, char key) {
  return (item == 1 && key == 'Z') || (item == 3 && key == 'X') || (item == 4 && key == 'C') ||
         (item == 5 && key == 'V');
}

void WriteMenuKeys(int16_t menu) {
  const bool editMenu = menu == EditMenu_ModMenus;
  if (editMenu) {
    WriteEnd();
    WriteLine(ConstStringRef(";     the standard keys should not be changed:"));
  }
  // The Edit menu's header already starts with a blank line, so only the other menus write one,
  // and only before their first listed key. A menu with no keys writes nothing.
  bool first = !editMenu;
  const int32_t count = CountItems_ModMenus(menu);
  for (int32_t item = 1; item <= count && item <= MaxItems_ModMenus; ++item) {
    char key = '\0';
    GetCommandKey_ModMenus(menu, int16_t(item), key);
    int32_t entry = -1;
    int32_t functionKey = 0;
    // The entry is checked against FunctionKeyEntries_StimBase before FunctionKeys is indexed. A
    // window-switch entry with a function key is listed as "F<n>" under its window's name.
    if (Hook_SwitchEntry_WindowSwitch(menu, item, entry) && entry >= 0 && entry < FunctionKeyEntries_StimBase) {
      functionKey = State_StimBase.FunctionKeys[entry];
    }
    // Items with neither a command key nor a function key are left out.
    if (key == '\0' && functionKey == 0) continue;
    if (first) WriteEnd();
    first = false;

    char line[256];
    Put(line, "  ");
    // With separate names the line starts "@  " plus the menu name padded to column 19, and the
    // item name is quoted. With combined names only the unquoted item name is written.
    if (!CombinedNames_MacEnv) {
      char menuName[80];
      GetMenuName_ModMenus(menu, menuName);
      Cat(line, "@  ");
      Concat_Strings(line, menuName);
      AlignText(line, DefMinChars());
    }
    const char* quote = CombinedNames_MacEnv ? "" : "\"";
    char itemName[80];
    Clear_Strings(itemName);
    if (functionKey != 0) {
      Hook_AppendTarget_WindowSwitch(entry, StringRef(itemName));
    } else {
      GetItemName_ModMenus(menu, int16_t(item), itemName);
    }
    if (Length_Strings(itemName) == 0) {
      // An item without a name is listed by its number, right-aligned in 3 columns.
      CatInt(line, item, 3);
    } else {
      Cat(line, quote);
      Concat_Strings(line, itemName);
      Cat(line, quote);
    }
    // The key column is 44 with separate names and 55 with combined ones.
    AlignText(line, DefMinChars() + 25);
    Cat(line, "Key ");
    if (functionKey != 0) {
      Cat(line, "F");
      CatInt(line, functionKey);
    } else {
      // Menu keys are passed as a plain character with no modifiers, front-only and last.
      Hook_AppendKey_MacrosTools(Character_ANSIBase, key, 0, false, true, true, StringRef(line));
    }
    // Putting ';' over the leading blank turns the standard Edit keys into comment lines.
    if (editMenu && IsStandardEditKey(item, key)) line[0] = ';';
    WriteLine(line);
  }
}

void WriteItemKey(const DialogRecord* dialog, const DialogItem& item, const char* word, uint8_t code, char character,
                  bool last) {
  char line[256];
  Put(line, "  ");
  if (!CombinedNames_MacEnv) {
    Concat_Strings(line, dialog->idName);
    Cat(line, "  ");
  }
  const int32_t start = Length_Strings(line);
  Concat_Strings(line, item.name);
  // The item name is padded 24 columns past where it starts, so keys line up under one dialog
  // however long its name is.
  PadTo(line, start + 24);
  Cat(line, word);
  Hook_AppendKey_MacrosTools(code, character, item.keyModifiers, item.anyModifier, item.frontOnly, last, StringRef(line));
  WriteLine(line);
}

void WriteDialogKeys(const DialogRecord* dialog) {
  WriteEnd();
  char header[200];
  Put(header, "; ");
  if (!CombinedNames_MacEnv) {
    Concat_Strings(header, dialog->idName);
    Cat(header, " -> ");
  }
  Concat_Strings(header, dialog->name);
  WriteLine(header);
  for (int32_t i = dialog->lastItem; i >= 1; --i) {
    const DialogItem& item = *dialog->items[i];
    // Items of unknown kind, items without a value address and items whose key code is below 2 are
    // skipped. Items are walked from last to first.
    if (item.kind == NotKnown_ItemKind || item.valueAddress == nullptr || item.keyCode < 2) continue;
    WriteItemKey(dialog, item, "Key ", item.keyCode, item.keyChar, false);
    // A list item can carry a second key, written on its own line as "Key2".
    if (item.kind == List_ItemKind && item.specific.list.secondKeyCode >= 2) {
      WriteItemKey(dialog, item, "Key2 ", item.specific.list.secondKeyCode, item.specific.list.secondKeyChar, false);
    }
  }
}

void WriteListing() {
  char line[80];
  Put(line, "MACRO-FILE ");
  CatInt(line, MacrosVersion());
  WriteLine(line);
  WriteEnd();
  // This header has no line end. The first menu that has a key ends the line with its leading
  // WriteEnd.
  WriteText(ConstStringRef("; MACRO-FILE -> Menu Keys"));
  // Menus are listed from File up to MaxMenus_ModMenus, except Help. After them come the open
  // dialogs that have a non-empty idName, in chain order.
  for (int32_t menu = FileMenu_ModMenus; menu <= MaxMenus_ModMenus; ++menu) {
    if (menu == HelpMenu_ModMenus || menu < 1) continue;
    WriteMenuKeys(int16_t(menu));
  }
  for (const DialogRecord* dialog = RootDialog_ModDialogTools.next; dialog != nullptr; dialog = dialog->next) {
    if (Length_Strings(dialog->idName) != 0) WriteDialogKeys(dialog);
  }
  WriteEnd();
}

// Renames an existing key file to the first free backup name, "k00" to "k99"
// in place of its extension. FALSE when the file is still in the way.
bool MoveOldKeyFile(ConstStringRef name) {
  int32_t length = 0;
  // When there is no existing file, there is nothing to move.
  if (!Lookup_IOFiles(name, length)) return true;
  char stem[256];
  Assign_Strings(stem, name);
  StripExtension_IOBase(stem);
  // Tries ".k00" through ".k99" in turn. For example, if k00 and k01 exist, the old file becomes
  // ".k02". Only "target exists" moves on to the next number; any other error alerts and stops the
  // save.
  for (int32_t n = 0; n <= 99; ++n) {
    char backup[256];
    Assign_Strings(backup, stem);
    Cat(backup, ".k");
    if (n < 10) Cat(backup, "0");
    CatInt(backup, n);
    if (Rename_IOFiles(name, backup)) return true;
    if (GetError_IOFiles() != TargetExists_IOBase) {
      IOError_Alert(ConstStringRef("renaming Keys file"));
      return false;
    }
  }
  OK_Alert(ConstStringRef("Keys not saved. Could not rename old key file."));
  return false;
}

}  // namespace

void (*Hook_AppendKey_MacrosTools)(uint8_t, char, uint8_t, bool, bool, bool, StringRef) = KeyName;
bool (*Hook_SwitchEntry_WindowSwitch)(int32_t, int32_t, int32_t&) = NoSwitchEntry;
void (*Hook_AppendTarget_WindowSwitch)(int32_t, StringRef) = NoSwitchTarget;
// Default: no name matches a switch entry.
int32_t (*Hook_StringToTarget_WindowSwitch)(ConstStringRef) = [](ConstStringRef) { return int32_t(-1); };
void (*Hook_DecodeKey_MacrosTools)(ConstStringRef, int32_t, uint8_t&, char&, uint8_t&, bool&, bool&, bool&) =
    [](ConstStringRef, int32_t, uint8_t& keyCode, char& keyChar, uint8_t& modifiers, bool& anyModifier,
       bool& frontOnly, bool&) {
      // Default decoding yields no key, with frontOnly TRUE. The assigned flag is left untouched.
      keyCode = 0;
      keyChar = 0;
      modifiers = 0;
      anyModifier = false;
      frontOnly = true;
    };
// Without the window-switch list a window's switch item is an empty list.
void (*Hook_CreateMenuList_WindowSwitch)(DialogRecord*, int32_t) = [](DialogRecord* dialog, int32_t item) {
  CreateMenuList_ModDialogUt(dialog, item, "");
};
void (*Hook_ListSwitch_WindowSwitch)(int32_t) = [](int32_t) {};
bool (*Hook_AllowToSwitch_WindowSwitch)() = [] { return true; };

void InitModule_DialogUt() {
  Output.toFile = false;
  Output.text.clear();
}

void KeyFileName_DialogUt(StringRef name) {
  Assign_Strings(name, Settings_Setup.CommonPath);
  Concat_Strings(name, ProgramName_StimBase);
  Cat(name, ".key");
}

void ShowKeys_DialogUt() {
  for (DialogRecord* dialog = RootDialog_ModDialogTools.next; dialog != nullptr; dialog = dialog->next) {
    // Each item of each open dialog draws its own command key.
    ForAllDo_ModDialog(dialog, ShowCommandKey_ModDialogIcons, true);
  }
}

void HideKeys_DialogUt() {
  UpdateAll_ModDialogLoop();
  // The root terminal is flushed after the redraw so its output shows at once.
  Hook_Flush_ANSITerm(RootTerminal_Shell);
}

void ListKeys_DialogUt() {
  // A blank line separates the listing from what the notebook held before.
  WriteLn_TermIO();
  Output.toFile = false;
  WriteListing();
}

void SaveKeys_DialogUt() {
  char name[256];
  KeyFileName_DialogUt(name);
  // The save is abandoned when the old file cannot be moved out of the way.
  if (!MoveOldKeyFile(name)) return;
  Output.toFile = true;
  Output.text.clear();
  WriteListing();
  int32_t count = int32_t(Output.text.size());
  // The whole listing is saved in one call. Output is reset whether or not that succeeds, so later
  // listings go to the notebook and the text buffer is freed.
  const bool saved = SaveFile_IOBytes(name, nullptr, count, Output.text.data());
  Output.toFile = false;
  Output.text.clear();
  if (!saved) IOError_Alert(ConstStringRef("Error saving key file"));
}
