/*
 * The editor window for a solution tree: it shows one solution record with up to twelve chemical
 * rows, and lets the user step through, create, duplicate, delete and undo entries, export them
 * and store the base. EditSolution_SolutionDialog binds the window to a tree and a solution
 * through the Shown pointers, and Show copies that record into the items and rebinds the rows.
 * Each item action changes the shown solution, through Select or directly, and then calls Show.
 * Scan approves every item before its action runs and marks the solutions modified for editing
 * items. The base tree pointers are shared with the rest of the solution code, and ShutdownSolBase
 * and BaseReplaced keep the window off a freed base.
 */
#include "tools/SolutionDialog.h"

#include <cstring>
#include <vector>

#include <algorithm>

#include "amplifier/CommPort.h"
#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "tools/IOControls.h"
#include "tools/SolChanger.h"
#include "tools/SolFile.h"
#include "tools/SolutionDialogInternal.h"

// The loaded base tree and its root, plus the base solution last left shown in the editor;
// DoDelete clears that record pointer, and Undo and HandleDone reset it.
TreeDescriptor* SolBaseTree_SolutionDialog = nullptr;
SolutionRootRecord* SolBaseRoot_SolutionDialog = nullptr;
SolutionRecord* SolBaseSol_SolutionDialog = nullptr;
// What the editor shows now: either the base or a data file's tree. ShutdownSolBase nulls these
// when they point into the freed base.
TreeDescriptor* ShownTree_SolutionDialog = nullptr;
SolutionRootRecord* ShownRoot_SolutionDialog = nullptr;
SolutionRecord* ShownSolution_SolutionDialog = nullptr;
char PrintFont_SolutionDialog[32] = "";
int16_t PrintTextSize_SolutionDialog = 11;
char ExportFileName_SolutionDialog[256] = "";

namespace {

DialogRecord* const D = &Dialog_SolFile;
// Indexed directly by item number, hence the extra slot; a slot may be null, which EnableItem
// checks.
DialogItemPtr Items[Items_SolutionDialog + 1];

// Single-entry mode edits one solution only: navigation, creation, deletion, exports and saving
// are disabled, and Done throws the edits away through Undo.
bool SingleEntry = false;
// In read-only mode Scan refuses editing items, and Undo overwrites the record in place instead of
// rebuilding it.
bool ReadOnly = false;
// The shown solution as it was when it became the shown one: all of its
// chemicals, so that undoing a long solution loses none.
SolutionRecord UndoSolution{};
std::vector<ChemicalRecord> UndoChemicals;
// SolModified as it was when the shown solution was taken up; a non-read-only Undo puts it back,
// so undoing also reverts the modified flag.
bool PreviousModified = false;
// The window stood on a base that was freed: it follows the next one.
bool FollowBase = false;
char Title[160] = "";
char CallerTitle[128] = "";
// The number of solutions under the shown root, or 1 in single-entry mode; SetEntriesText shows
// it.
int32_t EntryCount = 0;
// The pending popup operation of each chemical row; DoRowOperation consumes the first nonzero one,
// and BindRow clears it for rows without a chemical.
uint8_t RowOps[MaxChemicals_Solution] = {};
// Set by the two export popups; DoLabel and DoList reset them to 0 before exporting.
uint8_t LabelChoice = 0;
uint8_t ListChoice = 0;
char IndexText[16] = "";

// Item numbers of the static header texts, which have no action procedure.
constexpr int32_t NumericNameH_ = 19;
constexpr int32_t PHH_ = 20;
constexpr int32_t OsmolH_ = 21;
constexpr int32_t IndexH_ = 22;
constexpr int32_t IngredientH_ = 23;
constexpr int32_t ConcH_ = 24;

constexpr uint8_t InsertOp = 1;
constexpr uint8_t AppendOp = 2;
constexpr uint8_t DeleteOp = 3;

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }
ProgramState& S() { return State_StimBase; }

// Yields 0 for a null solution, so the loops below run zero times.
int32_t Chemicals(SolutionRecord* s) { return s == nullptr ? 0 : Entries_Tree(s); }
// n is the 1-based position among the solution's chemicals.
ChemicalRecord* Chemical(SolutionRecord* s, int32_t n) { return static_cast<ChemicalRecord*>(Get_Tree(s, n)); }
SolutionRecord* SolutionAt(int32_t n) {
  return static_cast<SolutionRecord*>(Get_Tree(ShownRoot_SolutionDialog, n));
}

// A one-field prompt: the question, then the field's label.
bool Prompt_SolutionDialog(const char* question, const char* label, char (&text)[40]) {
  // The question, a line feed and then the label; the answer may take at most 39 characters of
  // text.
  char prompt[120] = "";
  Assign_Strings(prompt, Ref(question));
  Concat_Strings(prompt, LF_Alert);
  Concat_Strings(prompt, Ref(label));
  return EditString_Alert(prompt, StringRef(text, 39));
}

