// Cell and amplifier modes, the control amplifier's bandwidth, the initial
// value with its densities, the Zento 80 current bandwidth and "Break +
// Standby" of the potentiostat window.

#include <algorithm>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "amplifier/PotAuto.h"
#include "amplifier/Z8Ampl.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "runtime/TermIO.h"

using namespace potdialog;

namespace {

// Default target of Hook_StopSeq_ProtRun, so StopAndStandby_PotDialog can call the hook
// unconditionally even when nothing else has been installed.
void NoStop() {}

// Written to the terminal when a cell-mode switch on a Zento 70 or Zento 5x reports failure.
constexpr char ManualStandbyAlert[] = "  ## Manual Standby Switch is ON ! ##  ";

// Entries of the control-bandwidth list (item 80) per type family.
constexpr int32_t Zento70BandwidthEntries = 10;
// Maps a stored control-bandwidth code to a list index. Worked cases: on a Zento 5x code 9 clamps
// to index 7. On a Zento 70 code 8 gives index 9 and code 0 gives index 1. On the remaining types
// code 3 gives index 4, and codes 7 and 8 both give index 8.
constexpr int32_t Zento80BandwidthEntries = 9;
constexpr int32_t Zento5xBandwidthEntries = 8;

// The list index of a control-bandwidth code. Code 9 is 10 Hz (30 Hz on the
// Zento 80), first in the list; code 8 is the maximal bandwidth, last.
int32_t BandwidthCodeToIndex(int32_t code) {
  if (IsZento5x()) return std::clamp(code, 0, Zento5xBandwidthEntries - 1);
  if (code == 9) return 0;
  if (IsZento70()) return std::clamp(code + 1, 0, Zento70BandwidthEntries - 1);
  // Without the 300 kHz entry codes 7 and 8 both show "Max".
  return code >= 7 ? Zento80BandwidthEntries - 1 : std::max(code + 1, 0);
}

// Inverse of BandwidthCodeToIndex. Index 0 or less gives code 9 except on a Zento 5x, where
// indexes map straight to codes clamped to 0..7. Example: on the Zento 80 list, index 8 gives code
// 8 and index 7 gives code 6, so code 7 never comes back from a list choice.
int32_t BandwidthIndexToCode(int32_t index) {
  if (IsZento5x()) return std::clamp(index, 0, Zento5xBandwidthEntries - 1);
  if (index <= 0) return 9;
  if (IsZento70()) return std::min(index, Zento70BandwidthEntries - 1) - 1;
  return index >= Zento80BandwidthEntries - 1 ? 8 : index - 1;
}

// The configuration's electrode area; an area of 0 or less (a stored
// configuration can hold one) leaves the values undivided.
double AreaFactor() {
  // Example: a value of 0.5 divides densities by 0.5. A value of 0 or -1 gives 1.0, which avoids a
  // division by zero or a sign flip.
  const double area = Settings_Setup.SealResistance.value;
  return area > 0.0 ? area : 1.0;
}

// The amplifier's state of the first (disk) or second (ring) amplifier: the
// active one is the live state, the other its copy.
const ZentoState& StateOf(int32_t amplifier) {
  // Any amplifier number other than 1 reads entry 0 of the stored copies.
  return S().AmplIndex == amplifier ? S() : States_ZentoTypes[amplifier == 1 ? 1 : 0];
}

// The list entry (Zento 51 / 52 lists) of an amplifier's modes.
int32_t ModesToListIndex(const ZentoState& s) {
  // Inverse of SetListModes_PotDialog's entries. Cell on and galvanostatic gives 3, cell on and
  // potentiostatic gives 2, open circuit (cell mode 2) gives 1. Any other cell mode, standby (1)
  // included, gives 0.
  switch (s.CellMode) {
    case 0: return s.AmplMode == 1 ? 3 : 2;
    case 2: return 1;
    default: return 0;
  }
}

// The list handlers act only in selection mode 3. In any other mode they return without touching
// the amplifier, for example mode 1, while the popup is still open.
bool ListChoiceComplete() { return GetSelectionMode_ModDialog() == 3; }

// The electrode area is a number field that the I/O controls frame (their
// frame tells where the area comes from).
void DrawElectrodeArea(int32_t item) {
  // The item is drawn first and then framed, so the frame is not painted over by the field.
  DrawDragItem_ModDialogIcons(item);
  Hook_FrameElectrodeArea_IOControls();
}

}  // namespace

// Replaceable from outside. Its default, NoStop, makes a call before installation a no-op.
void (*Hook_StopSeq_ProtRun)() = NoStop;

// ---------------------------------------------------------------------------
// Cell and amplifier mode.

