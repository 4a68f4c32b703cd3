/*
 * Runs the E-zero dialog, where the user sets the zero potential either by typing it or by picking
 * a reference electrode, optionally against a hydrogen electrode at a given pH. SetDefaults loads
 * the dialog's values from the active ZentoState and PotState_PotBase. Each item's handler then
 * edits those values, keeps the radios in step through SyncRadios and recomputes the zero
 * potential. Done writes the values into PotState_PotBase and then into the ZentoStates, logs the
 * result and refreshes the monitor, holding potential and traces. Cancel, Undo, closing and
 * switching windows reload the stored values instead, and InitDialog_PotEzeroDialog must have run
 * before Show_PotEzeroDialog displays anything.
 */
#include "potpanels/PotEzeroDialog.h"

#include <cstring>

#include "amplifier/Amplifier.h"
#include "amplifier/CommPort.h"
#include "amplifier/Monitor.h"
#include "amplifier/PotAmplInit.h"
#include "amplifier/Z8Ampl.h"
#include "appenv/Alert.h"
#include "potpanels/PotDialog.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "platform/sys/SysClock.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_PotEzeroDialog;
DialogItemPtr ItemVector_PotEzeroDialog[LastItem_PotEzeroDialog + 1];
// 0 means manual input and 1 means reference potential; SetDefaults turns every stored mode other
// than 1 into 0.
uint8_t EzeroMode_PotEzeroDialog = 0;
// True when the hydrogen electrode is taken at the pH in PhValue rather than at pH 0.
bool RelativeMode_PotEzeroDialog = false;
// Row of Electrodes chosen; ValidRow turns any out-of-range row into row 0.
int32_t RefElectrode_PotEzeroDialog = 0;

