// The control window's lower rows: the sequence and protocol pools, the
// fixed-protocol buttons, blocking and non-blocking execution and the import
// of macro files as protocols.
#include <cstring>

#include "appenv/Alert.h"
#include "appenv/HelpDialog.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "platform/ui/UiWindows.h"
#include "display/ControlDialog.h"
#include "display/ControlDialogInternal.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"

char MacroFile_ControlDialog[256] = "";
// Fallback page offset and 1-based active row of the sequence pool. SeqOffset and SeqRow use them
// only while the pulse generator's own variables are not hooked in.
int32_t SeqScrollOffset_ControlDialog = 0;
int32_t ActiveSeqIndex_ControlDialog = 1;
// Page offset and 1-based active row of the protocol pool. The protocol number is their sum, so
// row 2 at offset 6 is protocol 8.
int32_t ProtScrollOffset_ControlDialog = 0;
int32_t ActiveProtIndex_ControlDialog = 1;

namespace {

// Do-nothing defaults for hooks that take no argument or one integer.
void Nothing() {}
void NothingInt(int32_t) {}

// The least a macro file's header needs: "MACRO-FILE" and this program's version.
bool LeastHeader(ConstStringRef, ByteFile& file, bool& convert) {
  // The minimal header never asks for item names to be converted.
  convert = false;
  char line[256] = "";
  int32_t count = int32_t(sizeof line) - 1;
  // Reads at most 255 bytes of the first line; a failed read rejects the file.
  if (!ReadLine_IOBytes(file, count, line)) return false;
  // Terminates the buffer even when the read filled it.
  line[sizeof line - 1] = 0;
  constexpr int32_t tagLength = 10;
  // The first ten characters must be the tag exactly; what follows it is parsed as the version.
  if (std::strncmp(line, "MACRO-FILE", tagLength) != 0) return false;
  int32_t pos = tagLength;
  int32_t version = 0;
  // The version is parsed from position 10 on. The header is accepted only when it parses and
  // equals the recorder's macro version.
  return Integer_EncodeNext(line, pos, version) && version == Hook_MacrosVersion_MacrosTools();
}

// The pulse generator's pool: pool entry n (1..), NIL when missing.
const StimulationRecord* PoolSequence(int32_t n) {
  // A missing hook pointer and a missing root both mean there is no sequence.
  if (Hook_PgfPoolRoot_PgfBase == nullptr || *Hook_PgfPoolRoot_PgfBase == nullptr) return nullptr;
  void* root = *Hook_PgfPoolRoot_PgfBase;
  // Pool entries are 1-based, so n = 0 or n beyond the tree's entry count gives NIL.
  if (n < 1 || n > Entries_Tree(root)) return nullptr;
  return Sequence_Stim(root, n);
}

}  // namespace

// A pool's first entry shown after a scroll step (-2 first page, -1 back, 1 on, 2 last page).
int32_t ScrolledOffset(int32_t offset, int32_t count, int32_t step) {
  // last is the first entry of the last page. For count 14 it is (13 / 6) * 6 = 12, so pages start
  // at 0, 6 and 12; a count of 0 gives 0.
  const int32_t last = count <= 0 ? 0 : (count - 1) / PoolRows_ControlDialog * PoolRows_ControlDialog;
  switch (step) {
    case -2: return 0;
    // Goes back one page, clamped at 0: offset 3 goes to 0 and offset 12 to 6.
    case -1: return offset >= PoolRows_ControlDialog ? offset - PoolRows_ControlDialog : 0;
    // Goes on one page only if that page still starts at or before last. With count 14, offset 6
    // goes to 12 and offset 12 stays.
    case 1: return offset + PoolRows_ControlDialog <= last ? offset + PoolRows_ControlDialog : offset;
    // Step 2, and any other value, goes to the last page.
    default: return last;
  }
}

// The pulse generator keeps the page and row of the sequence buttons; these
// serve while it does not.
int32_t& SeqOffset() {
  // Returns a reference, so callers assign through it into whichever store is active.
  return Hook_SeqScrollOffset_PgfBase != nullptr ? *Hook_SeqScrollOffset_PgfBase : SeqScrollOffset_ControlDialog;
}
int32_t& SeqRow() {
  return Hook_ActiveSeqIndex_PgfBase != nullptr ? *Hook_ActiveSeqIndex_PgfBase : ActiveSeqIndex_ControlDialog;
}