bool SetAmplCellMode_PotDialog(int32_t cellMode, int32_t amplMode) {
  // Returns TRUE only when the driver accepted the switch. On success the oscilloscope title is
  // reset. The local Zento 80 and the uncontrolled types send nothing and return FALSE.
  bool result = false;
  switch (Type()) {
    case Zento80Remote: result = SetCellMode_Z8Ampl(cellMode); break;
    case Zento80Local: result = false; break;
    case Zento70Usb:
    case Zento70:
      // The window's cell items are refreshed even on failure, so they show the modes the driver
      // reads back rather than the requested ones.
      result = SetCellModes_Z7Panel(cellMode);
      UpdateCellModes_PotDialog();
      if (!result) WriteAlertLine_TermIO(ManualStandbyAlert);
      break;
    case Zento5x:
      // The Kova 6 board takes both modes from the state in one call and always counts as success.
      if (Kova6Active()) {
        S().CellMode = uint8_t(cellMode);
        S().AmplMode = uint8_t(amplMode);
        SetAmplMode_Pot58();
        result = true;
      } else {
        // The amplifier mode goes first. An active subtraction is switched off before the mode
        // changes. The cell mode is sent only when it differs, and an unchanged cell counts as
        // success.
        if (amplMode != S().AmplMode) {
          if (S().Z5.SubtractionActive) SetSubtractionActive_Z5Panel(false);
          SetAmplMode_Z5Panel(uint8_t(amplMode));
        }
        result = cellMode != S().CellMode ? SetCellModes_Z5Panel(uint8_t(cellMode)) : true;
      }
      // Runs whether or not the switch succeeded, so the holding value and units follow the
      // amplifier mode already written.
      ActivateAmplMode_PotDialog();
      UpdateCellModes_PotDialog();
      if (!result) WriteAlertLine_TermIO(ManualStandbyAlert);
      break;
    default: result = false; break;
  }
  if (result) ResetOsciTitle_PotDialog();
  return result;
}

// Cell mode 0 (cell on), keeping the present amplifier mode.
void SetCellMode_PotDialog() { SetAmplCellMode_PotDialog(0, S().AmplMode); }

// Cell mode 2 (open circuit), keeping the present amplifier mode.
void SetOCPMode_PotDialog() { SetAmplCellMode_PotDialog(2, S().AmplMode); }

// Cell mode 1 (standby). With the window closed nothing is switched.
void SetStandbyMode_PotDialog() {
  if (!WindowOpen_PotDialog()) return;
  SetAmplCellMode_PotDialog(1, S().AmplMode);
}

// List entries: 0 standby/potentiostatic, 1 open circuit, 2 cell/potentiostatic, 3
// cell/galvanostatic. Open circuit is galvanostatic on the Kova 6 board. An unknown index re-sends
// the present modes.
void SetListModes_PotDialog(int32_t index) {
  if (Tracking()) return;
  int32_t cell = S().CellMode;
  int32_t mode = S().AmplMode;
  switch (index) {
    case 0: cell = 1; mode = 0; break;
    case 1: cell = 2; mode = Kova6Active() ? 1 : 0; break;
    case 2: cell = 0; mode = 0; break;
    case 3: cell = 0; mode = 1; break;
    default: break;
  }
  SetAmplCellMode_PotDialog(cell, mode);
}

void potdialog::SetZento51Modes() {
  if (!ListChoiceComplete()) return;
  // The active amplifier is switched before the modes are applied, so the list always acts on the
  // first amplifier.
  const int32_t index = int32_t(Value(ModeList1Item_PotDialog));
  if (S().AmplIndex != 0) SetActiveAmpl_PotDialog(0);
  SetListModes_PotDialog(index);
}

void potdialog::SetZento52Modes() {
  if (!ListChoiceComplete()) return;
  // Same as SetZento51Modes, but for the second amplifier and its list.
  const int32_t index = int32_t(Value(ModeList2Item_PotDialog));
  if (S().AmplIndex != 1) SetActiveAmpl_PotDialog(1);
  SetListModes_PotDialog(index);
}

void potdialog::SetZento58Modes() {
  if (!ListChoiceComplete()) return;
  // Board entries 0, 1 and 2 become list indexes 1, 2 and 3: open circuit, cell/potentiostatic and
  // cell/galvanostatic.
  const int32_t index = int32_t(Value(ModeList2Item_PotDialog));
  if (S().AmplIndex != 1) SetActiveAmpl_PotDialog(1);
  // The board's list has no standby entry.
  SetListModes_PotDialog(index + 1);
}

// StateOf lets the list show the first amplifier's modes even while the second is active.
void potdialog::UpdateZento51Modes() { SetValue(ModeList1Item_PotDialog, ModesToListIndex(StateOf(0))); }

// Shows the second amplifier's modes, also while the first is active.
void potdialog::UpdateZento52Modes() { SetValue(ModeList2Item_PotDialog, ModesToListIndex(StateOf(1))); }

