/*
 * Turns keys into words and back, records dialog and menu steps, plays macro lines, reads macro
 * files and lists the names a macro may use. InitModule_MacrosTools must run first: it resets the
 * recording state, picks the version and alignment column by naming mode, and fills the Hook_
 * pointers through which other modules reach this code. SetRecordMode_MacrosTools installs
 * RecordMacro as the dialog framework's record procedure, which turns each step into a record and
 * passes it to the owner's notify callback. Playing goes from DoExecuteString_MacrosTools through
 * ExtractMacroItem_MacrosTools to PlaybackItem_ModDialog. LoadKeys_MacrosTools plays a whole file
 * as key lines, and KEY F lines fill TempFKeys_MacrosTools along the way.
 */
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
#include "appenv/Mouse.h"
#include "display/ControlDialog.h"
#include "protocols/ProtMacros.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "remote/MacrosInternal.h"

// Set again by InitModule_MacrosTools according to the naming mode.
int32_t MacrosVersion_MacrosTools = SeparateNamesVersion_MacrosTools;
// The column at which values begin: 19 with separate names, 30 with combined names.
int32_t DefMinChars_MacrosTools = 19;
bool PlaybackActive_MacrosTools = false;
bool ExecuteWhileRecord_MacrosTools = true;
int32_t RecordedSteps_MacrosTools = 0;
// Function-key numbers by item, filled by "KEY F" menu lines while a key file is read.
int32_t TempFKeys_MacrosTools[KeyEntries_MacrosTools] = {};

using namespace macros;

namespace {

// The dialog ID (7 characters at most) and the item that still run while recording holds execution
// back.
char StopDialog[8] = {};
int32_t StopItem = 0;

void AppendChar(StringRef text, char c) {
  const char s[2] = {c, 0};
  Concat_Strings(text, ConstStringRef(s, 1));
}

// ---------------------------------------------------------------------------
// Key descriptions.

struct KeyName {
  uint8_t code;
  const char* name;
};

// The named non-character keys. F1..F15 are not listed: their codes, 25..39, follow from 24 + n.
const KeyName KeyNames[] = {
    {3, "CursorUp"},     {4, "CursorDown"},   {5, "CursorLeft"},   {6, "CursorRight"},  {7, "Numeric0"},
    {8, "Numeric1"},     {9, "Numeric2"},     {10, "Numeric3"},    {11, "Numeric4"},    {12, "Numeric5"},
    {13, "Numeric6"},    {14, "Numeric7"},    {15, "Numeric8"},    {16, "Numeric9"},    {17, "Enter"},
    {18, "Numeric-"},    {19, "Numeric+"},    {20, "Numeric."},    {21, "NumericClear"}, {22, "Numeric="},
    {23, "Numeric/"},    {24, "Numeric*"},    {40, "HOME"},        {41, "END"},         {42, "PageUp"},
    {43, "PageDown"},    {44, "Help"},        {45, "Insert"},      {46, "DeleteLeft"},  {47, "DeleteRight"}};

constexpr uint8_t FirstFunctionKey = 25;
constexpr uint8_t LastFunctionKey = 39;
constexpr uint8_t ControlBit = 16;

// Bit i of the modifiers matches word i. The leading blank is for writing and is skipped when
// reading. ControlBit, 16, is bit 4, the " control" word; shift is bit 1, the value 2.
const char* const ModifierWords[] = {" command", " shift", " caps", " option", " control"};

// Codes 1..26 are control characters, written with their letter. Example: 3 becomes "^C" when
// quoted, else "Char C", which DecodeKey_MacrosTools turns back into 3 when " control" follows.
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
  // copy is already capitalised, so only name is capitalised here. The match is a prefix match:
  // "F1" also matches "F12".
  const int32_t n = Len(name);
  for (int32_t i = 0; i < n; ++i)
    if (copy[pos + i] != Cap(name[i])) return false;
  return true;
}