// Default lookup. Entries whose names start with '_' are hidden from the buttons and reported as
// missing; otherwise the name is copied and the valid flag is taken from the record.
bool (*Hook_GetIndexedSequence_PgfDialog)(int32_t, StringRef, bool&) = [](int32_t n, StringRef name, bool& valid) {
  const StimulationRecord* s = PoolSequence(n);
  if (s == nullptr || s->EntryName[0] == '_') return false;
  Assign_Strings(name, ConstStringRef(s->EntryName));
  valid = s->Valid;
  return true;
};
// Unlike the lookup, this is also TRUE for entries whose names start with '_'.
bool (*Hook_SequenceExists_PgfBase)(int32_t) = [](int32_t n) { return PoolSequence(n) != nullptr; };
// The default ignores both flags. It only checks that the entry exists and moves page and row so
// that n is shown.
bool (*Hook_SetPoolSequence_PgfProcs)(int32_t, bool, bool) = [](int32_t n, bool, bool) {
  if (PoolSequence(n) == nullptr) return false;
  Hook_CheckScrollOffset_PgfProcs(n);
  return true;
};
void (*Hook_LeaveReplay_PgfProcs)() = Nothing;
void (*Hook_CheckScrollOffset_PgfProcs)(int32_t) = [](int32_t n) {
  // Computes the page holding n and its row. n = 8 gives offset 6 and row 2; n = 6 gives offset 0
  // and row 6.
  SeqOffset() = (n - 1) / PoolRows_ControlDialog * PoolRows_ControlDialog;
  SeqRow() = n - SeqOffset();
};
void (*Hook_ScrollSeq_PgfProcs)(int32_t) = [](int32_t step) {
  // Uses the pool tree's entry count, or 0 without a tree, so scrolling an empty pool lands on
  // offset 0.
  const int32_t count =
      Hook_PgfPoolRoot_PgfBase != nullptr && *Hook_PgfPoolRoot_PgfBase != nullptr ? Entries_Tree(*Hook_PgfPoolRoot_PgfBase) : 0;
  SeqOffset() = ScrolledOffset(SeqOffset(), count, step);
};
void (*Hook_UpdateAll_PgfBase)() = Nothing;
void (*Hook_UpdatePgfList_ProtFill)() = Nothing;
void (*Hook_StartSeq_ProtRun)() = Nothing;

// Headless protocol defaults: an empty pool, empty names, every position 0 and no protocol found.
int32_t (*Hook_Count_ProtBase)() = [] { return int32_t(0); };
void (*Hook_GetName_ProtBase)(int32_t, StringRef) = [](int32_t, StringRef name) { Assign_Strings(name, ""); };
void (*Hook_SetName_ProtBase)(int32_t, ConstStringRef) = [](int32_t, ConstStringRef) {};
int32_t (*Hook_GetPosition_ProtBase)(int32_t) = [](int32_t) { return int32_t(0); };
void (*Hook_SetPosition_ProtBase)(int32_t, int32_t) = [](int32_t, int32_t) {};
void (*Hook_SetModified_ProtBase)() = Nothing;
bool (*Hook_FindProtocol_ProtBase)(ConstStringRef, int32_t&) = [](ConstStringRef, int32_t&) { return false; };
bool (*Hook_Exists_ProtBase)(int32_t) = [](int32_t) { return false; };
// The default selection accepts protocol row + offset only when it exists. It then records row and
// offset as the pool's active place.
bool (*Hook_SetProtocolByIndex_ProtProcs)(int32_t row, int32_t offset) = [](int32_t row, int32_t offset) {
  if (!Hook_Exists_ProtBase(row + offset)) return false;
  ActiveProtIndex_ControlDialog = row;
  ProtScrollOffset_ControlDialog = offset;
  return true;
};
void (*Hook_StartProtocol_ProtRun)(int32_t) = NothingInt;
int32_t (*Hook_EventCount_ProtBase)(int32_t) = [](int32_t) { return int32_t(0); };
bool (*Hook_EventSkipped_ProtBase)(int32_t, int32_t) = [](int32_t, int32_t) { return false; };
bool (*Hook_IsBlockingEvent_ProtRun)(int32_t, int32_t) = [](int32_t, int32_t) { return false; };
// Default event processing succeeds, so without the runner every protocol runs through and does
// nothing.
bool (*Hook_Process_NonBlocking_Event_ProtRun)(int32_t, int32_t, ConstStringRef, bool, StringRef) =
    [](int32_t, int32_t, ConstStringRef, bool, StringRef) { return true; };
bool (*Hook_IsCurrent_ProtProcs)(int32_t) = [](int32_t) { return false; };
void (*Hook_DoScroll_ProtProcs)(int32_t) = NothingInt;
void (*Hook_DoEnd_ProtProcs)() = Nothing;
int32_t (*Hook_AllocateProtocol_ProtProcs)() = [] { return int32_t(0); };
int32_t (*Hook_AppendEvent_ProtDialog)(uint8_t, ConstStringRef) = [](uint8_t, ConstStringRef) { return int32_t(0); };
void (*Hook_GetEventText_ProtBase)(int32_t, StringRef) = [](int32_t, StringRef text) { Assign_Strings(text, ""); };
void (*Hook_SetEventText_ProtBase)(int32_t, ConstStringRef) = [](int32_t, ConstStringRef) {};
void (*Hook_RefillEvents_ProtDialog)() = Nothing;
// The default check accepts every macro line, so an import marks none as incorrect.
bool (*Hook_CheckMacroText_ProtMacros)(ConstStringRef) = [](ConstStringRef) { return true; };
bool (*Hook_LoadMacroHeader_MacrosTools)(ConstStringRef, ByteFile&, bool&) = LeastHeader;
void (*Hook_ReplaceIDAndName_MacrosTools)(StringRef) = [](StringRef) {};