// Open circuit gives 0, galvanostatic gives 2, anything else gives 1. A board in standby therefore
// shows as potentiostatic, since the list has no standby entry.
void potdialog::UpdateZento58Modes() {
  const ZentoState& board = StateOf(1);
  SetValue(ModeList2Item_PotDialog, board.CellMode == 2 ? 0 : board.AmplMode == 1 ? 2 : 1);
}

void UpdateCellModes_PotDialog() {
  // Reads the modes back from the driver before anything is enabled or redrawn, so the items show
  // the instrument's state.
  GetCellModes_PotDialog();
  // A cell that left standby (or went to it) offers "Set" (or not) at once,
  // not only after the next change of the amplifier mode.
  EnableOCPSet();
  // The Zento 5x shows modes in lists with per-amplifier "Set" buttons. Every other type uses
  // three cell switches.
  if (!IsZento5x()) {
    Redraw(CellItem_PotDialog);
    Redraw(StandbyItem_PotDialog);
    Redraw(OCPItem_PotDialog);
  } else {
    Redraw(ModeList1Item_PotDialog);
    if (HasSecond()) {
      Redraw(ModeList2Item_PotDialog);
      Redraw(OCPSet2Item_PotDialog);
    }
    Redraw(OCPSetItem_PotDialog);
  }
  Redraw(UCellItem);
  Redraw(ICellItem);
  // Only the remote Zento 80 redraws the external-input item on a mode change.
  if (Type() == Zento80Remote) Redraw(ExtInputItem_PotDialog);
}

void SetAmplMode_PotDialog() {
  if (!WindowOpen_PotDialog() || Tracking()) return;
  // A list value of 1 means galvanostatic. Any other value means potentiostatic.
  const uint8_t mode = Value(AmplModeItem_PotDialog) == 1.0 ? 1 : 0;
  // The change is worked out before the state is overwritten; it decides whether the Zento 5x
  // subtraction must be switched off.
  const bool changed = mode != S().AmplMode;
  S().AmplMode = mode;
  // Types without a case keep the new mode only in the state and send nothing.
  switch (Type()) {
    case Zento5x:
      if (!Kova6Active()) {
        if (changed && S().Z5.SubtractionActive) SetSubtractionActive_Z5Panel(false);
        SetAmplMode_Z5Panel(mode);
      } else {
        SetAmplMode_Pot58();
      }
      ActivateAmplMode_PotDialog();
      break;
    case Zento70Usb:
    case Zento70:
      SetAmplMode_Z7Panel(mode);
      ActivateAmplMode_PotDialog();
      break;
    case Zento80Remote:
      // The instrument's reply activates the mode.
      SetAmplMode_Z8Ampl(mode);
      break;
    default: break;
  }
}

void potdialog::UpdateAmplMode() { SetValue(AmplModeItem_PotDialog, S().AmplMode == 1 ? 1.0 : 0.0); }

void ActivateAmplMode_PotDialog() {
  if (!WindowOpen_PotDialog()) return;
  // Program mode 4 (galvanostatic) takes IInitial as the holding value, and mode 3 takes EInitial.
  // SavedHolding is set to the same value. The initial-value field becomes the current item before
  // the window is reconfigured.
  ProgramState& p = State_StimBase;
  if (S().AmplMode == 1) {
    p.AmplifierMode = 4;
    p.HoldingPotential = S().IInitial;
  } else {
    p.AmplifierMode = 3;
    p.HoldingPotential = S().EInitial;
  }
  p.SavedHolding = p.HoldingPotential;
  Dialog_PotBase.currentItem = InitUItem_PotDialog;
  ConfigureMode_PotDialog(true);
  SetVHold_Amplifier();
  UpdateCellModes_PotDialog();
  // After a return to potentiostatic mode on the Zento 5x, the stimulus range is reapplied when
  // the output gain no longer matches the stimulus input scale.
  if (IsZento5x() && !Kova6Active() && S().AmplMode == 0 && S().Z5.VoltOutAmplGain != S().Z5.StimInScale)
    SetStimRange_PotDialog();
}

// The open-circuit potential can be taken only from a potentiostat that is not in standby.
void potdialog::EnableOCPSet() {
  // Potentiostatic and not in standby (cell mode 1). With two Zento 5x amplifiers each button
  // follows its own amplifier's stored state.
  auto canTakeOCP = [](const ZentoState& s) { return s.AmplMode == 0 && s.CellMode != 1; };
  if (IsZento5x() && HasSecond()) {
    Enable(OCPSetItem_PotDialog, canTakeOCP(StateOf(0)));
    Enable(OCPSet2Item_PotDialog, canTakeOCP(StateOf(1)));
  } else {
    Enable(OCPSetItem_PotDialog, canTakeOCP(S()));
  }
}