// Moves pos past the current word and the blanks after it; FALSE at the end.
bool NextFound(const char* copy, int32_t& pos) {
  // Example: in "F3 SHIFT BACK" with pos 0, pos moves to 3, on "SHIFT", and the result is TRUE.
  if (copy[pos] == 0) return false;
  ++pos;
  while (copy[pos] != 0 && copy[pos] != ' ') ++pos;
  while (copy[pos] == ' ') ++pos;
  return copy[pos] != 0;
}

// The function keys, two-digit names first: every name matches as a prefix.
bool DecodeFunctionKey(const char* copy, int32_t pos, uint8_t& code) {
  // Counting down tries F15..F10 before F1, so "F12" is not read as F1. Example: n = 12 gives code
  // 36.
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
  // These three names are character keys with a fixed character, not codes of their own.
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
// The owner's callbacks, called when recording starts and again when it ends.
NoProc_Type RecordUpdate = NoProc_ModDialogUt;
NoProc_Type RelativeUpdate = NoProc_ModDialogUt;
void NoBeforeRecord(bool) {}
void (*BeforeRecord)(bool on) = NoBeforeRecord;

// Item -2 is a menu step and needs a selected menu and item. A dialog step needs an item in
// 1..lastItem. Anything else is not counted.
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
  // An item whose action was held back shows its previous value again; one
  // whose action ran keeps the value it acted on, or the window would show
  // what the program no longer does.
  if (item >= 1 && !DoExecute_MacrosTools(ConstStringRef(dialog->idName), item)) RestoreLastValue_ModDialog(dialog);
}

// Ends playback and restores the arrow cursor.
void StopExecution() {
  PlaybackActive_MacrosTools = false;
  SetArrowCursor_Mouse();
}

bool PlaybackActive() { return PlaybackActive_MacrosTools; }

bool ExecuteText(ConstStringRef text) {
  // The line is copied because ExecuteString_MacrosTools rewrites the line it gets.
  char line[LineCapacity] = {};
  Assign_Strings(line, text);
  return ExecuteString_MacrosTools(line);
}

// The control window's macro import: the header of a file it has opened.
bool ImportHeader(ConstStringRef name, ByteFile& file, bool& convert) {
  char line[LineCapacity] = {};
  // Checks against the current version, with alerts on; the header line itself is not kept.
  return CheckHeader_MacrosTools(name, MacrosVersion_MacrosTools, true, file, line, convert);
}

void ReplaceLine(StringRef line) { ReplaceIDAndName_MacrosTools(line, true); }

int32_t Version() { return MacrosVersion_MacrosTools; }

// ---------------------------------------------------------------------------
// Item references for the help file.

// What the help file needs of an item reference: a dialog item; menu entries
// carry no tips.
bool HelpItem(ConstStringRef descriptor, DialogRecord*& dialog, int32_t& item) {
  ItemValueRecord record{};
  // A menu line gives a record.item of -2 or -1, so it is refused here.
  if (!GetDialogItem_MacrosTools(descriptor, 0, dialog, record) || record.item < 1) return false;
  item = record.item;
  return true;
}

// ---------------------------------------------------------------------------
// Listings.

bool Listed(const DialogItem* it, bool macroOnly) {
  // A table by kind saying which kinds may be listed; kinds beyond LastKind_ItemKind are never
  // listed.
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
    // Only a plain list is called a "list index"; every other index item is called "char".
    case IndexValue: return it->kind == List_ItemKind ? "list index" : "char";
    default: return "string";
  }
}