namespace {

// Short alias for the dialog record, used by every helper below.
DialogRecord* const D = &Dialog_PotEzeroDialog;

// One row of the electrode table: its radio text, concentration, potential
// (the text the zero potential is read from), name and the ID-name of the row.
struct Electrode {
  const char* radio;
  const char* concentration;
  const char* potential;
  const char* name;
  const char* idName;
};

// A row's index selects its four dialog items through RadioItem and is the RefElectrode value that
// is stored and decoded. The "User defined" row has empty texts, because FillDialog gives it an
// editable potential and name instead.
constexpr Electrode Electrodes[Electrodes_PotEzeroDialog] = {
    {"Hg / Hg2Cl2 / KCl", "(sat.)", "241 mV", "SCE", "HgHgKClSat"},
    {"Hg / Hg2Cl2 / KCl", "(1.0 M)", "280 mV", "NCE", "HgHgKCl10"},
    {"Hg / Hg2Cl2 / KCl", "(0.1 M)", "334 mV", "Calomel (0.1 M)", "HgHgKCl01"},
    {"Ag / AgCl / KCl", "(sat.)", "197 mV", "silver chloride (sat.)", "AgAgKClSat"},
    {"Ag / AgCl / KCl", "(1.0 M)", "236 mV", "silver chloride (1.0 M)", "AgAgKCl10"},
    {"Ag / AgCl / KCl", "(0.1 M)", "290 mV", "silver chloride (0.1 M)", "AgAgKCl01"},
    {"Hg / Hg2SO4 / K2SO4", "(sat.)", "640 mV", "SSE (sat.)", "HgHgKSOSat"},
    {"Hg / Hg2SO4 / K2SO4", "(0.5 M)", "680 mV", "mercurous sulphate (0.5 M)", "HgHgKSO05"},
    {"Hg / HgO / NaOH", "(1.0 M)", "140 mV", "mercurous oxide (1.0 M)", "HgHgNaOH10"},
    {"Hg / HgO / NaOH", "(0.1 M)", "165 mV", "mercurous oxide (0.1 M)", "HgHgNaOH01"},
    {"User defined", "", "", "", "User"},
};

// Placeholder shown for an unnamed user electrode; DecodeRefElectrode treats it as no name at all.
constexpr char UserDefaultName[] = "user defined name";
// The hydrogen electrode moves by 59.2 mV per pH unit at 298 K.
constexpr double NernstSlope = 0.0592;

// The values the items show and edit.
double EzeroValue = 0.0;
double PhValue = 7.0;
// Value behind the user row's potential field; Done stores it in PotState_PotBase.
double UserPotValue = 0.0;
// Edited in place by the user row's name field, which may fill at most 39 characters so that the
// terminator always fits.
char UserName[40] = "";
// Entry picked in the "Switch to" list, written by that list item and read by SwitchToWindow.
uint8_t SwitchIndex = 0;
// One byte per radio: it shows its mark while the byte is not 0.
uint8_t RadioOn[LastItem_PotEzeroDialog + 1] = {};

// Wraps a C string with its length for the Strings and ModDialogUt calls.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Each electrode row owns four consecutive items: radio, concentration, potential and name. For
// example, row 2's radio is FirstElectrodeItem + 8 and its potential text is FirstElectrodeItem +
// 10.
int32_t RadioItem(int32_t row) { return FirstElectrodeItem_PotEzeroDialog + 4 * row; }
int32_t PotentialItem(int32_t row) { return RadioItem(row) + 2; }

int32_t ValidRow(int32_t row) { return row >= 0 && row < Electrodes_PotEzeroDialog ? row : 0; }

// Row k's bottom edge: 17 pixels apart from y 100 on, the user's row 21
// below the last standard row.
int32_t RowY(int32_t row) {
  constexpr int32_t firstY = 100 + 17;
  // Row 0 ends at 117 and row 2 at 151; the user's row ends 21 below the row before it, instead of
  // 17.
  return row < UserElectrode_PotEzeroDialog ? firstY + 17 * row : firstY + 17 * (row - 1) + 21;
}

void Redraw(int32_t item) { UpdateItem_ModDialog(D, item); }

// The radios follow the choice; only those that changed are drawn again.
void SyncRadios() {
  // Target marks built from the current mode flags; exactly one electrode radio is on, the row
  // that ValidRow makes of RefElectrode.
  uint8_t on[LastItem_PotEzeroDialog + 1] = {};
  on[ManualItem_PotEzeroDialog] = EzeroMode_PotEzeroDialog == 0;
  on[RefPotItem_PotEzeroDialog] = EzeroMode_PotEzeroDialog == 1;
  on[NormalHItem_PotEzeroDialog] = !RelativeMode_PotEzeroDialog;
  on[RelativeHItem_PotEzeroDialog] = RelativeMode_PotEzeroDialog;
  on[RadioItem(ValidRow(RefElectrode_PotEzeroDialog))] = 1;
  auto sync = [&](int32_t item) {
    // RadioOn is updated even while the dialog is closed, so the marks are right when it opens;
    // drawing happens only while it is open.
    if (RadioOn[item] == on[item]) return;
    RadioOn[item] = on[item];
    if (D->isOpen) Redraw(item);
  };
  // Covers the items from Manual to RelativeH and skips the unit label among them.
  for (int32_t item = ManualItem_PotEzeroDialog; item <= RelativeHItem_PotEzeroDialog; ++item)
    if (item != EzeroUnitItem_PotEzeroDialog) sync(item);
  for (int32_t row = 0; row < Electrodes_PotEzeroDialog; ++row) sync(RadioItem(row));
}

// The items show the stored values of the active state.
void SetDefaults() {
  // Zero potential, pH, electrode and modes come from the active ZentoState, while the user
  // electrode's potential and name come from PotState_PotBase.
  const ZentoState& s = State_ZentoTypes;
  PotSettings& p = PotState_PotBase;
  EzeroValue = s.EZero;
  PhValue = s.PH;
  RefElectrode_PotEzeroDialog = ValidRow(s.RefElectrode);
  EzeroMode_PotEzeroDialog = s.EZeroMode == 1 ? 1 : 0;
  RelativeMode_PotEzeroDialog = s.RelativeMode;
  UserPotValue = p.UserRefElectrodePot;
  // An empty stored name is replaced by the placeholder in PotState_PotBase itself, not only in
  // the dialog's copy.
  if (p.UserRefElectrodeName[0] == '\0') Assign_Strings(p.UserRefElectrodeName, UserDefaultName);
  Assign_Strings(UserName, p.UserRefElectrodeName);
  SyncRadios();
}

// The text an item shows right now (a number field's value with its unit).
void DisplayedText(int32_t item, StringRef text) {
  DialogContext context;
  // When the dialog state can be fetched, the item's value is first converted into its text and
  // the state is restored afterwards; otherwise the text is taken as it stands.
  if (GetState_ModDialogTools(context, D)) {
    ConvertToString_ModDialogTools(item);
    ResetState_ModDialogTools(context);
  }
  Assign_Strings(text, D->items[item]->text);
}

// The zero potential of the chosen electrode: its potential text, cut at the
// first "V" ("241 mV" reads "241 m"), read with its magnitude letter, plus the
// hydrogen electrode's shift at the pH in relative mode. A text that is not a
// whole number leaves the zero potential and beeps.
void ComputeEzero() {
  // Example: row 0's "241 mV" becomes "241 m", which reads as 0.241. In relative mode at pH 7 it
  // gains 0.0592 × 7 = 0.4144, giving 0.6554.
  const int32_t row = ValidRow(RefElectrode_PotEzeroDialog);
  char text[40] = "";
  // The user row's potential is a number field, so its shown text is built from its value and
  // carries the " mV" unit set in FillProcs.
  if (row == UserElectrode_PotEzeroDialog)
    DisplayedText(UserPotItem_PotEzeroDialog, text);
  else
    Assign_Strings(text, D->items[PotentialItem(row)]->text);
  const int32_t v = Search_Strings(text, "V", 0);
  if (v >= 0) text[v] = '\0';
  // Blanks before the number are removed before it is read.
  TrimLeading_Strings(text, ' ');
  double value = 0.0;
  // A non-negative result marks text that could not be read; EzeroValue and its item then stay as
  // they were.
  if (Engineering_Encode(text, value) >= 0) {
    Beep_Alert();
    return;
  }
  if (RelativeMode_PotEzeroDialog) value += NernstSlope * PhValue;
  EzeroValue = value;
  Redraw(EzeroItem_PotEzeroDialog);
}

// Shared by the E-zero field and the Manual Input radio: either one selects manual mode and keeps
// the typed value.
void SetZeroPotMode() {
  EzeroMode_PotEzeroDialog = 0;
  SyncRadios();
}

// Selects reference mode without recomputing; the value changes at the next electrode, hydrogen or
// pH choice.
void SetRelativePotMode() {
  EzeroMode_PotEzeroDialog = 1;
  SyncRadios();
}

// Shared by both hydrogen radios; the item that fired decides whether the pH shift applies.
void SetHElectrode() {
  EzeroMode_PotEzeroDialog = 1;
  RelativeMode_PotEzeroDialog = GetActiveItem_ModDialog(D) == RelativeHItem_PotEzeroDialog;
  SyncRadios();
  ComputeEzero();
}

// Editing the pH implies a relative hydrogen electrode, so both modes switch and the zero
// potential is recomputed at the new pH.
void SetpH() {
  EzeroMode_PotEzeroDialog = 1;
  RelativeMode_PotEzeroDialog = true;
  SyncRadios();
  ComputeEzero();
}

void SetRefElectrodeType() {
  // Nothing is chosen while the selection mode is 1.
  if (GetSelectionMode_ModDialog() == 1) return;
  const int32_t item = GetActiveItem_ModDialog(D);
  if (item < FirstElectrodeItem_PotEzeroDialog || item > LastItem_PotEzeroDialog) return;
  EzeroMode_PotEzeroDialog = 1;
  // Any of a row's four items picks that row: item FirstElectrodeItem + 9 gives 9 / 4 = row 2.
  RefElectrode_PotEzeroDialog = (item - FirstElectrodeItem_PotEzeroDialog) / 4;
  SyncRadios();
  ComputeEzero();
}

// Discards the dialog's edits by reloading the stored values before hiding.
void HideWithStoredValues() {
  SetDefaults();
  Hide_ModDialog(D);
}

void HandleDone() {
  // Every value goes into PotState_PotBase first, because CopyToZ7States copies from there.
  PotSettings& p = PotState_PotBase;
  Assign_Strings(p.UserRefElectrodeName, UserName);
  p.UserRefElectrodePot = UserPotValue;
  p.EZero = EzeroValue;
  p.PH = PhValue;
  p.RefElectrode = char(RefElectrode_PotEzeroDialog);
  p.EZeroMode = EzeroMode_PotEzeroDialog;
  p.RelativeMode = RelativeMode_PotEzeroDialog;
  State_StimBase.MonitorTime = 0.0;
  // Must run before EzeroToComment, which reads the mode and electrode from State_ZentoTypes.
  CopyToZ7States_PotEzeroDialog();
  // The terminal line is "E-zero =", then the value in engineering notation, then "V".
  char line[40] = "E-zero =";
  char value[16] = "";
  Engineering_Decode(p.EZero, value, 9);
  Concat_Strings(line, value);
  Concat_Strings(line, "V");
  WriteLine_TermIO(line);
  Hide_ModDialog(D);
  EzeroToComment_PotEzeroDialog();
  // The monitor and holding potential are refreshed only after the new zero potential has reached
  // the states.
  AllParameters_Monitor(Now_SysClock(), true, false, false);
  SetVHold_Amplifier();
  // The traces are drawn again with the new correction.
  Hook_FlushTraces_Display();
}

void HandleCancel() { HideWithStoredValues(); }

// Reloads the stored values into the items but keeps the dialog open.
void HandleUndo() {
  SetDefaults();
  UpdateValues_ModDialog(D);
}

// Closing the window discards edits, as Cancel does.
bool HideDialog(int32_t) {
  HideWithStoredValues();
  return true;
}

void SwitchToWindow() {
  // Acts only in selection mode 3; in any other mode the list choice does nothing.
  if (GetSelectionMode_ModDialog() != 3) return;
  HideWithStoredValues();
  // isFrontOnly is cleared just for the switch and put back afterwards, so the dialog keeps its
  // own setting.
  const bool frontOnly = D->isFrontOnly;
  D->isFrontOnly = false;
  Hook_ListSwitch_WindowSwitch(SwitchIndex);
  D->isFrontOnly = frontOnly;
}

// The "Switch to" list sits out of view; where it comes back to.
constexpr int32_t SwitchHiddenLeft = -304;
constexpr int32_t SwitchShownLeft = 130;

void MoveSwitchItem(int32_t left) {
  DialogItem& it = *D->items[WindowSwitchItem_PotEzeroDialog];
  // RepositionItem moves by an offset, so the offset is the target minus the current left; a list
  // already at the target moves by 0.
  RepositionItem_ModDialogUt(D, WindowSwitchItem_PotEzeroDialog, left - it.frame.left, 0);
}

void RedrawAll() { ForceUpdate_ModDialog(D); }

// Message 1 redraws, 2 and 3 apply colors or font and then redraw, 5 hides the "Switch to" list
// and 6 shows it again. Other messages are ignored, and every message reports true.
bool BroadcastCall(int32_t message) {
  switch (message) {
    case 1: RedrawAll(); break;
    case 2: SetColors_DialogUt(D, RedrawAll); break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    case 5:
      MoveSwitchItem(SwitchHiddenLeft);
      Redraw(WindowSwitchItem_PotEzeroDialog);
      break;
    case 6:
      MoveSwitchItem(SwitchShownLeft);
      RedrawAll();
      break;
    default: break;
  }
  return true;
}

// Copy takes the dialog's picture only.
void Activate() { Hook_DisableEditMenu_CopyToClipboard(); }

void FillDialog() {
  auto fill = [](int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y,
                 int32_t width, int32_t height) {
    // Every item is created with the same true flag, and with both its name and its text passed as
    // string refs.
    FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, height);
  };
  constexpr int32_t h = 18;
  fill(ManualItem_PotEzeroDialog, RadioButton_ItemKind, "ZeroPot1", "Manual Input", 18, 25, 125, h);
  fill(EzeroItem_PotEzeroDialog, Drag_ItemKind, "mV", "-241.0", 146, 25, 64, h);
  fill(EzeroUnitItem_PotEzeroDialog, Text_ItemKind, "ZeroPot2", "mV", 213, 25, 30, h);
  fill(AddToCommentItem_PotEzeroDialog, CheckBox_ItemKind, "AddToComment", "Add to Comment", 263, 25, 150, h);
  fill(RefPotItem_PotEzeroDialog, RadioButton_ItemKind, "RefPot", "Reference Potential", 18, 46, 200, h);
  fill(NormalHItem_PotEzeroDialog, RadioButton_ItemKind, "NormElectr", "Normal H-Electrode to ...   (pH = 0)", 38, 75,
       300, h);
  fill(RelativeHItem_PotEzeroDialog, RadioButton_ItemKind, "RelElectr", "Relative H-Electrode to ...  pH:", 38, 96,
       240, h);
  fill(PhItem_PotEzeroDialog, Drag_ItemKind, "pH", "7.00", 281, 96, 50, h);
  fill(TemperatureItem_PotEzeroDialog, Text_ItemKind, "Temperature", "at 298 K", 340, 96, 80, h);
  // The electrode table: rows 17 pixels apart, each item of a row 17 high so
  // that a row does not reach into the next one, the radio ending where the
  // concentration begins, which would otherwise erase the radio's last pixels.
  constexpr int32_t x = 38;
  constexpr int32_t rowHeight = 17;
  // Item names are idName plus "Conc", "mV" or "Name". The user row's potential is a number field
  // and its name is editable text.
  for (int32_t row = 0; row < Electrodes_PotEzeroDialog; ++row) {
    const Electrode& e = Electrodes[row];
    const int32_t y = RowY(row);
    const int32_t item = RadioItem(row);
    // Holds idName plus a suffix of up to four letters; the longest idName has 10 characters, so
    // 32 bytes suffice.
    char name[32];
    Assign_Strings(name, Ref(e.idName));
    fill(item, RadioButton_ItemKind, name, e.radio, x, y, 129, rowHeight);
    Concat_Strings(name, "Conc");
    fill(item + 1, Text_ItemKind, name, e.concentration, x + 129, y, 65, rowHeight);
    Assign_Strings(name, Ref(e.idName));
    Concat_Strings(name, "mV");
    const bool user = row == UserElectrode_PotEzeroDialog;
    fill(item + 2, user ? Drag_ItemKind : Text_ItemKind, name, e.potential, x + 198, y, 61, rowHeight);
    Assign_Strings(name, Ref(e.idName));
    Concat_Strings(name, "Name");
    fill(item + 3, user ? EditText_ItemKind : Text_ItemKind, name, user ? UserDefaultName : e.name, x + 261, y, 165,
         rowHeight);
  }
  // The buttons sit 31 pixels below the user row's edge.
  const int32_t buttonsY = RowY(UserElectrode_PotEzeroDialog) + 31;
  fill(UndoItem_PotEzeroDialog, Button_ItemKind, "Undo", "Undo", 37, buttonsY, 61, 20);
  fill(CancelItem_PotEzeroDialog, Button_ItemKind, "Cancel", "Cancel", 309, buttonsY, 61, 20);
  fill(DoneItem_PotEzeroDialog, Button_ItemKind, "Done", "Done", 396, buttonsY, 61, 20);
  for (int32_t item : {UndoItem_PotEzeroDialog, CancelItem_PotEzeroDialog, DoneItem_PotEzeroDialog}) {
    D->items[item]->textH = 1;
    D->items[item]->textV = 14;
  }
  // As wide as the other windows' "Switch to" lists: its own entry, "Switch to
  // Zero Potential (E-zero)", reads whole in it.
  fill(WindowSwitchItem_PotEzeroDialog, List_ItemKind, "WindowSwitch", "", SwitchHiddenLeft, buttonsY,
       SwitchListWidth_DialogUt, 20);
}

