/*
 * Runs the "Solution Changer" window, which keeps up to 17 entries. Entry 0 is "Off"; each other
 * entry names a solution-base index and one output (a DAC voltage, the digital word or one digital
 * line) that switches to it. The entries live in Entries_SolChanger and pass through the
 * configuration file in ProcessSettings_SolChanger. The dialog items are bound to mirror arrays,
 * and the item actions check the mirrors before copying them back into the entries.
 * Initialize_SolChanger builds the window, binds the items and switches entry 0 on.
 * SetEntry_SolChanger, reached from "Set" or from the protocol event, drives the outputs and makes
 * the entry's solution the current one.
 */
#include "tools/SolChanger.h"

#include <algorithm>
#include <cstring>

#include "appenv/Alert.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/SetupFile.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"
#include "tools/IOControls.h"
#include "tools/SolFile.h"

SolChangerEntry Entries_SolChanger[EntryCount_SolChanger] = {};
int32_t StoredCount_SolChanger = 0;

// The direction comes from the text-file pass, so the same key sequence serves both reading and
// writing; keep the key order and names unchanged.
bool ProcessSettings_SolChanger(bool /*toDisk*/) {
  // The direction and the index base (1 in files before version 932) are
  // those of the configuration file's pass.
  ProcessInt32_TextFile("SolChanger_Solutions", StoredCount_SolChanger);
  // Each of the 17 entries is written under the same five keys, indexed by e, whatever the active
  // count is.
  for (int32_t e = 0; e < EntryCount_SolChanger; ++e) {
    SolChangerEntry& entry = Entries_SolChanger[e];
    // The kind goes through a signed byte because the text-file routine takes int8_t; kinds 0..28
    // survive the round trip unchanged.
    int8_t kind = int8_t(entry.kind);
    ProcessIndexedByte_TextFile("SolChanger_Kind", kind, e);
    entry.kind = uint8_t(kind);
    ProcessIndexedLongReal_TextFile("SolChanger_Volt", entry.volts, e);
    ProcessIndexedInt16_TextFile("SolChanger_Digital", entry.digital, e);
    ProcessIndexedBool_TextFile("SolChanger_Internal", entry.internal, e);
    ProcessIndexedInt32_TextFile("SolChanger_SolIndex", entry.solIndex, e);
  }
  // The configuration file sees a damaged entry through the text file layer.
  return true;
}

// Every entry becomes zero with kind "off"; out-of-range or unknown kinds are only normalised
// later, in LoadMirrors.
void InitModule_SolChanger() {
  ClearRecord_ModDialogUt(&Dialog_SolChanger);
  for (SolChangerEntry& entry : Entries_SolChanger) {
    entry = SolChangerEntry{};
    entry.kind = KindOff_SolChanger;
  }
  StoredCount_SolChanger = 0;
  // 9 active entries means "Off" plus 8 solutions, matching the "8 Solutions" text that Fill gives
  // the count list.
  ActiveCount_SolChanger = 9;
  // The configuration file and the protocol runner reach this module only through these hooks.
  Hook_ProcessSettings_SolChanger = ProcessSettings_SolChanger;
  Hook_ExecuteEvent_SolChanger = ExecuteEvent_SolChanger;
}

DialogRecord Dialog_SolChanger;
int32_t ActiveCount_SolChanger = 9;

