/*
 * Runs the Parameters window: it switches between the collapsed view of flagged parameters and the
 * per-level panes, checks and handles edits of the shown records' texts, labels and solution
 * indices, writes listings to the clipboard, and answers the window's activation and broadcast
 * messages. FillProcs binds each handler to its item once the fill has defined the items.
 * SetProcs_ModDialog then installs the modification check, activation, hide and broadcast
 * procedures. The Last*Ptr records are what the editors act on, and LastActivePane is the pane the
 * collapsed view returns to. InitModule_ShowPulsed installs the data files' hooks and must run
 * before Initialize_ShowPulsed builds the window.
 */
#include "browser/ShowPulsed.h"

#include <cstring>

#include "appenv/Alert.h"
#include "appenv/ScrapUtil.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedFill.h"
#include "browser/ShowPulsedInternal.h"
#include "browser/ShowPulsedProcs.h"
#include "browser/WindowSwitch.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "display/Display.h"
#include "potpanels/PotDialog.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"
#include "storage/Tree.h"

// The single dialog record of the window; D() here and in the fill returns its address.
DialogRecord Dialog_ShowPulsed;

namespace showpulsed {

// The records whose texts, labels and solutions the editors below act on; each editor skips a null
// one, and InitModule_ShowPulsed resets all five to null.
void* LastRootPtr = nullptr;
void* LastGroupPtr = nullptr;
void* LastSeriesPtr = nullptr;
void* LastSweepPtr = nullptr;
void* LastTracePtr = nullptr;
// The pane, 1..7, that ShowCollapsedPane returns to when the collapsed view is left; a value
// outside 2..7 falls back to the root pane.
int32_t LastActivePane = 1;
// Set by Initialize_ShowPulsed from the tell-tale file "AllowAddingSolutions.On"; EditSolution
// asks for a new index only when it is TRUE.
bool AllowAddingSolutions = false;

namespace {

// This window's entry in Settings_Setup.WindowSwitch, used both to bind the switch list and by
// SwitchToWindow.
constexpr int32_t WindowSwitchEntry = 68;
// Upper bound on the characters RefreshText copies from a record text into an item.
constexpr int32_t TextLimit = 79;

DialogRecord* D() { return &Dialog_ShowPulsed; }
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }
// The stimulator base's tree state: the open data file and its read-write mode, the solution tree
// and the current path.
TreeHandle& H() { return State_StimBase.Trees; }

// ---- Panes ----

void SetPane(int32_t paneItem) {
  DialogRecord* d = D();
  RestoreLastValue_ModDialog(d);
  uint8_t& collapsed = WriteFlags_ShowPulsedBase[Collapsed_ShowPulsedBase];
  // The collapsed byte becomes 1 only for the collapse rider, and the change is reported so that
  // ShowPaneItems resizes the window only when switching between the collapsed and paned views.
  const uint8_t wanted = paneItem == Collaps_ShowPulsedFill ? 1 : 0;
  const bool changed = collapsed != wanted;
  collapsed = wanted;
  const uint8_t info = WriteFlags_ShowPulsedBase[InfoGroup_ShowPulsedBase];
  // An info group byte of 1..3 activates the flag block that many items past Flag1_ShowPulsedFill;
  // 0 leaves the active block alone.
  if (info != 0 && info <= 3) SetActiveBlock(Flag1_ShowPulsedFill + info);
  // The window is hidden while its items are laid out again, then brought to the front and
  // updated.
  Hide_ModDialog(d);
  ShowPaneItems_ShowPulsedFill(paneItem, false, changed);
  BringToFront_ModDialog(d);
  Update_ModDialog(d);
}

void ShowCollapsedPane() {
  // A paned view (pane 1..7) is remembered and collapsed. Otherwise the collapsed view is left for
  // the remembered pane: LastActivePane 4 gives the rider three past RootPane_ShowPulsedFill.
  const int32_t active = D()->activePane;
  if (active >= 1 && active <= 7) {
    LastActivePane = active;
    SetPane(Collaps_ShowPulsedFill);
    return;
  }
  const int32_t pane = LastActivePane >= 2 && LastActivePane <= 7 ? LastActivePane : 1;
  SetPane(RootPane_ShowPulsedFill + pane - 1);
}

void ShowRootPane() { SetPane(RootPane_ShowPulsedFill); }
void ShowGroupPane() { SetPane(GroupPane_ShowPulsedFill); }
void ShowSeriesPane() { SetPane(SeriesPane_ShowPulsedFill); }
void ShowSweepPane() { SetPane(SweepPane_ShowPulsedFill); }
void ShowTracePane() { SetPane(TracePane_ShowPulsedFill); }
void ShowAmplifierPane() { SetPane(AmplifierPane_ShowPulsedFill); }
void ShowSecmPane() { SetPane(RastovaPane_ShowPulsedFill); }

void SwitchToWindow() { ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[WindowSwitchEntry]); }

