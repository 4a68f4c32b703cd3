// Macro lines: the text form of one action on a dialog item or a menu item,
// in both naming modes. The parser turns a line into a record the dialog
// framework plays, the writer turns a recorded step into a line, the resolver
// finds the item a reference names, and the converter rewrites lines of
// separate names into combined names.
#include <cmath>
#include <cstring>

#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "remote/MacrosInternal.h"
#include "remote/MacrosTools.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/EncodeNext.h"

using namespace macros;

namespace macros {

// Menu 1 is never searched. The buffer is cleared before each call, so a slot with no name reads
// as empty and cannot match a name left over from the previous menu.
int16_t FindMenu(const char* name) {
  if (name[0] == 0) return 0;
  char menuName[80];
  for (int16_t m = 2; m <= MaxMenus_ModMenus; ++m) {
    menuName[0] = 0;
    GetMenuName_ModMenus(m, menuName);
    if (menuName[0] != 0 && EqualCap_Strings(Text(menuName), Text(name))) return m;
  }
  return 0;
}

// The walk starts after the root, so the root itself is never matched. Closed dialogs are found
// too, which is why the callers check isOpen themselves.
DialogRecord* DialogNamed(const char* name, bool combined) {
  if (name[0] == 0) return nullptr;
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    const char* own = combined ? d->name : d->idName;
    if (own[0] != 0 && EqualCap_Strings(Text(own), Text(name))) return d;
  }
  return nullptr;
}

}  // namespace macros

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first item of the menu whose internal name is word; 0 for none.
int16_t IsMenuItem(int16_t menu, const char* word) {
  // The buffer is cleared before each item, so an unnamed slot is skipped rather than compared
  // with the previous item's name.
  char name[80];
  for (int16_t i = 1; i <= MaxItems_ModMenus; ++i) {
    name[0] = 0;
    GetItemName_ModMenus(menu, i, name);
    if (name[0] != 0 && EqualCap_Strings(Text(name), Text(word))) return i;
  }
  return 0;
}

// The key part of a line begins with "KEY" in any letter case.
bool StartsWithKey(const char* s) { return Cap(s[0]) == 'K' && Cap(s[1]) == 'E' && Cap(s[2]) == 'Y'; }