using namespace controldialog;

namespace {

// Values of the two index fields. FillPoolProcs binds them and the fields' actions read them.
int32_t PGFIndexValue = 0;
int32_t ProtIndexValue = 0;

void SetNumberText(int32_t item, int32_t n) {
  char text[16] = "";
  Integer_Decode(n, text, 0);
  SetItemText(item, text);
}

// Alerts go as a line to the terminal notebook, not as a modal box.
void NotebookAlert(ConstStringRef text) { WriteAlertLine_TermIO(text); }

// The refusals of starting a series now; TRUE after the alert line.
bool SeriesRefused() {
  // Protocol execution is checked before acquisition, so when both hold the protocol message is
  // the one shown.
  if (State_StimBase.ProtocolRunning) {
    NotebookAlert("Cannot start a Series while executing a protocol!");
    return true;
  }
  if (State_StimBase.Acquiring) {
    NotebookAlert("Cannot start a Series while acquiring one!");
    return true;
  }
  return false;
}

void StartCurrentSeries() { Hook_StartSeq_ProtRun(); }

void SeqSwitch() {
  // The clicked item gives the row: items 17, 19 … 27 are rows 1 … 6, so item 21 is row 3.
  const int32_t item = LastSelectedItem_ModDialog;
  const int32_t row = (item - FirstPGItem_ControlDialog) / 2 + 1;
  // The switch has already toggled when its action runs. Its negation is therefore the value
  // before the click, which is restored on failure.
  const bool previous = !SwitchValue[item];
  // The pool number is the row plus the page offset.
  if (!ExecSequence_ControlDialog(row + SeqOffset())) {
    SwitchValue[item] = previous;
    Redraw(item);
  }
}

void ProtSwitch() {
  const int32_t item = LastSelectedItem_ModDialog;
  const int32_t row = (item - FirstPrItem_ControlDialog) / 2 + 1;
  const bool previous = !SwitchValue[item];
  char message[128] = "";
  // Existence is tested before execution so the alert can tell an empty pool from a missing entry.
  if (!Hook_Exists_ProtBase(ProtScrollOffset_ControlDialog + row)) {
    // A click that starts nothing says so: an empty pool's "Prot-1" looks
    // like a protocol of its own.
    if (Hook_Count_ProtBase() == 0)
      NotebookAlert("There is no Protocol to execute!");
    else
      NotebookAlert("Protocol not found.");
    SwitchValue[item] = previous;
    Redraw(item);
    return;
  }
  // Refusals from ExecProtocol are shown, such as acquiring, already running or not found, and the
  // click is undone.
  if (!ExecProtocol_ControlDialog(row, ProtScrollOffset_ControlDialog, message)) {
    NotebookAlert(message);
    SwitchValue[item] = previous;
    Redraw(item);
  }
}

// Fixed buttons are items 52 … 90; item 52 is button 1.
void FixedSwitch() { ExecFixed_ControlDialog(LastSelectedItem_ModDialog - FirstFixedItem_ControlDialog + 1); }

void PGFIndexAction() { SetPGFIndex_ControlDialog(PGFIndexValue); }

void ProtIndexAction() {
  char message[128] = "";
  if (!ExecProtocol_ControlDialog(ProtIndexValue, 0, message)) {
    NotebookAlert(message);
    // On refusal the field shows the active protocol's number again.
    ProtIndexValue = ActiveProtIndex_ControlDialog + ProtScrollOffset_ControlDialog;
  }
}

void SeqScroll(int32_t step) {
  // Replay is left before the page changes; afterwards all six rows are redrawn.
  Hook_LeaveReplay_PgfProcs();
  Hook_ScrollSeq_PgfProcs(step);
  SetPGFPoolItems_ControlDialog(true);
}

void ProtScroll(int32_t step) {
  // Scrolls over Count entries. The active row is kept, so the highlight stays on the same row
  // while that row now denotes another protocol number.
  ProtScrollOffset_ControlDialog = ScrolledOffset(ProtScrollOffset_ControlDialog, Hook_Count_ProtBase(), step);
  UpdateProtocolPool_ControlDialog(true);
}

}  // namespace

// Returns both pools to the first page and row 1, clears both index fields and forgets the macro
// path.
void ResetPools_ControlDialog() {
  MacroFile_ControlDialog[0] = 0;
  SeqScrollOffset_ControlDialog = 0;
  ActiveSeqIndex_ControlDialog = 1;
  ProtScrollOffset_ControlDialog = 0;
  ActiveProtIndex_ControlDialog = 1;
  PGFIndexValue = 0;
  ProtIndexValue = 0;
}