// ---- Editing ----

bool ValueItem(int32_t item) { return item >= 21 && item <= 881 && (item - 21) % 3 == 0; }

bool CheckModification(int32_t item) {
  DialogRecord* d = D();
  // TRUE refuses the click; an item that is not executable, visible or enabled is refused
  // outright.
  if (!IsExecutable(d, item) || !IsVisible_ModDialog(d, item) || !IsEnabled(d, item)) return true;
  const TreeHandle& h = H();
  // On a file opened read-only, value items are refused. Value items are every third item from 21,
  // so 60 is one and 61 is not. While a protocol runs or acquisition goes on, the refusal only
  // goes to the terminal; otherwise it beeps and shows an alert.
  if (h.DataFile.open && !h.ReadWrite && ValueItem(item)) {
    if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
      WriteAlertLine_TermIO("Cannot modify: still executing or acquiring... ");
      return true;
    }
    // The texts open their editors, which only show them.
    if (item == 60 || item == 138 || item == 183) return false;
    Beep_Alert();
    OK_Alert("Cannot modify: data file opened read-only.");
    return true;
  }
  // Writing marked targets to a file is refused during acquisition, whatever the file's mode.
  if (item == MarkedToFile_ShowPulsedFill && State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot output: still acquiring... ");
    return true;
  }
  return false;
}

void RefreshText(int32_t item, const char* field, int32_t capacity) {
  // Copies at most min(capacity, 79) characters of a record text and terminates them: a 400-byte
  // text shows its first 79 characters. strnlen stops earlier at a terminator inside the record,
  // and a missing item does nothing.
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  const int32_t n = int32_t(strnlen(field, size_t(capacity < TextLimit ? capacity : TextLimit)));
  std::memcpy(it->text, field, size_t(n));
  it->text[n] = '\0';
  Redraw(item);
}

void DoRootText() {
  // The tree procedure edits the root text; the item is refreshed from the record only when it
  // answers TRUE.
  if (SetRootText_TreeProcs(LastRootPtr) && LastRootPtr != nullptr) {
    const auto* root = static_cast<const DataRootRecord*>(LastRootPtr);
    RefreshText(60, root->RootText, int32_t(sizeof root->RootText));
  }
}

void DoGroupText() {
  // The same for the group text in item 138.
  if (SetGroupText_TreeProcs(LastGroupPtr) && LastGroupPtr != nullptr) {
    const auto* group = static_cast<const GroupRecord*>(LastGroupPtr);
    RefreshText(138, group->Text, int32_t(sizeof group->Text));
  }
}

void DoComment() {
  // The same for the series comment in item 183.
  if (SetSeriesComment_TreeProcs(LastSeriesPtr) && LastSeriesPtr != nullptr) {
    const auto* series = static_cast<const SeriesRecord*>(LastSeriesPtr);
    RefreshText(183, series->Comment, int32_t(sizeof series->Comment));
  }
}