// Copies every chemical, not just the twelve shown, so that rebuilding the record in Undo loses
// none; it is called whenever the shown solution changes.
void TakeUndoCopy() {
  SolutionRecord* s = ShownSolution_SolutionDialog;
  UndoChemicals.clear();
  // Without a shown solution the chemical copy stays empty and UndoSolution keeps its old value.
  if (s == nullptr) return;
  UndoSolution = *s;
  const int32_t n = Chemicals(s);
  for (int32_t i = 1; i <= n; ++i) UndoChemicals.push_back(*Chemical(s, i));
}

void EnableItem(int32_t item, bool on) {
  if (Items[item] != nullptr) Items[item]->isEnabled = on;
}

void Redraw() {
  if (D->isOpen && D->isShown) Update_ModDialog(D);
}

// E.g. EntryCount 1 gives "1 entry" and 5 gives "5 entries", written into the Entries item's text
// (79 characters at most).
void SetEntriesText() {
  char text[40] = "";
  Integer_Decode(EntryCount, text, 0);
  Concat_Strings(text, Ref(EntryCount == 1 ? " entry" : " entries"));
  Assign_Strings(StringRef(Items[EntriesItem_SolutionDialog]->text, 79), Ref(text));
}

// Row r (0-based) shows chemical r + 1. A null chemical disables and hides the row's three items
// and drops its pending operation.
void BindRow(int32_t r, ChemicalRecord* chemical) {
  const bool on = chemical != nullptr;
  for (int32_t item : {ChemOpItem_SolutionDialog(r), ChemNameItem_SolutionDialog(r), ChemValItem_SolutionDialog(r)}) {
    EnableItem(item, on);
    if (Items[item] == nullptr) continue;
    // A row left without a chemical is wiped from the window: a full redraw
    // does not clear it.
    if (!on && Items[item]->isVisibleItem && D->isShown) HideItem_ModDialog(D, item);
    Items[item]->isVisibleItem = on;
  }
  if (on) {
    // The fields point into the chemical record itself, so edits go straight into the tree.
    FillEdittextField_ModDialogUt(D, ChemNameItem_SolutionDialog(r), chemical->Name, int32_t(sizeof chemical->Name) - 1);
    FillProcField_ModDialogUt(D, ChemValItem_SolutionDialog(r), &chemical->Concentration, NoProc_ModDialogUt,
                              NoProc_ModDialogUt);
  } else {
    RowOps[r] = 0;
  }
}

// Carries out the first pending row operation; one per change.
void DoRowOperation() {
  // Looks only at rows that both exist (below twelve) and hold a chemical. Insert creates a
  // chemical at position r + 1, before row r's own chemical, and Append adds one at the end; both
  // work only while fewer than twelve are present. Delete keeps at least one chemical. E.g. with 3
  // chemicals, Insert on row 1 creates a new second chemical, giving 4.
  SolutionRecord* s = ShownSolution_SolutionDialog;
  const int32_t n = Chemicals(s);
  for (int32_t r = 0; r < MaxChemicals_Solution && r < n; ++r) {
    const uint8_t op = RowOps[r];
    if (op == 0) continue;
    RowOps[r] = 0;
    if (op == InsertOp && n < MaxChemicals_Solution) {
      Insert_Tree(ShownTree_SolutionDialog, s, r + 1);
    } else if (op == AppendOp && n < MaxChemicals_Solution) {
      Create_Tree(ShownTree_SolutionDialog, s);
    } else if (op == DeleteOp) {
      if (n > 1) {
        void* chemical = Chemical(s, r + 1);
        Delete_Tree(ShownTree_SolutionDialog, chemical);
      } else {
        OK_Alert("The last entry cannot be deleted.");
      }
    }
    // Stopping after one operation keeps n, counted before the change, valid for the loop.
    break;
  }
}

// Copies the shown record's fields into the items and then applies or discards the row operations.
// It rebinds all twelve rows to the current chemicals, updates the navigation buttons and checks
// all values, redrawing only when asked.
void Show(bool rowOperation, bool redraw) {
  SolutionRecord* s = ShownSolution_SolutionDialog;
  if (s == nullptr) return;
  FillEdittextField_ModDialogUt(D, NameItem_SolutionDialog, s->Name, int32_t(sizeof s->Name) - 1);
  FillEdittextField_ModDialogUt(D, NumericNameItem_SolutionDialog, s->ValueName, int32_t(sizeof s->ValueName) - 1);
  FillEdittextField_ModDialogUt(D, PHCompItem_SolutionDialog, s->PHCompound, int32_t(sizeof s->PHCompound) - 1);
  FillProcField_ModDialogUt(D, ValueItem_SolutionDialog, &s->Value, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, PHItem_SolutionDialog, &s->PH, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, OsmolItem_SolutionDialog, &s->Osmolarity, NoProc_ModDialogUt, NoProc_ModDialogUt);
  IndexText[0] = '\0';
  Integer_Decode(s->Index, IndexText, 0);
  Assign_Strings(StringRef(Items[IndexItem_SolutionDialog]->text, 79), Ref(IndexText));
  // Row operations run only on a row popup change of an editable solution; otherwise stale choices
  // are wiped so that a later Show cannot act on them.
  if (rowOperation && !ReadOnly) {
    DoRowOperation();
  } else {
    for (uint8_t& op : RowOps) op = 0;
  }
  // Counted again after the row operation, so the rows reflect the inserted or deleted chemical.
  const int32_t n = Chemicals(s);
  for (int32_t r = 0; r < MaxChemicals_Solution; ++r) BindRow(r, r < n ? Chemical(s, r + 1) : nullptr);
  if (!SingleEntry) {
    EntryCount = Entries_Tree(ShownRoot_SolutionDialog);
    // The 1-based position among the solutions: e.g. entry 3 of 3 disables Next, and entry 1
    // disables Last.
    const int32_t entry = GetEntry_Tree(s);
    EnableItem(DeleteItem_SolutionDialog, !ReadOnly && EntryCount > 1);
    EnableItem(LastItem_SolutionDialog, entry > 1);
    EnableItem(NextItem_SolutionDialog, entry < EntryCount);
  } else {
    EntryCount = 1;
  }
  SetEntriesText();
  CheckAllValues_ModDialogUt(D);
  if (redraw) Redraw();
}

