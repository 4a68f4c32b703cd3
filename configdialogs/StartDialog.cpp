/*
 * Builds and runs the startup window, where the user picks the amplifier or potentiostat model,
 * the interface board, the board racks, the bus and the version before the program sets up its
 * hardware. StartMenu_StartDialog builds the dialog, forces the program kind's default model
 * through DoSetAmplifier and UpdateButtons, and then either shows the dialog or, when a script
 * runs with no queued input, finishes at once. Each item procedure writes its choice into
 * Settings_Setup and then calls UpdateButtons. UpdateButtons derives the marked model from the
 * configuration and recomputes which interface, bus, activate and version items are shown and
 * enabled. The module values Activate, RadioOn, BoardsIndex, BoardChoice, BoardMarks and
 * VersionIndex are bound to items in FillProcs, and the Get/Update procedures refresh them from
 * the configuration. Continue runs HandleDone, which turns the choices into program state and
 * initialises the setup procedures.
 */
#include "configdialogs/StartDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "configdialogs/SetupDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "display/ControlDialog.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

DialogRecord Dialog_StartDialog;
// One slot per item number, 0 through LastItem_StartDialog.
DialogItemPtr ItemVector_StartDialog[LastItem_StartDialog + 1];
// The prompt text, set by StartMenu_StartDialog and bound as the title item's edit text.
char Header_StartDialog[128] = "";
// True only for the patch-clamp kinds while the Activate box is enabled and checked; the board
// popup then shows auto detect.
bool AutoDetect_StartDialog = false;

namespace {

// The startup dialog record that every function in this file works on.
DialogRecord* const D = &Dialog_StartDialog;

// No model chosen yet: every "on change" rule of the first model applies.
constexpr uint8_t NoModel = 10;
// The ADBoard value that SetADBoard gives Tavi44Item_StartDialog; NoADBoard, 4, is the value of
// the no-board item.
constexpr uint8_t TaviBoard = 3;
constexpr uint8_t NoADBoard = 4;

// The model buttons the menu opens on.
constexpr int32_t Kova6USBItem = 6;
constexpr int32_t Zento70USBItem = 7;
constexpr int32_t Kova3Item = 17;

// The layout is drawn in base units and shown one and a half times as large.
constexpr double Scale = 1.5;
// Scales base units by 1.5 and rounds to the nearest pixel; for example, 14 units give 21 and 286
// give 429.
int32_t S(double units) { return int32_t(std::lround(units * Scale)); }
constexpr int32_t BaseWidth = 286;  // 429 pixels
constexpr int32_t LineStep = 16;
constexpr int32_t FirstLine = 40;
// The left edge of the board popup of the patch-clamp kinds.
constexpr int32_t BoardsLeft = 84;

// The state of the "Activate AD/DA-board" check box.
bool Activate = true;
// One byte per radio button: it shows its mark while the byte is not 0.
uint8_t RadioOn[LastItem_StartDialog + 1] = {};
// The own values of the three popups.
uint8_t BoardsIndex = 0;
// The marks the board popup shows (bound to it) and those the configuration
// gave at the last update: a choice is the mark in which they differ.
int16_t BoardChoice = 0;
int16_t BoardMarks = 0;
// A zero-based index into the version popup, so entry n is index n-1.
uint8_t VersionIndex = 0;

// The analysis program shares the patch-clamp models, tables and layout.
bool PatchClampKinds() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}
bool PotentiostatKind() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }

// The height in base units, which S() scales; for example, 318 becomes 477 pixels.
int32_t BaseHeight() {
  if (PatchClampKinds()) return 318;
  return PotentiostatKind() ? 210 : 158;
}

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

const char* Prompt() {
  if (PatchClampKinds()) return "Select Amplifier and AD/DA-board to use:";
  if (PotentiostatKind()) return "Select Potentiostat or AD/DA-board to use:";
  return "Select AD/DA-board to use:";
}

// The helpers below call this before touching an item, so they can be given items that the current
// program kind's layout may lack.
bool Created(int32_t item) {
  return item >= 1 && item <= D->lastItem && D->items[item] != nullptr && D->items[item]->kind != NotKnown_ItemKind;
}

void SetItemState(int32_t item, bool visible, bool enabled) {
  if (!Created(item)) return;
  DialogItem& it = *D->items[item];
  it.isVisibleItem = visible;
  it.isEnabled = enabled;
}

// ---------------------------------------------------------------------------
// Models, boards and the interface.

void SetAutoDetect() {
  // Auto detect is on only for the patch-clamp kinds with the box enabled and checked. Every kind
  // except the potentiostat falls back to one board, and the second rack is always emptied.
  ConfigurationRecord& s = Settings_Setup;
  if (PatchClampKinds()) {
    const bool boxEnabled = Created(ActivateItem_StartDialog) && D->items[ActivateItem_StartDialog]->isEnabled;
    AutoDetect_StartDialog = boxEnabled && Activate;
    s.AmplBoards = 1;
  } else {
    AutoDetect_StartDialog = false;
    if (!PotentiostatKind()) s.AmplBoards = 1;
  }
  s.AmplBoard2 = 0;
}

// Clamps the racks. Rack 1 holds 1 board when AmplKind is nonzero, 3 with ActiveAmpl 4, and 4
// otherwise; rack 2 holds up to 4 boards only for ActiveAmpl 1 or 3. Example: ActiveAmpl 2,
// AmplKind 0, AmplBoards 6 and AmplBoard2 2 give rack1 = min(4,4) = 4 and rack2 = 0, so AmplBoards
// becomes 4.
void CheckAmplifierBoards() {
  if (!PatchClampKinds()) return;
  ConfigurationRecord& s = Settings_Setup;
  const int16_t most1 = State_StimBase.AmplKind != 0 ? 1 : s.ActiveAmpl == 4 ? 3 : 4;
  const int16_t most2 = s.ActiveAmpl == 1 || s.ActiveAmpl == 3 ? 4 : 0;
  // Rack 1 is measured before rack 2 is clamped, so boards cut from rack 2 are dropped rather than
  // moved into rack 1.
  const int16_t rack1 = std::min<int16_t>(int16_t(s.AmplBoards - s.AmplBoard2), most1);
  s.AmplBoard2 = std::min<int16_t>(s.AmplBoard2, most2);
  s.AmplBoards = int16_t(s.AmplBoard2 + rack1);
}