void ConfigureMode_PotDialog(bool redraw) {
  // Limits and units are refilled first, so the values set below land in fields with the new
  // mode's units.
  SetEinitLimits_PotDialog();
  const bool galvanostatic = S().AmplMode == 1;
  if (!galvanostatic) {
    State_StimBase.AmplifierMode = 3;
    SetLabel(InitUHItem_PotDialog, "E-initial");
    // Potentiostatic mode has no initial density, so the field is zeroed. The Zento 5x dc field is
    // cleared in both modes.
    SetValue(InitDensityItem_PotDialog, 0.0);
    if (IsZento5x()) {
      SetLabel(IdcHItem_PotDialog, "I-dc");
      SetValue(IdcItem_PotDialog, 0.0);
    }
  } else {
    State_StimBase.AmplifierMode = 4;
    SetLabel(InitUHItem_PotDialog, "I-initial");
    if (IsZento5x()) {
      SetLabel(IdcHItem_PotDialog, "E-dc");
      SetValue(IdcItem_PotDialog, 0.0);
    }
  }
  Enable(InitDensityItem_PotDialog, galvanostatic);
  EnableOCPSet();
  // On the other types the stimulus range can be chosen only for the first amplifier in
  // potentiostatic mode.
  if (!IsZento5x()) Enable(StimRangeItem_PotDialog, !galvanostatic && S().AmplIndex == 0);
  // Clips the holding value to the new mode's output, then rescales the current display and the
  // converter values.
  ClipOutput_PotDialog(State_StimBase.HoldingPotential);
  UpdateICellScaling_PotDialog();
  UpdateAdcAndDacValues_Amplifier();
  // The whole dialog is updated only when asked for and the window is open. The debug hook runs
  // either way.
  if (redraw && WindowOpen_PotDialog()) Update_ModDialog(&Dialog_PotBase);
  Hook_Update_PotDebug();
}

void SetEinitLimits_PotDialog() {
  double m = 0.0;
  // The maximal output m comes from the board, the Zento 5x panel, or, for every other type, the
  // Zento 70 panel.
  if (Kova6Active())
    m = MaxOutput_Pot58();
  else if (IsZento5x())
    m = MaxOutput_Z5Panel();
  else
    m = MaxOutput_Z7Panel();
  DialogRecord* d = &Dialog_PotBase;
  constexpr uint8_t Fixed = 1;
  constexpr uint8_t Engineering = 3;
  constexpr uint8_t ZeroIsNumber = 0;
  // Galvanostatic: the initial value is in amperes from -50 to 50. The Zento 5x dc and subtraction
  // fields then take volts from -m to m.
  if (S().AmplMode == 1) {
    FillDragField_ModDialogUt(d, InitUItem_PotDialog, " A", Engineering, LongRealValue, 7, 7, 1e-12, -50.0, 50.0, 1.0,
                              true, ZeroIsNumber);
    if (IsZento5x()) {
      for (int32_t item : {IdcItem_PotDialog, SubtractionValueItem_PotDialog})
        FillDragField_ModDialogUt(d, item, " V", Engineering, LongRealValue, 7, 7, 1e-06, -m, m, 1.0, true,
                                  ZeroIsNumber);
    }
  } else if (IsZento5x()) {
    // Potentiostatic Zento 5x: the initial value is in volts bounded by ±m, and the dc and
    // subtraction fields switch to amperes from -50 to 50.
    FillDragField_ModDialogUt(d, InitUItem_PotDialog, " V", Engineering, LongRealValue, 7, 7, 1e-06, -m, m, 1.0, true,
                              ZeroIsNumber);
    for (int32_t item : {IdcItem_PotDialog, SubtractionValueItem_PotDialog})
      FillDragField_ModDialogUt(d, item, " A", Engineering, LongRealValue, 7, 7, 1e-06, -50.0, 50.0, 1.0, true,
                                ZeroIsNumber);
  } else {
    // Other types in potentiostatic mode: volts in fixed format, bounded by ±m.
    FillDragField_ModDialogUt(d, InitUItem_PotDialog, " V", Fixed, LongRealValue, 9, 3, 0.001, -m, m, 1.0, false,
                              ZeroIsNumber);
  }
}

// ---------------------------------------------------------------------------
// Control bandwidth.

void potdialog::SetControlBandwidth() {
  // The list index is turned into the driver's code. Example: Zento 70 index 0 sends code 9.
  const int32_t code = BandwidthIndexToCode(int32_t(Value(CtrlBandwItem_PotDialog)));
  switch (Type()) {
    case Zento70Usb:
    case Zento70: SetControlBandwidth_Z7Panel(code); break;
    case Zento80Remote: SetControlBandwidth_Z8Ampl(code); break;
    case Zento5x:
      // With the Kova 6 board active nothing is sent.
      if (!Kova6Active()) SetControlBandwidth_Z5Panel(uint8_t(code));
      break;
    default: break;  // the local Zento 80 and the uncontrolled models are set by hand
  }
}