// Single-entry mode disables navigation and exports. Read-only also disables creation, deletion,
// saving, Undo and the Insert, Append and Delete entries of every row popup.
void EnableByMode() {
  for (int32_t item : {EntriesItem_SolutionDialog, NextItem_SolutionDialog, LastItem_SolutionDialog,
                       LabelItem_SolutionDialog, ListItem_SolutionDialog})
    EnableItem(item, !SingleEntry);
  for (int32_t item : {CreateItem_SolutionDialog, DuplicateItem_SolutionDialog, DeleteItem_SolutionDialog,
                       SaveItem_SolutionDialog})
    EnableItem(item, !SingleEntry && !ReadOnly);
  EnableItem(UndoItem_SolutionDialog, !ReadOnly);
  for (int32_t r = 0; r < MaxChemicals_Solution; ++r)
    // List entry 1 is the row's number; Insert, Append and Delete follow.
    for (int32_t entry = 2; entry <= 4; ++entry)
      EnableItemInList_ModDialogUt(D, ChemOpItem_SolutionDialog(r), entry, !ReadOnly);
}

// E.g. caller "Solution Base", read only, with base file ".../lab.sol" gives "Solution Base (read
// only): lab"; single-entry windows and an empty base file get no name.
void BuildTitle() {
  Assign_Strings(Title, Ref(CallerTitle));
  if (ReadOnly) Concat_Strings(Title, " (read only)");
  const bool named = !SingleEntry && Settings_Setup.SolBaseFile[0] != '\0';
  if (named) {
    Concat_Strings(Title, ": ");
    char name[256] = "";
    ExtractNameFromPath_IOBase(Ref(Settings_Setup.SolBaseFile), name);
    // Without its extension.
    char* dot = std::strrchr(name, '.');
    if (dot != nullptr) *dot = '\0';
    Concat_Strings(Title, Ref(name));
  }
  SetTitle_ModDialog(D, Ref(Title));
}

// Choosing a different record takes a new undo copy and modified snapshot; choosing the same
// record keeps the old undo copy and only redisplays.
void Select(SolutionRecord* next) {
  if (next == nullptr) return;
  if (next != ShownSolution_SolutionDialog) {
    ShownSolution_SolutionDialog = next;
    PreviousModified = S().SolModified;
    TakeUndoCopy();
  }
  Show(false, true);
}

// ---- Item actions ----

void DoNext() {
  SolutionRecord* s = ShownSolution_SolutionDialog;
  if (s == nullptr) return Beep_Alert();
  // At the end of the list there is no sister, and Select then does nothing.
  Select(static_cast<SolutionRecord*>(NextSister_Tree(s)));
}

void DoLast() {
  SolutionRecord* s = ShownSolution_SolutionDialog;
  if (s == nullptr) return Beep_Alert();
  Select(static_cast<SolutionRecord*>(LastSister_Tree(s)));
}

void DoSelectIndex() {
  SolutionRecord* s = ShownSolution_SolutionDialog;
  if (s == nullptr) return Beep_Alert();
  char text[40] = "";
  Integer_Decode(s->Index, text, 0);
  if (!Prompt_SolutionDialog("Select new Solution:", "     New solution index", text)) return;
  int32_t index = 0;
  // The command ends on an Integer_Encode result of 0 or more, on a negative index, or on the
  // index already shown.
  if (Integer_Encode(Ref(text), index) >= 0 || index < 0 || index == s->Index) return;
  SolutionRecord* found = nullptr;
  if (!Locate_SolFile(ShownRoot_SolutionDialog, index, found)) {
    OK_Alert("This index does not exists.");
    return;
  }
  Select(found);
}

// The next free index from the shown one up; the base keeps its indexes ascending.
int32_t ProposedIndex() {
  int32_t candidate = ShownSolution_SolutionDialog->Index + 1;
  const int32_t n = Entries_Tree(ShownRoot_SolutionDialog);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t index = SolutionAt(i)->Index;
    if (index == candidate) ++candidate;
    else if (index > candidate) break;
  }
  return candidate;
}