// The interface of the models that bring none of their own: the configured
// one stays, unless the amplifier was one the program drives through the
// interface, whose interface does not serve another model.
void KeptOrTavi(bool wasRegisterControlled) {
  if (wasRegisterControlled) Settings_Setup.ADBoard = TaviBoard;
}

// A row holds the radio item number, its item name and label, the ActiveAmpl type to write, the
// board, the AmplBoards count, and the AmplVersion letter (0 for none).
struct Model {
  int32_t item;
  const char* name;
  const char* label;
  uint8_t type;
  int8_t board;  // -1: kept, or the Tavi 4+4 after a register-controlled amplifier
  int16_t boards;
  char version;
};

// The potentiostat program's models; they are set whatever was chosen before.
constexpr Model PotentiostatModels[] = {
    {3, "Zento58USB", "Zento 58 USB", 1, 3, 2, 'C'},
    {4, "Zento52USB", "Zento 52 USB", 1, 3, 2, 'B'},
    {5, "Zento51USB", "Zento 51 USB", 1, 3, 1, 'A'},
    {6, "Zento74USB", "Zento 74 USB", 3, 3, 2, 'N'},
    {7, "Zento70USB", "Zento 70 USB", 3, 3, 1, 'L'},
    {9, "Zento74", "Zento 74", 4, 0, 2, 'H'},
    {10, "Zento70", "Zento 70", 4, 0, 1, 'F'},
    {13, "Zento80remote", "Zento 80, remote mode", 5, -1, 1, 0},
    {14, "Zento80local", "Zento 80, local mode", 6, -1, 1, 0},
    {17, "Zento25", "Zento 25 and others", 7, -1, 1, 0},
};
// The row for item 7 is the fallback when an item matches no row, so this index must stay on that
// row.
constexpr const Model& Zento70Model = PotentiostatModels[6];

struct PatchClampModel {
  int32_t item;
  const char* name;
  const char* label;
};
// The order gives the top-to-bottom order of the buttons in FillModels, one LineStep apart; items
// 5, 7 and 10 have no row.
constexpr PatchClampModel PatchClampModels[] = {
    {3, "Pelo40", "Pelo 40"},
    {4, "Kova6Plus", "Kova 6 Plus"},
    {6, "Kova6USB", "Kova 6 USB"},
    {8, "Kova6", "Kova 6"},
    {9, "Kova5", "Kova 5"},
    {11, "Kova400remote", "Kova 400, remote mode"},
    {12, "Kova400local", "Kova 400, local mode"},
    {13, "Kova4remote", "Kova 4, remote mode"},
    {14, "Kova4local", "Kova 4, local mode"},
    {15, "Ovra4remote", "Ovra 4, remote mode"},
    {16, "Ovra4local", "Ovra 4, local mode"},
    {17, "Kova3", "Kova 3 and others"},
};

// Writes the row's type, board count and version. A negative board defers to KeptOrTavi, and an
// unknown item uses item 7's row. For example, item 9 sets type 4, ADBoard 0, two boards and
// version 'H'.
void SetPotentiostatModel(int32_t item, bool wasRegisterControlled) {
  ConfigurationRecord& s = Settings_Setup;
  const Model* m = std::find_if(std::begin(PotentiostatModels), std::end(PotentiostatModels),
                                [item](const Model& x) { return x.item == item; });
  if (m == std::end(PotentiostatModels)) m = &Zento70Model;
  s.ActiveAmpl = m->type;
  if (m->board >= 0)
    s.ADBoard = uint8_t(m->board);
  else
    KeptOrTavi(wasRegisterControlled);
  s.AmplBoards = m->boards;
  s.AmplVersion = m->version;
}

// The patch-clamp programs' models: interface, boards and version follow the
// table where the type changes ("on change"), and always where marked so.
void SetPatchClampModel(int32_t item, bool wasRegisterControlled) {
  ConfigurationRecord& s = Settings_Setup;
  const uint8_t oldType = s.ActiveAmpl;
  const char oldVersion = s.AmplVersion;
  const bool oldRemote = oldType == 5 || oldType == 6;
  // oldType is read before any change, so the lambda compares against the type held on entry.
  // SetAutoDetect runs only when that type differs, and the lambda returns whether it did.
  auto change = [&](uint8_t type) {
    const bool changed = type != oldType;
    if (changed) SetAutoDetect();
    s.ActiveAmpl = type;
    return changed;
  };
  // Always sets the type. When apply is true, it also resets auto detect, settles the interface
  // through KeptOrTavi, sets one board and writes the given version.
  auto remote = [&](uint8_t type, char version, bool apply) {
    change(type);
    if (!apply) return;
    SetAutoDetect();
    KeptOrTavi(wasRegisterControlled);
    s.AmplBoards = 1;
    s.AmplVersion = version;
  };
  switch (item) {
    case 3:
      // Item 3 writes version 'A' only on a type change, but always sets interface 3 and one
      // board.
      if (change(0)) s.AmplVersion = 'A';
      s.ADBoard = TaviBoard;
      s.AmplBoards = 1;
      break;
    case 11:
    case 12: remote(item == 11 ? 5 : 6, 'C', true); break;
    case 13:
    // Items 13 and 14 keep the version, interface and boards when the previous model was already
    // type 5 or 6 with a nonzero version not above 'B'. For example, moving from 13 to 14 with
    // version 'B' keeps 'B'. Items 15 and 16 likewise keep a previous 'D'.
    case 14: remote(item == 13 ? 5 : 6, 'B', !(oldRemote && oldVersion != 0 && oldVersion <= 'B')); break;
    case 15:
    case 16: remote(item == 15 ? 5 : 6, 'D', !(oldRemote && oldVersion == 'D')); break;
    case 17:
      if (change(7)) KeptOrTavi(wasRegisterControlled);
      s.AmplBoards = 1;
      s.AmplVersion = 0;
      break;
    default: {
      struct Board {
        int32_t item;
        uint8_t type, board;
        char version;
      };
      // Each row gives an item, type, ADBoard and version. One board and the version are written
      // only on a type change, while the interface is written every time.
      static constexpr Board boards[] = {{4, 2, 1, 'Q'}, {6, 1, 3, 'T'}, {8, 3, 2, 'U'}, {9, 4, 0, 'D'}};
      const Board* b =
          std::find_if(std::begin(boards), std::end(boards), [item](const Board& x) { return x.item == item; });
      if (b == std::end(boards)) b = &boards[3];  // the Kova 5
      if (change(b->type)) {
        s.AmplBoards = 1;
        s.AmplVersion = b->version;
      }
      s.ADBoard = b->board;
      break;
    }
  }
}

