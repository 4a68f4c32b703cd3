/*
 * Lets the user choose the kind of the current online function by radio buttons, one per kind at
 * item kind + 3, laid out in columns under group headings. SetFunctionKind_OnlineFunction
 * snapshots the function into OldFunction before showing the dialog. Each click sets f->Kind at
 * once and applies it through ActivateSelection, which fills in defaults for a new kind or
 * restores the snapshot when the user returns to the original kind. The method view is re-expanded
 * after each click. "Done" keeps the current choice; "Cancel" or closing restores the snapshot and
 * deletes the function if it was created just for this dialog. Which groups appear depends on the
 * program kind and on the SECM setting.
 */
#include "analysiseditor/OnlineFunction.h"

#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysiseditor/OnlineProcs.h"
#include "appenv/Alert.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// The "Function Type" dialog: one radio button per kind (item = kind + 3) in
// columns of group headings, "Done" and "Cancel".

DialogRecord Dialog_OnlineFunction;

namespace {

// Items 1 and 2 are the buttons, 3 to 108 are the kind radios, and 109 onward are the group
// headings.
constexpr int32_t LastItem = 121;
constexpr int32_t Done = 1;
constexpr int32_t Cancel = 2;
constexpr int32_t FirstKindItem = 3;
// Kind 105 at item 105 + 3.
constexpr int32_t LastKindItem = 108;
// Layout in pixels: column width, dialog height, row spacing and top margin.
constexpr int32_t ColumnWidth = 118;
constexpr int32_t Height = 364;
constexpr int32_t RowStep = 15;
constexpr int32_t Top = 6;

DialogItemPtr ItemVector[LastItem + 1] = {};
// The function as it was when the dialog opened; Cancel and a reselected original kind restore it.
FunctionRecord OldFunction{};
// When true, Cancel deletes the function as well as restoring it.
bool IsNewFunction = false;
// Radio states indexed by kind; FillProcs binds each radio item to its slot.
bool RadioOn[Kinds_OnlineFill] = {};

DialogRecord* D() { return &Dialog_OnlineFunction; }

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Patch-clamp and analysis programs get the extra AP Analysis column.
bool FullKinds() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}
int32_t Columns() { return FullKinds() ? 7 : 6; }
// 7 columns give 118 * 7 + 11 = 837 pixels; 6 columns give 719.
int32_t Width() { return ColumnWidth * Columns() + 11; }

DialogItem* Item(int32_t item) {
  if (item < 1 || item > LastItem || D()->items == nullptr) return nullptr;
  DialogItem* it = ItemVector[item];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}

// A column of the dialog: group headings and the kinds below each.
struct Group {
  int32_t heading;  // item
  const char* name;
  const char* text;
  // Kinds are listed top to bottom in display order.
  std::initializer_list<int32_t> kinds;
};

const Group Timing{109, "Timing", "Timing", {0, 52, 1, 2, 24, 3}};
const Group StimProps{110, "XSegment", "Stim. Properties", {4, 5, 54, 26, 6}};
const Group Measure{111,
                    "YAnalysis",
                    "Measurements",
                    {7, 8, 9, 53, 103, 104, 14, 76, 75, 77, 79, 99, 10, 12, 11, 15, 16, 66, 13, 102, 105}};
const Group LockIn{114, "LockIn", "LockIn", {21, 22, 23, 67, 68}};
const Group AP{112, "APAnalysis", "AP Analysis", {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95}};
const Group TraceParam{113, "TraceParam", "Trace Param.", {83, 17, 18, 57, 58, 59, 55, 56, 62, 71, 63, 72}};
const Group SweepParam{115, "SweepParams", "Sweep Param.", {60, 61, 64, 19, 20}};
const Group MathGroup{118, "Math", "Math", {27, 98, 28, 29, 30, 31, 32, 65, 33, 34, 35, 73, 36, 37, 38, 74}};
const Group TraceGroup{119, "TraceH", "Trace", {39, 78, 40, 41, 42, 43, 44, 45, 46, 70, 47, 25}};
const Group Spectra{117, "Spectra", "Power Spectra", {48, 49}};
const Group Histo{120, "HistoH", "Histogram", {50, 51}};
const Group Rastova{121, "SECMH", "Rastova", {80, 81, 82, 96, 97, 100, 101}};

// The heading takes the full column width less 4 and is drawn bold.
void FillHeading(const Group& g, int32_t left, int32_t top) {
  FillTextField_ModDialogUt(D(), g.heading, Text_ItemKind, Ref(g.name), false, Ref(g.text), left, top + 14,
                            ColumnWidth - 4, 14);
  DialogItem* it = Item(g.heading);
  it->textStyle = Bold_TextStyle;
  it->textH = 4;
}