void CreateOrDuplicate(bool duplicate) {
  SolutionRecord* shown = ShownSolution_SolutionDialog;
  if (shown == nullptr) return Beep_Alert();
  int32_t index = ProposedIndex();
  // Asks again until the index is free or the prompt is cancelled or invalid.
  for (;;) {
    char text[40] = "";
    Integer_Decode(index, text, 0);
    if (!Prompt_SolutionDialog("Create new solution record:", "     New solution index", text)) return;
    if (Integer_Encode(Ref(text), index) >= 0 || index < 0) return;
    SolutionRecord* existing = nullptr;
    if (!Locate_SolFile(ShownRoot_SolutionDialog, index, existing)) break;
    OK_Alert("This index already exists. Try again.");
  }
  // Inserts before the first solution with a larger index, or at the end, so the indexes stay
  // ascending. E.g. with indexes 2,5,9 a new 6 goes to position 3.
  const int32_t n = Entries_Tree(ShownRoot_SolutionDialog);
  int32_t position = n + 1;
  for (int32_t i = 1; i <= n; ++i) {
    if (SolutionAt(i)->Index > index) {
      position = i;
      break;
    }
  }
  auto* created = static_cast<SolutionRecord*>(Insert_Tree(ShownTree_SolutionDialog, ShownRoot_SolutionDialog, position));
  if (created == nullptr) {
    OK_Alert("Creation of new entry failed");
    return;
  }
  // A duplicate takes all of the shown record's fields and then gets its own index; a new record
  // gets pH 7.2, osmolarity 0.3 and one chemical.
  if (duplicate) {
    *created = *shown;
  } else {
    *created = SolutionRecord{};
    created->PH = 7.2;
    created->Osmolarity = 0.3;
  }
  created->Index = index;
  // A duplicate keeps at most the twelve chemicals the editor can show.
  const int32_t chemicals = duplicate ? std::min(Chemicals(shown), MaxChemicals_Solution) : 1;
  for (int32_t i = 1; i <= chemicals; ++i) {
    auto* chemical = static_cast<ChemicalRecord*>(Create_Tree(ShownTree_SolutionDialog, created));
    if (chemical == nullptr) {
      OK_Alert("Creation of new chem. entry failed");
      // A chemical that cannot be created removes the half-built solution, and the previously
      // shown one stays.
      void* dropped = created;
      Delete_Tree(ShownTree_SolutionDialog, dropped);
      Show(false, true);
      return;
    }
    if (duplicate) *chemical = *Chemical(shown, i);
  }
  // The new record becomes the shown one, with a fresh undo copy and modified snapshot.
  S().SolModified = true;
  ShownSolution_SolutionDialog = created;
  PreviousModified = S().SolModified;
  TakeUndoCopy();
  Show(false, true);
}

void DoCreate() { CreateOrDuplicate(false); }
void DoDuplicate() { CreateOrDuplicate(true); }

// Needs at least two solutions. Afterwards it shows the solution that moved into the deleted one's
// place, or the new last one: deleting the 3rd of 3 shows the 2nd.
void DoDelete() {
  SolutionRecord* s = ShownSolution_SolutionDialog;
  if (s == nullptr) return Beep_Alert();
  if (Entries_Tree(ShownRoot_SolutionDialog) < 2) {
    OK_Alert("Last entry cannot be deleted!");
    return;
  }
  if (!YesNo_Alert("Really delete this solution from data base?", true)) return;
  S().SolModified = true;
  const int32_t position = GetEntry_Tree(s);
  // Clears the remembered base solution so that it does not point at the deleted record.
  if (SolBaseSol_SolutionDialog == s) SolBaseSol_SolutionDialog = nullptr;
  void* record = s;
  Delete_Tree(ShownTree_SolutionDialog, record);
  const int32_t n = Entries_Tree(ShownRoot_SolutionDialog);
  ShownSolution_SolutionDialog = SolutionAt(std::min(position, n));
  PreviousModified = S().SolModified;
  TakeUndoCopy();
  Show(false, true);
}

