#include "remote/MacrosTools.h"

#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "appenv/HelpDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"

int32_t MacrosVersion_MacrosTools = SeparateNamesVersion_MacrosTools;
int32_t DefMinChars_MacrosTools = 19;
bool PlaybackActive_MacrosTools = false;
bool ExecuteWhileRecord_MacrosTools = true;
int32_t RecordedSteps_MacrosTools = 0;
int32_t TempFKeys_MacrosTools[KeyEntries_MacrosTools] = {};

namespace {

char StopDialog[8] = {};
int32_t StopItem = 0;

constexpr int32_t LineCapacity = 256;
// The naming mode of the key file being read: a separate-names file is read
// as such also in combined-names mode.
bool CombinedLines = false;

int32_t Len(const char* s) { return int32_t(std::strlen(s)); }
ConstStringRef Text(const char* s) { return ConstStringRef(s, Len(s)); }

void Append(StringRef text, const char* s) { Concat_Strings(text, Text(s)); }

void AppendChar(StringRef text, char c) {
  const char s[2] = {c, 0};
  Concat_Strings(text, ConstStringRef(s, 1));
}

char Cap(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------------------
// Key descriptions.

struct KeyName {
  uint8_t code;
  const char* name;
};

const KeyName KeyNames[] = {
    {3, "CursorUp"},     {4, "CursorDown"},   {5, "CursorLeft"},   {6, "CursorRight"},  {7, "Numeric0"},
    {8, "Numeric1"},     {9, "Numeric2"},     {10, "Numeric3"},    {11, "Numeric4"},    {12, "Numeric5"},
    {13, "Numeric6"},    {14, "Numeric7"},    {15, "Numeric8"},    {16, "Numeric9"},    {17, "Enter"},
    {18, "Numeric-"},    {19, "Numeric+"},    {20, "Numeric."},    {21, "NumericClear"}, {22, "Numeric="},
    {23, "Numeric/"},    {24, "Numeric*"},    {40, "HOME"},        {41, "END"},         {42, "PageUp"},
    {43, "PageDown"},    {44, "Help"},        {45, "Insert"},      {46, "DeleteLeft"},  {47, "DeleteRight"}};

constexpr uint8_t CharacterKey = 2;
constexpr uint8_t FirstFunctionKey = 25;
constexpr uint8_t LastFunctionKey = 39;
constexpr uint8_t ControlBit = 16;

const char* const ModifierWords[] = {" command", " shift", " caps", " option", " control"};

void AppendCharacterKey(char c, bool quoted, StringRef text) {
  const auto u = uint8_t(c);
  if (u == 13) return Append(text, "RETURN");
  if (u == 27) return Append(text, "ESC");
  if (u == 32) return Append(text, "SPACE");
  if (u >= 1 && u <= 26) {
    if (quoted) {
      Append(text, "\"^");
      AppendChar(text, char(u + 64));
      Append(text, "\"");
    } else {
      Append(text, "Char ");
      AppendChar(text, char(u + 64));
    }
    return;
  }
  if (quoted) {
    Append(text, "\"");
    AppendChar(text, c);
    Append(text, "\"");
  } else {
    Append(text, "Char ");
    AppendChar(text, c);
  }
}

// TRUE when the capitalised copy continues at pos with the whole name.
bool Equal(const char* copy, const char* name, int32_t pos) {
  const int32_t n = Len(name);
  for (int32_t i = 0; i < n; ++i)
    if (copy[pos + i] != Cap(name[i])) return false;
  return true;
}

// Moves pos past the current word and the blanks after it; FALSE at the end.
bool NextFound(const char* copy, int32_t& pos) {
  if (copy[pos] == 0) return false;
  ++pos;
  while (copy[pos] != 0 && copy[pos] != ' ') ++pos;
  while (copy[pos] == ' ') ++pos;
  return copy[pos] != 0;
}

// The function keys, two-digit names first: every name matches as a prefix.
bool DecodeFunctionKey(const char* copy, int32_t pos, uint8_t& code) {
  for (int32_t n = 15; n >= 1; --n) {
    char name[4] = {'F', 0, 0, 0};
    if (n >= 10) {
      name[1] = '1';
      name[2] = char('0' + n - 10);
    } else {
      name[1] = char('0' + n);
    }
    if (Equal(copy, name, pos)) {
      code = uint8_t(24 + n);
      return true;
    }
  }
  return false;
}

bool DecodeNamedKey(const char* copy, int32_t pos, uint8_t& code, char& character) {
  if (copy[pos] == 'F') return DecodeFunctionKey(copy, pos, code);
  struct Special {
    const char* name;
    uint8_t character;
  };
  static const Special specials[] = {{"RETURN", 13}, {"ESC", 27}, {"SPACE", 32}};
  for (const Special& s : specials) {
    if (Equal(copy, s.name, pos)) {
      code = CharacterKey;
      character = char(s.character);
      return true;
    }
  }
  // Longer names first where one is the prefix of another.
  static const uint8_t order[] = {3,  4,  5,  6,  46, 47, 17, 41, 44, 40, 45, 42, 43, 21, 7,  8,
                                  9,  10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 23, 24};
  for (uint8_t wanted : order) {
    for (const KeyName& k : KeyNames) {
      if (k.code == wanted && Equal(copy, k.name, pos)) {
        code = k.code;
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Recording.

RecordNotify_MacrosTools RecordNotify = NoNotify_MacrosTools;
NoProc_Type RecordUpdate = NoProc_ModDialogUt;
NoProc_Type RelativeUpdate = NoProc_ModDialogUt;

void RecordMacro(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr) return;
  if (item == -2) {
    if (SelectedMenu_ModMenus <= 0 || SelectedItem_ModMenus <= 0) return;
  } else if (item < 1 || item > dialog->lastItem) {
    return;
  }
  ItemValueRecord record{};
  StoreItemValue_ModDialog(dialog, item, record, true);
  ++RecordedSteps_MacrosTools;
  RecordNotify(record);
  RestoreLastValue_ModDialog(dialog);
}



int32_t Version() { return MacrosVersion_MacrosTools; }

// ---------------------------------------------------------------------------
// Key files.

struct Cursor {
  const char* line;
  int32_t pos;
  char at() const { return line[pos]; }
  void SkipBlanks() {
    while (line[pos] == ' ') ++pos;
  }
};

// Reads a word up to a blank, ':', ';' or the end; a word in double quotes
// may hold blanks. numeric: only digits.
void ReadWord(Cursor& c, char (&word)[80], bool& numeric) {
  int32_t n = 0;
  numeric = true;
  const bool quoted = c.at() == '"';
  if (quoted) ++c.pos;
  while (c.at() != 0) {
    const char ch = c.at();
    if (quoted ? ch == '"' : (ch == ' ' || ch == ':' || ch == ';')) {
      ++c.pos;
      break;
    }
    if (ch < '0' || ch > '9') numeric = false;
    if (n < 79) word[n++] = ch;
    ++c.pos;
  }
  word[n] = 0;
  if (quoted || n == 0) numeric = false;
}

int16_t FindMenu(const char* name) {
  if (name[0] == 0) return 0;
  for (int16_t m = 2; m <= MaxMenus_ModMenus; ++m) {
    if (Info_ModMenus[m].menu != 0 && EqualCap_Strings(Text(Info_ModMenus[m].names[0]), Text(name))) return m;
  }
  return 0;
}

int16_t FindMenuItem(int16_t menu, const char* word, bool numeric) {
  if (numeric) {
    const int32_t n = std::atoi(word);
    return n >= 1 && n <= MaxItems_ModMenus ? int16_t(n) : 0;
  }
  for (int16_t i = 1; i <= MaxItems_ModMenus; ++i) {
    const char* name = Info_ModMenus[menu].names[i];
    if (name[0] != 0 && EqualCap_Strings(Text(name), Text(word))) return i;
  }
  return 0;
}

// The key part of a line begins with "KEY" in any letter case.
bool StartsWithKey(const char* s) { return Cap(s[0]) == 'K' && Cap(s[1]) == 'E' && Cap(s[2]) == 'Y'; }

// What "KEY" at pos names behind a menu item: F and a function-key number
// 0..15, or a quoted character (two quotes: none, "^" and a letter: that
// control character).
enum class MenuKeyKind { None, FunctionKey, Character };

MenuKeyKind ReadMenuKey(const char* line, int32_t pos, int32_t& functionKey, char& key) {
  pos += 3;
  while (line[pos] == ' ') ++pos;
  if (Cap(line[pos]) == 'F') {
    int32_t at = pos + 1;
    return Integer_EncodeNext(Text(line), at, functionKey) && functionKey >= 0 && functionKey <= 15
               ? MenuKeyKind::FunctionKey
               : MenuKeyKind::None;
  }
  const char q = line[pos];
  if (q != '"' && q != '\'') return MenuKeyKind::None;
  const char* s = line + pos;
  if (s[1] != 0 && s[2] == q) {
    key = s[1];
  } else if (s[1] == q) {
    key = 0;
  } else if (s[1] == '^' && s[2] != 0 && s[3] == q) {
    key = char(s[2] - 64);
  } else {
    return MenuKeyKind::None;
  }
  return MenuKeyKind::Character;
}

// A function key goes to the window switch entry of the item.
bool SetFunctionKey(int16_t item, int32_t functionKey) {
  if (item < 1 || item > KeyEntries_MacrosTools) return false;
  TempFKeys_MacrosTools[item - 1] = functionKey;
  return true;
}

// "KEY" and what follows it on a menu line of a key file.
void MenuKey(Cursor c, int16_t menu, int16_t item) {
  int32_t functionKey = 0;
  char key = 0;
  switch (ReadMenuKey(c.line, c.pos, functionKey, key)) {
    case MenuKeyKind::FunctionKey: SetFunctionKey(item, functionKey); break;
    case MenuKeyKind::Character: SetCommandKey_ModMenus(menu, item, key); break;
    case MenuKeyKind::None: break;
  }
}

// A menu line; FALSE when the line is not one.
bool MenuLine(Cursor c, const char* target) {
  int16_t menu = 0;
  char word[80];
  bool numeric = false;
  if (CombinedLines) {
    // The item's internal name is the whole word, menu name included.
    char menuName[80] = {};
    int32_t n = 0;
    while (target[n] != 0 && target[n] != '_' && n < 79) {
      menuName[n] = target[n];
      ++n;
    }
    menu = FindMenu(menuName);
    if (menu == 0) return false;
    ReadWord(c, word, numeric);
    numeric = false;
  } else {
    if (std::strcmp(target, "@") != 0) return false;
    c.SkipBlanks();
    char menuName[80] = {};
    int32_t n = 0;
    while (c.at() != 0 && c.at() != ' ' && c.at() != ':' && c.at() != ';' && n < 79) menuName[n++] = c.line[c.pos++];
    if (c.at() != 0) ++c.pos;
    c.SkipBlanks();
    menu = FindMenu(menuName);
    if (menu == 0) return true;
    ReadWord(c, word, numeric);
  }
  const int16_t item = FindMenuItem(menu, word, numeric);
  if (item == 0) return true;
  c.SkipBlanks();
  if (StartsWithKey(c.line + c.pos)) MenuKey(c, menu, item);
  return true;
}

// The first dialog of the list named so: by its dialog name when names are
// combined, else by its ID-name.
DialogRecord* DialogNamed(const char* name, bool combined) {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    const char* own = combined ? d->name : d->idName;
    if (own[0] != 0 && EqualCap_Strings(Text(own), Text(name))) return d;
  }
  return nullptr;
}

DialogRecord* FindDialog(const char* name) { return DialogNamed(name, CombinedLines); }

int32_t FindItem(DialogRecord* dialog, const char* word, bool numeric) {
  if (numeric) {
    const int32_t n = std::atoi(word);
    if (n >= 1 && n <= dialog->lastItem) return n;
  }
  for (int32_t i = 1; i <= dialog->lastItem; ++i) {
    const DialogItem* it = dialog->items[i];
    if (it != nullptr && it->name[0] != 0 && EqualCap_Strings(Text(it->name), Text(word))) return i;
  }
  return 0;
}

// A dialog item line with "Key" or "Key2" and a key description.
void DialogLine(Cursor c, const char* target) {
  DialogRecord* dialog = FindDialog(target);
  if (dialog == nullptr || !dialog->isOpen) return;
  char word[80];
  bool numeric = false;
  ReadWord(c, word, numeric);
  const int32_t item = FindItem(dialog, word, numeric);
  if (item == 0) return;
  c.SkipBlanks();
  const char* rest = c.line + c.pos;
  if (!StartsWithKey(rest)) return;
  const bool second = rest[3] == '2';
  uint8_t code = 0, modifiers = 0;
  char character = 0;
  bool any = false, front = true, assigned = false;
  DecodeKey_MacrosTools(Text(c.line), c.pos + 4, code, character, modifiers, any, front, assigned);
  if (!assigned) return;
  if (second) {
    // Only a list has a second key; any other kind keeps its own settings where
    // the list keeps it.
    DialogItem* it = dialog->items[item];
    if (it->kind != List_ItemKind) {
      char line[LineCapacity] = "";
      Append(line, CombinedLines ? dialog->name : dialog->idName);
      Append(line, " ");
      Append(line, it->name);
      Append(line, ": Key2 refused, the item is not a list.");
      WriteLine_TermIO(line);
      return;
    }
    it->specific.list.secondKeyCode = code;
    it->specific.list.secondKeyChar = character;
  } else {
    SetCommandKey_ModDialogUt(dialog, item, code, character, modifiers, any, front);
  }
}

void ExecuteKeyLine(const char* line) {
  Cursor c{line, 0};
  c.SkipBlanks();
  if (c.at() == 0 || c.at() == ';') return;
  const int32_t start = c.pos;
  char target[80] = {};
  int32_t n = 0;
  while (c.at() != 0 && c.at() != ' ' && !(CombinedLines && c.at() == '_')) {
    if (n < 79) target[n++] = Cap(c.at());
    ++c.pos;
  }
  if (CombinedLines) {
    // The item's name is the whole word.
    c.pos = start;
    while (c.at() != 0 && c.at() != ' ') {
      if (n < 79) target[n++] = Cap(c.at());
      ++c.pos;
    }
    target[n] = 0;
    c.pos = start;
  } else {
    c.SkipBlanks();
  }
  if (MenuLine(c, target)) return;
  if (CombinedLines) {
    // Dialog name and item name are joined by the first '_'.
    char* joint = std::strchr(target, '_');
    if (joint == nullptr) return;
    *joint = 0;
    c.pos = start + int32_t(joint - target) + 1;
  }
  DialogLine(c, target);
}

void ReadError(ConstStringRef name, ByteFile& file, bool report) {
  const int32_t error = GetError_IOFiles();
  if (file.open) Close_IOBytes(file);
  char message[LineCapacity + 80] = "Error reading '";
  Concat_Strings(message, name);
  Append(message, "':  ");
  char reason[128] = {};
  Message_IOFiles(error, reason);
  Concat_Strings(message, reason);
  WriteLine_TermIO(message);
  if (report) OK_Alert(message);
}

// Opens the file and checks its first line: "MACRO-FILE" and the version.
// convert: a separate-names file read in combined-names mode.
bool OpenMacroFile(ConstStringRef name, bool report, ByteFile& file, bool& convert) {
  convert = false;
  if (!Open_IOBytes(name, nullptr, ModeRead_IOBase, file)) {
    ReadError(name, file, report);
    return false;
  }
  char line[LineCapacity] = {};
  int32_t count = LineCapacity - 1;
  if (!ReadLine_IOBytes(file, count, line) || count == 0) {
    ReadError(name, file, report);
    return false;
  }
  constexpr int32_t tagLength = 10;
  if (std::strncmp(line, FileTag_MacrosTools, tagLength) != 0) {
    if (report) {
      char message[LineCapacity + 32] = "Not a macro file: \"";
      Concat_Strings(message, name);
      Append(message, "\".");
      OK_Alert(message);
    }
    Close_IOBytes(file);
    return false;
  }
  int32_t pos = tagLength;
  int32_t version = 0;
  const bool number = Integer_EncodeNext(Text(line), pos, version);
  const char after = line[pos];
  bool conflict = !number || (after != 0 && after != ';' && after != ' ') || version != MacrosVersion_MacrosTools;
  if (conflict && CombinedNames_MacEnv && number && version == SeparateNamesVersion_MacrosTools) {
    conflict = false;
    convert = true;
  }
  if (!conflict) return true;
  char message[129] = "Version conflict in Macro file: \n   required: ";
  char digits[16];
  int32_t d = 0;
  for (int32_t v = MacrosVersion_MacrosTools; v > 0 || d == 0; v /= 10) digits[d++] = char('0' + v % 10);
  for (int32_t i = d - 1; i >= 0; --i) AppendChar(message, digits[i]);
  Append(message, "\n   in file: \"");
  Append(message, line + tagLength);
  Append(message, "\"");
  if (Choice_Alert(message, "Load anyway", "Cancel", "", 2) == 1) return true;
  Close_IOBytes(file);
  return false;
}

// ---------------------------------------------------------------------------
// Item references: a dialog item or a menu entry named at the front of a line.

// The target word from pos on, capitalised, up to a blank or the end; in
// combined-names mode an underscore ends it too and is passed over. pos stays
// on the character that ended the word.
void ExtractIDName(const char* line, int32_t& pos, char (&target)[80]) {
  while (line[pos] == ' ') ++pos;
  int32_t n = 0;
  while (line[pos] != 0 && line[pos] != ' ') {
    if (CombinedNames_MacEnv && line[pos] == '_') {
      ++pos;
      break;
    }
    if (n < 79) target[n++] = Cap(line[pos]);
    ++pos;
  }
  target[n] = 0;
}

// "KEY" behind a menu item of a reference: a function key is set at once and
// chooses nothing; a quoted character makes a record that assigns it.
void DecodeMenuKeySelection(const char* line, int32_t pos, int16_t menu, int16_t item, ItemValueRecord& record) {
  int32_t functionKey = 0;
  char key = 0;
  switch (ReadMenuKey(line, pos, functionKey, key)) {
    case MenuKeyKind::FunctionKey: SetFunctionKey(item, functionKey); return;
    case MenuKeyKind::None: return;
    case MenuKeyKind::Character: break;
  }
  Assign_Strings(record.dialogName, "@");
  record.item = -2;
  record.menu = uint32_t(menu);
  record.value.int32 = item;
  record.character = key;
  record.keyCode = CharacterKey;
  record.modifiers = 0;
  record.anyModifier = false;
  record.frontOnly = false;
  record.keyAssignment = true;
}

// A menu line: FALSE when the line is not one (declined); TRUE when it is,
// with a menu record when it names a menu item (value: the item to choose, 0
// when the check mark says it is not to be chosen).
bool DecodeMenuSelection(const char* line, int32_t pos, const char* target, int32_t targetStart,
                         ItemValueRecord& record) {
  record.value.int32 = 0;
  int16_t menu = 0;
  if (CombinedNames_MacEnv) {
    menu = FindMenu(target);
    if (menu == 0) return false;
    Assign_Strings(record.text, Text(target));
    pos = targetStart;
  } else {
    if (std::strcmp(target, "@") != 0) return false;
    if (line[pos] == 0) return true;
    while (line[pos] == ' ') ++pos;
    char name[80] = {};
    int32_t n = 0;
    while (line[pos] != 0 && line[pos] != ' ' && line[pos] != ':' && line[pos] != ';') {
      if (n == 78) return true;
      name[n++] = line[pos++];
    }
    if (line[pos] == 0) return true;
    ++pos;
    while (line[pos] == ' ') ++pos;
    menu = FindMenu(name);
    if (menu == 0) return true;
    Assign_Strings(record.text, Text(name));
  }
  // The item word: quoted it may hold blanks, ";" and ":".
  char word[80] = {};
  int32_t n = 0;
  const bool quoted = line[pos] == '"';
  if (quoted) ++pos;
  bool numeric = !CombinedNames_MacEnv && !quoted && line[pos] >= '0' && line[pos] <= '9';
  while (line[pos] != 0) {
    const char c = line[pos];
    if (quoted ? c == '"' : (c == ' ' || c == ';' || c == ':')) {
      ++pos;
      break;
    }
    if (n == 78) return true;
    if (c < '0' || c > '9') numeric = false;
    word[n++] = c;
    ++pos;
  }
  const int16_t item = FindMenuItem(menu, word, numeric);
  if (item == 0) return true;
  while (line[pos] == ' ') ++pos;
  bool choose = true;
  if (StartsWithKey(line + pos)) {
    DecodeMenuKeySelection(line, pos, menu, item, record);
    return true;
  }
  auto startsWith = [&](const char* word) {
    for (int32_t i = 0; word[i] != 0; ++i)
      if (Cap(line[pos + i]) != word[i]) return false;
    return true;
  };
  if (startsWith("CHECK"))
    choose = !GetItemChecked_ModMenus(menu, item);
  else if (startsWith("UNCHECK"))
    choose = GetItemChecked_ModMenus(menu, item);
  Assign_Strings(record.dialogName, "@");
  record.item = -2;
  record.keyAssignment = false;
  record.menu = uint32_t(menu);
  if (choose) {
    record.value.int32 = item;
  } else {
    record.value.int32 = 0;
    Clear_Strings(record.text);
  }
  return true;
}

// What the help file needs of an item reference: a dialog item; menu entries
// carry no tips.
bool HelpItem(ConstStringRef descriptor, DialogRecord*& dialog, int32_t& item) {
  ItemValueRecord record{};
  if (!GetDialogItem_MacrosTools(descriptor, 0, dialog, record) || record.item < 1) return false;
  item = record.item;
  return true;
}

// ---------------------------------------------------------------------------
// Listings.

bool Listed(const DialogItem* it, bool macroOnly) {
  static const bool kinds[LastKind_ItemKind + 1] = {false, true, true, true,  true,  true, false, true, true, true,
                                                    true,  false, true, true, false, false, false, true, true};
  return it != nullptr && it->name[0] != 0 && it->isExecutable && (!macroOnly || it->isMacroItem) &&
         it->kind <= LastKind_ItemKind && kinds[it->kind];
}

const char* TypeWord(const DialogItem* it) {
  switch (it->valueType) {
    case LongRealValue:
    case RealValue: return "real";
    case Int32Value:
    case Int16Value: return "integer";
    case Set16Value: return "set16";
    case BooleanValue: return "boolean";
    case IndexValue: return it->kind == List_ItemKind ? "list index" : "char";
    default: return "string";
  }
}

void ListMenus() {
  WriteLine_TermIO(";    MENU items:");
  for (int16_t m = 2; m <= MaxMenus_ModMenus; ++m) {
    const MenuInfo& info = Info_ModMenus[m];
    if (info.menu == 0 || info.names[0][0] == 0) continue;
    for (int16_t i = 1; i <= MaxItems_ModMenus; ++i) {
      const char* name = info.names[i];
      if (name[0] == 0 || name[0] == '-' || info.submenus[i] != 0) continue;
      char line[LineCapacity] = "  ";
      if (CombinedNames_MacEnv) {
        Append(line, name);
      } else {
        Append(line, "@  ");
        Append(line, info.names[0]);
        AlignText_MacrosTools(line, DefMinChars_MacrosTools);
        Append(line, "\"");
        Append(line, name);
        Append(line, "\"");
      }
      WriteLine_TermIO(line);
    }
    WriteLn_TermIO();
  }
}

void ListDialogs(bool macroOnly) {
  WriteLine_TermIO(Text(macroOnly ? ";    DIALOG macro items:" : ";    DIALOG items:"));
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (!d->isOpen || d->idName[0] == 0) continue;
    char header[LineCapacity] = ";    DIALOG: ";
    if (!CombinedNames_MacEnv) {
      Append(header, "\"");
      Append(header, d->idName);
      Append(header, "\" = ");
    }
    Append(header, "\"");
    Append(header, d->name);
    Append(header, "\"");
    WriteLine_TermIO(header);
    for (int32_t i = 1; i <= d->lastItem; ++i) {
      const DialogItem* it = d->items[i];
      if (!Listed(it, macroOnly)) continue;
      char line[LineCapacity] = "  ";
      if (!CombinedNames_MacEnv) {
        Append(line, d->idName);
        Append(line, "  ");
      }
      Append(line, it->name);
      if (macroOnly && it->kind != Button_ItemKind) {
        AlignText_MacrosTools(line, DefMinChars_MacrosTools);
        Append(line, TypeWord(it));
        if (it->kind == List_ItemKind && it->valueType == IndexValue && it->specific.list.secondKeyCode != 0)
          Append(line, " + 2. integer");
      }
      WriteLine_TermIO(line);
    }
    WriteLn_TermIO();
  }
}

}  // namespace

void InitModule_MacrosTools() {
  PlaybackActive_MacrosTools = false;
  ExecuteWhileRecord_MacrosTools = true;
  StopItem = 0;
  StopDialog[0] = 0;
  RecordNotify = NoNotify_MacrosTools;
  RecordUpdate = NoProc_ModDialogUt;
  RelativeUpdate = NoProc_ModDialogUt;
  RecordedSteps_MacrosTools = 0;
  MacrosVersion_MacrosTools = CombinedNames_MacEnv ? CombinedNamesVersion_MacrosTools : SeparateNamesVersion_MacrosTools;
  DefMinChars_MacrosTools = CombinedNames_MacEnv ? 30 : 19;
  for (int32_t& k : TempFKeys_MacrosTools) k = 0;
  Hook_DoExecute_MacrosTools = DoExecute_MacrosTools;
  Hook_AppendKey_MacrosTools = AppendKey_MacrosTools;
  Hook_DecodeKey_MacrosTools = DecodeKey_MacrosTools;
  Hook_MacrosVersion_MacrosTools = Version;
  Hook_SetRecordMode_MacrosTools = SetRecordMode_MacrosTools;
  Hook_GetDialogItem_MacrosTools = HelpItem;
}

void AlignText_MacrosTools(StringRef text, int32_t column) {
  Append(text, "  ");
  const int32_t limit = column < text.High ? column : text.High;
  while (Length_Strings(text) < limit) Append(text, " ");
}

void AppendKey_MacrosTools(uint8_t keyCode, char keyChar, uint8_t modifiers, bool anyModifier, bool frontOnly,
                           bool quoted, StringRef text) {
  if (anyModifier) keyChar = Cap(keyChar);
  if (keyCode == CharacterKey) {
    if (keyChar == 0) return;
    AppendCharacterKey(keyChar, quoted, text);
  } else if (keyCode >= FirstFunctionKey && keyCode <= LastFunctionKey) {
    Append(text, "F");
    const int32_t n = keyCode - 24;
    if (n >= 10) Append(text, "1");
    AppendChar(text, char('0' + n % 10));
  } else {
    const char* name = nullptr;
    for (const KeyName& k : KeyNames)
      if (k.code == keyCode) name = k.name;
    if (name == nullptr) return;
    Append(text, name);
  }
  if (anyModifier) {
    Append(text, " any");
  } else {
    for (int32_t bit = 0; bit < 5; ++bit)
      if ((modifiers & (1 << bit)) != 0) Append(text, ModifierWords[bit]);
  }
  if (!frontOnly) Append(text, " back");
}

void DecodeKey_MacrosTools(ConstStringRef text, int32_t pos, uint8_t& keyCode, char& keyChar, uint8_t& modifiers,
                           bool& anyModifier, bool& frontOnly, bool& assigned) {
  keyCode = 0;
  keyChar = 0;
  modifiers = 0;
  anyModifier = false;
  frontOnly = true;
  char copy[128] = {};
  const int32_t length = Length_Strings(text);
  int32_t n = 0;
  for (int32_t i = pos; i < length && n < 127; ++i) copy[n++] = Cap(text.Chars[i]);
  const char* original = text.Chars + pos;
  int32_t p = 0;
  while (copy[p] == ' ') ++p;
  const char first = copy[p];
  if (first == '"' || first == '\'') {
    keyCode = CharacterKey;
    keyChar = p + 1 < n ? original[p + 1] : char(0);
    if (keyChar >= 'A' && keyChar <= 'Z') modifiers = 2;
    if (keyChar == '^') {
      modifiers = ControlBit;
      keyChar = p + 2 < n ? original[p + 2] : char(0);
    }
  } else if (Equal(copy, "CHAR", p)) {
    int32_t q = p;
    if (NextFound(copy, q)) {
      keyCode = CharacterKey;
      keyChar = original[q];
    }
    p = q - 1;
  } else if (Equal(copy, "CODE", p)) {
    int32_t q = p;
    if (NextFound(copy, q)) {
      int32_t value = 0;
      int32_t at = pos + q;
      if (Integer_EncodeNext(text, at, value)) {
        keyCode = CharacterKey;
        keyChar = char(value & 0xFF);
      }
    }
    p = q - 1;
  } else if (!DecodeNamedKey(copy, p, keyCode, keyChar)) {
    return;
  }
  assigned = true;
  while (NextFound(copy, p)) {
    if (Equal(copy, "ANY", p)) {
      anyModifier = true;
    } else if (Equal(copy, "BACK", p)) {
      frontOnly = false;
    } else {
      bool found = false;
      for (int32_t bit = 0; bit < 5 && !found; ++bit) {
        if (Equal(copy, ModifierWords[bit] + 1, p)) {
          modifiers = uint8_t(modifiers | (1 << bit));
          found = true;
        }
      }
      if (!found) break;
    }
  }
  const char c = keyChar;
  if ((modifiers & ControlBit) != 0 && keyCode == CharacterKey && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
    keyChar = char(Cap(c) - 64);
}

bool DoExecute_MacrosTools(ConstStringRef idName, int32_t item) {
  if (!RecordingActive_ModDialog || ExecuteWhileRecord_MacrosTools || item < 1) return true;
  return item == StopItem && Equal_Strings(idName, StopDialog);
}

void SetExecuteMode_MacrosTools() {
  RecordProc_ModDialogTools = RecordingActive_ModDialog ? RecordMacro : NoRecordProc_ModDialogUt;
}

bool NoNotify_MacrosTools(const ItemValueRecord&) { return false; }

void SetRecordMode_MacrosTools(bool on, RecordNotify_MacrosTools notify, NoProc_Type update, NoProc_Type relative,
                               ConstStringRef stopDialog, int32_t stopItem) {
  RecordingActive_ModDialog = on;
  if (PlaybackActive_MacrosTools) {
    RecordingActive_ModDialog = false;
  } else {
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
  }
  SetExecuteMode_MacrosTools();
  if (RecordingActive_ModDialog) {
    // The stop dialog keeps its first 7 characters.
    char stop[8] = "";
    Assign_Strings(stop, stopDialog);
    Assign_Strings(StopDialog, Text(stop));
    StopItem = stopItem;
    RecordedSteps_MacrosTools = 0;
    RecordNotify = notify != nullptr ? notify : NoNotify_MacrosTools;
    RecordUpdate = update != nullptr ? update : NoProc_ModDialogUt;
    RelativeUpdate = relative != nullptr ? relative : NoProc_ModDialogUt;
    RecordUpdate();
    RelativeUpdate();
  } else {
    // The owner sees the end of its recording.
    RecordUpdate();
    RelativeUpdate();
    StopDialog[0] = 0;
    StopItem = 0;
    RecordNotify = NoNotify_MacrosTools;
    RecordUpdate = NoProc_ModDialogUt;
    RelativeUpdate = NoProc_ModDialogUt;
  }
}

void ResetRelativeItem_MacrosTools() { RelativeUpdate(); }

namespace {

// The value of a dialog item's line by the item's number format.
void AppendRealValue(const DialogItem& it, double value, StringRef line) {
  switch (it.numberFormat) {
    case 0: Integer_Decode(int32_t(std::lround(value * it.scale)), line, it.digits); break;
    case 1: Fixed_Decode(value * it.scale, line, 12, it.digits); break;
    case 2: Scientific_Decode(value, line, it.digits); break;
    case 3: Engineering_Decode(value, line, it.digits); break;
    default: return;  // neither number nor unit
  }
  Append(line, it.unit[0] == ' ' ? it.unit + 1 : it.unit);
}

bool HasValue(uint8_t kind) {
  switch (kind) {
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case Drag_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
    case FramedList_ItemKind:
    case Pane_ItemKind: return true;
    default: return false;
  }
}

bool AppendMacroItem(DialogRecord* dialog, const ItemValueRecord& r, StringRef line) {
  const DialogItem* it = dialog->items[r.item];
  if (it == nullptr || !it->isMacroItem || it->name[0] == 0) return false;
  Append(line, it->name);
  if (!HasValue(it->kind)) return true;
  AlignText_MacrosTools(line, DefMinChars_MacrosTools);
  const bool list = it->kind == List_ItemKind || it->kind == FramedList_ItemKind;
  switch (it->valueType) {
    case LongRealValue: AppendRealValue(*it, r.value.longReal, line); break;
    case RealValue: AppendRealValue(*it, double(r.value.real), line); break;
    case Int32Value:
      Integer_Decode(r.value.int32, line, 11);
      Append(line, it->unit);
      break;
    case Int16Value:
      Integer_Decode(r.value.int16, line, 11);
      Append(line, it->unit);
      break;
    case Set16Value: {
      const int32_t boxes = it->digits;
      Set16_Decode(uint16_t(r.value.words.index), line, boxes > 10 ? boxes + 1 : 11, boxes);
      if (it->kind == MultiCheck_ItemKind && boxes != 1) {
        Append(line, ", ");
        Integer_Decode(r.value.words.bitNumber, line, 0);
      }
      break;
    }
    case BooleanValue: Append(line, r.value.boolean ? "  TRUE" : "  FALSE"); break;
    case IndexValue:
      Integer_Decode(r.value.words.index, line, 3);
      if (list) {
        if (it->specific.list.firstMark != 0) {
          Append(line, "(");
          Cardinal_Decode(uint16_t(r.value.words.marks), line, 5);
          Append(line, ")");
        }
        Append(line, "; ");
        if (r.value.words.index >= 0) {
          char entry[80] = "";
          GetListText_ModDialogUt(dialog, r.item, r.value.words.index + 1, entry);
          Concat_Strings(line, Text(entry));
        }
      }
      break;
    case StringValue: {
      const char* text = r.text;
      const char* dq = std::strchr(text, '"');
      const char* sq = std::strchr(text, '\'');
      const char* quote = dq != nullptr && (sq == nullptr || dq < sq) ? "'" : "\"";
      Append(line, quote);
      Append(line, text);
      Append(line, quote);
      break;
    }
    default: break;
  }
  return true;
}

void AppendMenuSelection(const ItemValueRecord& r, StringRef line) {
  if (!CombinedNames_MacEnv) {
    Append(line, "@  ");
    Append(line, r.text);
    AlignText_MacrosTools(line, DefMinChars_MacrosTools);
  }
  const int16_t menu = FindMenu(r.text);
  const int32_t number = r.value.int32;
  char name[80] = "";
  if (menu > 0 && number >= 1 && number <= MaxItems_ModMenus) Assign_Strings(name, Text(Info_ModMenus[menu].names[number]));
  if (name[0] != 0) {
    if (CombinedNames_MacEnv) {
      Append(line, name);
    } else {
      Append(line, "\"");
      Append(line, name);
      Append(line, "\"");
    }
    return;
  }
  if (CombinedNames_MacEnv) {
    Append(line, r.text);
    AlignText_MacrosTools(line, DefMinChars_MacrosTools);
  }
  Integer_Decode(number, line, 11);
}

}  // namespace

bool MacroItemToText_MacrosTools(const ItemValueRecord& record, StringRef line) {
  Assign_Strings(line, "  ");
  if (record.item == -2) {
    AppendMenuSelection(record, line);
    return true;
  }
  DialogRecord* dialog = nullptr;
  if (record.item == -1) {
    if (!IDtoDialog_MacrosTools(Text(record.dialogName), dialog)) return false;
    Append(line, CombinedNames_MacEnv ? dialog->name : dialog->idName);
    Append(line, "  ");
    AppendKey_MacrosTools(record.keyCode, record.character, record.modifiers, record.anyModifier, record.frontOnly,
                          false, line);
    return true;
  }
  if (record.item == 0 || record.item < -2) return false;
  if (!IDtoDialog_MacrosTools(Text(record.dialogName), dialog) || !dialog->isOpen) {
    Clear_Strings(line);
    return true;
  }
  if (record.item > dialog->lastItem) return false;
  if (!CombinedNames_MacEnv) {
    Append(line, dialog->idName);
    Append(line, "  ");
  }
  return AppendMacroItem(dialog, record, line);
}

void ListItems_MacrosTools() {
  ListMenus();
  ListDialogs(false);
}

void ListMacroItems_MacrosTools() {
  ListMenus();
  ListDialogs(true);
}

bool LoadKeys_MacrosTools(ConstStringRef name, int32_t* table, int32_t high, bool report) {
  ByteFile file{};
  bool convert = false;
  if (!OpenMacroFile(name, report, file, convert)) return false;
  for (int32_t& k : TempFKeys_MacrosTools) k = 0;
  CombinedLines = CombinedNames_MacEnv && !convert;
  char line[LineCapacity];
  while (true) {
    int32_t count = LineCapacity - 1;
    line[0] = 0;
    if (!ReadLine_IOBytes(file, count, line)) break;
    line[count < LineCapacity ? count : LineCapacity - 1] = 0;
    if (count == 0) continue;
    ExecuteKeyLine(line);
  }
  Close_IOBytes(file);
  const int32_t last = high < KeyEntries_MacrosTools - 1 ? high : KeyEntries_MacrosTools - 1;
  for (int32_t i = 0; i <= last; ++i) table[i] = TempFKeys_MacrosTools[i];
  return true;
}

bool IDtoDialog_MacrosTools(ConstStringRef name, DialogRecord*& dialog) {
  char word[80] = {};
  Assign_Strings(word, name);
  if (std::strcmp(word, "@") == 0) {
    dialog = RootDialog_ModDialogTools.next;
    return true;
  }
  dialog = DialogNamed(word, CombinedNames_MacEnv);
  return dialog != nullptr;
}

bool GetDialogItem_MacrosTools(ConstStringRef line, int32_t start, DialogRecord*& dialog, ItemValueRecord& record) {
  record = ItemValueRecord{};
  record.item = -1;
  // A line of its own, ended where the reference's text ends.
  char text[LineCapacity] = {};
  Assign_Strings(text, line);
  if (start < 0 || start >= Len(text)) return false;
  int32_t pos = start;
  while (text[pos] == ' ') ++pos;
  const int32_t targetStart = pos;
  char target[80] = {};
  ExtractIDName(text, pos, target);
  Assign_Strings(record.dialogName, Text(target));
  if (DecodeMenuSelection(text, pos, target, targetStart, record)) return record.value.int32 > 0;
  DialogRecord* found = DialogNamed(target, CombinedNames_MacEnv);
  if (found == nullptr) {
    dialog = nullptr;
    return false;
  }
  dialog = found;
  if (!found->isOpen) return false;
  if (CombinedNames_MacEnv) {
    pos = targetStart;
  } else {
    while (text[pos] == ' ') ++pos;
  }
  char word[80] = {};
  int32_t n = 0;
  bool numeric = true;
  while (text[pos] != 0 && text[pos] != ' ' && text[pos] != ';') {
    if (n == 79) return false;  // a longer word names nothing
    if (text[pos] < '0' || text[pos] > '9') numeric = false;
    word[n++] = text[pos++];
  }
  if (n == 0) return false;
  const int32_t item = FindItem(found, word, numeric);
  if (item == 0) return false;
  record.item = int16_t(item);
  return true;
}