// Redraws only while the dialog is open and shown, so calls made while it is being set up draw
// nothing.
void RedrawItem(int32_t item) {
  if (D->isOpen && D->isShown && Created(item)) UpdateItem_ModDialog(D, item);
}

// The model of a radio item written into the configuration.
void DoSetAmplifier(int32_t item) {
  // Clears Kova6Zededi and notes whether AmplKind was 0 before the model changes it, then applies
  // the program kind's table. The hook and the rack clamp come last, because CheckAmplifierBoards
  // reads the AmplKind the hook derives from the new ActiveAmpl.
  ConfigurationRecord& s = Settings_Setup;
  s.Kova6Zededi = false;
  const bool wasRegisterControlled = State_StimBase.AmplKind == 0;
  if (PotentiostatKind())
    SetPotentiostatModel(item, wasRegisterControlled);
  else if (PatchClampKinds())
    SetPatchClampModel(item, wasRegisterControlled);
  // Only the Zento 80 and the Kova 4 family run without an interface.
  const bool mayGoWithout = PotentiostatKind() ? item == 13 || item == 14 : item == 11 || item == 12;
  // For example, potentiostat item 17 keeps ADBoard 4 through KeptOrTavi when AmplKind was
  // nonzero, and this step then turns it into 3.
  if (s.ADBoard == NoADBoard && !mayGoWithout) s.ADBoard = TaviBoard;
  Hook_ActiveAmplToAmplKind_Amplifier();
  CheckAmplifierBoards();
  RedrawItem(BoardsItem_StartDialog);
}

// The model button that the configuration stands for, and whether it may
// run without an interface.
int32_t DerivedModel(bool& noBoardOffered) {
  // Maps ActiveAmpl (and, for the potentiostat, AmplBoards and AmplVersion) back to an item
  // number. For example, potentiostat type 1 with two boards and version 'B' gives item 4. Unknown
  // types give 9 for the patch-clamp kinds and 10 for the potentiostat, and every other kind gives
  // 17.
  const ConfigurationRecord& s = Settings_Setup;
  noBoardOffered = false;
  if (PatchClampKinds()) {
    switch (s.ActiveAmpl) {
      case 0: return 3;
      case 1: return 6;
      case 2: return 4;
      case 3: return 8;
      case 5: return s.AmplVersion == 'D' ? 15 : 13;
      case 6: return s.AmplVersion == 'D' ? 16 : 14;
      case 7: return 17;
      default: return 9;
    }
  }
  if (PotentiostatKind()) {
    switch (s.ActiveAmpl) {
      case 1: return s.AmplBoards == 1 ? 5 : s.AmplVersion == 'C' ? 3 : 4;
      case 3: return s.AmplBoards == 2 ? 6 : 7;
      case 4: return s.AmplBoards == 2 ? 9 : 10;
      case 5: noBoardOffered = true; return 13;
      case 6: noBoardOffered = true; return 14;
      case 7: return 17;
      default: return 10;
    }
  }
  return 17;
}

// ---------------------------------------------------------------------------
// The version popup.

struct VersionEntry {
  const char* text;
  int32_t model;  // kind 2: the model button it selects; 0 for a separator
};

// Entries are numbered from 1 in popup order, and CurrentModelEntries refers to them by number:
// 1-4 belong to model 9, 6-12 to model 8, 14-16 to 4, 18-22 to 6 and 24 to 3.
constexpr VersionEntry PatchClampVersions[] = {
    {"Kova 5 Version A", 9},        {"Kova 5 Version B", 9},        {"Kova 5 Version C", 9},
    {"Kova 5 Version D", 9},        {"-", 0},                       {"Kova 6 Version E", 8},
    {"Kova 6 Version F", 8},        {"Kova 6 Version I", 8},        {"Kova 6 Version J", 8},
    {"Kova 6 Version O", 8},        {"Kova 6 Version S", 8},        {"Kova 6 Version U", 8},
    {"-", 0},                       {"Kova 6 Plus Version G", 4},   {"Kova 6 Plus Version M", 4},
    {"Kova 6 Plus Version Q", 4},   {"-", 0},                       {"Kova 6 USB Version H", 6},
    {"Kova 6 USB Version N", 6},    {"Kova 6 USB Version R", 6},    {"Kova 6 USB Version T", 6},
    {"Kova 6 USB Version Y", 6},    {"-", 0},                       {"Pelo 40 Version A", 3},
};

// CurrentModelEntries indexes this table too: for example, 15-16 belong to model 6, 13-14 to 9, 18
// to 5, and 19 and 20 to models 4 and 3.
constexpr VersionEntry PotentiostatVersions[] = {
    {"Zento 71 Version A", 10}, {"Zento 71 Version C", 10}, {"Zento 71 Version F", 10},
    {"Zento 71 Version I", 7},  {"Zento 71 Version L", 7},  {"-", 0},
    {"Zento 79 Version B", 10}, {"Zento 79 Version D", 10}, {"Zento 79 Version G", 10},
    {"Zento 79 Version J", 7},  {"Zento 79 Version M", 7},  {"-", 0},
    {"Zento 74 Version E", 9},  {"Zento 74 Version H", 9},  {"Zento 74 Version K", 6},
    {"Zento 74 Version N", 6},  {"-", 0},                   {"Zento 51 Version A", 5},
    {"Zento 52 Version B", 4},  {"Zento 58 Version C", 3},
};