void ListMenus() {
  WriteLine_TermIO(";    MENU items:");
  for (int16_t m = 2; m <= MaxMenus_ModMenus; ++m) {
    const MenuInfo& info = Info_ModMenus[m];
    // Menus without a handle or a name are skipped. names[0] holds the menu's own name.
    if (info.menu == 0 || info.names[0][0] == 0) continue;
    for (int16_t i = 1; i <= MaxItems_ModMenus; ++i) {
      const char* name = info.names[i];
      // Separators ('-') and entries that open a submenu are not listed.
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
    // Only open dialogs with an ID are listed.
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
      // Buttons get no type word, since their lines carry no value.
      if (macroOnly && it->kind != Button_ItemKind) {
        AlignText_MacrosTools(line, DefMinChars_MacrosTools);
        Append(line, TypeWord(it));
        if (it->kind == List_ItemKind && it->valueType == IndexValue && it->specific.list.firstMark != 0)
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
  // The column is wider in combined mode, where names carry the dialog or menu part.
  DefMinChars_MacrosTools = CombinedNames_MacEnv ? 30 : 19;
  for (int32_t& k : TempFKeys_MacrosTools) k = 0;
  Hook_DoExecute_MacrosTools = DoExecute_MacrosTools;
  Hook_AppendKey_MacrosTools = AppendKey_MacrosTools;
  Hook_DecodeKey_MacrosTools = DecodeKey_MacrosTools;
  Hook_MacrosVersion_MacrosTools = Version;
  Hook_SetRecordMode_MacrosTools = SetRecordMode_MacrosTools;
  Hook_GetDialogItem_MacrosTools = HelpItem;
  BeforeRecord = NoBeforeRecord;
  // The windows and protocols above the dialog framework reach the recorder
  // and the player through these.
  Hook_PlaybackActive_MacrosTools = PlaybackActive;
  Hook_AbortExecution_MacrosTools = AbortExecution_MacrosTools;
  Hook_SetBeforeRecordProc_MacrosTools = SetBeforeRecordProc_MacrosTools;
  Hook_LoadMacroHeader_MacrosTools = ImportHeader;
  Hook_ReplaceIDAndName_MacrosTools = ReplaceLine;
  Hook_ExecuteString_MacrosTools = ExecuteText;
  Hook_WaitForMacroCompletion_MacrosTools = WaitForMacroCompletion_MacrosTools;
  Hook_GetMenuEntry_MacrosTools = GetMenuEntry_MacrosTools;
}

void AlignText_MacrosTools(StringRef text, int32_t column) {
  Append(text, "  ");
  // Two blanks are always added. Padding then runs to the column, or to the buffer's capacity if
  // that is smaller. Example: "  Width" grows to 9 characters, then is padded to 19.
  const int32_t limit = column < text.High ? column : text.High;
  while (Length_Strings(text) < limit) Append(text, " ");
}

void AppendKey_MacrosTools(uint8_t keyCode, char keyChar, uint8_t modifiers, bool anyModifier, bool frontOnly,
                           bool quoted, StringRef text) {
  // With "any", the character is written in capitals and the modifier words are not written.
  if (anyModifier) keyChar = Cap(keyChar);
  if (keyCode == CharacterKey) {
    if (keyChar == 0) return;
    AppendCharacterKey(keyChar, quoted, text);
  } else if (keyCode >= FirstFunctionKey && keyCode <= LastFunctionKey) {
    Append(text, "F");
    // Example: code 36 gives n = 12, written as "F" then "1" then "2".
    const int32_t n = keyCode - 24;
    if (n >= 10) Append(text, "1");
    AppendChar(text, char('0' + n % 10));
  } else {
    const char* name = nullptr;
    for (const KeyName& k : KeyNames)
      if (k.code == keyCode) name = k.name;
    // A code with no name writes nothing, not even modifier words.
    if (name == nullptr) return;
    Append(text, name);
  }
  if (anyModifier) {
    Append(text, " any");
  } else {
    for (int32_t bit = 0; bit < 5; ++bit)
      if ((modifiers & (1 << bit)) != 0) Append(text, ModifierWords[bit]);
  }
  // " back" marks a key that is not for the front window only.
  if (!frontOnly) Append(text, " back");
}

void DecodeKey_MacrosTools(ConstStringRef text, int32_t pos, uint8_t& keyCode, char& keyChar, uint8_t& modifiers,
                           bool& anyModifier, bool& frontOnly, bool& assigned) {
  keyCode = 0;
  keyChar = 0;
  modifiers = 0;
  anyModifier = false;
  frontOnly = true;
  // Matching uses a capitalised copy, while the key's own character comes from the original text,
  // so its letter case is kept.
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
    // A capital letter sets the shift bit (2). "'^C'" sets ControlBit and keeps 'C', which is
    // turned into 3 at the end.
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
    // p is put one before the word that NextFound should step over. Example: in "CHAR X SHIFT", q
    // is on X, so the loop below moves to "SHIFT".
    p = q - 1;
  } else if (Equal(copy, "CODE", p)) {
    int32_t q = p;
    if (NextFound(copy, q)) {
      int32_t value = 0;
      // q indexes the copy, which starts at pos, so pos + q is the same place in text.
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
  // assigned is set only when a key was recognised; otherwise it is left as the caller gave it.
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
      // The first word that is no modifier ends the list.
      if (!found) break;
    }
  }
  const char c = keyChar;
  // Example: 'c' with ControlBit becomes 'C' - 64 = 3.
  if ((modifiers & ControlBit) != 0 && keyCode == CharacterKey && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
    keyChar = char(Cap(c) - 64);
}

bool DoExecute_MacrosTools(ConstStringRef idName, int32_t item) {
  // Everything runs when not recording, when execution while recording is on, or for non-item
  // steps. Otherwise only the stop item of the stop dialog runs.
  if (!RecordingActive_ModDialog || ExecuteWhileRecord_MacrosTools || item < 1) return true;
  return item == StopItem && Equal_Strings(idName, StopDialog);
}

void SetExecuteMode_MacrosTools() {
  BeforeRecord(RecordingActive_ModDialog);
  // The recorder sees steps only while recording is on.
  RecordProc_ModDialogTools = RecordingActive_ModDialog ? RecordMacro : NoRecordProc_ModDialogUt;
}

bool NoNotify_MacrosTools(const ItemValueRecord&) { return false; }

void SetRecordMode_MacrosTools(bool on, RecordNotify_MacrosTools notify, NoProc_Type update, NoProc_Type relative,
                               ConstStringRef stopDialog, int32_t stopItem) {
  RecordingActive_ModDialog = on;
  // Recording cannot start during playback: the playback is aborted and recording stays off.
  if (PlaybackActive_MacrosTools) {
    AbortExecution_MacrosTools();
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
    // A nil callback is replaced by its no-op default, so the calls below never go through nil.
    RecordNotify = notify != nullptr ? notify : NoNotify_MacrosTools;
    RecordUpdate = update != nullptr ? update : NoProc_ModDialogUt;
    RelativeUpdate = relative != nullptr ? relative : NoProc_ModDialogUt;
    RecordUpdate();
    RelativeUpdate();
  } else {
    // The owner sees the end of its recording.
    RecordUpdate();
    RelativeUpdate();
    // The stop item and the callbacks are cleared only after the owner has been told.
    StopDialog[0] = 0;
    StopItem = 0;
    RecordNotify = NoNotify_MacrosTools;
    RecordUpdate = NoProc_ModDialogUt;
    RelativeUpdate = NoProc_ModDialogUt;
  }
}

void ResetRelativeItem_MacrosTools() { RelativeUpdate(); }

// A nil procedure falls back to the no-op one.
void SetBeforeRecordProc_MacrosTools(void (*proc)(bool on)) { BeforeRecord = proc != nullptr ? proc : NoBeforeRecord; }

// ---------------------------------------------------------------------------
// Playback.

bool WaitForMacroCompletion_MacrosTools() {
  // A line plays to its end inside the call that plays it, and nothing on
  // this thread clears the flag while we wait: looping on a flag left set
  // would hold the main loop for good. One pass is all a wait could do.
  if (PlaybackActive_MacrosTools) ResetRelativeItem_MacrosTools();
  return true;
}

void AbortExecution_MacrosTools() {
  // The message appears only when a playback was actually running.
  if (!PlaybackActive_MacrosTools) return;
  StopExecution();
  WriteLine_TermIO("Macros playback aborted.");
}

bool DoExecuteString_MacrosTools(StringRef line, bool refuseWhileRecording, bool keyMode, bool anyItem) {
  if (refuseWhileRecording && RecordingActive_ModDialog) {
    WriteAlertLine_TermIO(" ## Cannot start macro interpreter while a macro is recording ## ");
    return false;
  }
  // A comment line, or one that names nothing, returns TRUE, so a file loop keeps reading. FALSE
  // comes only from a refusal or an unknown target dialog.
  if (line.Chars[0] == ';') return true;
  ItemValueRecord record{};
  if (!ExtractMacroItem_MacrosTools(line, record, keyMode, anyItem) || record.item == 0) return true;
  DialogRecord* dialog = nullptr;
  if (!IDtoDialog_MacrosTools(Text(record.dialogName), dialog) || dialog == nullptr) {
    WriteAlertLine_TermIO(" ## target dialog not known ## ");
    return false;
  }
  if (record.item >= 1 && record.keyAssignment && record.secondKey) {
    const DialogItem* it = dialog->items[record.item];
    if (it == nullptr || it->kind != List_ItemKind) {
      // Only a list has a second key; what another kind keeps there is its own.
      char note[LineCapacity] = "";
      Append(note, CombinedNames_MacEnv ? dialog->name : dialog->idName);
      Append(note, " ");
      Append(note, it != nullptr ? it->name : "");
      Append(note, ": Key2 refused, the item is not a list.");
      WriteLine_TermIO(note);
      return true;
    }
  }
  // The flag is cleared while the item plays. Unless the played item set it again, the earlier
  // state is restored afterwards.
  const bool playing = PlaybackActive_MacrosTools;
  PlaybackActive_MacrosTools = false;
  // The item's current value is saved in the dialog's lastValue before the record is played.
  if (record.item >= 1) StoreItemValue_ModDialog(dialog, record.item, dialog->lastValue, false);
  PlaybackItem_ModDialog(dialog, record, true);
  if (!PlaybackActive_MacrosTools) PlaybackActive_MacrosTools = playing;
  return true;
}

bool ExecuteString_MacrosTools(StringRef line) { return DoExecuteString_MacrosTools(line, true, false, false); }

// Key mode lets key lines reach items that are not macro items.
bool ExecuteKeyString_MacrosTools(StringRef line) { return DoExecuteString_MacrosTools(line, true, true, false); }

// ---------------------------------------------------------------------------
// Macro files.

void ReadErrorAlert_MacrosTools(ConstStringRef name, ByteFile& file, StringRef message, bool alert,
                                bool reportMissing) {
  // The error is read before the file is closed.
  const int32_t error = GetError_IOFiles();
  if (file.open) Close_IOBytes(file);
  Assign_Strings(message, "Error reading '");
  Concat_Strings(message, name);
  Append(message, "':  ");
  char reason[128] = {};
  Message_IOFiles(error, reason);
  Concat_Strings(message, Text(reason));
  // A missing file is printed only with reportMissing and alerted only with alert. Any other error
  // is always printed and alerted.
  const bool missing = error == FileNotFound_IOBase;
  if (!missing || reportMissing) WriteLine_TermIO(message);
  if (!missing || alert) OK_Alert(message);
}

bool CheckHeader_MacrosTools(ConstStringRef name, int32_t required, bool alert, ByteFile& file, StringRef line,
                             bool& convert) {
  convert = false;
  Clear_Strings(line);
  char header[LineCapacity] = {};
  // count goes in as the buffer size and comes back as the length read. An empty first line counts
  // as a read error.
  int32_t count = LineCapacity - 1;
  if (!ReadLine_IOBytes(file, count, header) || count == 0) {
    ReadErrorAlert_MacrosTools(name, file, line, alert, true);
    return false;
  }
  header[count < LineCapacity ? count : LineCapacity - 1] = 0;
  Assign_Strings(line, Text(header));
  constexpr int32_t tagLength = 10;
  // The first 10 characters must be the file tag; otherwise the file is closed and refused.
  if (std::strncmp(header, FileTag_MacrosTools, tagLength) != 0) {
    if (alert) {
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
  const bool number = Integer_EncodeNext(Text(header), pos, version);
  const char after = header[pos];
  // A version must follow the tag, ended by nothing, ';' or a blank, and must equal the required
  // one.
  bool conflict = !number || (after != 0 && after != ';' && after != ' ') || version != required;
  // In combined mode a file of the separate-names version is accepted, and its lines are marked
  // for conversion.
  if (conflict && CombinedNames_MacEnv && number && version == SeparateNamesVersion_MacrosTools &&
      (after == 0 || after == ';' || after == ' ')) {
    conflict = false;
    convert = true;
  }
  if (!conflict) return true;
  char message[129] = "Version conflict in Macro file: \n   required: ";
  Integer_Decode(required, message, 0);
  Append(message, "\n   in file: \"");
  Append(message, header + tagLength);
  Append(message, "\"");
  // Choice 1, "Load anyway", keeps the file open despite the conflict.
  if (Choice_Alert(message, "Load anyway", "Cancel", "", 2) == 1) return true;
  Close_IOBytes(file);
  return false;
}

bool LoadMacroHeader_MacrosTools(ConstStringRef name, int32_t required, bool alert, bool reportMissing,
                                 StringRef line, bool& convert, ByteFile& file) {
  convert = false;
  if (!Open_IOBytes(name, nullptr, ModeRead_IOBase, file)) {
    ReadErrorAlert_MacrosTools(name, file, line, alert, reportMissing);
    return false;
  }
  return CheckHeader_MacrosTools(name, required, alert, file, line, convert);
}

bool LoadKeys_MacrosTools(ConstStringRef name, int32_t* table, int32_t high, bool alert) {
  ByteFile file{};
  char line[LineCapacity] = {};
  bool convert = false;
  if (!LoadMacroHeader_MacrosTools(name, MacrosVersion_MacrosTools, alert, true, line, convert, file)) return false;
  // The table is cleared first, so only the file's "KEY F" lines fill it.
  for (int32_t& k : TempFKeys_MacrosTools) k = 0;
  while (true) {
    int32_t count = LineCapacity - 1;
    std::memset(line, 0, sizeof line);
    if (!ReadLine_IOBytes(file, count, line)) break;
    line[count < LineCapacity ? count : LineCapacity - 1] = 0;
    if (line[0] == 0) continue;
    // In a converted file, each line is rewritten to combined names before it is played.
    if (convert) ReplaceIDAndName_MacrosTools(line, false);
    // The first refused line ends the file.
    if (!ExecuteKeyString_MacrosTools(line)) break;
  }
  Close_IOBytes(file);
  // high is the last index the caller's table holds. The copy stops there, or at the end of
  // TempFKeys_MacrosTools if that comes first.
  const int32_t last = high < KeyEntries_MacrosTools - 1 ? high : KeyEntries_MacrosTools - 1;
  for (int32_t i = 0; i <= last; ++i) table[i] = TempFKeys_MacrosTools[i];
  return true;
}


void ListItems_MacrosTools() {
  // Menus are listed first, then every listed item of the open dialogs.
  ListMenus();
  ListDialogs(false);
}

void ListMacroItems_MacrosTools() {
  // Same as ListItems_MacrosTools, but only macro items, each with its type word.
  ListMenus();
  ListDialogs(true);
}