// In read-only mode the fields are overwritten in place, for as many chemicals as the record still
// has. Otherwise a rebuilt copy is inserted at the same position and the edited record is deleted,
// which also reverses row inserts and deletes; SolModified then gets its snapshot back.
void Undo(bool redraw) {
  SolutionRecord* s = ShownSolution_SolutionDialog;
  if (s == nullptr) return Beep_Alert();
  if (ReadOnly) {
    *s = UndoSolution;
    const int32_t n = std::min(Chemicals(s), int32_t(UndoChemicals.size()));
    for (int32_t i = 1; i <= n; ++i) *Chemical(s, i) = UndoChemicals[size_t(i - 1)];
    Show(false, redraw);
    return;
  }
  // The copy is inserted at the edited record's own position, and deleting the edited record
  // afterwards leaves the order unchanged.
  const int32_t position = GetEntry_Tree(s);
  auto* restored = static_cast<SolutionRecord*>(Insert_Tree(ShownTree_SolutionDialog, ShownRoot_SolutionDialog,
                                                            position));
  if (restored == nullptr) {
    OK_Alert("Error undoing Solution entry");
    return;
  }
  *restored = UndoSolution;
  for (const ChemicalRecord& copy : UndoChemicals) {
    auto* chemical = static_cast<ChemicalRecord*>(Create_Tree(ShownTree_SolutionDialog, restored));
    // On failure the partial copy is removed and the edited record stays shown, unchanged.
    if (chemical == nullptr) {
      OK_Alert("Error undoing Chemical entry");
      void* dropped = restored;
      Delete_Tree(ShownTree_SolutionDialog, dropped);
      return;
    }
    *chemical = copy;
  }
  // Moves the remembered base solution to the rebuilt record before the old one is freed.
  if (SolBaseSol_SolutionDialog == s) SolBaseSol_SolutionDialog = restored;
  void* old = s;
  Delete_Tree(ShownTree_SolutionDialog, old);
  ShownSolution_SolutionDialog = restored;
  S().SolModified = PreviousModified;
  Show(false, redraw);
}

void DoUndo() { Undo(true); }

// Takes a new snapshot after saving, so a later Undo does not bring back the modified flag from
// before the save; the title follows a changed base file.
void DoSaveButton() {
  Save_SolutionDialog();
  PreviousModified = S().SolModified;
  BuildTitle();
}

void DoLabel() {
  // Ignored while the popup list is still being chosen from; only choices 1 to 4 export.
  if (SelectingFromList_ModDialog()) return;
  const uint8_t entry = LabelChoice;
  LabelChoice = 0;
  if (entry >= 1 && entry <= 4) ExportLabel_SolutionDialog(entry);
  UpdateItem_ModDialog(D, LabelItem_SolutionDialog);
}

void DoList() {
  // Same scheme as DoLabel, with choices 1 to 3.
  if (SelectingFromList_ModDialog()) return;
  const uint8_t entry = ListChoice;
  ListChoice = 0;
  if (entry >= 1 && entry <= 3) ExportListing_SolutionDialog(entry);
  UpdateItem_ModDialog(D, ListItem_SolutionDialog);
}

// A row popup change is the only path that runs row operations.
void DoRowPopup() { Show(true, true); }

// The scan procedure: which item may act now.
bool Scan(int32_t item) {
  if (!IsVisible_ModDialog(D, item) || !IsEnabled(D, item)) return false;
  if (ShownSolution_SolutionDialog == nullptr && item != DoneItem_SolutionDialog) {
    Beep_Alert();
    return false;
  }
  const bool navigation = item == DoneItem_SolutionDialog || item == IndexItem_SolutionDialog ||
                          item == NextItem_SolutionDialog || item == LastItem_SolutionDialog;
  const bool exports = item == LabelItem_SolutionDialog || item == ListItem_SolutionDialog;
  if (S().Acquiring || S().ProtocolRunning) {
    if (navigation || item == SaveItem_SolutionDialog) return true;
    if (exports) return false;
    WriteAlertLine_TermIO("Cannot modify: still executing or acquiring... ");
    return false;
  }
  if (navigation || exports || item == UndoItem_SolutionDialog) return true;
  if (item == SaveItem_SolutionDialog) {
    if (S().ConfigLocked) {
      WriteAlertLine_TermIO("Cannot save Solution Base: Configuration is locked.");
      return false;
    }
    return true;
  }
  if (ReadOnly) {
    WriteAlertLine_TermIO("Cannot modify a stored solution record.");
    return false;
  }
  // Set before the action runs, for the data file's tree as much as for the base.
  S().SolModified = true;
  return true;
}

// Closing the window does the same as Done.
bool CloseWindow(int32_t) {
  HandleDone_SolutionDialog();
  return true;
}

void RedrawAll() { Redraw(); }

// Message 1 redraws; 2 and 3 hand colour and font changes to the DialogUt helpers with a redraw
// callback.
bool Broadcast(int32_t message) {
  switch (message) {
    case 1: RedrawAll(); break;
    case 2: SetColors_DialogUt(D, RedrawAll); break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    default: break;
  }
  return true;
}

void Activate() { Hook_DisableEditMenu_CopyToClipboard(); }