struct VersionList {
  const VersionEntry* entries;
  int32_t count;
};

// Every kind other than the potentiostat, the chart kind included, gets the patch-clamp table.
VersionList Versions() {
  if (PotentiostatKind()) return {PotentiostatVersions, int32_t(std::size(PotentiostatVersions))};
  return {PatchClampVersions, int32_t(std::size(PatchClampVersions))};
}

// An entry's version letter is the last letter of its text; separators give 'A'.
char VersionLetter(const VersionEntry& e) {
  const size_t n = std::strlen(e.text);
  return e.model == 0 || n == 0 ? 'A' : e.text[n - 1];
}

// The entries (numbered from 1) of the current model, first..last, and a
// second range for the kind-2 models whose entries lie in two groups.
struct EntryRanges {
  int32_t first1, last1, first2, last2;
  // An empty range is written as first > last, such as 0..-1, and contains nothing. Types without
  // versions therefore enable no entry.
  bool Contains(int32_t n) const { return (n >= first1 && n <= last1) || (n >= first2 && n <= last2); }
};

// For example, potentiostat type 4 with one board gives entries 1-3 and 7-9, and with two boards
// gives 13-14.
EntryRanges CurrentModelEntries() {
  const ConfigurationRecord& s = Settings_Setup;
  if (PatchClampKinds()) {
    switch (s.ActiveAmpl) {
      case 0: return {24, 24, 0, -1};
      case 1: return {18, 22, 0, -1};
      case 2: return {14, 16, 0, -1};
      case 3: return {6, 12, 0, -1};
      case 4: return {1, 4, 0, -1};
      default: return {0, -1, 0, -1};
    }
  }
  if (PotentiostatKind()) {
    const bool two = s.AmplBoards == 2;
    switch (s.ActiveAmpl) {
      case 3: return two ? EntryRanges{15, 16, 0, -1} : EntryRanges{4, 5, 10, 11};
      case 4: return two ? EntryRanges{13, 14, 0, -1} : EntryRanges{1, 3, 7, 9};
      case 1: return two ? EntryRanges{19, 20, 0, -1} : EntryRanges{18, 18, 0, -1};
      default: return {0, -1, 0, -1};
    }
  }
  return {0, -1, 0, -1};
}

// The popup is shown only while the Activate box is off and AmplKind is 0. Then only the current
// model's entries are enabled, so separators and other models' entries cannot be picked.
void EnableVersion() {
  if (!Created(VersionItem_StartDialog)) return;
  const bool hidden = Activate || State_StimBase.AmplKind != 0;
  SetItemState(VersionItem_StartDialog, !hidden, !hidden);
  if (hidden) return;
  const VersionList list = Versions();
  const EntryRanges current = CurrentModelEntries();
  for (int32_t n = 1; n <= list.count; ++n)
    EnableItemInList_ModDialogUt(D, VersionItem_StartDialog, n, current.Contains(n));
}

// Points VersionIndex at the first in-range, non-separator entry whose last letter matches the
// configured version. Without a version or a match, it stays at index 0. For example, patch-clamp
// type 3 with version 'U' selects entry 12, which is index 11.
void UpdateVersion() {
  VersionIndex = 0;
  const char version = Settings_Setup.AmplVersion;
  if (version == 0) return;
  const VersionList list = Versions();
  const EntryRanges current = CurrentModelEntries();
  for (int32_t n = 1; n <= list.count; ++n) {
    if (current.Contains(n) && list.entries[n - 1].model != 0 && VersionLetter(list.entries[n - 1]) == version) {
      VersionIndex = uint8_t(n - 1);
      return;
    }
  }
}

// Declared ahead because SetVersion, defined first, calls it.
void UpdateButtons(int32_t item, bool applyModel, bool update);

// The index is clamped to the list. Patch-clamp kinds store only the entry's letter. The
// potentiostat also switches to the entry's model and refreshes the buttons unless the selection
// mode is 1; the letter is written after that, since DoSetAmplifier writes the table's version.
// For example, entry 13 selects model 9 and then stores 'E' instead of 'H'.
void SetVersion() {
  const VersionList list = Versions();
  const int32_t n = std::clamp<int32_t>(VersionIndex + 1, 1, list.count);
  const VersionEntry& e = list.entries[n - 1];
  const char letter = VersionLetter(e);
  if (PatchClampKinds()) {
    Settings_Setup.AmplVersion = letter;
  } else if (PotentiostatKind()) {
    const int32_t model = e.model != 0 ? e.model : list.entries[0].model;
    if (GetSelectionMode_ModDialog() != 1) {
      DoSetAmplifier(model);
      UpdateButtons(model, false, true);
    }
    Settings_Setup.AmplVersion = letter;
  } else {
    Settings_Setup.AmplVersion = 0;
  }
}

// ---------------------------------------------------------------------------
// The board popup of the patch-clamp programs.

constexpr int32_t Rack1First = 4;   // "  Single" of rack 1
constexpr int32_t Rack2Empty = 10;  // "  empty"
constexpr int32_t Rack2First = 11;  // "  Single" of rack 2
// Entry numbers follow the list in CreateMenus: 1 is the summary line, 4-7 are rack 1, 10-14 are
// rack 2, and 16 is auto detect.
constexpr int32_t AutoDetectEntry = 16;

// The analysis program detects no boards: its list ends with the second rack.
int32_t BoardEntryCount() { return ProgramKind_StimBase == KindAnalysis_StimBase ? 14 : 16; }

// Gives bit entry-1 of the 16-bit mark set; for example, entry 10 gives 0x200.
int16_t MarkOf(int32_t entry) { return int16_t(1u << (entry - 1)); }

// Counts 4, 3 and 2 pick their own names; 1 and any other count give the single name.
void AppendAmplName(StringRef text, int32_t n) {
  switch (n) {
    case 4: Concat_Strings(text, "Zededi"); break;
    case 3: Concat_Strings(text, "Triple"); break;
    case 2: Concat_Strings(text, "Double"); break;
    default: Concat_Strings(text, "Single"); break;
  }
}