void FillPoolProcs_ControlDialog() {
  // Binds an item to a value address and an action; every item gets the same no-op as the last
  // argument.
  auto proc = [](int32_t item, void* address, NoProc_Type action) {
    FillProcField_ModDialogUt(D, item, address, action, NoProc_ModDialogUt);
  };
  for (int32_t r = 0; r < PoolRows_ControlDialog; ++r) {
    // Only the switch of each row gets an action; the number label one item above it gets none.
    proc(FirstPGItem_ControlDialog + 2 * r, &SwitchValue[FirstPGItem_ControlDialog + 2 * r], SeqSwitch);
    proc(FirstPrItem_ControlDialog + 2 * r, &SwitchValue[FirstPrItem_ControlDialog + 2 * r], ProtSwitch);
  }
  for (int32_t k = 0; k < MaxFixed_ControlDialog; ++k) {
    proc(FirstFixedItem_ControlDialog + k, &SwitchValue[FirstFixedItem_ControlDialog + k], FixedSwitch);
  }
  // Each pool has four scroll buttons in the order first page, back, on, last page, matching the
  // steps of ScrolledOffset.
  proc(PGFBeginItem_ControlDialog, nullptr, DoBeginSeqScroll_ControlDialog);
  proc(PGFBeginItem_ControlDialog + 1, nullptr, [] { SeqScroll(-1); });
  proc(PGFBeginItem_ControlDialog + 2, nullptr, [] { SeqScroll(1); });
  proc(PGFBeginItem_ControlDialog + 3, nullptr, [] { SeqScroll(2); });
  proc(ProtBeginItem_ControlDialog, nullptr, [] { ProtScroll(-2); });
  proc(ProtBeginItem_ControlDialog + 1, nullptr, [] { ProtScroll(-1); });
  proc(ProtBeginItem_ControlDialog + 2, nullptr, [] { ProtScroll(1); });
  proc(ProtBeginItem_ControlDialog + 3, nullptr, [] { ProtScroll(2); });
  // The scroll buttons are drawn as arrows.
  for (int32_t first : {PGFBeginItem_ControlDialog, ProtBeginItem_ControlDialog}) {
    // The first two scroll buttons point left and the last two point right.
    D->items[first]->drawItemProc = LeftArrow_DialogUt;
    D->items[first + 1]->drawItemProc = LeftArrow_DialogUt;
    D->items[first + 2]->drawItemProc = RightArrow_DialogUt;
    D->items[first + 3]->drawItemProc = RightArrow_DialogUt;
  }
  proc(FixedAssignItem_ControlDialog, nullptr, AssignFixed_ControlDialog);
  for (int32_t item : {PGFIndexItem_ControlDialog, ProtIndexItem_ControlDialog}) {
    // Both index fields are made 32-bit integer drag fields before their value and action are
    // bound below.
    FillDragField_ModDialogUt(D, item, "", 0, Int32Value, 4, 0, 1.0, 0.0, 9999.0, 1.0, false, 0);
  }
  proc(PGFIndexItem_ControlDialog, &PGFIndexValue, PGFIndexAction);
  proc(ProtIndexItem_ControlDialog, &ProtIndexValue, ProtIndexAction);
}

// ---------------------------------------------------------------------------
// Sequence pool.

void SetPGFPoolItems_ControlDialog(bool redraw) {
  // Items change only while the window is open, but the generator's list is refreshed in every
  // case.
  if (IsOpen()) {
    // Only acquiring program kinds enable the switches; analysis leaves them all disabled.
    const bool acquires = ProgramKind_StimBase != KindAnalysis_StimBase;
    for (int32_t r = 1; r <= PoolRows_ControlDialog; ++r) {
      const int32_t n = SeqOffset() + r;
      const int32_t sw = FirstPGItem_ControlDialog + 2 * (r - 1);
      char name[32] = "";
      bool valid = false;
      // A hidden or missing entry gives an empty label.
      const bool has = Hook_GetIndexedSequence_PgfDialog(n, StringRef(name), valid);
      SetSwitchLabel(sw, has ? ConstStringRef(name) : ConstStringRef(""));
      // An empty row stays enabled; a named row is enabled only when its sequence is valid.
      D->items[sw]->isEnabled = acquires && (!has || valid);
      // Exactly the active row is switched on.
      SwitchValue[sw] = r == SeqRow();
      // The label beside the switch shows the pool number, even on empty rows.
      SetNumberText(sw + 1, n);
      if (redraw) {
        Redraw(sw);
        Redraw(sw + 1);
      }
    }
    // The field shows the active pool number: row 2 at offset 6 gives 8.
    PGFIndexValue = SeqRow() + SeqOffset();
    if (redraw) {
      Hook_UpdateAll_PgfBase();
      Redraw(PGFIndexItem_ControlDialog);
    }
  }
  Hook_UpdatePgfList_ProtFill();
}

void UpdatePGFPool_ControlDialog() { SetPGFPoolItems_ControlDialog(true); }

void UpdateSeqPool_ControlDialog(int32_t n) {
  // Does nothing when n is already current, which avoids a redraw.
  if (n == SeqRow() + SeqOffset()) return;
  Hook_CheckScrollOffset_PgfProcs(n);
  SetPGFPoolItems_ControlDialog(true);
}

void DoBeginSeqScroll_ControlDialog() { SeqScroll(-2); }