void CreateMenus() { Hook_CreateMenuList_WindowSwitch(D, WindowSwitchItem_PotEzeroDialog); }

void FillProcs() {
  FillDragField_ModDialogUt(D, EzeroItem_PotEzeroDialog, "", 1, LongRealValue, 8, 1, 1e-4, -4.0, 4.0, 1000.0, false,
                            0);
  FillDragField_ModDialogUt(D, PhItem_PotEzeroDialog, "", 1, LongRealValue, 6, 2, 0.01, -2.0, 16.0, 1.0, false, 0);
  FillDragField_ModDialogUt(D, UserPotItem_PotEzeroDialog, " mV", 0, LongRealValue, 9, 0, 0.001, -4.0, 4.0, 1000.0,
                            false, 0);
  // Done, Cancel and Undo have no value to bind, only their handlers.
  FillProcField_ModDialogUt(D, DoneItem_PotEzeroDialog, nullptr, HandleDone, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, CancelItem_PotEzeroDialog, nullptr, HandleCancel, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, UndoItem_PotEzeroDialog, nullptr, HandleUndo, NoProc_ModDialogUt);
  // The list writes its choice into SwitchIndex, which SwitchToWindow reads.
  FillProcField_ModDialogUt(D, WindowSwitchItem_PotEzeroDialog, &SwitchIndex, SwitchToWindow, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, AddToCommentItem_PotEzeroDialog, &PotState_PotBase.AddEzeroToComment,
                            NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, EzeroItem_PotEzeroDialog, &EzeroValue, SetZeroPotMode, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, PhItem_PotEzeroDialog, &PhValue, SetpH, NoProc_ModDialogUt);
  // Each radio is bound to its RadioOn byte, which SyncRadios keeps in step with the mode flags.
  FillProcField_ModDialogUt(D, ManualItem_PotEzeroDialog, &RadioOn[ManualItem_PotEzeroDialog], SetZeroPotMode,
                            NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, RefPotItem_PotEzeroDialog, &RadioOn[RefPotItem_PotEzeroDialog], SetRelativePotMode,
                            NoProc_ModDialogUt);
  for (int32_t item : {NormalHItem_PotEzeroDialog, RelativeHItem_PotEzeroDialog})
    FillProcField_ModDialogUt(D, item, &RadioOn[item], SetHElectrode, NoProc_ModDialogUt);
  for (int32_t row = 0; row < Electrodes_PotEzeroDialog; ++row) {
    const int32_t item = RadioItem(row);
    FillProcField_ModDialogUt(D, item, &RadioOn[item], SetRefElectrodeType, NoProc_ModDialogUt);
    // Clicking a row's concentration, potential or name also picks that row.
    for (int32_t k = 1; k <= 3; ++k) FillProcField_ModDialogUt(D, item + k, nullptr, SetRefElectrodeType,
                                                               NoProc_ModDialogUt);
  }
  FillProcField_ModDialogUt(D, UserPotItem_PotEzeroDialog, &UserPotValue, SetRefElectrodeType, NoProc_ModDialogUt);
  // The limit is one less than the buffer so that the terminator fits.
  FillEdittextField_ModDialogUt(D, UserNameItem_PotEzeroDialog, UserName, int32_t(sizeof UserName) - 1);
  // Return triggers Done and Escape triggers Cancel.
  SetCommandKey_ModDialogUt(D, DoneItem_PotEzeroDialog, 2, char(13), 0, true, true);
  SetCommandKey_ModDialogUt(D, CancelItem_PotEzeroDialog, 2, char(27), 0, true, true);
  // Only the activate, hide and broadcast procs are replaced; the others are passed back as they
  // are.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, D->deactivateProc, D->beforeFilter, D->refusedFilter,
                     D->afterFilter, D->drawProc, HideDialog, BroadcastCall, D->executeGuard);
  // The items start out showing the stored values.
  SetDefaults();
}

}  // namespace