// Rebuilds the popup from the configuration. It sets BoardMarks to the rack-1 and rack-2 entries
// (or auto detect), writes the summary into entry 1, and enables entries by model. It then copies
// the marks into BoardChoice. Example: AmplBoards 3 and AmplBoard2 1 give rack 1 = 2, so the marks
// are entries 5 and 11, or 0x10|0x400.
void GetAmplifierBoards() {
  if (!Created(BoardsItem_StartDialog) || GetSelectionMode_ModDialog() == 1) return;
  const ConfigurationRecord& s = Settings_Setup;
  const bool enabled = State_StimBase.AmplKind == 0;
  D->items[BoardsItem_StartDialog]->isEnabled = enabled;
  char text[81] = "";
  const int32_t entries = BoardEntryCount();
  auto enable = [&](int32_t n, bool on) {
    if (n <= entries) EnableItemInList_ModDialogUt(D, BoardsItem_StartDialog, n, on);
  };
  if (AutoDetect_StartDialog) {
    BoardMarks = MarkOf(AutoDetectEntry);
    Assign_Strings(text, "Boards: Auto Detect");
    for (int32_t n = 3; n <= 14; ++n) enable(n, false);
  } else {
    const int32_t rack1 = s.AmplBoards - s.AmplBoard2;
    BoardMarks = MarkOf(std::clamp(rack1, 1, 4) + 3);
    // The "Boards: " prefix is written only when the second rack is empty.
    if (s.AmplBoard2 < 1) Assign_Strings(text, "Boards: ");
    if (enabled) {
      char name[40] = "";
      Hook_ToAmplifierName_Amplifier(s.ActiveAmpl, s.AmplVersion, StringRef(name, int32_t(sizeof name) - 1));
      Concat_Strings(text, name);
      Concat_Strings(text, "/");
    }
    AppendAmplName(text, rack1);
    if (s.AmplBoard2 < 1) {
      BoardMarks = int16_t(BoardMarks | MarkOf(Rack2Empty));
    } else {
      BoardMarks = int16_t(BoardMarks | MarkOf(std::min<int32_t>(s.AmplBoard2, 4) + Rack2Empty));
      Concat_Strings(text, " + ");
      AppendAmplName(text, s.AmplBoard2);
    }
    for (int32_t n = 3; n <= 6; ++n) enable(n, true);
    // The fourth rack-1 size is disabled for ActiveAmpl 4, matching the 3-board limit that
    // CheckAmplifierBoards applies to it.
    enable(7, s.ActiveAmpl != 4);
    const bool secondRack = s.ActiveAmpl == 1 || s.ActiveAmpl == 3;
    // This follows CheckAmplifierBoards: only types 1 and 3 may fill the second rack.
    for (int32_t n = 9; n <= 14; ++n) enable(n, secondRack);
  }
  enable(AutoDetectEntry, AutoDetect_StartDialog);
  // The popup's own value always returns to the summary entry.
  BoardsIndex = 0;
  BoardChoice = BoardMarks;
  ChangeListText_ModDialogUt(D, BoardsItem_StartDialog, 1, text);
}

// Acts only in selection mode 3. With AmplKind nonzero, the racks reset to one board and no second
// rack. Otherwise the chosen entry decides: 4-7 set rack 1 to 1-4 boards, 10 empties rack 2, 11-14
// set rack 2 to 1-4 boards, and 16 turns on auto detect. Any other entry leaves both racks as they
// were.
void SetAmplifierBoards() {
  if (GetSelectionMode_ModDialog() != 3) return;
  ConfigurationRecord& s = Settings_Setup;
  int32_t rack1 = s.AmplBoards - s.AmplBoard2;
  int32_t rack2 = s.AmplBoard2;
  if (State_StimBase.AmplKind != 0) {
    SetAutoDetect();
    rack1 = 1;
    rack2 = 0;
  } else {
    // The entry just chosen is the mark that changed; the marks the popup
    // showed were set from the configuration by the last update.
    // A recorded step gives the marks it set; a click toggles one.
    int32_t changed = BoardChoice & ~BoardMarks;
    // The chosen entry is the lowest bit set in BoardChoice but not in BoardMarks, or else the
    // lowest bit that differs. For example, marks 0x10|0x200 plus a chosen 0x800 give entry 12, so
    // rack 2 becomes 2.
    if (changed == 0) changed = BoardChoice ^ BoardMarks;
    int32_t entry = 0;
    for (int32_t k = 15; k >= 0; --k)
      if ((changed & (1 << k)) != 0) entry = k + 1;
    if (entry >= Rack1First && entry < Rack1First + 4) {
      rack1 = entry - Rack1First + 1;
      AutoDetect_StartDialog = false;
    } else if (entry == Rack2Empty) {
      rack2 = 0;
    } else if (entry >= Rack2First && entry < Rack2First + 4) {
      rack2 = entry - Rack2First + 1;
      AutoDetect_StartDialog = false;
    } else if (entry == AutoDetectEntry) {
      SetAutoDetect();
      rack1 = 1;
      rack2 = 0;
    }
  }
  s.AmplBoard2 = int16_t(rack2);
  s.AmplBoards = int16_t(rack1 + rack2);
  // The result is clamped and the popup rebuilt, so an entry the model cannot hold is cut back at
  // once.
  CheckAmplifierBoards();
  GetAmplifierBoards();
}

// ---------------------------------------------------------------------------
// The interface and its bus.

void RebuildBusEntries() {
  // Entries 1-3 are PCI variants and 4-6 are USB variants of the current interface; each is
  // enabled according to what GetBusTypes_SetupDialog reports.
  if (!Created(BusTypeItem_StartDialog)) return;
  ConfigurationRecord& s = Settings_Setup;
  bool pci = false, usb = false;
  GetBusTypes_SetupDialog(s.ADBoard, s.ADBoardNo, pci, usb);
  for (int32_t n = 0; n < 6; ++n) {
    char text[40];
    BoardText_SetupDialog(text, s.ADBoard, n % 3, n > 2);
    ChangeListText_ModDialogUt(D, BusTypeItem_StartDialog, n + 1, text);
    EnableItemInList_ModDialogUt(D, BusTypeItem_StartDialog, n + 1, n > 2 ? usb : pci);
  }
}