bool ExecSequence_ControlDialog(int32_t n) {
  // Refused, with an alert, while acquiring or running a protocol.
  if (SeriesRefused()) return false;
  Hook_LeaveReplay_PgfProcs();
  const int32_t oldOffset = SeqOffset();
  const int32_t oldRow = SeqRow();
  // If selection fails, for example on a missing entry, FALSE is returned without starting, and
  // SeqSwitch resets the switch.
  if (!Hook_SetPoolSequence_PgfProcs(n, false, false)) return false;
  // Redraws only when page or row moved; otherwise the values are updated without drawing.
  SetPGFPoolItems_ControlDialog(oldOffset != SeqOffset() || oldRow != SeqRow());
  StartCurrentSeries();
  return true;
}

void SetPGFIndex_ControlDialog(int32_t n) {
  // The number to put back into the field on refusal.
  const int32_t previous = SeqRow() + SeqOffset();
  if (SeriesRefused()) {
    PGFIndexValue = previous;
    return;
  }
  Hook_LeaveReplay_PgfProcs();
  if (!Hook_SequenceExists_PgfBase(n)) {
    // The alert text reads, for n = 7, "Sequence[7] not found."
    char line[64] = "Sequence[";
    char number[16] = "";
    Integer_Decode(n, number, 0);
    Concat_Strings(line, number);
    Concat_Strings(line, "] not found.");
    NotebookAlert(line);
    PGFIndexValue = previous;
    return;
  }
  // Page and row move to n before the sequence is selected and started.
  UpdateSeqPool_ControlDialog(n);
  if (Hook_SetPoolSequence_PgfProcs(n, false, false)) StartCurrentSeries();
}

// ---------------------------------------------------------------------------
// Protocol pool and fixed buttons.

void UpdateProtocolPool_ControlDialog(bool redraw) {
  if (!IsOpen()) return;
  const int32_t count = Hook_Count_ProtBase();
  for (int32_t r = 1; r <= PoolRows_ControlDialog; ++r) {
    const int32_t n = ProtScrollOffset_ControlDialog + r;
    const int32_t sw = FirstPrItem_ControlDialog + 2 * (r - 1);
    char name[32] = "";
    // Rows beyond the pool's count get empty labels.
    if (n <= count) {
      Hook_GetName_ProtBase(n, StringRef(name));
    } else if (n == 1 && count == 0) {
      Assign_Strings(name, "Prot-1");
    }
    SetSwitchLabel(sw, name);
    // The highlight follows the active row, not a protocol number.
    SwitchValue[sw] = r == ActiveProtIndex_ControlDialog;
    SetNumberText(sw + 1, n);
    if (redraw) {
      Redraw(sw);
      Redraw(sw + 1);
    }
  }
  ProtIndexValue = ActiveProtIndex_ControlDialog + ProtScrollOffset_ControlDialog;
  if (redraw) Redraw(ProtIndexItem_ControlDialog);

  // The number of fixed buttons comes from the settings, clamped to 0..39. Buttons beyond it are
  // not touched here.
  const int32_t fixed = Settings_Setup.FixedProtocols < 0 ? 0
                        : Settings_Setup.FixedProtocols > MaxFixed_ControlDialog ? MaxFixed_ControlDialog
                                                                                 : Settings_Setup.FixedProtocols;
  const int32_t active = ActiveProtIndex_ControlDialog + ProtScrollOffset_ControlDialog;
  auto button = [](int32_t k) { return FirstFixedItem_ControlDialog + k - 1; };
  // Each used button is cleared first; a button counts as free below while its text is empty.
  for (int32_t k = 1; k <= fixed; ++k) {
    SetSwitchLabel(button(k), "");
    SwitchValue[button(k)] = false;
  }
  // Puts protocol i's name on button k and lights the button when i is the active protocol.
  auto place = [&](int32_t i, int32_t k) {
    char name[32] = "";
    Hook_GetName_ProtBase(i, StringRef(name));
    SetSwitchLabel(button(k), name);
    SwitchValue[button(k)] = i == active;
  };
  // The first pass honours stored positions. Protocol i takes its button k if k is in range and no
  // earlier protocol holds it; otherwise a nonzero position is reset to 0. With 5 buttons, a
  // stored 7 becomes 0.
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t k = Hook_GetPosition_ProtBase(i);
    if (k >= 1 && k <= fixed && D->items[button(k)]->text[0] == 0) {
      place(i, k);
    } else if (k != 0) {
      Hook_SetPosition_ProtBase(i, 0);
    }
  }
  // The second pass gives each protocol still at 0, in pool order, the lowest free button and
  // stores that position. Once every button is taken, the rest keep 0.
  for (int32_t i = 1; i <= count; ++i) {
    if (Hook_GetPosition_ProtBase(i) != 0) continue;
    for (int32_t k = 1; k <= fixed; ++k) {
      if (D->items[button(k)]->text[0] != 0) continue;
      place(i, k);
      Hook_SetPosition_ProtBase(i, k);
      break;
    }
  }
  if (redraw) {
    for (int32_t k = 1; k <= fixed; ++k) Redraw(button(k));
  }
}