namespace {

DialogRecord* const D = &Dialog_SolChanger;
// Items has LastItem + 1 slots, so item numbers index it directly and slot 0 is unused.
constexpr int32_t LastItem = WindowSwitchItem_SolChanger;
DialogItemPtr Items[LastItem + 1];

constexpr int32_t Width = 374;
// Each solution list starts with 31 blank entries, which the I/O control window's list routines
// rewrite.
constexpr int32_t ListEntries = 31;
// Item rows by their bottom edge.
constexpr int32_t RowBottom = 54;
// Row r sits at y = 54 + 16 * r, so row 16 sits at y = 310.
constexpr int32_t RowStep = 16;
// A left edge far outside the window keeps the window-switch list out of sight until Broadcast
// moves it in.
constexpr int32_t SwitchHiddenLeft = -300;

// What the items are bound to, next to the entries they mirror.
uint8_t SetOn[EntryCount_SolChanger] = {};
// ListValue receives the list choice; DoList turns it into an index through IndexMirror.
uint8_t ListValue[EntryCount_SolChanger] = {};
uint8_t KindValue[EntryCount_SolChanger] = {};
uint8_t InternalValue[EntryCount_SolChanger] = {};
// The digital word is held here as 0..65535, while the entry stores the same 16 bits as int16_t.
int32_t DigMirror[EntryCount_SolChanger] = {};
// The index fields show these; an entry takes a number only when the
// solution base holds it.
int32_t IndexMirror[EntryCount_SolChanger] = {};
// What entry 31 of each solution list stands for (the I/O control window's
// list routines keep it).
int32_t LastEntry[EntryCount_SolChanger] = {};
// The entry set last: its "Set" alone shows as chosen.
int32_t Chosen = 0;
// The count list's value: the active count is CountValue + 2, so 7 gives 9 entries.
uint8_t CountValue = 0;
uint8_t SwitchIndex = 0;

// Wraps a C string with its strlen length; the text must outlive the returned reference.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Kinds read from a configuration file are taken only where they name an output.
bool IsDac(uint8_t kind) { return kind <= LastDacKind_SolChanger; }
bool IsLine(uint8_t kind) { return kind >= FirstDigitalLineKind_SolChanger && kind <= LastDigitalLineKind_SolChanger; }
bool IsWord(uint8_t kind) { return kind == DigitalWordKind_SolChanger; }

// Every program kind keeps internal solutions except the potentiostat, where SetEntry_SolChanger
// always writes the external one.
bool InternalLists() { return ProgramKind_StimBase != KindPotentiostat_StimBase; }

// Full height is 321 for all 17 rows, minus 16 pixels per inactive row; 9 active rows give 321 -
// 128 = 193.
int32_t WindowHeight() { return 321 - 16 * (EntryCount_SolChanger - ActiveCount_SolChanger); }

void Redraw() {
  if (D->isOpen && D->isShown) ForceUpdate_ModDialog(D);
}

// Items that were never created are skipped.
void Show(int32_t item, bool on) {
  if (Items[item] != nullptr) Items[item]->isVisibleItem = on;
}

// Row 0 never shows an index, list or internal field. The voltage shows only for DAC kinds, the
// word value only for the word kind, and rows at or past the active count show nothing.
void SetVisibility() {
  for (int32_t r = 0; r < EntryCount_SolChanger; ++r) {
    const bool active = r < ActiveCount_SolChanger;
    const uint8_t kind = Entries_SolChanger[r].kind;
    Show(SolutionHItem_SolChanger(r), active);
    Show(SetItem_SolChanger(r), active);
    Show(DacKindItem_SolChanger(r), active);
    Show(SolIndexItem_SolChanger(r), active && r > 0);
    Show(SolListItem_SolChanger(r), active && r > 0);
    Show(InternalItem_SolChanger(r), active && r > 0 && InternalLists());
    Show(DacVoltItem_SolChanger(r), active && IsDac(kind));
    Show(DigValueItem_SolChanger(r), active && IsWord(kind));
  }
}

// Mirrors of the entries for the items bound to them.
void LoadMirrors() {
  // Entries read from a file are normalised here before the items see them: an unknown kind
  // becomes "off" and the voltage is clamped to ±10.24 V.
  for (int32_t r = 0; r < EntryCount_SolChanger; ++r) {
    SolChangerEntry& e = Entries_SolChanger[r];
    if (!IsDac(e.kind) && !IsLine(e.kind) && !IsWord(e.kind)) e.kind = KindOff_SolChanger;
    e.volts = std::clamp(e.volts, -10.24, 10.24);
    KindValue[r] = e.kind;
    InternalValue[r] = e.internal ? 1 : 0;
    // The stored bits are shown unsigned, so a stored -1 appears as 65535.
    DigMirror[r] = int32_t(uint16_t(e.digital));
    IndexMirror[r] = e.solIndex;
  }
  // Inverse of DoCount's CountValue + 2.
  CountValue = uint8_t(ActiveCount_SolChanger - 2);
}

// ---- Item actions ----

int32_t ActiveRow(int32_t first) { return GetActiveItem_ModDialog(D) - first; }

// The row is the active item minus the first "Set" item; a click on an inactive row is ignored.
void DoSet() {
  const int32_t r = ActiveRow(SetItem_SolChanger(0));
  if (r >= 0 && r < ActiveCount_SolChanger) SetEntry_SolChanger(r);
}

// A number the base lacks would be refused by every sweep once set: the
// field says so, as the I/O control window's does, and shows the entry's
// number again.
void DoIndex() {
  // Nothing happens in selection modes 1 and 2, and row 0 has no index.
  const int32_t r = ActiveRow(SolIndexItem_SolChanger(0));
  const uint8_t mode = GetSelectionMode_ModDialog();
  if (r < 1 || r >= EntryCount_SolChanger || mode == 1 || mode == 2) return;
  // The list is moved to match the typed number before the number is checked.
  SolutionIndexToList_IOControls(D, SolListItem_SolChanger(r), IndexMirror[r], LastEntry[r], false, true);
  // BaseHolds_SolFile also accepts any number while the base is off or unloaded, and any number ≤
  // 0.
  if (BaseHolds_SolFile(IndexMirror[r]))
    Entries_SolChanger[r].solIndex = IndexMirror[r];
  else
    IndexMirror[r] = Entries_SolChanger[r].solIndex;
  // Redrawn either way, so a refused number visibly snaps back to the entry's own.
  UpdateItem_ModDialog(D, SolIndexItem_SolChanger(r));
}

void DoList() {
  const int32_t r = ActiveRow(SolListItem_SolChanger(0));
  // Acts only once the list selection has finished.
  if (r < 1 || r >= EntryCount_SolChanger || SelectingFromList_ModDialog()) return;
  SolutionListToIndex_IOControls(D, SolListItem_SolChanger(r), SolIndexItem_SolChanger(r), IndexMirror[r],
                                 LastEntry[r]);
  // Taken without a BaseHolds_SolFile check, since the list entries come from the solution base.
  Entries_SolChanger[r].solIndex = IndexMirror[r];
}

void DoInternal() {
  const int32_t r = ActiveRow(InternalItem_SolChanger(0));
  // Value 1 means internal, the same coding LoadMirrors uses.
  if (r >= 0 && r < EntryCount_SolChanger) Entries_SolChanger[r].internal = InternalValue[r] == 1;
}

void DoKind() {
  const int32_t r = ActiveRow(DacKindItem_SolChanger(0));
  if (r < 0 || r >= EntryCount_SolChanger || SelectingFromList_ModDialog()) return;
  const uint8_t kind = KindValue[r];
  // Separators and "Clear all" switch nothing.
  if (kind != KindOff_SolChanger && !IsDac(kind) && !IsLine(kind) && !IsWord(kind)) {
    KindValue[r] = Entries_SolChanger[r].kind;
  } else {
    Entries_SolChanger[r].kind = kind;
  }
  // The kind decides whether the voltage field or the word field is visible.
  SetVisibility();
  Redraw();
}

void DoDigValue() {
  const int32_t r = ActiveRow(DigValueItem_SolChanger(0));
  if (r < 0 || r >= EntryCount_SolChanger) return;
  // The value is clamped, then stored as its 16 bits; 40000 is kept as int16_t -25536.
  DigMirror[r] = std::clamp(DigMirror[r], 0, 65535);
  Entries_SolChanger[r].digital = int16_t(uint16_t(DigMirror[r]));
}

void DoCount() {
  if (SelectingFromList_ModDialog()) return;
  const int32_t n = std::clamp(int32_t(CountValue) + 2, 2, EntryCount_SolChanger);
  // The choice is stored even when the count does not change, so the configuration file keeps it.
  StoredCount_SolChanger = n;
  if (n == ActiveCount_SolChanger) return;
  ActiveCount_SolChanger = n;
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(D, top, left, height, width);
  // Only the height changes; top, left and width stay.
  SetWindowPos_ModDialog(D, top, left, WindowHeight(), width);
  // Rows that have just become active get their solution lists filled.
  UpdateSolutionMenus_SolChanger();
  SetVisibility();
  Redraw();
}

void SwitchToWindow() {
  // Switches windows only in selection mode 3.
  if (GetSelectionMode_ModDialog() != 3) return;
  Hook_ListSwitch_WindowSwitch(SwitchIndex);
}

void MoveSwitchItem(int32_t left) {
  DialogItem& it = *D->items[WindowSwitchItem_SolChanger];
  // The item is moved by the difference, so its left edge lands on left.
  RepositionItem_ModDialogUt(D, WindowSwitchItem_SolChanger, left - it.frame.left, 0);
}

// Closing only hides the window, so its items and mirrors keep their state for the next Show.
bool CloseWindow(int32_t) {
  Hide_ModDialog(D);
  return true;
}

void RedrawAll() { Redraw(); }

bool Broadcast(int32_t message) {
  switch (message) {
    case 1: RedrawAll(); break;
    case 2: SetColors_DialogUt(D, RedrawAll); break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    case 5: MoveSwitchItem(SwitchHiddenLeft); break;
    // Puts the switch list flush right, 4 pixels inside the window's width.
    case 6: MoveSwitchItem(Width - 4 - SwitchListWidth_DialogUt); RedrawAll(); break;
    default: break;
  }
  return true;
}

void Fill() {
  auto fill = [](int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w,
                 int32_t h) { FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, w, h); };
  fill(ControlItem_SolChanger, Pane_ItemKind, "Control", "Control", 8, 18, 90, 16);
  fill(ConfigureItem_SolChanger, Pane_ItemKind, "Configure", "Configure", 100, 18, 90, 16);
  fill(SolIndexHItem_SolChanger, Text_ItemKind, "SolIndexH", "Index", 146, 36, 50, 14);
  fill(SolListHItem_SolChanger, Text_ItemKind, "SolListH", "Solution", 200, 36, 120, 14);
  fill(SolutionCountItem_SolChanger, List_ItemKind, "SolutionCount", "8 Solutions", 214, 36, 120, 16);
  for (int32_t r = 0; r < EntryCount_SolChanger; ++r) {
    const int32_t y = RowBottom + RowStep * r;
    // Item names carry r + 1, so row 0's button is named "Set1".
    char number[8] = "";
    Integer_Decode(r + 1, number, 0);
    auto name = [&](const char* stem) {
      // The name comes back in one static buffer that the next call overwrites; each fill call
      // uses its name before the next name() call.
      static char text[32];
      Assign_Strings(text, Ref(stem));
      Concat_Strings(text, Ref(number));
      return static_cast<const char*>(text);
    };
    // Row 0 is labelled "Off" and row r "Solution r".
    char label[24] = "Off";
    if (r > 0) {
      Assign_Strings(label, "Solution ");
      Integer_Decode(r, label, 0);
    }
    fill(SolutionHItem_SolChanger(r), Text_ItemKind, name("SolutionH"), label, 8, y, 80, 14);
    fill(SetItem_SolChanger(r), RadioButton_ItemKind, name("Set"), "Set", 90, y, 52, 14);
    fill(SolIndexItem_SolChanger(r), Drag_ItemKind, name("SolIndex"), "0", 146, y, 50, 14);
    // The list overlaps the kind list (x 214) and the internal list overlaps "Set" (x 90); they
    // belong to different panes (see SetPaneRange below).
    fill(SolListItem_SolChanger(r), List_ItemKind, name("SolList"), "", 200, y, 166, 14);
    fill(InternalItem_SolChanger(r), List_ItemKind, name("Internal"), "External Solution", 90, y, 120, 14);
    fill(DacKindItem_SolChanger(r), List_ItemKind, name("DacKind"), "off", 214, y, 80, 14);
    fill(DacVoltItem_SolChanger(r), Drag_ItemKind, name("DacVolt"), "0", 298, y, 70, 14);
    fill(DigValueItem_SolChanger(r), Drag_ItemKind, name("DigValue"), "0", 298, y, 70, 14);
  }
  fill(WindowSwitchItem_SolChanger, List_ItemKind, "WindowSwitch", "", SwitchHiddenLeft, 18, SwitchListWidth_DialogUt,
       16);
}