// Resets the record and mode flags, and registers this module's entry points with the hooks other
// modules call.
void InitModule_PotEzeroDialog() {
  ClearRecord_ModDialogUt(&Dialog_PotEzeroDialog);
  EzeroMode_PotEzeroDialog = 0;
  RelativeMode_PotEzeroDialog = false;
  RefElectrode_PotEzeroDialog = 0;
  Hook_InitDialog_PotEzeroDialog = InitDialog_PotEzeroDialog;
  Hook_Shutdown_PotEzeroDialog = Shutdown_PotEzeroDialog;
  Hook_Dialog_PotEzeroDialog = &Dialog_PotEzeroDialog;
  Hook_Show_PotEzeroDialog = Show_PotEzeroDialog;
  Hook_CopyToZ7States_PotEzeroDialog = CopyToZ7States_PotEzeroDialog;
}

bool InitDialog_PotEzeroDialog() {
  // A dialog that is already open is left as it is, and the call returns true at once.
  if (D->isOpen) return true;
  constexpr int32_t left = 30, top = 48, width = 486, height = 610;
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_PotEzeroDialog, false, true, "Zero Potential (E-zero)", "Ezero",
                                    s.DialogFont, s.DialogFontSize, LastItem_PotEzeroDialog, left, top + height,
                                    width, height, 0))
    return false;
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateMenus, false, true, false, false, false, "Z")) return false;
  FillProcs();
  CheckAllValues_ModDialogUt(D);
  // When all dialogs are to be written, this one is stored under "Ezero".
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Ezero");
  return true;
}