void potdialog::UpdateControlBandwidth() {
  if (IsZento5x()) {
    // With the Kova 6 board active the list is left as it is. All other types, the Zento 80
    // included, read the Zento 70 field.
    if (!Kova6Active()) SetValue(CtrlBandwItem_PotDialog, BandwidthCodeToIndex(S().Z5.ControlBandwidth5));
    return;
  }
  SetValue(CtrlBandwItem_PotDialog, BandwidthCodeToIndex(S().Z7.ControlBandwidth));
}

// ---------------------------------------------------------------------------
// Initial value and densities.

void SetInitialPotential_PotDialog() {
  // The holding value is clipped before it goes to the amplifier, so a value beyond the output is
  // never sent.
  ClipOutput_PotDialog(State_StimBase.HoldingPotential);
  SetVHold_Amplifier();
}

void potdialog::DoSetInitialPotential() {
  SetInitialPotential_PotDialog();
  // An active Zento 5x subtraction is measured again at the new initial value.
  if (IsZento5x() && S().Z5.SubtractionActive) Z5AutoSubtraction();
}

void UpdateInitDensity_PotDialog() {
  if (!IsZentoAmpl_PotDialog()) return;
  // Example: a holding current of 0.002 A on an area of 0.5 shows a density of 0.004.
  SetValue(InitDensityItem_PotDialog, State_StimBase.HoldingPotential / AreaFactor());
  Redraw(InitDensityItem_PotDialog);
}

void potdialog::SetInitDensity() {
  // Only galvanostatic mode has an initial density. Example: density 0.004 on area 0.5 sets a
  // holding value of 0.002.
  if (S().AmplMode != 1) return;
  State_StimBase.HoldingPotential = AreaFactor() * Value(InitDensityItem_PotDialog);
  DoSetInitialPotential();
  Redraw(InitUItem_PotDialog);
}

void potdialog::UpdateCurrentDensity() {
  // Not overwritten while the user is still choosing in the density item itself.
  if (Tracking() && GetActiveItem_ModDialog(&Dialog_PotBase) == IDensityItem_PotDialog) return;
  // Range factor: 10 by default and for the Kova 6 board. The Zento 5x uses 1 in range 0 and 5
  // otherwise. Range 0 gives 2 on the Zento 70 and Zento 80, range 12 gives 2 on the Zento 80 and
  // range 13 gives 5.
  double factor = 10.0;
  if (IsZento5x() && !Kova6Active()) {
    factor = S().Z5.CurrentRange5 == 0 ? 1.0 : 5.0;
  } else if (IsZento70()) {
    if (S().Z7.CurrentRange == 0) factor = 2.0;
  } else if (IsZento80()) {
    if (S().Z7.CurrentRange == 0 || S().Z7.CurrentRange == 12) factor = 2.0;
    if (S().Z7.CurrentRange == 13) factor = 5.0;
  }
  // Example: gain 0.001 with factor 10 on area 2 shows a density of 0.005.
  SetValue(IDensityItem_PotDialog, Settings_Setup.IGain.value * factor / AreaFactor());
}

int32_t potdialog::GetIRangeItem() { return Kova6Active() ? Pot58IRangeItem : IRangeItem_PotDialog; }

// Acts only on a list item. Example: density 0.001 on area 1 looks up gain 0.00089, and the chosen
// entry is then applied as the current range.
void potdialog::SetIDensity() {
  if (Tracking()) return;
  const int32_t item = GetIRangeItem();
  const DialogItem* it = Item(item);
  if (it == nullptr || it->kind != List_ItemKind) return;
  // A little below the density's range, so that the density itself stays inside it.
  SetValue(item, GainToEnum(AreaFactor() * Value(IDensityItem_PotDialog) * 0.89));
  SetCurrentRange_PotDialog();
}

void UpdateCurrentRange_PotDialog() {
  const double gain = S().CurrentGain;
  // The list shows 1/CurrentGain. A gain of 0 or less leaves the entry unchanged, but the resync
  // still runs.
  if (gain > 0.0) SetValue(GetIRangeItem(), GainToEnum(1.0 / gain));
  ResyncCurrentRange_PotDialog();
}

// ---------------------------------------------------------------------------
// Zento 80 current bandwidth (item 87 of types 5 to 8).