void CreateMenus() {
  CreateMenuList_ModDialogUt(D, SolutionCountItem_SolChanger, "");
  AddListItem_ModDialogUt(D, SolutionCountItem_SolChanger, "1 Solution");
  for (int32_t n = 2; n <= 16; ++n) {
    char text[24] = "";
    Integer_Decode(n, text, 0);
    Concat_Strings(text, " Solutions");
    AddListItem_ModDialogUt(D, SolutionCountItem_SolChanger, text);
  }
  for (int32_t r = 0; r < EntryCount_SolChanger; ++r) {
    CreateMenuList_ModDialogUt(D, SolListItem_SolChanger(r), "");
    // The placeholders give the list its 31 slots before any solution is known.
    for (int32_t e = 1; e <= ListEntries; ++e) AddListItem_ModDialogUt(D, SolListItem_SolChanger(r), " ");
    CreateMenuList_ModDialogUt(D, InternalItem_SolChanger(r), "");
    AddListItem_ModDialogUt(D, InternalItem_SolChanger(r), "External Solution");
    AddListItem_ModDialogUt(D, InternalItem_SolChanger(r), "Internal Solution");
    DacList_DialogUt(D, DacKindItem_SolChanger(r), true, true, true, true, false);
  }
  Hook_CreateMenuList_WindowSwitch(D, WindowSwitchItem_SolChanger);
}