// Lays out the fixed items, then twelve chemical rows 12 pixels apart starting at y 144, so the
// last row sits at 276 inside the 292-pixel window. Each row's item names carry r, while its op
// popup shows r + 1.
void Fill() {
  auto fill = [](int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w,
                 int32_t h) { FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, w, h); };
  fill(DoneItem_SolutionDialog, Button_ItemKind, "Done", "DONE", 8, 22, 56, 18);
  fill(UndoItem_SolutionDialog, Button_ItemKind, "Undo", "UNDO", 68, 22, 56, 18);
  fill(SaveItem_SolutionDialog, Button_ItemKind, "Save", "SAVE", 128, 22, 56, 18);
  fill(LabelItem_SolutionDialog, List_ItemKind, "Label", "Export Label", 196, 22, 122, 18);
  fill(ListItem_SolutionDialog, List_ItemKind, "List", "Export Listing", 322, 22, 122, 18);
  fill(IndexH_, Text_ItemKind, "IndexH", "Index", 8, 45, 38, 16);
  fill(IndexItem_SolutionDialog, Button_ItemKind, "Index", "1", 48, 44, 44, 18);
  fill(CreateItem_SolutionDialog, Button_ItemKind, "Create", "Create Entry", 96, 44, 84, 18);
  fill(DuplicateItem_SolutionDialog, Button_ItemKind, "Duplicate", "Duplic. Entry", 184, 44, 84, 18);
  fill(DeleteItem_SolutionDialog, Button_ItemKind, "Delete", "Delete Entry", 272, 44, 84, 18);
  fill(EntriesItem_SolutionDialog, FramedText_ItemKind, "Entries", "1 entry", 360, 44, 84, 18);
  fill(NameItem_SolutionDialog, EditText_ItemKind, "Name", "", 8, 66, 260, 18);
  fill(LastItem_SolutionDialog, Button_ItemKind, "Last", "Last Entry", 272, 66, 84, 18);
  fill(NextItem_SolutionDialog, Button_ItemKind, "Next", "Next Entry", 360, 66, 84, 18);
  fill(NumericNameH_, Text_ItemKind, "NumericNameH", "Numeric Name", 8, 89, 92, 16);
  fill(NumericNameItem_SolutionDialog, EditText_ItemKind, "NumericName", "", 102, 88, 166, 18);
  fill(ValueItem_SolutionDialog, Drag_ItemKind, "Value", "0", 272, 88, 100, 18);
  fill(PHH_, Text_ItemKind, "pHH", "pH", 8, 111, 24, 16);
  fill(PHItem_SolutionDialog, Drag_ItemKind, "pH", "7.2", 34, 110, 62, 18);
  fill(PHCompItem_SolutionDialog, EditText_ItemKind, "pHComp", "", 100, 110, 120, 18);
  fill(OsmolH_, Text_ItemKind, "OsmolH", "Osmol.", 226, 111, 44, 16);
  fill(OsmolItem_SolutionDialog, Drag_ItemKind, "Osmol", "0", 272, 110, 100, 18);
  fill(IngredientH_, Text_ItemKind, "Ingredient", "Ingredient", 42, 130, 150, 14);
  fill(ConcH_, Text_ItemKind, "Conc", "Conc.", 196, 130, 100, 14);
  for (int32_t r = 0; r < MaxChemicals_Solution; ++r) {
    const int32_t y = 144 + 12 * r;
    char name[16] = "Chem";
    Integer_Decode(r, name, 0);
    char id[24] = "";
    char number[8] = "";
    Integer_Decode(r + 1, number, 0);
    Assign_Strings(id, Ref(name));
    Concat_Strings(id, "Op");
    fill(ChemOpItem_SolutionDialog(r), List_ItemKind, id, number, 8, y, 30, 12);
    Assign_Strings(id, Ref(name));
    Concat_Strings(id, "Name");
    fill(ChemNameItem_SolutionDialog(r), EditText_ItemKind, id, "", 42, y, 150, 12);
    Assign_Strings(id, Ref(name));
    Concat_Strings(id, "Val");
    fill(ChemValItem_SolutionDialog(r), Drag_ItemKind, id, "0", 196, y, 100, 12);
  }
}

// Each row popup starts with the row number as entry 1, followed by Insert, Append and Delete.
void CreateMenus() {
  // The first entry is the title the popup shows between exports.
  CreateMenuList_ModDialogUt(D, LabelItem_SolutionDialog, "");
  for (const char* entry : {"Export Label", "ASCII File", "Printer", "Igor Text", "Notebook"})
    AddListItem_ModDialogUt(D, LabelItem_SolutionDialog, Ref(entry));
  CreateMenuList_ModDialogUt(D, ListItem_SolutionDialog, "");
  for (const char* entry : {"Export Listing", "ASCII File", "Printer", "Notebook"})
    AddListItem_ModDialogUt(D, ListItem_SolutionDialog, Ref(entry));
  for (int32_t r = 0; r < MaxChemicals_Solution; ++r) {
    char number[8] = "";
    Integer_Decode(r + 1, number, 0);
    CreateMenuList_ModDialogUt(D, ChemOpItem_SolutionDialog(r), "");
    AddListItem_ModDialogUt(D, ChemOpItem_SolutionDialog(r), Ref(number));
    for (const char* entry : {"Insert", "Append", "Delete"})
      AddListItem_ModDialogUt(D, ChemOpItem_SolutionDialog(r), Ref(entry));
  }
}

// A LONGREAL number item in engineering format within its limits.
void Number(int32_t item, const char* unit, double resolution, double minimum, double maximum) {
  FillDragField_ModDialogUt(D, item, Ref(unit), 3, LongRealValue, 10, 7, resolution, minimum, maximum, 1.0, false, 0);
}

