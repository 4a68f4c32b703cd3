// What the potentiostat window does on every pass of the amplifier monitor:
// the overload watch that blinks "OVER" beside the overloaded amplifier, the
// cell readings E-cell and I-cell, and the charge that the cell current
// carries, integrated per amplifier into anodic and cathodic charge. Also the
// corrections every displayed or stored potential and current goes through
// (current density, potential against E-zero or the open-circuit potential).

#include <cmath>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "daq/Brio.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "runtime/RealTime.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

using namespace potdialog;

constexpr double ReadInterval = 0.1;   // s between two reads of the overload status
constexpr double BlinkInterval = 0.5;  // s between two blink steps of a mark
constexpr uint8_t ShiftKey = 1u << 1;
// The interface's digital input word that carries the Zento 70's status bits.
constexpr int32_t Zento70StatusInput = 16;

// Items whose value changed while nothing was drawn; the next drawing pass
// draws them.
bool Changed[LastItem_PotBase + 1] = {};

void DrawChanged(int32_t item, bool draw) {
  if (!draw || item < 1 || item > LastItem_PotBase || !Changed[item]) return;
  Changed[item] = false;
  Redraw(item);
}

void MarkChanged(int32_t item) {
  if (item >= 1 && item <= LastItem_PotBase && Exists(item)) Changed[item] = true;
}

// Sets a reading's item; marks it changed only when the value differs.
void ShowReading(int32_t item, double value) {
  if (!Exists(item) || Value(item) == value) return;
  SetValue(item, value);
  MarkChanged(item);
}

// The first copy's flag inverted and the second taking its old value: an
// overload display to try without hardware.
void FakeOverload() {
  const bool old = States_ZentoTypes[0].Overload;
  States_ZentoTypes[0].Overload = !old;
  States_ZentoTypes[1].Overload = old;
}

void IsOverload() {
  if (Status_Brio() == Closed_Brio && (KeyDown_ModDialog() & ShiftKey) != 0) {
    FakeOverload();
    return;
  }
  switch (Type()) {
    case 1: GetStatus_Z5Panel(ReadDigital_Brio(State_ZentoTypes.EEPROMPort)); break;
    case 3:
    case 4: Overload_Z7Panel(ReadDigital_Brio(Zento70StatusInput)); break;
    case 5:
    case 6: States_ZentoTypes[0].Overload = State_ZentoTypes.Overload; break;
    default: break;
  }
}

// A mark stays on screen until something is drawn over it: it is made
// visible only for its own drawing, on a box of its back colour.
void DrawMark(int32_t item) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  it->isVisibleItem = true;
  PaintItem_ModDialog(&Dialog_PotBase, item, it->backColor);
  Redraw(item);
  it->isVisibleItem = false;
}

void EraseOverload1() { Redraw(HasSecond() ? Amplifier1Item_PotDialog : IRangeItem_PotDialog); }

void EraseOverload2() { Redraw(Amplifier2Item_PotDialog); }

struct Mark {
  int32_t copy;
  bool& was;
  bool& shown;
  int32_t item;
  void (*erase)();
};

bool CheckMark(const Mark& m, bool timed, double now) {
  if (States_ZentoTypes[m.copy].Overload) {
    if (!m.was) {
      m.was = true;
      m.shown = false;
    } else if (timed && OverloadTime > now) {
      return false;
    }
    if (m.shown) {
      m.shown = false;
      m.erase();
    } else {
      m.shown = true;
      DrawMark(m.item);
    }
    return true;
  }
  if (m.shown) {
    m.shown = false;
    m.erase();
  }
  m.was = false;
  return false;
}

bool CheckOverloadDisk(bool timed, double now) {
  return CheckMark({0, WasOverload1, OverloadShown1, OverloadDiskItem_PotDialog, EraseOverload1}, timed, now);
}

bool CheckOverloadRing(bool timed, double now) {
  if (!State_ZentoTypes.HasSecondAmpl) return false;
  return CheckMark({1, WasOverload2, OverloadShown2, OverloadRingItem_PotDialog, EraseOverload2}, timed, now);
}

// The reading of an ADC channel in its units; 0 for a channel the
// configuration does not have.
double Reading(int32_t adc) {
  if (adc < 0 || adc >= AdcChannels_StimBase) return 0.0;
  return ScaledAdcInput_Amplifier(adc, State_StimBase.AdcValues[adc]);
}