// The marked button comes from DerivedModel, read before applyModel writes item's model; the
// callers in this file apply the model first, so the two agree. Interfaces are enabled only when
// AmplKind is nonzero. The Activate box and the bus hide when there is no board, and the bus also
// hides in the analysis program.
void UpdateButtons(int32_t item, bool applyModel, bool update) {
  const ConfigurationRecord& s = Settings_Setup;
  bool noBoardOffered = false;
  const int32_t derived = DerivedModel(noBoardOffered);
  if (applyModel) DoSetAmplifier(item);
  for (int32_t i = FirstModelItem_StartDialog; i <= LastModelItem_StartDialog; ++i) RadioOn[i] = i == derived;
  const bool interfacesEnabled = State_StimBase.AmplKind != 0;
  for (int32_t i = Tavi900Item_StartDialog; i <= Tavi44Item_StartDialog; ++i) SetItemState(i, true, interfacesEnabled);
  // The board mark is the item that sits ADBoard places after Brio2Item_StartDialog; values of 4
  // and above mark the no-board item.
  const int32_t boardItem = s.ADBoard >= NoADBoard ? NoADBoardItem_StartDialog : Brio2Item_StartDialog + s.ADBoard;
  for (int32_t i = Brio2Item_StartDialog; i <= NoADBoardItem_StartDialog; ++i) RadioOn[i] = i == boardItem;
  SetItemState(NoADBoardItem_StartDialog, noBoardOffered, noBoardOffered);
  const bool withBoard = s.ADBoard != NoADBoard;
  SetItemState(ActivateItem_StartDialog, withBoard, withBoard);
  const bool busShown = withBoard && ProgramKind_StimBase != KindAnalysis_StimBase;
  SetItemState(BusTypeItem_StartDialog, busShown, busShown);
  RebuildBusEntries();
  EnableVersion();
  // Redraws only when asked and only while the dialog is shown; StartMenu passes false because
  // nothing is drawn yet.
  if (update && D->isOpen && D->isShown) DoUpdate_ModDialog(D, true);
}

// ---------------------------------------------------------------------------
// Item procedures.

void SetAmplifier() {
  const int32_t item = GetActiveItem_ModDialog(D);
  DoSetAmplifier(item);
  UpdateButtons(item, true, true);
}

// Both items at ADBoard 2 write the same value. An unknown item leaves ADBoard as it is but still
// refreshes the buttons.
void SetADBoard() {
  const int32_t item = GetActiveItem_ModDialog(D);
  switch (item) {
    case Brio2Item_StartDialog: Settings_Setup.ADBoard = 0; break;
    case Brio3Item_StartDialog: Settings_Setup.ADBoard = 1; break;
    case Brio900Item_StartDialog:
    case Tavi900Item_StartDialog: Settings_Setup.ADBoard = 2; break;
    case Tavi44Item_StartDialog: Settings_Setup.ADBoard = 3; break;
    case NoADBoardItem_StartDialog: Settings_Setup.ADBoard = 4; break;
    default: break;
  }
  UpdateButtons(item, false, true);
}

// Toggling the box recomputes auto detect from the new Activate value. Item 0 is passed because no
// model is applied.
void ActivateAD() {
  SetAutoDetect();
  UpdateButtons(0, false, true);
}

// Turns the choices into program state: the hardware is off when the box is unchecked, and a model
// never chosen becomes type 1 with AmplKind 0. The dialog is then hidden, and ADC/DAC, parameters
// and the IO record are initialised in that order before the initialise hook. If the hook fails,
// the status is set to quit and the dialog loop ends; isDone is set either way.
void HandleDone() {
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& p = State_StimBase;
  p.HardwareOff = !Activate;
  if (s.ActiveAmpl == NoModel) {
    s.ActiveAmpl = 1;
    p.AmplKind = 0;
  }
  if (AmplOnly_StimBase) {
    // In the amplifier-only program all other windows are switched off, and the amplifier window
    // stays on only for ActiveAmpl up to 6.
    s.ProtShow = s.TreeShow = s.OnlineShow = s.Graph1Show = s.Graph2Show = s.BackgroundEnabled = false;
    s.AmplShow = s.ActiveAmpl <= 6;
  }
  // Without an interface, hardware and interface are off whatever the box says, and OsciShow and
  // TermWasVisible are cleared.
  if (s.ADBoard == NoADBoard) {
    p.HardwareOff = true;
    p.NoInterface = true;
    s.OsciShow = false;
    s.TermWasVisible = false;
  }
  SetWatchCursor_Mouse();
  Hide_ModDialog(D);
  InitAdcAndDac_SetupProcs(true);
  InitParams_SetupProcs(false);
  InitIORec_SetupProcs();
  if (!Hook_Initialize_StelInitialize(true)) {
    SetStatus_ControlDialog(StatusQuit_StimBase);
    Terminate_ModDialogLoop();
  }
  D->isDone = true;
}

// The choices made stay in the configuration in memory; the program ends as
// by the main menu's terminate.
void HandleQuit() { Hook_Terminate_MainMenus(); }

// The title line takes the windows' background colour.
void CustomColors() {
  if (Created(TitleItem_StartDialog)) D->items[TitleItem_StartDialog]->backColor = Settings_Setup.WBackRGB;
}

// ---------------------------------------------------------------------------
// Building.

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, double x, double y, double width,
          double height, uint8_t style = 0, uint8_t justification = 0) {
  // Positions, sizes and the font size all pass through S(), so the layout is written in base
  // units; for example, font size 10 becomes 15.
  const int32_t size = S(Settings_Setup.DialogFontSize);
  FillItemField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), S(x), S(y), S(width), S(height), 0, 0, size,
                            style, justification, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// Lines of the potentiostat program are closer: its three USB models share
// the first line across the whole width, and everything else starts below it.
double Step() { return PotentiostatKind() ? 15 : LineStep; }
// The potentiostat's interfaces start 18 units lower, below the first line its three buttons
// share.
double InterfaceTop() { return PotentiostatKind() ? FirstLine + 18 : FirstLine; }