// Binds each button to its action. The export popups and row popups write their choice into
// LabelChoice, ListChoice and RowOps. Value and osmolarity range from 0 to 1e12, pH from -2 to 16,
// and concentrations in M have resolution 1e-6.
void FillProcs() {
  FillProcField_ModDialogUt(D, DoneItem_SolutionDialog, nullptr, HandleDone_SolutionDialog, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, UndoItem_SolutionDialog, nullptr, DoUndo, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, SaveItem_SolutionDialog, nullptr, DoSaveButton, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, IndexItem_SolutionDialog, nullptr, DoSelectIndex, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, CreateItem_SolutionDialog, nullptr, DoCreate, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, DuplicateItem_SolutionDialog, nullptr, DoDuplicate, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, DeleteItem_SolutionDialog, nullptr, DoDelete, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, NextItem_SolutionDialog, nullptr, DoNext, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, LastItem_SolutionDialog, nullptr, DoLast, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, LabelItem_SolutionDialog, &LabelChoice, DoLabel, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ListItem_SolutionDialog, &ListChoice, DoList, NoProc_ModDialogUt);
  Number(ValueItem_SolutionDialog, "", 1e-6, 0.0, 1e12);
  Number(PHItem_SolutionDialog, "", 0.01, -2.0, 16.0);
  Number(OsmolItem_SolutionDialog, "", 0.001, 0.0, 1e12);
  for (int32_t r = 0; r < MaxChemicals_Solution; ++r) {
    FillProcField_ModDialogUt(D, ChemOpItem_SolutionDialog(r), &RowOps[r], DoRowPopup, NoProc_ModDialogUt);
    Number(ChemValItem_SolutionDialog(r), " M", 1e-6, 0.0, 1e12);
  }
  // Return triggers Done.
  SetCommandKey_ModDialogUt(D, DoneItem_SolutionDialog, 2, char(13), 0, true, true);
  // Keeps the record's existing procedures except activate, close, broadcast and scan.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, D->deactivateProc, D->beforeFilter, D->refusedFilter,
                     D->afterFilter, D->drawProc, CloseWindow, Broadcast, Scan);
}

}  // namespace

// Resets all module state and shared pointers; the dialog record is cleared, not freed.
void InitModule_SolutionDialog() {
  ExportFileName_SolutionDialog[0] = '\0';
  PrintFont_SolutionDialog[0] = '\0';
  PrintTextSize_SolutionDialog = 11;
  SolBaseTree_SolutionDialog = nullptr;
  SolBaseRoot_SolutionDialog = nullptr;
  SolBaseSol_SolutionDialog = nullptr;
  ShownTree_SolutionDialog = nullptr;
  ShownRoot_SolutionDialog = nullptr;
  ShownSolution_SolutionDialog = nullptr;
  EntryCount = 0;
  UndoChemicals.clear();
  for (uint8_t& op : RowOps) op = 0;
  ClearRecord_ModDialogUt(D);
}