bool ExecProtocol_ControlDialog(int32_t row, int32_t offset, StringRef message) {
  const ProgramState& s = State_StimBase;
  // Refusals are checked in this order: amplifier-only program, acquisition, running protocol,
  // then selection. The first that holds fills message.
  if (AmplOnly_StimBase) {
    Assign_Strings(message, "Executing protocols not supported.");
    return false;
  }
  if (s.Acquiring) {
    Assign_Strings(message, "Cannot execute a new protocol while acquiring!");
    return false;
  }
  if (s.ProtocolRunning) {
    Assign_Strings(message, "Cannot execute a new protocol while executing one!");
    return false;
  }
  // Selection counts only if the active place then sums to row + offset: row 3 at offset 6 must
  // leave active number 9.
  if (!Hook_SetProtocolByIndex_ProtProcs(row, offset) ||
      ActiveProtIndex_ControlDialog + ProtScrollOffset_ControlDialog != row + offset) {
    Assign_Strings(message, "Protocol not found.");
    return false;
  }
  // The pool is redrawn with the new highlight before the run starts.
  UpdateProtocolPool_ControlDialog(true);
  Hook_StartProtocol_ProtRun(row + offset);
  return true;
}

// n is passed as a row at offset 0, so protocol 9 is selected as row 9 with offset 0.
bool ExecProtocol_ControlDialog(int32_t n, StringRef message) { return ExecProtocol_ControlDialog(n, 0, message); }

void ExecFixed_ControlDialog(int32_t k) {
  // Out-of-range and unlabelled buttons are ignored.
  if (k < 1 || k > MaxFixed_ControlDialog) return;
  const int32_t item = FirstFixedItem_ControlDialog + k - 1;
  if (D->items[item] == nullptr || D->items[item]->text[0] == 0) return;
  int32_t number = 0;
  // The protocol is found by the name shown on the button.
  if (Hook_FindProtocol_ProtBase(ConstStringRef(D->items[item]->text), number)) {
    char message[128] = "";
    if (!ExecProtocol_ControlDialog(number, 0, message)) NotebookAlert(message);
    // The button is lit only if that protocol became active; a name no longer found turns it off.
    SwitchValue[item] = ActiveProtIndex_ControlDialog + ProtScrollOffset_ControlDialog == number;
  } else {
    SwitchValue[item] = false;
  }
  Redraw(item);
}

void AssignFixed_ControlDialog() {
  // Values outside 1..39 end this without change. The bound is the 39 buttons, not the configured
  // count.
  const int32_t k = Number_Alert("Index of Fixed Protocol [1..39]:", 0);
  if (k < 1 || k > MaxFixed_ControlDialog) return;
  char prompt[64] = "Name of Fixed Protocol [";
  char number[16] = "";
  Integer_Decode(k, number, 0);
  Concat_Strings(prompt, number);
  Concat_Strings(prompt, "]:");
  char name[128] = "";
  const DialogItem* it = D->items[FirstFixedItem_ControlDialog + k - 1];
  // The button's current label is offered as the default name.
  if (it != nullptr) Assign_Strings(name, it->text);
  // A cancelled edit, an unknown name or a protocol already on button k changes nothing.
  if (!EditString_Alert(prompt, name)) return;
  int32_t found = 0;
  if (!Hook_FindProtocol_ProtBase(ConstStringRef(name), found)) return;
  if (Hook_GetPosition_ProtBase(found) == k) return;
  const int32_t count = Hook_Count_ProtBase();
  // Any other protocol holding button k loses it, so each button keeps at most one protocol.
  for (int32_t i = 1; i <= count; ++i) {
    if (Hook_GetPosition_ProtBase(i) == k) Hook_SetPosition_ProtBase(i, 0);
  }
  Hook_SetPosition_ProtBase(found, k);
  // The positions are stored with the protocols, which are marked modified before the buttons are
  // refilled.
  Hook_SetModified_ProtBase();
  UpdateProtocolPool_ControlDialog(true);
}

// ---------------------------------------------------------------------------
// Non-blocking protocols.

bool IsNonblockingProtocol_ControlDialog(int32_t number) {
  // Events are numbered from 1. Skipped events never block, and a protocol without events counts
  // as non-blocking.
  const int32_t events = Hook_EventCount_ProtBase(number);
  for (int32_t e = 1; e <= events; ++e) {
    if (!Hook_EventSkipped_ProtBase(number, e) && Hook_IsBlockingEvent_ProtRun(number, e)) return false;
  }
  return true;
}

bool RunNonblockingProtocol_ControlDialog(int32_t number, ConstStringRef prefix, bool log, StringRef error) {
  // A number of 0 or below runs nothing and succeeds.
  if (number <= 0) return true;
  // Asked once before the run, so the editor is scrolled only if the protocol was current when the
  // run began.
  const bool current = Hook_IsCurrent_ProtProcs(number);
  const int32_t events = Hook_EventCount_ProtBase(number);
  for (int32_t e = 1; e <= events; ++e) {
    if (Hook_EventSkipped_ProtBase(number, e)) continue;
    // The first failing event stops the run. error is left as the event processing filled it, and
    // a current protocol is scrolled to that event.
    if (!Hook_Process_NonBlocking_Event_ProtRun(number, e, prefix, log, error)) {
      if (current) Hook_DoScroll_ProtProcs(e);
      return false;
    }
  }
  // After a successful run, a current protocol's view moves to its end.
  if (current) Hook_DoEnd_ProtProcs();
  return true;
}