void Show_PotEzeroDialog() {
  // When switching is not allowed, the call only beeps.
  if (!Hook_AllowToSwitch_WindowSwitch()) {
    Beep_Alert();
    return;
  }
  if (!D->isOpen) {
    Beep_Alert();
    OK_Alert("E-zero Dialog not initialized!");
    return;
  }
  // Each showing starts from the stored values.
  SetDefaults();
  UpdateValues_ModDialog(D);
  Show_ModDialog(D);
  BringToFront_ModDialog(D);
}

void Shutdown_PotEzeroDialog() { Shutdown_ModDialog(&Dialog_PotEzeroDialog); }

void DecodeRefElectrode_PotEzeroDialog(int32_t index, StringRef text) {
  // Clearing first means an index that matches no case leaves the text empty; 11 gives row 9's
  // name and 12 gives "User Defined".
  Clear_Strings(text);
  if (index >= 0 && index < UserElectrode_PotEzeroDialog) {
    Assign_Strings(text, Ref(Electrodes[index].name));
    return;
  }
  switch (index) {
    case UserElectrode_PotEzeroDialog: {
      const PotSettings& p = PotState_PotBase;
      // The dialog shows an unnamed electrode with its placeholder; the name
      // stands for the electrode only once the user gave one.
      if (p.UserRefElectrodeName[0] != '\0' && !Equal_Strings(p.UserRefElectrodeName, UserDefaultName))
        Assign_Strings(text, p.UserRefElectrodeName);
      else
        Assign_Strings(text, "User Defined");
      break;
    }
    case 11: Assign_Strings(text, Ref(Electrodes[9].name)); break;
    case 12: Assign_Strings(text, "User Defined"); break;
    default: break;
  }
}