bool Initialize_SolutionDialog() {
  // Set before the open check, so every call resets the print font.
  Assign_Strings(PrintFont_SolutionDialog, "Paladino");
  if (D->isOpen) return true;
  const ConfigurationRecord& s = Settings_Setup;
  constexpr int32_t width = 451;
  constexpr int32_t height = 292;
  if (!InitializeRecord_ModDialogUt(D, Items, false, true, "Solution", "Solution", s.DialogFont, s.DialogFontSize,
                                    Items_SolutionDialog, s.SolLeft, s.SolTop + height, width, height, 0)) {
    OK_Alert("Cannot setup SolutionDialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 2, Fill, CreateMenus, false, true, false, false, false, "Solution")) {
    OK_Alert("Cannot initialize SolutionDialog");
    return false;
  }
  // Registers the window in the solutions slot of the setup window table.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::solutions)] = D;
  FillProcs();
  // Hides all rows until a solution is shown.
  for (int32_t r = 0; r < MaxChemicals_Solution; ++r) BindRow(r, nullptr);
  CheckAllValues_ModDialogUt(D);
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Solution");
  return true;
}

void Shutdown_SolutionDialog() {
  ShownTree_SolutionDialog = nullptr;
  ShownRoot_SolutionDialog = nullptr;
  ShownSolution_SolutionDialog = nullptr;
  Shutdown_ModDialog(D);
}

// Frees the base. If the editor was showing it, the shown pointers are cleared, FollowBase
// remembers whether the window was visible, and the window is hidden.
void ShutdownSolBase_SolutionDialog() {
  const bool shown = ShownTree_SolutionDialog != nullptr && ShownTree_SolutionDialog == SolBaseTree_SolutionDialog;
  if (SolBaseTree_SolutionDialog != nullptr) Shutdown_Tree(SolBaseTree_SolutionDialog);
  SolBaseTree_SolutionDialog = nullptr;
  SolBaseRoot_SolutionDialog = nullptr;
  SolBaseSol_SolutionDialog = nullptr;
  EntryCount = 0;
  // The editor never keeps records of a freed tree.
  if (shown) {
    ShownTree_SolutionDialog = nullptr;
    ShownRoot_SolutionDialog = nullptr;
    ShownSolution_SolutionDialog = nullptr;
    FollowBase = D->isOpen && D->isShown;
    if (D->isOpen) Hide_ModDialog(D);
  }
}

void BaseReplaced_SolutionDialog() {
  // Acts only when the window was hidden by ShutdownSolBase while visible and nothing has been
  // shown since.
  if (!FollowBase || !D->isOpen || ShownTree_SolutionDialog != nullptr) return;
  // The window stood on the old base: it shows the new one; without one it
  // stays hidden.
  if (SolBaseTree_SolutionDialog == nullptr || Entries_Tree(SolBaseRoot_SolutionDialog) == 0) return;
  FollowBase = false;
  Edit_SolutionDialog();
}

// Opens on the remembered base solution, or on the first one when none is remembered, with the
// base's read-only setting.
void Edit_SolutionDialog() {
  if (SolBaseTree_SolutionDialog == nullptr || SolBaseRoot_SolutionDialog == nullptr ||
      Entries_Tree(SolBaseRoot_SolutionDialog) == 0) {
    OK_Alert("Solution Base is empty!");
    return;
  }
  SolutionRecord* solution = SolBaseSol_SolutionDialog;
  if (solution == nullptr) solution = static_cast<SolutionRecord*>(Get_Tree(SolBaseRoot_SolutionDialog, 1));
  EditSolution_SolutionDialog("Solution Base", SolBaseTree_SolutionDialog, solution, false, State_StimBase.SolReadOnly);
}

// Binds the window to tree and solution, then builds title and enabling, fills the items without
// redrawing and takes the undo copy before showing, so that Undo returns to the state at opening.
void EditSolution_SolutionDialog(ConstStringRef title, TreeDescriptor* tree, SolutionRecord* solution, bool singleEntry,
                                 bool readOnly) {
  if (tree == nullptr || solution == nullptr) return;
  // The window is built on first use; a failed build leaves everything unchanged.
  if (!D->isOpen && !Initialize_SolutionDialog()) return;
  ShownTree_SolutionDialog = tree;
  ShownRoot_SolutionDialog = static_cast<SolutionRootRecord*>(GetRoot_Tree(tree));
  ShownSolution_SolutionDialog = solution;
  FollowBase = false;
  SingleEntry = singleEntry;
  ReadOnly = readOnly;
  UndoChemicals.clear();
  PreviousModified = State_StimBase.SolModified;
  Assign_Strings(CallerTitle, title);
  BuildTitle();
  EnableByMode();
  Show(false, false);
  TakeUndoCopy();
  Show_ModDialog(D);
  if (!BringToFront_ModDialog(D)) OK_Alert("BringToFront failed!");
  Update_ModDialog(D);
}

// For the base it remembers the last shown solution and refreshes the solution menus of the
// changer and the I/O controls. A single-entry edit is reverted with Undo, without redrawing since
// the window is hidden next.
void HandleDone_SolutionDialog() {
  if (!SingleEntry) {
    if (ShownTree_SolutionDialog != nullptr && ShownTree_SolutionDialog == SolBaseTree_SolutionDialog)
      SolBaseSol_SolutionDialog = ShownSolution_SolutionDialog;
    UpdateSolutionMenus_SolChanger();
    UpdateSolutions_IOControls(false);
  } else if (ShownSolution_SolutionDialog != nullptr) {
    Undo(false);
  }
  if (D->isOpen) Hide_ModDialog(D);
}

namespace {

// The base to the file named; only a stored file becomes the base file.
bool StoreBase(const char (&path)[256]) {
  if (!MayReplace_IOFiles(Ref(path), Ref("Solution Base"))) return false;
  const int32_t code = Store_TreeFiles(Ref(path), nullptr, SolBaseTree_SolutionDialog, true);
  if (code != 0) {
    char text[320] = "Error storing Solution Base '";
    Concat_Strings(text, Ref(path));
    Concat_Strings(text, "'");
    OK_Alert(text);
    return false;
  }
  State_StimBase.SolModified = false;
  Assign_Strings(StringRef(Settings_Setup.SolBaseFile), Ref(path));
  if (D->isOpen && ShownTree_SolutionDialog == SolBaseTree_SolutionDialog) BuildTitle();
  return true;
}

}  // namespace

// Refused when the base is read-only; no loaded base counts as success. The file dialog starts
// from the current base file.
bool Save_SolutionDialog() {
  if (State_StimBase.SolReadOnly) return false;
  if (SolBaseTree_SolutionDialog == nullptr) return true;
  char path[256] = "";
  Assign_Strings(path, Ref(Settings_Setup.SolBaseFile));
  if (!SelectFile_FileIO(StringRef(path), "Sol file", ".sol", 0, 0)) return false;
  return StoreBase(path);
}

// Like Save_SolutionDialog, but stores straight to SolBaseFile without a file dialog.
bool SaveToFile_SolutionDialog() {
  if (State_StimBase.SolReadOnly) return false;
  if (SolBaseTree_SolutionDialog == nullptr) return true;
  char path[256] = "";
  Assign_Strings(path, Ref(Settings_Setup.SolBaseFile));
  return StoreBase(path);
}