void potdialog::GetZ8CurrBandwidth() {
  if (Type() == Generic) return;
  const double b = S().CurrentBandwidth;
  // Each decade's threshold lies at 1.1 times its value, so a bandwidth slightly off a nominal
  // step keeps that step. Example: 1050 Hz gives index 2 (1000 Hz), 1200 Hz gives index 3.
  const int32_t index = b < 11.0 ? 0 : b < 110.0 ? 1 : b < 1100.0 ? 2 : b < 11000.0 ? 3 : b < 110000.0 ? 4 : 5;
  SetValue(IFilterItem_PotDialog, index);
}

void potdialog::SetZ8CurrBandwidth() {
  constexpr double Bandwidths[] = {10.0, 100.0, 1000.0, 10000.0, 100000.0, 1e6};
  // The index is clamped to the table, so a stray list value still sends one of the six
  // bandwidths. The state is written before it is sent.
  const int32_t index = std::clamp(int32_t(Value(IFilterItem_PotDialog)), 0, 5);
  S().CurrentBandwidth = Bandwidths[index];
  SetCurrBandwidth_Z8Ampl(S().CurrentBandwidth);
}

// ---------------------------------------------------------------------------
// Break and standby.

void StopAndStandby_PotDialog() {
  // The break and the sequence stop come first, so no running stimulus drives the cell while it is
  // switched.
  Hook_SetBreak_ControlDialog();
  Hook_StopSeq_ProtRun();
  // Types other than the Zento 5x go through SetStandbyMode_PotDialog, which needs the window to
  // be open.
  if (!IsZento5x()) {
    SetStandbyMode_PotDialog();
    return;
  }
  // The Kova 6 board has no standby: it is set to a potentiostatic cell at 0 V instead.
  if (Kova6Active()) {
    S().EInitial = 0.0;
    SetAmplCellMode_PotDialog(0, 0);
  } else {
    SetAmplCellMode_PotDialog(1, 0);
  }
  if (!HasSecond()) return;
  if (Kova6Active()) {
    S().EInitial = 0.0;
    // The holding value is zeroed only in potentiostatic mode, where it is a potential.
    if (S().AmplMode == 0) State_StimBase.HoldingPotential = 0.0;
    SetVHold_Amplifier();
  }
  // The other amplifier goes to standby as well (the Kova 6 board to 0 V),
  // in the driver only: the window keeps showing the active one, whose
  // holding value the other's mode change must not leave behind.
  ProgramState& p = State_StimBase;
  // The program state is saved because switching the other amplifier rewrites it through
  // ActivateAmplMode_PotDialog.
  const double holding = p.HoldingPotential;
  const double savedHolding = p.SavedHolding;
  const uint8_t holdingMode = p.AmplifierMode;
  // Any AmplIndex other than 1 counts as the first amplifier.
  const int32_t previous = S().AmplIndex == 1 ? 1 : 0;
  const int32_t other = 1 - previous;
  SetActiveAmpl_Z5Panel(other);
  // The board's state is written directly and sent in one call, as in SetAmplCellMode_PotDialog.
  if (other == 1 && Kova6Present()) {
    S().CellMode = 0;
    S().AmplMode = 0;
    S().EInitial = 0.0;
    SetAmplMode_Pot58();
  } else {
    if (S().Z5.SubtractionActive) SetSubtractionActive_Z5Panel(false);
    SetAmplCellMode_PotDialog(1, 0);
  }
  // The driver is switched back before the saved values are restored, so the restore is not
  // overwritten.
  SetActiveAmpl_Z5Panel(previous);
  p.HoldingPotential = holding;
  p.SavedHolding = savedHolding;
  p.AmplifierMode = holdingMode;
  if (WindowOpen_PotDialog()) {
    ConfigureMode_PotDialog(true);
    UpdateCellModes_PotDialog();
  }
}

// A null title resets the oscilloscope window's title.
void ResetOsciTitle_PotDialog() { Hook_SetTitle_OsciDialog(nullptr); }

// Replaces the hook pointers with this file's handlers. Calls made through them before this runs
// reach whatever they held before.
void potdialog::InstallModeHooks() {
  Hook_ResetOsciTitle_PotDialog = ResetOsciTitle_PotDialog;
  Hook_UpdateCellModes_PotDialog = UpdateCellModes_PotDialog;
  Hook_ActivateAmplMode_PotDialog = ActivateAmplMode_PotDialog;
  Hook_SetStandbyMode_PotDialog = SetStandbyMode_PotDialog;
  Hook_SetAmplCellMode_PotDialog = SetAmplCellMode_PotDialog;
  Hook_UpdateCurrentRange_PotDialog = UpdateCurrentRange_PotDialog;
  Hook_SetOCPMode_PotDialog = SetOCPMode_PotDialog;
  Hook_SetAmplMode_PotDialog = SetAmplMode_PotDialog;
  Hook_SetListModes_PotDialog = SetListModes_PotDialog;
  Hook_SetInitialPotential_PotDialog = SetInitialPotential_PotDialog;
  Hook_SetEinitLimits_PotDialog = SetEinitLimits_PotDialog;
  Hook_StopAndStandby_PotDialog = StopAndStandby_PotDialog;
  // Stimulus range and electrode area.
  Hook_DoSetStimRange_PotDialog = DoSetStimRange_PotDialog;
  Hook_SetStimRange_PotDialog = SetStimRange_PotDialog;
  Hook_UpdateElectrodeArea_PotDialog = UpdateElectrodeArea_PotDialog;
  Hook_SetElectrodArea_PotDialog = SetElectrodArea_PotDialog;
  // Open-circuit potential and the active amplifier.
  Hook_MeasureOCP_PotDialog = MeasureOCP_PotDialog;
  Hook_SetOCP_PotDialog = SetOCP_PotDialog;
  Hook_SetDiskAmpl_PotDialog = SetDiskAmpl_PotDialog;
  Hook_SetRingAmpl_PotDialog = SetRingAmpl_PotDialog;
  Hook_SecondAmplifier_PotDialog = SecondAmplifier_PotDialog;
}