// A label typed into a level's label item is the record's label from now on
// (a read-only set refuses the item before it gets here).
void StoreLabel(int32_t item, void* record, char* label, int32_t capacity) {
  DialogItem* it = Item(item);
  // Without an item, a record, or a data file open for writing, nothing is stored.
  if (it == nullptr || record == nullptr || !H().DataFile.open || !H().ReadWrite) return;
  // The label is zeroed in full and takes at most capacity - 1 characters, so it stays terminated:
  // a 32-byte label keeps the first 31 typed characters. The tree window is then redrawn to show
  // it.
  std::memset(label, 0, size_t(capacity));
  const int32_t n = int32_t(strnlen(it->text, size_t(capacity - 1)));
  std::memcpy(label, it->text, size_t(n));
  UpdateTreeWindow_TreeProcs();
}

void DoGroupLabel() {
  // Each level's label item: group 66, series 144, sweep 255, trace 372; no record, no store.
  if (auto* g = static_cast<GroupRecord*>(LastGroupPtr)) StoreLabel(66, g, g->Label, int32_t(sizeof g->Label));
}
void DoSeriesLabel() {
  if (auto* s = static_cast<SeriesRecord*>(LastSeriesPtr)) StoreLabel(144, s, s->Label, int32_t(sizeof s->Label));
}
void DoSweepLabel() {
  if (auto* s = static_cast<SweepRecord*>(LastSweepPtr)) StoreLabel(255, s, s->Label, int32_t(sizeof s->Label));
}
void DoTraceLabel() {
  if (auto* t = static_cast<TraceRecord*>(LastTracePtr)) StoreLabel(372, t, t->Label, int32_t(sizeof t->Label));
}

void EditSolution(ConstStringRef name, int32_t index, bool internal) {
  TreeHandle& h = H();
  auto* shown = static_cast<TraceRecord*>(LastTracePtr);
  // Without permission to add solutions, a writable file, a solution tree and a shown trace, or
  // when the entered index is unchanged, the solution base's editor opens on the shown index.
  if (AllowAddingSolutions && h.ReadWrite && h.SolTree != nullptr && shown != nullptr) {
    char prompt[80] = "";
    Assign_Strings(prompt, name);
    Concat_Strings(prompt, ": new index:");
    // The prompt reads for example "Internal Solution: new index:" and proposes the current index.
    const int32_t chosen = Number_Alert(prompt, index);
    if (chosen != index) {
      // An index the solution tree lacks is refused before any trace changes.
      void* record = Hook_Locate_SolFile(h.SolRoot, chosen);
      if (record == nullptr) {
        // The alert reads for example "External Solution with index 7 not found.".
        char message[160] = "";
        Assign_Strings(message, name);
        Concat_Strings(message, " with index ");
        Integer_Decode(chosen, message, 0);
        Concat_Strings(message, " not found.");
        OK_Alert(message);
        return;
      }
      // The walk runs from the shown sweep's entry number to the series' last entry. In each
      // sweep, the trace with the shown trace's display index takes the new index. It stops at the
      // first sweep without such a trace, and sweeps before the shown one keep their index.
      void* series = LastSeriesPtr;
      const int32_t count = shown->DisplayIndex;
      for (int32_t n = GetEntry_Tree(LastSweepPtr); series != nullptr && n <= Entries_Tree(series); ++n) {
        auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, n));
        TraceRecord* trace = nullptr;
        if (sweep == nullptr || !TraceCountToTrace_Display(sweep, count, trace) || trace == nullptr) break;
        (internal ? trace->InternalSolution : trace->ExternalSolution) = chosen;
      }
      // Once the traces carry the index, the editor opens on the located record, the shown trace's
      // solution fields are refreshed and the window is updated.
      Hook_EditSolution_SolutionDialog(name, h.SolTree, record, false, false);
      SetSolutions(shown);
      Update_ModDialog(D());
      return;
    }
  }
  Hook_EditSolution_SolFile(name, index, true);
}

int32_t ShownIndex(int32_t item) {
  const DialogItem* it = Item(item);
  // The index the item shows, truncated to int32; 0 without the item.
  return it != nullptr ? int32_t(it->value) : 0;
}