// The target word from pos on, capitalised, up to a blank or the end; in
// combined-names mode an underscore ends it too and is passed over. pos stays
// on the character that ended the word.
void ExtractIDName(const char* line, int32_t& pos, char (&target)[80]) {
  while (line[pos] == ' ') ++pos;
  int32_t n = 0;
  // Words of 80 characters or more are cut to 79, but pos still moves to the word's end. Example:
  // in separate mode "@  File ..." gives "@" with pos on the blank; in combined mode "FILE_OPEN 1"
  // gives "FILE" with pos on the 'O'.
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

// "KEY" behind a menu item: a function key goes into the key-file table at
// once and produces no record; a quoted character makes a record that gives
// the menu item that command key.
void DecodeMenuKeySelection(const char* line, int32_t pos, int16_t menu, int16_t item, ItemValueRecord& record) {
  // pos is on "KEY", so this skips those three letters.
  pos += 3;
  while (line[pos] == ' ') ++pos;
  // Example: "KEY F5" on item 3 stores 5 in TempFKeys_MacrosTools[2]. A number outside 0..15 or an
  // item beyond the table is dropped. No record is made, so record.item stays 0 and
  // ExtractMacroItem_MacrosTools reports the line as not played.
  if (line[pos] == 'F' || line[pos] == 'f') {
    int32_t at = pos + 1;
    int32_t n = 0;
    if (Integer_EncodeNext(Text(line), at, n) && n >= 0 && n <= 15 && item >= 1 && item <= KeyEntries_MacrosTools)
      TempFKeys_MacrosTools[item - 1] = n;
    return;
  }
  const char q = line[pos];
  if (q != '"' && q != '\'') return;
  const char* s = line + pos;
  char key = 0;
  // Accepted forms: 'x' gives x, '' gives 0, and '^C' gives 'C' - 64 = 3. Any other text after the
  // quote leaves the record untouched.
  if (s[1] != 0 && s[2] == q) {
    key = s[1];
  } else if (s[1] == q) {
    key = 0;
  } else if (s[1] == '^' && s[2] != 0 && s[3] == q) {
    key = char(s[2] - 64);
  } else {
    return;
  }
  // Item -2 with dialog name "@" is the menu-record form that MacroItemToText_MacrosTools and
  // IDtoDialog_MacrosTools recognise. keyAssignment marks the record as a key assignment, not a
  // choice.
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
// when the check mark says it is not to be chosen). menu and item tell the
// entry named, whatever the rest of the line says.
bool DecodeMenuSelection(const char* line, int32_t pos, const char* target, int32_t targetStart,
                         ItemValueRecord& record, int16_t& namedMenu, int16_t& namedItem) {
  // The outputs are cleared first, so a declined line, or one naming no item, reports menu 0 and
  // item 0.
  namedMenu = 0;
  namedItem = 0;
  record.value.int32 = 0;
  int16_t menu = 0;
  // The item word is read again from the line's start. The whole combined word, menu part
  // included, is then looked up among the item names.
  if (CombinedNames_MacEnv) {
    menu = FindMenu(target);
    if (menu == 0) return false;
    Assign_Strings(record.text, Text(target));
    pos = targetStart;
  } else {
    // In separate mode only "@" lines are menu lines; any other line is handed back to be read as
    // a dialog line.
    if (std::strcmp(target, "@") != 0) return false;
    // A bare "@" is a menu line that names nothing: TRUE with no record, so record.item stays 0.
    if (line[pos] == 0) return true;
    while (line[pos] == ' ') ++pos;
    char name[80] = {};
    int32_t n = 0;
    // The menu name ends at a blank, ':' or ';'. A name of 78 characters or more makes the line
    // count as a menu line with no record.
    while (line[pos] != 0 && line[pos] != ' ' && line[pos] != ':' && line[pos] != ';') {
      if (n == 78) return true;
      name[n++] = line[pos++];
    }
    // A menu name with nothing after it names no item.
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
  // Only separate mode, unquoted, reads a number as an item position. Example: "@  File 3" chooses
  // item 3 of menu File.
  bool numeric = !CombinedNames_MacEnv && !quoted && IsDigit(line[pos]);
  while (line[pos] != 0) {
    const char c = line[pos];
    if (quoted ? c == '"' : (c == ' ' || c == ';' || c == ':')) {
      ++pos;
      break;
    }
    // A word of 78 characters or more is accepted as a menu line but yields no record.
    if (n == 78) return true;
    if (!IsDigit(c)) numeric = false;
    word[n++] = c;
    ++pos;
  }
  int16_t item = 0;
  if (numeric) {
    int32_t number = 0;
    // As in the other callers, only a negative result of Integer_Encode counts as a number read.
    if (Integer_Encode(Text(word), number) >= 0) return true;
    if (number >= 1 && number <= MaxItems_ModMenus) item = int16_t(number);
  } else {
    item = IsMenuItem(menu, word);
  }
  // An unknown item still consumes the line: the caller gets TRUE, but record.item is not -2.
  if (item == 0) return true;
  namedMenu = menu;
  namedItem = item;
  while (line[pos] == ' ') ++pos;
  // A key description behind the item assigns a command key instead of choosing the item.
  if (StartsWithKey(line + pos)) {
    DecodeMenuKeySelection(line, pos, menu, item, record);
    return true;
  }
  // The line is capitalised character by character, so "check", "Check" and "CHECK" all match. The
  // words given here must be upper case.
  auto startsWith = [&](const char* w) {
    for (int32_t i = 0; w[i] != 0; ++i)
      if (Cap(line[pos + i]) != w[i]) return false;
    return true;
  };
  // CHECK chooses the item only while it is unchecked, and UNCHECK only while it is checked.
  // Playing either word twice therefore toggles just once.
  bool choose = true;
  if (startsWith("CHECK"))
    choose = !GetItemChecked_ModMenus(menu, item);
  else if (startsWith("UNCHECK"))
    choose = GetItemChecked_ModMenus(menu, item);
  Assign_Strings(record.dialogName, "@");
  record.item = -2;
  record.keyAssignment = false;
  record.menu = uint32_t(menu);
  // A record that does not choose keeps value 0 and empty text, which AppendMenuSelection writes
  // as the number 0.
  if (choose) {
    record.value.int32 = item;
  } else {
    record.value.int32 = 0;
    Clear_Strings(record.text);
  }
  return true;
}

// The first item (1..lastItem) whose name is word; with macroOnly only items
// with the macro-item flag count. 0 for none.
int32_t StringToItem(DialogRecord* dialog, const char* word, bool macroOnly) {
  // Items run from 1 to lastItem, and nil slots are skipped.
  for (int32_t i = 1; i <= dialog->lastItem; ++i) {
    const DialogItem* it = dialog->items[i];
    if (it == nullptr || (macroOnly && !it->isMacroItem)) continue;
    if (it->name[0] != 0 && EqualCap_Strings(Text(it->name), Text(word))) return i;
  }
  return 0;
}

// Cuts the unit off a number: its first two characters (after one leading
// blank) are searched from the second character on; "MO" stands for the
// megaohm unit, which is hard to type.
void CutUnit(const char* unit, char* value) {
  // Example: unit " kHz" and value "12.5kHz" give the pair "kH", found at offset 4, so the value
  // becomes "12.5". The first character of the value is never cut.
  if (unit[0] == ' ') ++unit;
  if (unit[0] == 0 || value[0] == 0) return;
  char pair[3] = {unit[0], unit[1], 0};
  char* found = std::strstr(value + 1, pair);
  if (found == nullptr && pair[1] == '\xBD') {
    pair[1] = 'O';
    found = std::strstr(value + 1, pair);
  }
  if (found != nullptr) *found = 0;
}

// Reads the value text (the line without its item reference) by the item's
// value type into the record.
void ReadValue(DialogRecord* dialog, const DialogItem& it, char* value, ItemValueRecord& record) {
  const ConstStringRef text = Text(value);
  switch (it.valueType) {
    case LongRealValue:
    case RealValue: {
      // The number is copied so the unit can be cut without changing the caller's text.
      char number[LineCapacity] = {};
      Assign_Strings(number, text);
      CutUnit(it.unit, number);
      double x = 0.0;
      Engineering_Encode(Text(number), x);
      // Formats 0 and 1 write value times scale (see AppendRealValue), so reading divides by it.
      // Example: scale 1000 and text "2500" give 2.5. Formats 2 and 3 are written unscaled and
      // read as they stand.
      if (it.numberFormat <= 1 && it.scale != 0.0) x /= it.scale;
      if (it.valueType == LongRealValue)
        record.value.longReal = x;
      else
        record.value.real = float(x);
      break;
    }
    case Int32Value: Integer_Encode(text, record.value.int32); break;
    case Int16Value: {
      int32_t n = 0;
      Integer_Encode(text, n);
      record.value.int16 = int16_t(n);
      break;
    }
    case Set16Value: {
      // A bitNumber of -1 means the line named no box.
      record.value.words.bitNumber = -1;
      uint16_t set = 0;
      // A multi-check line is the set followed by a box number. With a single box, that box is 0.
      if (it.kind == MultiCheck_ItemKind) {
        int32_t pos = 0;
        if (Set16_EncodeNext(text, pos, set)) {
          if (it.digits == 1) {
            record.value.words.bitNumber = 0;
          } else if (value[pos] != 0) {
            // One character after the set is passed over: the ',' that AppendMacroItem writes
            // before the box number.
            ++pos;
            int16_t box = -1;
            if (Int16_EncodeNext(text, pos, box)) record.value.words.bitNumber = box;
          }
        }
      } else {
        Set16_Encode(text, set);
      }
      // The set's bits travel in the index field.
      record.value.words.index = int16_t(set);
      break;
    }
    case BooleanValue: {
      const char c = value[0];
      // Only the first character counts: a digit 1..9 or a 'T' gives TRUE, and anything else, "0"
      // and "FALSE" included, gives FALSE.
      record.value.boolean = (c >= '1' && c <= '9') || c == 'T' || c == 't';
      break;
    }
    case IndexValue: {
      int32_t pos = 0;
      int16_t index = 0;
      // The index comes first. A list with marks then takes an optional "(n)", as AppendMacroItem
      // writes it; the "; entry" text after it is not read.
      Int16_EncodeNext(text, pos, index);
      record.value.words.index = index;
      const bool list = it.kind == List_ItemKind || it.kind == FramedList_ItemKind;
      if (list && it.specific.list.firstMark != 0) {
        while (value[pos] == ' ') ++pos;
        if (value[pos] == '(') {
          ++pos;
          uint16_t marks = 0;
          if (Card16_EncodeNext(text, pos, marks) && value[pos] == ')') record.value.words.marks = int16_t(marks);
        }
      }
      (void)dialog;
      break;
    }
    case StringValue: {
      const int32_t n = Len(value);
      // Only a value that begins and ends with the same quote mark, of either kind, is treated as
      // quoted.
      if (n >= 2 && (value[0] == '"' || value[0] == '\'') && value[n - 1] == value[0]) {
        Assign_Strings(record.text, ConstStringRef(value + 1, n - 3));
      } else {
        Assign_Strings(record.text, text);
      }
      break;
    }
    default: break;
  }
}

// The item reference and what follows it, from pos on: the item, then its
// key or its value. text loses the reference from its front.
void DoExtractMacroItem(DialogRecord* dialog, char* text, int32_t pos, ItemValueRecord& record, bool keyMode,
                        bool anyItem) {
  // The reference ends at a blank, ':', ';' or the closing quote. After an opening quote, a quote
  // of the other kind becomes part of the word. Any quote makes the word non-numeric.
  char word[80] = {};
  int32_t n = 0;
  bool numeric = true;
  bool terminated = false;
  char quote = 0;
  while (text[pos] != 0) {
    const char c = text[pos];
    if (c == ' ' || c == ':' || c == ';') {
      terminated = true;
      break;
    }
    if (c == '"' || c == '\'') {
      numeric = false;
      if (quote == 0) {
        quote = c;
        ++pos;
        continue;
      }
      if (c == quote) {
        terminated = true;
        break;
      }
    } else if (!IsDigit(c)) {
      numeric = false;
    }
    if (n < 79) word[n++] = c;
    ++pos;
  }
  word[n] = 0;
  // Value lines reach only items flagged as macro items; key lines and anyItem reach every item.
  const bool macroOnly = !keyMode && !anyItem;
  int32_t item = 0;
  if (n > 0) {
    int32_t number = 0;
    // A number is taken as a position only when it is in 1..lastItem and the slot holds an item;
    // otherwise the word is looked up as a name.
    if (numeric && Integer_Encode(Text(word), number) < 0 && number >= 1 && number <= dialog->lastItem &&
        dialog->items[number] != nullptr && (!macroOnly || dialog->items[number]->isMacroItem))
      item = number;
    else
      item = StringToItem(dialog, word, macroOnly);
  }
  record.item = int16_t(item);
  // A reference with nothing after it keeps its item, but with a zeroed value and empty text, so
  // an item can be played by its name alone.
  if (item < 1 || !terminated) {
    std::memset(&record.value, 0, sizeof record.value);
    Clear_Strings(record.text);
    return;
  }
  // This steps over the terminator; for a quoted word that is the closing quote.
  ++pos;
  while (text[pos] == ' ') ++pos;
  // text now begins with the value, which is what the caller copies back into the line.
  std::memmove(text, text + pos, std::strlen(text + pos) + 1);
  if (StartsWithKey(text)) {
    // "KEY2" sets secondKey. The key itself is read from index 4 on, e.g. "KEY F3 shift".
    record.secondKey = text[3] == '2';
    DecodeKey_MacrosTools(Text(text), 4, record.keyCode, record.character, record.modifiers, record.anyModifier,
                          record.frontOnly, record.keyAssignment);
    return;
  }
  ReadValue(dialog, *dialog->items[item], text, record);
}

// ---------------------------------------------------------------------------
// Writing.

// The value of a dialog item's line by the item's number format.
void AppendRealValue(const DialogItem& it, double value, StringRef line) {
  // Example for format 0: value 2.5 with scale 1000 is written as 2500, padded to the item's
  // digits.
  switch (it.numberFormat) {
    case 0: {
      // The nearest integer a field can show; a value beyond it is written
      // as the largest one rather than as whatever a cast makes of it.
      const double scaled = std::isfinite(value * it.scale) ? std::round(value * it.scale) : 0.0;
      const double clamped = scaled > 2147483647.0 ? 2147483647.0 : (scaled < -2147483647.0 ? -2147483647.0 : scaled);
      Integer_Decode(int32_t(clamped), line, it.digits);
      break;
    }
    // Format 1 is scaled in a field of 12. Formats 2 and 3 write the unscaled value, matching the
    // divide in ReadValue.
    case 1: Fixed_Decode(value * it.scale, line, 12, it.digits); break;
    case 2: Scientific_Decode(value, line, it.digits); break;
    case 3: Engineering_Decode(value, line, it.digits); break;
    default: return;  // neither number nor unit
  }
  // One leading blank of the unit is dropped, since the number is written right before it.
  Append(line, it.unit[0] == ' ' ? it.unit + 1 : it.unit);
}

// The kinds that carry a value on their line; any other item is written by name alone.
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

// An item that is not a macro item, or has no name, produces no line; that is the FALSE result. A
// value, when there is one, begins at the DefMinChars_MacrosTools column.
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
      // The field is at least 11 columns wide, and one wider than the box count when there are
      // more than 10 boxes.
      Set16_Decode(uint16_t(r.value.words.index), line, boxes > 10 ? boxes + 1 : 11, boxes);
      // ", box" is written only when there is more than one box, matching ReadValue's digits == 1
      // case.
      if (it->kind == MultiCheck_ItemKind && boxes != 1) {
        Append(line, ", ");
        Integer_Decode(r.value.words.bitNumber, line, 0);
      }
      break;
    }
    case BooleanValue: Append(line, r.value.boolean ? "  TRUE" : "  FALSE"); break;
    case IndexValue:
      // For lists the index is 0-based, which is why the entry text is fetched at index + 1. An
      // index below 0 gets no entry text.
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
      // Single quotes are used when a '"' comes before any '\''. Example: He said "hi" is written
      // as 'He said "hi"'.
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

// Separate mode writes `@  Menu  "Item"`; combined mode writes only the item's name. When the item
// cannot be named, the number follows instead; 0 marks a check-mark line that chose nothing.
void AppendMenuSelection(const ItemValueRecord& r, StringRef line) {
  if (!CombinedNames_MacEnv) {
    Append(line, "@  ");
    Append(line, r.text);
    AlignText_MacrosTools(line, DefMinChars_MacrosTools);
  }
  const int16_t menu = FindMenu(r.text);
  const int32_t number = r.value.int32;
  char name[80] = "";
  if (menu > 0 && number >= 1 && number <= MaxItems_ModMenus) GetItemName_ModMenus(menu, int16_t(number), name);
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

// A line of its own: the line's text, at most 255 characters.
void Copy(ConstStringRef line, char (&text)[LineCapacity]) {
  // The buffer is zeroed first, so the copy is terminated even when the source fills it.
  std::memset(text, 0, sizeof text);
  Assign_Strings(text, line);
}

}  // namespace

// Returns TRUE for a menu record (item -2) or for a dialog item found in an open dialog. For a
// dialog line, line is replaced by the value text left after the reference; a menu line returns
// with line unchanged.
bool ExtractMacroItem_MacrosTools(StringRef line, ItemValueRecord& record, bool keyMode, bool anyItem) {
  std::memset(&record, 0, sizeof record);
  char text[LineCapacity];
  Copy(line, text);
  int32_t pos = 0;
  while (text[pos] == ' ') ++pos;
  const int32_t targetStart = pos;
  char target[80] = {};
  ExtractIDName(text, pos, target);
  int16_t menu = 0;
  int16_t menuItem = 0;
  if (DecodeMenuSelection(text, pos, target, targetStart, record, menu, menuItem)) return record.item == -2;
  DialogRecord* dialog = DialogNamed(target, CombinedNames_MacEnv);
  if (dialog == nullptr || !dialog->isOpen) return false;
  Assign_Strings(record.dialogName, Text(target));
  if (CombinedNames_MacEnv) {
    // In combined mode the item word starts at the dialog word. Example: "PREFS_WIDTH 12" finds
    // dialog PREFS, then item "PREFS_WIDTH".
    pos = targetStart;
  } else {
    while (text[pos] == ' ') ++pos;
    // A dialog ID with nothing after it names no item.
    if (text[pos] == 0) return false;
  }
  DoExtractMacroItem(dialog, text, pos, record, keyMode, anyItem);
  Assign_Strings(line, Text(text));
  return record.item != 0;
}

bool MacroItemToText_MacrosTools(const ItemValueRecord& record, StringRef line) {
  // Every line written starts with two blanks.
  Assign_Strings(line, "  ");
  if (record.item == -2) {
    AppendMenuSelection(record, line);
    return true;
  }
  DialogRecord* dialog = nullptr;
  // Item -1 is a key for the dialog as a whole: the dialog's name followed by the key description.
  if (record.item == -1) {
    if (!IDtoDialog_MacrosTools(Text(record.dialogName), dialog) || dialog == nullptr) return false;
    Append(line, CombinedNames_MacEnv ? dialog->name : dialog->idName);
    Append(line, "  ");
    AppendKey_MacrosTools(record.keyCode, record.character, record.modifiers, record.anyModifier, record.frontOnly,
                          false, line);
    return true;
  }
  // Item 0, or a value below -2, cannot be written.
  if (record.item == 0 || record.item < -2) return false;
  // An unknown or closed dialog yields an empty line with TRUE: nothing to write, yet not a
  // failure.
  if (!IDtoDialog_MacrosTools(Text(record.dialogName), dialog) || dialog == nullptr || !dialog->isOpen) {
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

// The menu form "@" resolves to the first dialog of the list; any other name is looked up by the
// current naming mode.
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

// record.item starts at -1. For menu lines the result is TRUE only when a menu item would be
// chosen. dialog is set whenever the name is known, even when the dialog is closed and the result
// is FALSE.
bool GetDialogItem_MacrosTools(ConstStringRef line, int32_t start, DialogRecord*& dialog, ItemValueRecord& record) {
  std::memset(&record, 0, sizeof record);
  record.item = -1;
  char text[LineCapacity];
  Copy(line, text);
  if (start < 0 || start >= Len(text)) return false;
  int32_t pos = start;
  while (text[pos] == ' ') ++pos;
  const int32_t targetStart = pos;
  char target[80] = {};
  ExtractIDName(text, pos, target);
  Assign_Strings(record.dialogName, Text(target));
  int16_t menu = 0;
  int16_t menuItem = 0;
  if (DecodeMenuSelection(text, pos, target, targetStart, record, menu, menuItem)) return record.value.int32 > 0;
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
  // Unlike value lines, this word ends only at a blank or ';', and every item counts, not only
  // macro items.
  while (text[pos] != 0 && text[pos] != ' ' && text[pos] != ';') {
    if (n == 79) return false;  // a longer word names nothing
    if (!IsDigit(text[pos])) numeric = false;
    word[n++] = text[pos++];
  }
  if (n == 0) return false;
  int32_t item = 0;
  int32_t number = 0;
  if (numeric && Integer_Encode(Text(word), number) < 0 && number >= 1 && number <= found->lastItem)
    item = number;
  else
    item = StringToItem(found, word, false);
  if (item == 0) return false;
  record.item = int16_t(item);
  return true;
}

// This reports namedMenu and namedItem, so a CHECK line that would choose nothing still gives its
// entry.
bool GetMenuEntry_MacrosTools(ConstStringRef address, int16_t& menu, int16_t& item) {
  menu = 0;
  item = 0;
  char text[LineCapacity];
  Copy(address, text);
  int32_t pos = 0;
  while (text[pos] == ' ') ++pos;
  const int32_t targetStart = pos;
  char target[80] = {};
  ExtractIDName(text, pos, target);
  ItemValueRecord record{};
  return DecodeMenuSelection(text, pos, target, targetStart, record, menu, item) && menu > 0 && item > 0;
}

// Rewrites a separate-names line into combined names. Example: `@  File  "Open"  KEY F3` becomes
// the menu name of File, then "_", then the menu name of Open, then "  KEY F3". Empty lines and
// ';' comments stay as they are.
void ReplaceIDAndName_MacrosTools(StringRef line, bool keepIndent) {
  char text[LineCapacity];
  Copy(line, text);
  if (text[0] == 0 || text[0] == ';') return;
  int32_t pos = 0;
  while (text[pos] == ' ') ++pos;
  const int32_t indent = pos;
  const bool menuLine = text[pos] == '@';
  if (menuLine) {
    ++pos;
    while (text[pos] == ' ') ++pos;
  }
  char title[80] = {};
  int32_t n = 0;
  while (text[pos] != 0 && text[pos] != ' ') {
    if (n < 79) title[n++] = text[pos];
    ++pos;
  }
  while (text[pos] == ' ') ++pos;
  char word[80] = {};
  n = 0;
  bool quoted = false;
  while (text[pos] != 0) {
    const char c = text[pos];
    if (c == '"') {
      if (quoted) {
        ++pos;
        break;
      }
      quoted = true;
      ++pos;
      continue;
    }
    if (!quoted && (c == ' ' || c == ';')) break;
    // Inside quotes, blanks and ';' are dropped from the word, so a quoted name becomes a single
    // word.
    if (!(quoted && (c == ' ' || c == ';')) && n < 79) word[n++] = c;
    ++pos;
  }
  char result[LineCapacity] = {};
  if (menuLine) {
    // A title starting with these four letters, in any letter case, maps to "AmplMenu" instead of
    // a made name.
    if (Cap(title[0]) == 'K' && Cap(title[1]) == 'O' && Cap(title[2]) == 'V' && Cap(title[3]) == 'A')
      Assign_Strings(result, "AmplMenu");
    else
      MakeMenuName_ModMenus(result, Text(title), true);
    if (word[0] != 0) {
      char name[80] = {};
      MakeMenuName_ModMenus(name, Text(word), true);
      Append(result, "_");
      Append(result, name);
    }
  } else if (DialogRecord* dialog = DialogNamed(title, false)) {
    // The dialog name of combined names, as the framework forms it.
    if (!MakeDialogName_ModDialog(result, Text(dialog->name), true)) Clear_Strings(result);
    char name[80] = {};
    if (word[0] != 0 && MakeDialogName_ModDialog(name, Text(word), true)) {
      Append(result, "_");
      Append(result, name);
    }
  }
  // The rest of the line, from the separator after the word on, is kept as it stands.
  Append(result, text + pos);
  char out[LineCapacity] = {};
  if (keepIndent)
    for (int32_t i = 0; i < indent && i < LineCapacity - 1; ++i) out[i] = ' ';
  Append(out, result);
  Assign_Strings(line, Text(out));
}