void EzeroToComment_PotEzeroDialog() {
  // Replaces the series comment rather than appending to it, writing the mode prefix and then the
  // electrode name; the electrode is named in manual mode as well.
  if (!PotState_PotBase.AddEzeroToComment) return;
  const ZentoState& s = State_ZentoTypes;
  char* comment = State_StimBase.SeriesComment;
  // Capacity is one less than the buffer, leaving room for the terminator.
  StringRef text(comment, int32_t(sizeof State_StimBase.SeriesComment) - 1);
  Assign_Strings(text, s.EZeroMode == 1 ? "Ref.Pot., " : "Zero.Pot, ");
  char name[48];
  DecodeRefElectrode_PotEzeroDialog(s.RefElectrode, name);
  Concat_Strings(text, name);
  Hook_UpdateComment_ControlDialog();
}

void CopyToZ7States_PotEzeroDialog() {
  const PotSettings& p = PotState_PotBase;
  // Copies into the active state and the first two stored states, then calls the PotDialog title
  // hook.
  for (ZentoState* s : {&State_ZentoTypes, &States_ZentoTypes[0], &States_ZentoTypes[1]}) {
    s->EZero = p.EZero;
    s->PH = p.PH;
    s->RefElectrode = p.RefElectrode;
    s->EZeroMode = p.EZeroMode;
    s->RelativeMode = p.RelativeMode;
  }
  Hook_ResetOsciTitle_PotDialog();
}