void IntegrateOne(ZentoState& state, int32_t index, double now, int32_t currentAdc, int32_t voltageAdc,
                  bool isActive, bool draw) {
  if (index < 0 || index > 1) return;
  double& since = QTime_PotBase[index];
  double dt = now - since;
  double e = Reading(voltageAdc);
  double i = Reading(currentAdc);
  const ZentoState& active = State_ZentoTypes;
  const bool z5 = IsZento5x() && !Kova6Active();
  double dc = 0.0;
  if (z5)
    dc = active.AmplMode == 1 ? e - GetEdcCorrection_Z5Panel(active.AmplIndex)
                              : i - GetIdcCorrection_Z5Panel(active.AmplIndex);
  const bool controlled = IsZentoAmpl_PotDialog() && !DebugOn_PotBase;
  if (controlled && state.CellMode != 0) {
    dt = 0.0;
    since = 0.0;
  } else {
    if (since <= 0.0 || dt < 0.0) dt = 0.0;
    since = now;
  }
  CorrectCurrent_PotDialog(i);
  CorrectVoltage_PotDialog(e);
  if (controlled && state.CellMode == 1 && !(IsZento5x() && Kova6_is_Active_State_Z5Panel(state))) {
    i = 0.0;
    e = 0.0;
  }
  const double step = dt * std::fabs(i);
  if (i >= 0.0)
    state.AnodicCharge += step;
  else
    state.CathodicCharge += step;
  if (isActive && !ChargeHidden() && step != 0.0)
    MarkChanged(i >= 0.0 ? AnodicQItem_PotDialog : CathodicQItem_PotDialog);
  const int32_t currentItem = isActive ? ICellItem : (index == 1 ? ICell2Item_PotDialog : ICell1Item_PotDialog);
  const int32_t potentialItem = isActive ? UCellItem : (index == 1 ? UCell2Item_PotDialog : UCell1Item_PotDialog);
  // The DC value belongs to the active amplifier: the correction and the mode
  // are its own, so the other amplifier's pass leaves the item alone.
  if (isActive && IsZento5x() && !Kova6_is_Active_State_Z5Panel(state)) ShowReading(IdcItem_PotDialog, dc);
  ShowReading(currentItem, i);
  ShowReading(potentialItem, e);
  for (const int32_t item :
       {AnodicQItem_PotDialog, CathodicQItem_PotDialog, IdcItem_PotDialog, currentItem, potentialItem})
    DrawChanged(item, draw);
}

}  // namespace

namespace potdialog {

void InstallReadingHooks() {
  Hook_CheckOverload_PotDialog = CheckOverload_PotDialog;
  Hook_Integrate_PotDialog = Integrate_PotDialog;
  Hook_CorrectCurrent_PotDialog = CorrectCurrent_PotDialog;
  Hook_CorrectVoltage_PotDialog = CorrectVoltage_PotDialog;
  Hook_UndoCorrectCurrent_PotDialog = UndoCorrectCurrent_PotDialog;
  Hook_UndoCorrectVoltage_PotDialog = UndoCorrectVoltage_PotDialog;
  Hook_ShowValue_PotDialog = ShowValue_PotDialog;
}

void ValidateScaling(int32_t item, bool valid) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  it->isEnabled = valid;
  it->zeroText = valid ? 0 : 2;
}

}  // namespace potdialog

void CheckOverload_PotDialog(bool timed) {
  if (!WindowOpen_PotDialog() || !IsZentoAmpl_PotDialog()) return;
  const double now = GetTime_RealTime();
  if (timed && ReadOverTime > now) return;
  ReadOverTime = now + ReadInterval;
  IsOverload();
  bool blinked = CheckOverloadDisk(timed, now);
  if (!blinked) blinked = CheckOverloadRing(timed, now);
  if (blinked) OverloadTime = now + BlinkInterval;
}

void Integrate_PotDialog(bool update) {
  if (!WindowOpen_PotDialog()) return;
  const double now = GetTime_RealTime();
  const bool draw = update && !Dialog_PotBase.isPacked;
  const ConfigurationRecord& c = Settings_Setup;
  IntegrateOne(State_ZentoTypes, State_ZentoTypes.AmplIndex, now, c.CurrentIn, c.VoltageIn, true, draw);
  int32_t other = 0;
  // The same question the core asks; the window installs its own answer there.
  if (Hook_SecondAmplifier_PotDialog(other) && other >= 0 && other <= 1) {
    ZentoState& copy = States_ZentoTypes[other];
    IntegrateOne(copy, other, now, copy.CurrentAdc, copy.VoltageAdc, false, draw);
  }
}

// An electrode area of 0 or less (a stored configuration can carry one) is
// no area: the density correction is skipped rather than dividing by it.
void CorrectCurrent_PotDialog(double& current) {
  const double area = State_ZentoTypes.ElectrodeArea;
  if (!DensityHidden() && area > 0.0) current /= area;
}

void UndoCorrectCurrent_PotDialog(double& current) {
  const double area = State_ZentoTypes.ElectrodeArea;
  if (!DensityHidden() && area > 0.0) current *= area;
}

void CorrectVoltage_PotDialog(double& potential) {
  switch (PotState_PotBase.ECorrection) {
    case 1: potential += State_ZentoTypes.EZero; break;
    case 2: potential -= State_ZentoTypes.OCP; break;
    default: break;
  }
}

void UndoCorrectVoltage_PotDialog(double& potential) {
  switch (PotState_PotBase.ECorrection) {
    case 1: potential -= State_ZentoTypes.EZero; break;
    case 2: potential += State_ZentoTypes.OCP; break;
    default: break;
  }
}

// A monitor's mean of a sweep shown in the amplifier's display item.
void ShowValue_PotDialog(int32_t item, double value, bool redraw) {
  if (!Exists(item)) return;
  SetValue(item, value);
  if (redraw) Redraw(item);
}