void EditTraceIntSol() { EditSolution("Internal Solution", ShownIndex(465), true); }

void EditTraceExtSol() {
  // The potentiostat kind names its single solution "Solution", the same title the fill gives item
  // 471 there.
  const bool potentiostat = ProgramKind_StimBase == KindPotentiostat_StimBase;
  EditSolution(potentiostat ? Ref("Solution") : Ref("External Solution"), ShownIndex(471), false);
}

// ---- Copy, activation, broadcasts ----

void ToClipboard() {
  // A TRUE answer means the option copy dialog produced the copy itself.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  // The listing goes into a text buffer named "Edit.Paste"; without it nothing is copied and the
  // failure goes to the terminal.
  BufferDescriptor* buffer = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (buffer == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  // Output is redirected to the buffer before DoWrite writes the listing. The buffer is handed to
  // the clipboard, and only then is the redirection ended.
  Hook_BeginClipOutput_ShowPulsedProcs(buffer);
  DoWrite();
  PutPasteBuffer_ScrapUtil();
  Hook_EndClipOutput_ShowPulsedProcs();
}

void Activate() {
  // While the window is active its copy command runs ToClipboard; the window then shows the tree's
  // current path at its selected level.
  Hook_SetCopyPasteProcs_CopyToClipboard(true, ToClipboard, false, NoProc_ModDialogUt);
  const TreeHandle& h = H();
  Target_ShowPulsed(h.Root, h.Group, h.Series, h.Sweep, h.Trace, h.Level);
}

bool HideDialog(int32_t) {
  // Hides the window whatever the argument and answers TRUE.
  Hide_ModDialog(D());
  return true;
}

bool BroadcastCall(int32_t message) {
  // Message 1 updates; 2 and 3 apply new colours and a new font; 5 and 6 move the window switch's
  // hide icon with TRUE and FALSE before redrawing. Other messages are ignored, and the answer is
  // always TRUE.
  DialogRecord* d = D();
  DialogItem* switchItem = Item(WindowSwitch_ShowPulsedFill);
  switch (message) {
    case 1: Update_ModDialog(d); break;
    case 2:
      SetColors_DialogUt(d, NoProc_ModDialogUt);
      Update_ModDialog(d);
      break;
    case 3:
      SetFont_DialogUt(d, NoProc_ModDialogUt);
      Update_ModDialog(d);
      break;
    case 5:
      if (switchItem != nullptr) MoveHideIcon_DialogUt(*switchItem, true);
      Redraw(WindowSwitch_ShowPulsedFill);
      break;
    case 6:
      if (switchItem != nullptr) MoveHideIcon_DialogUt(*switchItem, false);
      Update_ModDialog(d);
      break;
    default: break;
  }
  return true;
}

void Bind(int32_t item, void* address, NoProc_Type action) {
  // Only items the last fill defined get a field, so rows absent in this program kind are skipped
  // without notice.
  if (Defined_ShowPulsedFill(item)) FillProcField_ModDialogUt(D(), item, address, action, NoProc_ModDialogUt);
}

void FillProcs() {
  // The stored group, its switch alone set: exactly one of them is.
  const uint8_t* w = WriteFlags_ShowPulsedBase;
  // Byte 5 set and byte 6 clear gives group 3; no byte set gives group 1. The matching flag switch
  // is activated.
  const int32_t group = w[6] != 0 ? 4 : w[5] != 0 ? 3 : w[4] != 0 ? 2 : 1;
  SetActiveBlock(Flag1_ShowPulsedFill + group - 1);
  Bind(WindowSwitch_ShowPulsedFill, &Settings_Setup.WindowSwitch[WindowSwitchEntry], SwitchToWindow);
  if (DialogItem* it = Item(WindowSwitch_ShowPulsedFill)) it->clickExecutes = true;
  // The collapse rider is bound to the collapsed byte. The four flag switches are bound to bytes
  // Flag1_ShowPulsedFill..+3 of group 1, where byte n belongs to item n.
  Bind(Collaps_ShowPulsedFill, &WriteFlags_ShowPulsedBase[Collapsed_ShowPulsedBase], ShowCollapsedPane);
  for (int32_t item = Flag1_ShowPulsedFill; item <= Flag1_ShowPulsedFill + 3; ++item)
    Bind(item, &WriteFlags_ShowPulsedBase[item], SetFlagBlock);
  Bind(InfoBlock_ShowPulsedFill, &WriteFlags_ShowPulsedBase[InfoGroup_ShowPulsedBase], NoProc_ModDialogUt);
  const NoProc_Type riders[] = {ShowRootPane,  ShowGroupPane,     ShowSeriesPane, ShowSweepPane,
                                ShowTracePane, ShowAmplifierPane, ShowSecmPane};
  // The riders root, group, series, sweep, trace, amplifier and SECM are bound in that order to
  // consecutive items from RootPane_ShowPulsedFill.
  for (int32_t i = 0; i < 7; ++i) Bind(RootPane_ShowPulsedFill + i, nullptr, riders[i]);
  const NoProc_Type copies[] = {DoCopyFlag0, DoCopyFlag1, DoCopyFlag2, DoCopyFlag3};
  for (int32_t i = 0; i < 4; ++i) Bind(CopyFlag1_ShowPulsedFill + i, nullptr, copies[i]);
  Bind(TargetToBook_ShowPulsedFill, nullptr, DoTargetToNotebook);
  Bind(MarkedToBook_ShowPulsedFill, nullptr, DoMarkedToNotebook);
  Bind(TargetToFile_ShowPulsedFill, nullptr, DoTargetToFile);
  Bind(MarkedToFile_ShowPulsedFill, nullptr, DoMarkedToFile);
  Bind(DefaultFlags_ShowPulsedFill, nullptr, DoDefaultFlags);
  Bind(ClearAllFlags_ShowPulsedFill, nullptr, DoClearAllFlags);
  // Number formats go only to items the fill defined, so this follows the fill.
  FillNumberFormats_ShowPulsedFill();
  const struct {
    int32_t item;
    NoProc_Type action;
  } texts[] = {{60, DoRootText}, {138, DoGroupText}, {183, DoComment}};
  // The three record texts open their editors on a click and draw with a drop shadow.
  for (const auto& t : texts) {
    Bind(t.item, nullptr, t.action);
    if (DialogItem* it = Item(t.item)) it->drawItemProc = DropShadow_ModDialogIcons;
  }
  const struct {
    int32_t item;
    NoProc_Type action;
  } labels[] = {{66, DoGroupLabel}, {144, DoSeriesLabel}, {255, DoSweepLabel}, {372, DoTraceLabel}};
  for (const auto& l : labels) Bind(l.item, nullptr, l.action);
  Bind(EditIntSol_ShowPulsedFill, nullptr, EditTraceIntSol);
  Bind(EditExtSol_ShowPulsedFill, nullptr, EditTraceExtSol);
  // Every value item answers a click: the read-only check speaks for it.
  for (int32_t item = 21; item <= 879; item += 3)
    if (DialogItem* it = Item(item); it != nullptr && Defined_ShowPulsedFill(item)) it->isExecutable = true;
  FillAmplDragItems_ShowAmplifier();
  const struct {
    int32_t pane, rider, first, last, title;
  } panes[] = {{1, RootPane_ShowPulsedFill, 21, 62, RootTitle_ShowPulsedFill},
               {2, GroupPane_ShowPulsedFill, 63, 140, GroupTitle_ShowPulsedFill},
               {3, SeriesPane_ShowPulsedFill, 141, 251, SeriesTitle_ShowPulsedFill},
               {4, SweepPane_ShowPulsedFill, 252, 368, SweepTitle_ShowPulsedFill},
               {5, TracePane_ShowPulsedFill, 369, 581, TraceTitle_ShowPulsedFill},
               {6, AmplifierPane_ShowPulsedFill, 711, 878, AmplTitle_ShowPulsedFill},
               {7, RastovaPane_ShowPulsedFill, 582, 710, SecmTitle_ShowPulsedFill}};
  DialogRecord* d = D();
  // Each pane owns its value range and its three title items: level box, Titles box and heading.
  // Its rider becomes the owner only when defined, so panes of absent levels get none.
  for (const auto& p : panes) {
    SetPaneRange_ModDialogUt(d, p.pane, p.first, p.last);
    SetPaneRange_ModDialogUt(d, p.pane, p.title, p.title + 2);
    if (Defined_ShowPulsedFill(p.rider)) SetPaneOwner_ModDialogUt(d, p.pane, p.rider);
  }
  // So do the amplifier page's own switches (its title, "Titles" and "List
  // with Traces"), which other panes would otherwise show over their rows.
  SetPaneRange_ModDialogUt(d, 6, ListWithTracesItem_ShowAmplifier, TitleItem_ShowAmplifier + 1);
  // The solution buttons belong to the trace pane.
  SetPaneRange_ModDialogUt(d, 5, EditIntSol_ShowPulsedFill, EditIntSol_ShowPulsedFill);
  SetPaneRange_ModDialogUt(d, 5, EditExtSol_ShowPulsedFill, EditExtSol_ShowPulsedFill);
  // Pane 0 is the collapsed view, owned by the collapse rider.
  SetPaneOwner_ModDialogUt(d, 0, Collaps_ShowPulsedFill);
  // Only the modification check, activation, hide and broadcast procedures are replaced; the
  // others are passed back unchanged.
  SetProcs_ModDialog(d, CheckModification, d->resizeProc, Activate, d->deactivateProc, d->beforeFilter,
                     d->refusedFilter, d->afterFilter, d->drawProc, HideDialog, BroadcastCall, d->executeGuard);
}

// ---- Hooks of the data files and the defaults of the solution base ----

void* NoSolution(void*, int32_t) { return nullptr; }
// The default record editor ignores all its arguments.
void NoSolutionEditor(ConstStringRef, void*, void*, bool, bool) {}
void NoSolutionFile(ConstStringRef, int32_t, bool) { WriteAlertLine_TermIO("No Solution file loaded."); }

}  // namespace