// ---------------------------------------------------------------------------
// The rows of the handler table for the items these handlers serve.

std::vector<HandlerRow> potdialog::ModeHandlerRows() {
  // The Kova 6 board's presence is read once here, so it fixes which handlers the second mode list
  // gets in this table.
  ZentoState& z = State_ZentoTypes;
  ConfigurationRecord& c = Settings_Setup;
  constexpr uint16_t Zento5xType = TypeBit(Zento5x);
  constexpr uint16_t CellSwitchTypes = Zento70Types | Zento80Types;
  const bool board = Kova6Present();
  // An item may have several rows for disjoint families. The mode switch, for example, keeps its
  // own value on the controlled types but is bound to the mode in the state on the uncontrolled
  // ones.
  std::vector<HandlerRow> rows = {
      {InitUItem_PotDialog, AllTypes, &State_StimBase.HoldingPotential, DoSetInitialPotential,
       UpdateInitDensity_PotDialog, nullptr},
      {AmplModeItem_PotDialog, Zento70Types | Zento80Types, nullptr, SetAmplMode_PotDialog, UpdateAmplMode, nullptr},
      {AmplModeItem_PotDialog, Uncontrolled, &z.AmplMode, SetAmplMode_PotDialog, UpdateAmplMode, nullptr},
      {Amplifier1Item_PotDialog, AllTypes, nullptr, SetDiskAmpl_PotDialog, UpdateActiveAmpl, nullptr},
      {Amplifier2Item_PotDialog, AllTypes, nullptr, SetRingAmpl_PotDialog, UpdateActiveAmpl, nullptr},
      {InitDensityItem_PotDialog, AllTypes, nullptr, SetInitDensity, nullptr, nullptr},
      {OCPSetItem_PotDialog, AllTypes, nullptr, MeasureOCP1, nullptr, nullptr},
      // The range field keeps its own value, also the generic potentiostat's gain: the
      // resync takes it into the configuration unless that gain is measured on an input.
      {IRangeItem_PotDialog, AllTypes, nullptr, SetCurrentRange_PotDialog, nullptr, nullptr},
      {CtrlBandwItem_PotDialog, AllTypes, nullptr, SetControlBandwidth, UpdateControlBandwidth, nullptr},
      {ElectrAreaItem_PotDialog, AllTypes, &c.SealResistance.value, SetElectrodArea_PotDialog, nullptr,
       DrawElectrodeArea},
      {CellItem_PotDialog, CellSwitchTypes, nullptr, SetCellMode_PotDialog, nullptr, nullptr},
      {StandbyItem_PotDialog, CellSwitchTypes, nullptr, SetStandbyMode_PotDialog, nullptr, nullptr},
      {OCPItem_PotDialog, CellSwitchTypes, nullptr, SetOCPMode_PotDialog, nullptr, DrawOCPItems},
      {OCPSet2Item_PotDialog, Zento5xType, nullptr, MeasureOCP2, nullptr, nullptr},
      {ModeList1Item_PotDialog, Zento5xType, nullptr, SetZento51Modes, UpdateZento51Modes, nullptr},
      {StopStandbyItem_PotDialog, Controlled, nullptr, StopAndStandby_PotDialog, nullptr, nullptr},
      {IDensityItem_PotDialog, Controlled, nullptr, SetIDensity, UpdateCurrentDensity, nullptr},
      {IDensityItem_PotDialog, Uncontrolled, nullptr, nullptr, UpdateCurrentDensity, nullptr},
      {AutoFilterItem_PotDialog, Controlled, &c.AutoFilter, SetAutoFilter, nullptr, nullptr},
      {OutVoltBandwItem_PotDialog, Zento5xType, &z.Z5.StimFilter5, SetZ5StimFilter, nullptr, nullptr},
      {IFilterItem_PotDialog, Zento5xType, &z.Z5.CurrentFilter, SetZ5InputBandwidth, nullptr, nullptr},
      {IRCompItem_PotDialog, Zento5xType | Zento70Types, &z.IRCompensation, SetIRCompensation, nullptr, nullptr},
      {IRCompOnItem_PotDialog, Zento5xType | Zento70Types, &z.IRCompOn, ToggleIRCompensation, nullptr, nullptr},
      {ElectrModeItem_PotDialog, Zento5xType, &z.ElectrodeMode, SetZ5ElectrodeMode, nullptr, nullptr},
      {ElectrModeItem_PotDialog, Zento70Types, &z.ElectrodeMode, SetZ7ElectrodeMode, nullptr, nullptr},
      {StimRangeItem_PotDialog, Zento5xType, &z.Z5.VoltOutAmplGain, SetStimRange_PotDialog, nullptr, nullptr},
      {StimRangeItem_PotDialog, Zento70Types, &z.Z7.VoltageRange, SetStimRange_PotDialog, nullptr, nullptr},
      {SubtractionActiveItem_PotDialog, Zento5xType, &z.Z5.SubtractionActive, SetSubtractionActive, nullptr, nullptr},
      {SubtractionValueItem_PotDialog, Zento5xType, &z.Z5.SubtractionValue, SetSubtractionValue,
       UpdateSubtractionValue, nullptr},
      {ExtInputItem_PotDialog, Zento70Types | Zento80Types, &z.Z7.ExternalInput, SetExternalInput, nullptr, nullptr},
      {IFilterRespItem_PotDialog, Zento70Types, &z.Z7.CurrFilterResponse, SetZ7CurrFilterResp, nullptr, nullptr},
      {InVoltBandwItem_PotDialog, Zento70Types, &z.Z7.VoltageFilter, SetZ7VoltageBandwidth, nullptr, nullptr},
      {OutVoltBandwItem_PotDialog, Zento70Types, nullptr, SetZ7StimFilter, UpdateZ7StimFilter, nullptr},
      {IFilterItem_PotDialog, Zento70Types, &z.CurrentBandwidth, SetZ7CurrFilterFreq, SetIFilterLimits_PotDialog,
       nullptr},
      {NotchItem_PotDialog, Zento70Types, &z.Z7.VoltageNotch, SetNotchFilters, nullptr, nullptr},
      {IFilterItem_PotDialog, Zento80Types | TypeBit(Zento25) | TypeBit(Zento24), nullptr, SetZ8CurrBandwidth,
       GetZ8CurrBandwidth, nullptr},
      {ProtAssignItem_PotDialog, AllTypes, nullptr, AssignProtocol, nullptr, nullptr},
  };
  // The second mode list exists only with a second amplifier.
  if (HasSecond())
    rows.push_back({ModeList2Item_PotDialog, Zento5xType, nullptr, board ? SetZento58Modes : SetZento52Modes,
                    board ? UpdateZento58Modes : UpdateZento52Modes, nullptr});
  // The protocol count is clamped. Example: 3 protocols add rows for Protocol0Item_PotDialog + 0
  // to + 2, and a negative count adds none.
  const int32_t n = std::clamp<int32_t>(c.AmplProtocols, 0, MaxProtocols_PotDialog);
  for (int32_t i = 0; i < n; ++i)
    rows.push_back({Protocol0Item_PotDialog + i, AllTypes, nullptr, ExecuteProtocol, nullptr, nullptr});
  // The Zento 80 under local control takes none of these settings from the
  // window; its items keep their values and updates.
  for (const HandlerRow& row : std::vector<HandlerRow>(rows)) {
    if ((row.types & TypeBit(Zento80Local)) == 0) continue;
    switch (row.item) {
      case CellItem_PotDialog:
      case StandbyItem_PotDialog:
      case OCPItem_PotDialog:
      case IRangeItem_PotDialog:
      case IDensityItem_PotDialog:
      case CtrlBandwItem_PotDialog:
      case AmplModeItem_PotDialog:
      case IFilterItem_PotDialog:
      case ExtInputItem_PotDialog:
        // The refusal row keeps the original value, update and draw, so the item still shows the
        // instrument's setting.
        rows.push_back({row.item, TypeBit(Zento80Local), row.value, LocalModeError, row.update, row.draw});
        break;
      default: break;
    }
  }
  return rows;
}

// An absent item is skipped. Only the non-Zento amplifiers lose the density item's action.
void potdialog::FinishModeHandlers() {
  // The uncontrolled models show the range's density but cannot take one.
  if (!IsZentoAmpl_PotDialog())
    if (DialogItem* it = Item(IDensityItem_PotDialog)) it->isExecutable = false;
}