void FillProcs() {
  for (int32_t r = 0; r < EntryCount_SolChanger; ++r) {
    SolChangerEntry& e = Entries_SolChanger[r];
    FillProcField_ModDialogUt(D, SetItem_SolChanger(r), &SetOn[r], DoSet, NoProc_ModDialogUt);
    // The index field accepts 0..2147483647 in steps of 1.
    FillDragField_ModDialogUt(D, SolIndexItem_SolChanger(r), "", 0, Int32Value, 6, 0, 1.0, 0.0, 2147483647.0, 1.0,
                              false, 0);
    FillProcField_ModDialogUt(D, SolIndexItem_SolChanger(r), &IndexMirror[r], DoIndex, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(D, SolListItem_SolChanger(r), &ListValue[r], DoList, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(D, InternalItem_SolChanger(r), &InternalValue[r], DoInternal, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(D, DacKindItem_SolChanger(r), &KindValue[r], DoKind, NoProc_ModDialogUt);
    FillDragField_ModDialogUt(D, DacVoltItem_SolChanger(r), " V", 1, LongRealValue, 8, 3, 0.001, -10.24, 10.24, 1.0,
                              false, 0);
    // The voltage is bound straight to the entry with no action, so an edit takes effect at the
    // next SetEntry_SolChanger.
    FillProcField_ModDialogUt(D, DacVoltItem_SolChanger(r), &e.volts, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillDragField_ModDialogUt(D, DigValueItem_SolChanger(r), "", 0, Int32Value, 6, 0, 1.0, 0.0, 65535.0, 1.0, false,
                              0);
    FillProcField_ModDialogUt(D, DigValueItem_SolChanger(r), &DigMirror[r], DoDigValue, NoProc_ModDialogUt);
  }
  FillProcField_ModDialogUt(D, SolutionCountItem_SolChanger, &CountValue, DoCount, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, WindowSwitchItem_SolChanger, &SwitchIndex, SwitchToWindow, NoProc_ModDialogUt);
  // Pane 1 (items 3..55: Set, index, list and their headers) belongs to "Control". Pane 2 (items
  // 56..124: kind, voltage, word, internal and count) belongs to "Configure".
  SetPaneRange_ModDialogUt(D, 1, SetItem_SolChanger(0), SolListHItem_SolChanger);
  SetPaneRange_ModDialogUt(D, 2, DacKindItem_SolChanger(0), SolutionCountItem_SolChanger);
  SetPaneOwner_ModDialogUt(D, 1, ControlItem_SolChanger);
  SetPaneOwner_ModDialogUt(D, 2, ConfigureItem_SolChanger);
  // A line under the riders, no area: the active rider is drawn after the
  // items, and a pane area would be erased over them.
  FillPaneRect_ModDialogUt(D, ControlItem_SolChanger, 0, Width, 0);
  FillPaneRect_ModDialogUt(D, ConfigureItem_SolChanger, 0, Width, 0);
  // Every procedure stays as it was except close and broadcast.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, D->activateProc, D->deactivateProc, D->beforeFilter,
                     D->refusedFilter, D->afterFilter, D->drawProc, CloseWindow, Broadcast, D->executeGuard);
}

}  // namespace

bool Initialize_SolChanger() {
  // An open window is not rebuilt, so the active count is not re-derived from the stored one.
  if (D->isOpen) return true;
  // A stored count of 1 is raised to 2. A count of 0 (nothing stored) or one above 17 gives the
  // default 9.
  ActiveCount_SolChanger = StoredCount_SolChanger >= 1 && StoredCount_SolChanger <= EntryCount_SolChanger
                               ? std::max(StoredCount_SolChanger, int32_t(2))
                               : 9;
  LoadMirrors();
  Chosen = 0;
  const ConfigurationRecord& s = Settings_Setup;
  // A zero position is taken as unset and gives 100.
  const int32_t left = s.SolChangerLeft != 0 ? s.SolChangerLeft : 100;
  const int32_t top = s.SolChangerTop != 0 ? s.SolChangerTop : 100;
  if (!InitializeRecord_ModDialogUt(D, Items, false, true, "Solution Changer", "SolChanger", s.DialogFont,
                                    s.DialogFontSize, LastItem, left, top + WindowHeight(), Width, WindowHeight(), 0)) {
    OK_Alert("Cannot setup Solution Changer Dialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 2, Fill, CreateMenus, false, true, false, false, false, "SolChanger")) {
    OK_Alert("Cannot initialize Solution Changer Dialog");
    return false;
  }
  // Registers the window in the setup's table of windows.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::solutionChanger)] = D;
  FillProcs();
  SetVisibility();
  SetActivePane_ModDialog(D, ControlItem_SolChanger);
  CheckAllValues_ModDialogUt(D);
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "SolChanger");
  // Must follow Initialize_ModDialog, since the menus are rebuilt only while the window is open.
  UpdateSolutionMenus_SolChanger();
  // Every configured output is switched off at start-up.
  SetEntry_SolChanger(0);
  // Open at the last quit, it comes back; it has nothing to show without the
  // solution base.
  if (s.SolChangerShow && s.SolBaseOn) {
    Show_ModDialog(D);
    Update_ModDialog(D);
  }
  return true;
}

// Closes the dialog record; the entries themselves stay in Entries_SolChanger.
void Shutdown_SolChanger() { Shutdown_ModDialog(&Dialog_SolChanger); }

void ToFront_SolChanger() {
  // The window is built even when the base is off; only showing it is refused.
  if (!Initialize_SolChanger()) return;
  if (!Settings_Setup.SolBaseOn) {
    Beep_Alert();
    OK_Alert("\"Solution Base\" must be activated in the Configuration Window previously!");
    return;
  }
  Show_ModDialog(D);
  BringToFront_ModDialog(D);
}

namespace {

// The "Set" buttons show the entry set last, whatever a click on a refused
// one toggled.
void ShowChosen() {
  // Only the last accepted entry's button is on, so a click on a refused "Set" is undone.
  for (int32_t k = 0; k < EntryCount_SolChanger; ++k) SetOn[k] = k == Chosen ? 1 : 0;
  if (!D->isOpen || !D->isShown) return;
  for (int32_t k = 0; k < ActiveCount_SolChanger; ++k) UpdateItem_ModDialog(D, SetItem_SolChanger(k));
}

// FALSE when entry r's solution is one the solution base lacks, which every
// sweep would refuse to record; reason := which.
bool SolutionKnown(int32_t r, StringRef reason) {
  // Entry 0 switches no solution, so it is always accepted.
  return r == 0 || SolutionInBase_ProtRunProcs(Entries_SolChanger[r].solIndex, reason);
}

}  // namespace

void SetEntry_SolChanger(int32_t r) {
  // Rows outside the active ones are ignored without a message.
  if (r < 0 || r >= ActiveCount_SolChanger) return;
  char reason[80] = "";
  // Acquisition is checked first, so while acquiring the base lookup still runs but only the
  // acquisition line is written.
  const bool refused = State_StimBase.Acquiring || !SolutionKnown(r, reason);
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot change solutions while acquiring a Series!");
  } else if (refused) {
    // In lines short enough for the notebook to show them whole.
    char line[80] = "Solution Changer: \"Solution ";
    Integer_Decode(r, line, 0);
    Concat_Strings(line, "\" not set:");
    WriteAlertLine_TermIO(line);
    WriteLine_TermIO(reason);
  }
  if (!refused) Chosen = r;
  // This runs for refused entries too, to turn the clicked button back off.
  ShowChosen();
  if (refused) return;
  const SolChangerEntry& on = Entries_SolChanger[r];
  // A DAC channel shared with the chosen entry is not pulled to 0 V first.
  bool taken[LastDacKind_SolChanger + 1] = {};
  if (IsDac(on.kind)) taken[on.kind] = true;
  for (int32_t k = 0; k < ActiveCount_SolChanger; ++k) {
    if (k == r) continue;
    const uint8_t kind = Entries_SolChanger[k].kind;
    if (IsDac(kind) && !taken[kind]) {
      Hook_SetDac_IOControls(kind, 0.0);
      taken[kind] = true;
    } else if (IsLine(kind)) {
      // Every other entry's line is cleared; if one shares the chosen entry's line, that line is
      // cleared and then set again below.
      Hook_SetDig_IOControls(kind - FirstDigitalLineKind_SolChanger, false);
    }
  }
  if (IsDac(on.kind)) {
    // Clamped again here because a configuration file may hold any value until LoadMirrors runs.
    Hook_SetDac_IOControls(on.kind, std::clamp(on.volts, -10.24, 10.24));
  } else if (IsWord(on.kind)) {
    Hook_SetDigs_IOControls(uint16_t(on.digital));
  } else if (IsLine(on.kind)) {
    Hook_SetDig_IOControls(on.kind - FirstDigitalLineKind_SolChanger, true);
  }
  // Only position 0 of the internal or external list changes.
  if (r > 0) {
    if (on.internal && InternalLists()) {
      Settings_Setup.IntSols[0] = on.solIndex;
    } else {
      Settings_Setup.ExtSols[0] = on.solIndex;
    }
    // The I/O control window is told so that it shows the new current solution.
    UpdateSolutions_IOControls(false);
  }
  Redraw();
}

void UpdateSolutionMenus_SolChanger() {
  if (!D->isOpen) return;
  // Row 0 has no list. LastEntry keeps what entry 31 of each list stands for, which DoIndex and
  // DoList pass back.
  for (int32_t r = 1; r < ActiveCount_SolChanger; ++r)
    LastEntry[r] = UpdateSolutionMenu_IOControls(D, SolListItem_SolChanger(r), Entries_SolChanger[r].solIndex);
  Redraw();
}

bool ExecuteEvent_SolChanger(const ProtocolEventRecord* event, StringRef errorText) {
  // Returns true with nothing done when there is no event or the window was never opened.
  if (event == nullptr || !D->isOpen) return true;
  const ProtSolChangerParams& p = event->P.SolChanger;
  // An entry past the active count is skipped silently, and the event still succeeds.
  if (p.Solution >= ActiveCount_SolChanger) return true;
  char reason[80] = "";
  // A missing solution fails the event before any marker is added.
  if (!SolutionKnown(p.Solution, reason)) {
    Assign_Strings(errorText, "SolChanger: ");
    Concat_Strings(errorText, reason);
    return false;
  }
  if (p.MarkerGiven) {
    // A failed marker leaves its reason; the solution is switched anyway.
    Hook_AddMarker_MarkerDialog(false, 1, GetTime_RealTime(), ConstStringRef(p.Marker, int32_t(sizeof p.Marker) - 1),
                                errorText);
  }
  // A refusal inside SetEntry_SolChanger, such as one while acquiring, only writes to the
  // notebook; the event still returns true.
  SetEntry_SolChanger(p.Solution);
  return true;
}