DialogItem* Item(int32_t item) {
  const DialogRecord* d = D();
  // Null before the dialog record has items, and for any item outside 0..910.
  if (d->items == nullptr || item < 0 || item > LastItem_ShowPulsedBase) return nullptr;
  return ItemVector_ShowPulsedBase[item];
}

void Redraw(int32_t item) {
  // Redraws only an existing item of an open window.
  if (D()->isOpen && Item(item) != nullptr) UpdateItem_ModDialog(D(), item);
}

// TRUE only when the window is open and also shown.
bool Shown() { return D()->isOpen && D()->isShown; }

}  // namespace showpulsed

using namespace showpulsed;

// With NoSolution in place, every index change in EditSolution ends in the "not found" alert.
void* (*Hook_Locate_SolFile)(void*, int32_t) = NoSolution;
void (*Hook_EditSolution_SolutionDialog)(ConstStringRef, void*, void*, bool, bool) = NoSolutionEditor;
void (*Hook_EditSolution_SolFile)(ConstStringRef, int32_t, bool) = NoSolutionFile;

void InitModule_ShowPulsed() {
  // The base reset comes first. Zeroing all flags then clears the defaults byte, so
  // Initialize_ShowPulsed sets default flags unless the configuration read restores them.
  InitModule_ShowPulsedBase();
  FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsedBase;
  LastRootPtr = LastGroupPtr = LastSeriesPtr = LastSweepPtr = LastTracePtr = nullptr;
  LastActivePane = 1;
  AllowAddingSolutions = false;
  ClearRecord_ModDialogUt(&Dialog_ShowPulsed);
  std::memset(WriteFlags_ShowPulsedBase, 0, sizeof WriteFlags_ShowPulsedBase);
  // The configuration's flags are read and written through this hook.
  Hook_ProcessSettings_ShowPulsed = ProcessSettings_ShowPulsed;
  // The replay's info output, the target of the Replay window and the file
  // set's opening reach the window through the data files' hooks.
  Hook_RootInfo_ShowPulsed = RootInfo_ShowPulsed;
  Hook_GroupInfo_ShowPulsed = GroupInfo_ShowPulsed;
  Hook_SeriesInfo_ShowPulsed = SeriesInfo_ShowPulsed;
  Hook_SweepInfo_ShowPulsed = SweepInfo_ShowPulsed;
  Hook_TraceInfo_ShowPulsed = TraceInfo_ShowPulsed;
  Hook_Target_ShowPulsed = Target_ShowPulsed;
  Hook_NewFileOpened_ShowPulsed = NewFileOpened_ShowPulsed;
}