// The group at (column, row); the row after it.
int32_t FillGroup(const Group& g, int32_t column, int32_t row) {
  // Column 2 starts at 4 + 2 * 118 = 240. A kind that Kind_OnlineFill does not offer is skipped
  // without leaving a gap, so its item stays absent. For example, Timing at row 0 with all six
  // kinds offered returns 7, and StimProps then starts at row 7.
  const int32_t left = 4 + column * ColumnWidth;
  FillHeading(g, left, Top + row * RowStep);
  ++row;
  for (int32_t kind : g.kinds) {
    const FunctionKind_OnlineFill k = Kind_OnlineFill(kind);
    if (!k.Offered) continue;
    FillTextField_ModDialogUt(D(), kind + FirstKindItem, RadioButton_ItemKind, Ref(k.ItemName), false, Ref(k.Label),
                              left + 4, Top + row * RowStep + 14, ColumnWidth - 8, 14);
    // The longest names ("Time to Repol Ampl", "Trace x-axis (time)") run
    // past their column in the dialog font; condensed, every name reads whole
    // and the columns keep their places.
    Item(kind + FirstKindItem)->textStyle |= Condense_TextStyle;
    ++row;
  }
  return row;
}

// With full kinds the columns are: 0 Timing and StimProps, 1 Measurements, 2 LockIn and AP, 3
// TraceParam and SweepParam, 4 Math, 5 Trace, 6 Spectra, Histogram and Rastova. Otherwise AP is
// never filled, TraceParam follows LockIn in column 2, and everything after moves one column left.
void FillDialog() {
  int32_t row = FillGroup(Timing, 0, 0);
  FillGroup(StimProps, 0, row);
  FillGroup(Measure, 1, 0);
  row = FillGroup(LockIn, 2, 0);
  int32_t column = 3;
  if (FullKinds()) {
    FillGroup(AP, 2, row);
    row = FillGroup(TraceParam, 3, 0);
  } else {
    row = FillGroup(TraceParam, 2, row);
    column = 2;
  }
  FillGroup(SweepParam, column, row);
  FillGroup(MathGroup, column + 1, 0);
  FillGroup(TraceGroup, column + 2, 0);
  row = FillGroup(Spectra, column + 3, 0);
  row = FillGroup(Histo, column + 3, row);
  // Rastova kinds appear only when SECM is set in the settings.
  if (Settings_Setup.SECM) FillGroup(Rastova, column + 3, row);
  // Buttons are right-aligned 8 pixels from the edge, with Cancel placed immediately left of Done.
  const int32_t right = Width() - 8;
  FillTextField_ModDialogUt(D(), Done, Button_ItemKind, "DoneSc", false, "Done", right - 70, Height - 8, 70, 20);
  FillTextField_ModDialogUt(D(), Cancel, Button_ItemKind, "CancelSc", false, "Cancel", right - 150, Height - 8, 70,
                            20);
  SetColors_DialogUt(D(), NoProc_ModDialogUt);
}

void CreateLists() {}

// Turns on only the radio of the current function's kind, or none when there is no function, and
// redraws only the radios whose state changed.
void UpdateDialog() {
  const FunctionRecord* f = OnlineFunction_OnlineBase;
  for (int32_t item = FirstKindItem; item <= LastKindItem; ++item) {
    if (Item(item) == nullptr) continue;
    const bool on = f != nullptr && item - FirstKindItem == f->Kind;
    if (RadioOn[item - FirstKindItem] != on) {
      RadioOn[item - FirstKindItem] = on;
      UpdateItem_ModDialog(D(), item);
    }
  }
  if (D()->isOpen) Update_ModDialog(D());
}

// A kind different from the snapshot gets default parameters, while the snapshot's own kind gets
// the snapshot back. Switching away and back therefore restores the old settings rather than
// defaults.
void ActivateSelection(bool closing) {
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  if (f->Kind != OldFunction.Kind) {
    FillDefaultFunction_OnlineProcs(f, f->Kind);
  } else {
    *f = OldFunction;
  }
  if (OnlineMethod_OnlineBase != nullptr) OnlineMethod_OnlineBase->Expanded = false;
  ReturnFromFunctionKind_OnlineProcs(closing);
  Expand_OnlineProcs();
}

// The clicked radio is the active item, for example item 22 gives kind 19. The change is applied
// immediately, and UpdateDialog then turns off the previously selected radio.
void UpdateFunctionKind() {
  FunctionRecord* f = OnlineFunction_OnlineBase;
  const int32_t item = GetActiveItem_ModDialog(D());
  if (f == nullptr || item < FirstKindItem || item > LastKindItem) return;
  f->Kind = uint8_t(item - FirstKindItem);
  ActivateSelection(false);
  UpdateDialog();
}