bool ExecuteNonblockingProtocol_ControlDialog(ConstStringRef name, ConstStringRef prefix, bool log,
                                              StringRef message) {
  // An empty name succeeds without any lookup.
  if (Length_Strings(name) == 0) return true;
  int32_t number = 0;
  const bool found = Hook_FindProtocol_ProtBase(name, number);
  if (!found || !IsNonblockingProtocol_ControlDialog(number)) {
    // With prefix "Start: " and a missing "Foo", the text is: Start: Protocol not found: "Foo".
    Assign_Strings(message, prefix);
    Concat_Strings(message, found ? ConstStringRef("Not a \"non-blocking\" protocol: ")
                                  : ConstStringRef("Protocol not found: "));
    Concat_Strings(message, "\"");
    Concat_Strings(message, name);
    Concat_Strings(message, "\".");
    return false;
  }
  // message serves as the error text of the run.
  return RunNonblockingProtocol_ControlDialog(number, prefix, log, message);
}

// ---------------------------------------------------------------------------
// Macro import.

namespace {

// Line buffers hold 255 characters and names 31, each with room for a terminator.
constexpr int32_t MaxLine = 255;
constexpr int32_t NameLength = 31;

// Closes the file and shows the alert as a modal box before returning 0.
int32_t Fail(ByteFile& file, ConstStringRef alert) {
  Close_IOBytes(file);
  OK_Alert(alert);
  return 0;
}

bool NameTaken(ConstStringRef name) {
  int32_t number = 0;
  return Hook_FindProtocol_ProtBase(name, number);
}

}  // namespace

int32_t ReadMacroFile_ControlDialog(ConstStringRef path) {
  ByteFile file;
  // A file that will not open, or a rejected header, returns 0 without any alert.
  if (!Open_IOBytes(path, nullptr, ModeRead_IOBase, file)) return 0;
  bool convert = false;
  if (!Hook_LoadMacroHeader_MacrosTools(path, file, convert)) {
    Close_IOBytes(file);
    return 0;
  }
  int32_t incorrect = 0;
  int32_t protocol = 0;
  char protocolName[NameLength + 1] = "";
  for (;;) {
    char line[MaxLine + 1] = "";
    int32_t count = MaxLine;
    // count goes in as the capacity and comes back as the read length; end of file ends the loop.
    if (!ReadLine_IOBytes(file, count, line)) break;
    // Cuts the line at the read length, at most 255.
    line[count < MaxLine ? count : MaxLine] = 0;
    if (line[0] == 0) continue;
    const int32_t length = Length_Strings(line);
    // A protocol header is a line that does not start with ';' and has a digit as its third
    // character. The index is parsed from position 2.
    if (line[0] != ';' && length > 2 && line[2] >= '0' && line[2] <= '9') {
      int32_t pos = 2;
      int32_t index = 0;
      // The index must parse, or the import stops.
      if (!Integer_EncodeNext(line, pos, index)) return Fail(file, "Error converting macro index!");
      while (line[pos] == ' ' || line[pos] == ':' || line[pos] == '\t') ++pos;
      char name[NameLength + 1] = "";
      int32_t n = 0;
      while (n < NameLength && line[pos] != 0 && line[pos] != ';') name[n++] = line[pos++];
      name[n] = 0;
      while (n > 0 && name[n - 1] == ' ') name[--n] = 0;
      if (n == 0) return Fail(file, "Macro name is empty!");
      // A clashing name gets a digit behind it, or in place of its last
      // character when it already fills the whole name.
      if (NameTaken(name)) {
        // A taken "Ramp" tries "Ramp1" to "Ramp9". A full 31-character name has its last character
        // replaced instead. If all nine are taken, the import stops.
        const int32_t at = n < NameLength ? n : NameLength - 1;
        bool unique = false;
        for (char digit = '1'; digit <= '9' && !unique; ++digit) {
          name[at] = digit;
          name[at + 1] = 0;
          Hook_SetModified_ProtBase();
          unique = !NameTaken(name);
        }
        if (!unique) return Fail(file, "Name generation failed!");
      }
      // The new protocol becomes the editor's current one, so the following event lines go into
      // it.
      protocol = Hook_AllocateProtocol_ProtProcs();
      if (protocol == 0) return Fail(file, "New protocol could not be allocated.");
      Hook_SetName_ProtBase(protocol, ConstStringRef(name));
      // The name is kept for the error notes.
      Assign_Strings(protocolName, name);
      continue;
    }
    uint8_t kind = CommandEvent_ControlDialog;
    // "Bell" anywhere after the first character makes a beep event, even in a comment line.
    // Otherwise a leading ';' makes a comment, and anything else a command.
    if (std::strstr(line + 1, "Bell") != nullptr) {
      kind = BeepEvent_ControlDialog;
    } else if (line[0] == ';') {
      kind = CommentEvent_ControlDialog;
    }
    // The event is stored with its raw text first.
    const int32_t event = Hook_AppendEvent_ProtDialog(kind, ConstStringRef(line));
    if (event == 0) return Fail(file, "New event could not be allocated.");
    // Only command events are converted and checked.
    if (kind != CommandEvent_ControlDialog) continue;
    // Conversion rewrites the line in place and stores it over the raw event text.
    if (convert) {
      Hook_ReplaceIDAndName_MacrosTools(StringRef(line));
      Hook_SetEventText_ProtBase(event, ConstStringRef(line));
    }
    if (Hook_CheckMacroText_ProtMacros(ConstStringRef(line))) continue;
    // An incorrect command is kept with a leading '#' and counted. It is also noted on the
    // terminal as " ## Error in protocol Name[event]: target item not found: …".
    char marked[MaxLine + 2] = "#";
    Concat_Strings(marked, line);
    Hook_SetEventText_ProtBase(event, ConstStringRef(marked));
    ++incorrect;
    char note[MaxLine + 128] = " ## Error in protocol ";
    char number[16] = "";
    Integer_Decode(event, number, 0);
    Concat_Strings(note, protocolName);
    Concat_Strings(note, "[");
    Concat_Strings(note, number);
    Concat_Strings(note, "]: target item not found: \"");
    Concat_Strings(note, line);
    Concat_Strings(note, "\". ## ");
    WriteLine_TermIO(note);
  }
  Close_IOBytes(file);
  return incorrect;
}