bool Initialize_ShowPulsed() {
  DialogRecord* d = &Dialog_ShowPulsed;
  // A second call leaves the existing window as it is.
  if (d->isOpen) return true;
  AllowAddingSolutions = Exists_TellTaleFile("AllowAddingSolutions.On");
  // Default flags are set once, when byte 0 of group 1 shows none were.
  if (WriteFlags_ShowPulsedBase[DefaultsSet_ShowPulsedBase] == 0) SetDefaultFlags(WriteFlags_ShowPulsedBase);
  // The size must be known first, since width and height are passed into the record.
  GetDialogSize_ShowPulsedFill();
  const ConfigurationRecord& c = Settings_Setup;
  // FillDialog_ShowPulsedFill and CreateLists_ShowPulsedFill are passed as the fill and list
  // procedures; any failure alerts and answers FALSE.
  if (!InitializeRecord_ModDialogUt(d, ItemVector_ShowPulsedBase, true, false, "Parameters", "Parameters",
                                    c.DialogFont, c.DialogFontSize, LastItem_ShowPulsedBase, c.ShowParamLeft,
                                    c.ShowParamTop + DialogHeight_ShowPulsedFill, DialogWidth_ShowPulsedFill,
                                    DialogHeight_ShowPulsedFill, 900) ||
      !Initialize_ModDialog(d, 0, FillDialog_ShowPulsedFill, CreateLists_ShowPulsedFill, false, true, false, false,
                            false, "D")) {
    OK_Alert("ShowPulsed: could not initialize");
    return false;
  }
  // The setup's window table learns the dialog before the procedures are bound.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::parameters)] = d;
  FillProcs();
  // The stored collapsed byte chooses the start: the collapsed view with its size applied, or the
  // series pane at the present size. Both save the paned positions first.
  if (WriteFlags_ShowPulsedBase[Collapsed_ShowPulsedBase] != 0)
    ShowPaneItems_ShowPulsedFill(Collaps_ShowPulsedFill, true, true);
  else
    ShowPaneItems_ShowPulsedFill(SeriesPane_ShowPulsedFill, true, false);
  if (c.ShowParamShow) BringToFront_ModDialog(d);
  StoreAndAlert_ModDialog(d, "Parameters");
  Update_ModDialog(d);
  return true;
}

void Shutdown_ShowPulsed() {
  // The table entry is cleared only while it still points at this window.
  if (WindowDialogs_SetupProcs[int32_t(SetupWindow::parameters)] == &Dialog_ShowPulsed)
    WindowDialogs_SetupProcs[int32_t(SetupWindow::parameters)] = nullptr;
  Shutdown_ModDialog(&Dialog_ShowPulsed);
}

void NewFileOpened_ShowPulsed() {
  // Ignored before the window exists; otherwise the solution buttons and title boxes follow the
  // solution tree.
  if (!Dialog_ShowPulsed.isOpen) return;
  ShowHideEditSolItems_ShowPulsedFill();
  Update_ModDialog(&Dialog_ShowPulsed);
}