// Every item in places must have a row in PotentiostatModels, because the lookup result is used
// directly.
void FillModels() {
  constexpr double h = 14;
  if (PotentiostatKind()) {
    const double y0 = InterfaceTop();
    const double step = Step();
    struct Place {
      int32_t item;
      double x, y, width;
    };
    const Place places[] = {
        {5, 6, FirstLine, 92},           {4, 100, FirstLine, 92},         {3, 194, FirstLine, 92},
        {7, 6, y0, 92},                  {6, 100, y0, 92},
        {10, 6, y0 + step, 92},          {9, 100, y0 + step, 92},
        {13, 6, y0 + 2 * step, 186},     {14, 6, y0 + 3 * step, 186},
        {17, 6, y0 + 4 * step, 186},
    };
    for (const Place& p : places) {
      const Model& m = *std::find_if(std::begin(PotentiostatModels), std::end(PotentiostatModels),
                                     [&](const Model& x) { return x.item == p.item; });
      Fill(p.item, RadioButton_ItemKind, m.name, m.label, p.x, p.y, p.width, h);
    }
  } else if (PatchClampKinds()) {
    // The four Kova 6 and Kova 5 lines end before the board popup beside
    // them, so that a button never erases the popup's text; the other lines
    // stop short of the bus popup under the interface column (a popup's
    // frame lies a pixel outside its rectangle).
    double y = FirstLine;
    for (const PatchClampModel& m : PatchClampModels) {
      const bool besidePopup = m.item == 4 || m.item == 6 || m.item == 8 || m.item == 9;
      // With BoardsLeft 84, the buttons beside the popup are 72 units wide and end at 82. The
      // others are 176 wide and end at 186, before the bus popup at 196.
      Fill(m.item, RadioButton_ItemKind, m.name, m.label, 10, y, besidePopup ? BoardsLeft - 12 : 176, h);
      y += LineStep;
    }
  }
}

// Only the patch-clamp kinds get the board popup, and only the amplifier-only program gets the
// no-board item. The chart kind has no version popup and places the bus and the box on the left.
// For patch-clamp kinds, a height of 318 puts the box at 282 and the buttons at 310 units.
void FillDialog() {
  const double height = BaseHeight();
  Fill(TitleItem_StartDialog, Text_ItemKind, "Title", "Select Amplifier to use:", 0, 20, BaseWidth, 16,
       Bold_TextStyle, 1);
  FillModels();
  if (PatchClampKinds())
    Fill(BoardsItem_StartDialog, List_ItemKind, "AmplBoards", "selection", BoardsLeft, FirstLine + 3 * LineStep - 4,
         112, 16);
  // The interfaces in a column on the right; "Tavi 900" under "Brio-900".
  constexpr double x = 204, w = 80, h = 14;
  const double y0 = InterfaceTop();
  const double step = Step();
  Fill(Brio2Item_StartDialog, RadioButton_ItemKind, "Brio2", "Brio-2", x, y0, w, h);
  Fill(Brio3Item_StartDialog, RadioButton_ItemKind, "Brio3", "Brio-3", x, y0 + step, w, h);
  Fill(Brio900Item_StartDialog, RadioButton_ItemKind, "Brio900", "Brio-900", x, y0 + 2 * step, w, h);
  Fill(Tavi900Item_StartDialog, Text_ItemKind, "Tavi900", "Tavi 900", x + 16, y0 + 3 * step, w - 16, h);
  Fill(Tavi44Item_StartDialog, RadioButton_ItemKind, "Tavi44", "Tavi 4+4", x, y0 + 4 * step, w, h);
  if (AmplOnly_StimBase)
    Fill(NoADBoardItem_StartDialog, RadioButton_ItemKind, "NoADBoard", "No AD-Board", x, y0 + 5 * step, w, h);
  // The bus under the interfaces; the chart recorder, without models, has
  // room for it on the left.
  const bool chart = !PatchClampKinds() && !PotentiostatKind();
  if (chart)
    Fill(BusTypeItem_StartDialog, List_ItemKind, "BusType", "", 10, FirstLine + 2 * step, 150, 16, 0, 1);
  else
    Fill(BusTypeItem_StartDialog, List_ItemKind, "BusType", "", x - 8, y0 + 6 * step + 6, 88, 16, 0, 1);
  const double checkY = chart ? FirstLine + 4 * step : height - 36;
  Fill(ActivateItem_StartDialog, CheckBox_ItemKind, "Activate", "Activate AD/DA-board", 10, checkY, 140, h);
  if (!chart) Fill(VersionItem_StartDialog, List_ItemKind, "KovaVersion", "", 156, checkY, 128, 16, 0, 1);
  Fill(QuitItem_StartDialog, Button_ItemKind, "Quit", "Quit", 10, height - 8, 70, 18);
  Fill(ContinueItem_StartDialog, Button_ItemKind, "Continue", "Continue", BaseWidth - 80, height - 8, 70, 18);
  // Justification is set on the item records after Fill, replacing the 0 it was given.
  for (int32_t item : {QuitItem_StartDialog, ContinueItem_StartDialog}) D->items[item]->justification = 1;
}

// The board list adds only BoardEntryCount of its 16 texts, so the analysis program's list ends
// after entry 14. The text order must match the entry constants used by the board procedures.
void CreateMenus() {
  if (Created(BoardsItem_StartDialog)) {
    CreateMenuList_ModDialogUt(D, BoardsItem_StartDialog, "");
    const char* entries[] = {"selection", "-",        "1. Rack:", "  Single", "  Double", "  Triple",
                             "  Zededi",  "-",        "2. Rack:", "  empty",  "  Single", "  Double",
                             "  Triple",  "  Zededi", "-",        "Auto Detect"};
    for (int32_t n = 0; n < BoardEntryCount(); ++n) AddListItem_ModDialogUt(D, BoardsItem_StartDialog, Ref(entries[n]));
  }
  CreateMenuList_ModDialogUt(D, BusTypeItem_StartDialog, "");
  // Three PCI entries and then three USB entries; RebuildBusEntries later renames them for the
  // current interface.
  for (int32_t n = 0; n < 6; ++n) AddListItem_ModDialogUt(D, BusTypeItem_StartDialog, n > 2 ? "USB" : "PCI");
  if (Created(VersionItem_StartDialog)) {
    CreateMenuList_ModDialogUt(D, VersionItem_StartDialog, "");
    const VersionList list = Versions();
    for (int32_t n = 0; n < list.count; ++n) AddListItem_ModDialogUt(D, VersionItem_StartDialog, Ref(list.entries[n].text));
  }
}