void HandleDone() {
  ActivateSelection(true);
  D()->isDone = true;
  D()->isCancelled = false;
  Hide_ModDialog(D());
}

// Restoring first means ActivateSelection sees an unchanged kind and keeps the snapshot. Only
// after that is a newly created function deleted.
void HandleCancel() {
  if (FunctionRecord* f = OnlineFunction_OnlineBase) *f = OldFunction;
  ActivateSelection(true);
  if (IsNewFunction) DoDeleteFunction_OnlineProcs();
  IsNewFunction = false;
  D()->isDone = true;
  D()->isCancelled = true;
  Hide_ModDialog(D());
}

bool CloseProc(int32_t) {
  HandleCancel();
  return true;
}

// Buttons and headings always pass. A radio is refused with an alert on a read-only analysis, and
// otherwise marks the analysis modified.
bool CheckModification(int32_t item) {
  if (!IsExecutable(D(), item) || !IsVisible_ModDialog(D(), item) || !IsEnabled(D(), item)) return true;
  if (item < FirstKindItem || item > LastKindItem) return false;
  if (State_StimBase.OnlineReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only analysis.");
    return true;
  }
  State_StimBase.OnlineModified = true;
  return false;
}

bool BroadcastCall(int32_t code) {
  switch (code) {
    case 2: SetColors_DialogUt(D(), NoProc_ModDialogUt); break;
    case 3: SetFont_DialogUt(D(), NoProc_ModDialogUt); break;
    case 1: break;
    default: return true;
  }
  if (D()->isOpen) Update_ModDialog(D());
  return true;
}

void FillProcs() {
  FillProcField_ModDialogUt(D(), Done, nullptr, HandleDone, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D(), Cancel, nullptr, HandleCancel, NoProc_ModDialogUt);
  // Only kinds that were laid out get a proc, so hidden groups and kinds that are not offered stay
  // inert.
  for (int32_t item = FirstKindItem; item <= LastKindItem; ++item)
    if (Item(item) != nullptr)
      FillProcField_ModDialogUt(D(), item, &RadioOn[item - FirstKindItem], UpdateFunctionKind, NoProc_ModDialogUt);
  for (int32_t item = 109; item <= LastItem; ++item)
    if (Item(item) != nullptr) FillProcField_ModDialogUt(D(), item, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
  SetCommandKey_ModDialogUt(D(), Done, 2, char(13), 0, true, true);
  SetCommandKey_ModDialogUt(D(), Cancel, 2, char(27), 0, true, true);
  SetProcs_ModDialog(D(), CheckModification, D()->resizeProc, D()->activateProc, D()->deactivateProc,
                     D()->beforeFilter, D()->refusedFilter, D()->afterFilter, D()->drawProc, CloseProc, BroadcastCall,
                     D()->executeGuard);
}

}  // namespace

bool InitDialog_OnlineFunction() {
  if (D()->isOpen) return true;
  const ConfigurationRecord& c = Settings_Setup;
  // The width follows Columns(), so it depends on the program kind.
  if (!InitializeRecord_ModDialogUt(D(), ItemVector, true, true, "Function Type", "OnlineFunction", c.DialogFont,
                                    c.DialogFontSize, LastItem, 24, 64 + Height, Width(), Height, 0) ||
      !Initialize_ModDialog(D(), 2, FillDialog, CreateLists, true, false, false, false, true, "")) {
    OK_Alert("OnlineFunctions: setup failed");
    return false;
  }
  FillProcs();
  StoreAndAlert_ModDialog(D(), "OnlineFunction");
  return true;
}

void SetFunctionKind_OnlineFunction(bool newFunction) {
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  // The snapshot is taken before the dialog is built, so Cancel returns to the state as it was
  // when the dialog opened.
  OldFunction = *f;
  IsNewFunction = newFunction;
  if (!InitDialog_OnlineFunction()) return;
  // Kinds 19 and 20 (items 22 and 23) are relabelled with the configured user-parameter names each
  // time, but only when a name is non-empty.
  const ParameterChannel* params[2] = {&Settings_Setup.UserParam1, &Settings_Setup.UserParam2};
  for (int32_t p = 0; p < 2; ++p) {
    if (DialogItem* it = Item(19 + p + FirstKindItem); it != nullptr && params[p]->name[0] != '\0')
      Assign_Strings(StringRef(it->text), ConstStringRef(params[p]->name));
  }
  if (!BringToFront_ModDialog(D())) {
    OK_Alert("OnlineFunctions: BringToFront failed");
    return;
  }
  UpdateDialog();
}

void Shutdown_OnlineFunction() { Shutdown_ModDialog(D()); }

void InitModule_OnlineFunction() {
  ClearRecord_ModDialogUt(D());
  IsNewFunction = false;
}