void AppendMacros_ControlDialog() {
  // Refused with a notebook line when the protocols file is read-only, while acquiring or while a
  // protocol runs.
  if (State_StimBase.ProtReadOnly) {
    NotebookAlert("Protocols file is read-only.");
    return;
  }
  if (State_StimBase.Acquiring) {
    NotebookAlert("Cannot create a new protocol while acquiring!");
    return;
  }
  if (State_StimBase.ProtocolRunning) {
    NotebookAlert("Cannot create a new protocol while executing one!");
    return;
  }
  // Cancelling ends the import. The chosen path stays in MacroFile_ControlDialog for the next
  // import.
  if (!Select_FileSelect(MacroFile_ControlDialog, "*.mac", ModeOpen_FileSelect, "Macros File to append:")) return;
  const int32_t incorrect = ReadMacroFile_ControlDialog(MacroFile_ControlDialog);
  // The event list is refilled even after a failure, since a failure keeps what was appended.
  Hook_RefillEvents_ProtDialog();
  // Only a positive count shows the box; a failure that returns 0 shows nothing here.
  if (incorrect > 0) {
    char text[128] = "There are ";
    char number[16] = "";
    Integer_Decode(incorrect, number, 0);
    Concat_Strings(text, number);
    Concat_Strings(text, " incorrect macros (now marked with \"#\").");
    OK_Alert(text);
  }
}

// ---------------------------------------------------------------------------
// Re-creation.

void Recreate_ControlDialog() {
  // One item's command key: code, character, modifiers and two flags, copied from the items and
  // back onto them.
  struct Key {
    uint8_t code;
    char character;
    uint8_t modifiers;
    bool any;
    bool frontOnly;
  };
  // The array is static, so when the window is not open the keys stored by an earlier call are
  // reapplied.
  static Key keys[Items_ControlDialog + 1];
  bool asyncUpdates = false;
  // Async updates stay blocked for the whole rebuild and are restored on both exits.
  BlockAsyncUpdates_DialogUt(asyncUpdates);
  ConfigurationRecord& c = Settings_Setup;
  bool shown = false;
  // Position, width and visibility go into the settings before the window is shut down.
  if (IsOpen()) {
    int16_t left = 0, top = 0, width = 0, height = 0;
    GetDialogPosition_ModDialogUt(D, left, top, width, height);
    c.CtrlLeft = left;
    c.CtrlTop = top;
    c.CtrlWidth = width;
    shown = IsWindowVisible_UiWindows(D->macWindow);
    c.CtrlShow = shown;
    for (int32_t item = 1; item <= Items_ControlDialog; ++item) {
      const DialogItem* it = D->items[item];
      keys[item] = it == nullptr ? Key{} : Key{it->keyCode, it->keyChar, it->keyModifiers, it->anyModifier, it->frontOnly};
    }
  }
  c.CtrlHeight = 0;
  Shutdown_ControlDialog();
  if (!Initialize_ControlDialog()) {
    OK_Alert("ControlDialog failed to recreate.");
    RestoreAsyncUpdates_DialogUt(asyncUpdates);
    return;
  }
  for (int32_t item = 1; item <= Items_ControlDialog; ++item) {
    const Key& k = keys[item];
    // Only items that had a key code or a character get a key back.
    if (k.code != 0 || k.character != 0) SetCommandKey_ModDialogUt(D, item, k.code, k.character, k.modifiers, k.any, k.frontOnly);
  }
  // The window is shown and brought to the front only if it was visible before.
  if (shown) {
    Show_ModDialog(D);
    BringToFront_ModDialog(D);
  }
  RestoreAsyncUpdates_DialogUt(asyncUpdates);
}