// The radio items share RadioOn, indexed by item number. The board popup's marks go to
// BoardChoice, starting at entry 1, and SetAmplifierBoards compares them with BoardMarks.
void FillProcs() {
  FillProcField_ModDialogUt(D, ContinueItem_StartDialog, nullptr, Done_StartDialog, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, QuitItem_StartDialog, nullptr, HandleQuit, NoProc_ModDialogUt);
  for (int32_t item = FirstModelItem_StartDialog; item <= LastModelItem_StartDialog; ++item)
    if (Created(item)) FillProcField_ModDialogUt(D, item, &RadioOn[item], SetAmplifier, NoProc_ModDialogUt);
  if (Created(BoardsItem_StartDialog)) {
    FillProcField_ModDialogUt(D, BoardsItem_StartDialog, &BoardsIndex, SetAmplifierBoards, GetAmplifierBoards);
    auto& list = D->items[BoardsItem_StartDialog]->specific.list;
    list.firstMark = 1;
    list.markSet = &BoardChoice;
  }
  // This item is a text item, not a radio, so it is given SetADBoard without a value.
  FillProcField_ModDialogUt(D, Tavi900Item_StartDialog, nullptr, SetADBoard, NoProc_ModDialogUt);
  for (int32_t item = Brio2Item_StartDialog; item <= NoADBoardItem_StartDialog; ++item)
    if (Created(item)) FillProcField_ModDialogUt(D, item, &RadioOn[item], SetADBoard, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ActivateItem_StartDialog, &Activate, ActivateAD, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, BusTypeItem_StartDialog, &Settings_Setup.ADBoardNo, NoProc_ModDialogUt,
                            NoProc_ModDialogUt);
  if (Created(VersionItem_StartDialog))
    FillProcField_ModDialogUt(D, VersionItem_StartDialog, &VersionIndex, SetVersion, UpdateVersion);
  FillProcField_ModDialogUt(D, TitleItem_StartDialog, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, TitleItem_StartDialog, Header_StartDialog, int32_t(sizeof Header_StartDialog) - 1);
  // Return acts as Continue.
  SetCommandKey_ModDialogUt(D, ContinueItem_StartDialog, 2, char(13), 0, true, true);
  CustomColors();
}

// Returns true at once if the dialog is already open. The window is 429 pixels wide, which is
// S(BaseWidth), and S(BaseHeight()) pixels high.
bool InitDialog() {
  if (D->isOpen) return true;
  const ConfigurationRecord& s = Settings_Setup;
  constexpr int32_t left = 110, top = 32, width = 429;
  const int32_t height = S(BaseHeight());
  if (!InitializeRecord_ModDialogUt(D, ItemVector_StartDialog, false, false, "Startup Selection", "Startup",
                                    s.DialogFont, s.DialogFontSize, LastItem_StartDialog, left, top + height, width,
                                    height, 0))
    return false;
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateMenus, false, false, false, false, false, "Startup"))
    return false;
  FillProcs();
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Startup");
  return true;
}

// A person may still act: questions go to a drawn dialog, or the run has
// already queued the clicks and keys that answer this one.
bool SomeoneAnswers() {
  // When scripted, only a pending mouse-down or key-down counts as an answer.
  if (!Scripted_UiResponder()) return true;
  EventRecord event{};
  return EventAvail_UiEvents(MDownMask_UiEvents | KeyDownMask_UiEvents, event);
}

}  // namespace

// The default target returns false, which makes HandleDone set the quit status and end the dialog
// loop.
bool (*Hook_Initialize_StelInitialize)(bool) = [](bool) { return false; };

// Sets the prompt and gives the chart kind interface 3, then builds the dialog; a failure alerts
// and sets the quit status. It reads Activate from the box and the hardware flag and forces the
// kind's default model. When nobody can answer, it finishes at once as if Continue were chosen.
void StartMenu_StartDialog() {
  Assign_Strings(Header_StartDialog, Ref(Prompt()));
  if (!PatchClampKinds() && !PotentiostatKind()) Settings_Setup.ADBoard = TaviBoard;
  ClearRecord_ModDialogUt(D);
  if (!InitDialog()) {
    // Without its first window the program has nothing to run.
    WriteAlertLine_TermIO("The Startup Selection could not be built.");
    OK_Alert("The Startup Selection could not be built.");
    SetStatus_ControlDialog(StatusQuit_StimBase);
    return;
  }
  Activate = D->items[ActivateItem_StartDialog]->isEnabled && !State_StimBase.HardwareOff;
  // The menu opens on the program kind's default model, whatever the
  // configuration held, with that model's interface and version.
  Settings_Setup.ActiveAmpl = NoModel;
  // The default buttons are item 6 for the patch-clamp kinds, 7 for the potentiostat and 17
  // otherwise.
  const int32_t model = PatchClampKinds() ? Kova6USBItem : PotentiostatKind() ? Zento70USBItem : Kova3Item;
  DoSetAmplifier(model);
  SetAutoDetect();
  UpdateButtons(model, true, false);
  if (!SomeoneAnswers()) {
    Done_StartDialog();
    return;
  }
  Show_ModDialog(D);
  BringToFront_ModDialog(D);
  // Values, and then the drawing, are refreshed only after the dialog is shown, because the
  // UpdateButtons call above drew nothing.
  UpdateValues_ModDialog(D);
  DoUpdate_ModDialog(D, true);
  SetArrowCursor_Mouse();
}

// This is bound to Continue and is also called directly when nobody can answer.
void Done_StartDialog() { HandleDone(); }
