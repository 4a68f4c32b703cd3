// The open-circuit potential of an amplifier taken as its initial potential,
// the choice of the active amplifier, the availability of "Auto Zero", the
// Zento 80's refusal in local mode, and the amplifier protocols of the
// window's right-hand button column.

#include <algorithm>
#include <cmath>

#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "potentiostat/Z5Panel.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "runtime/Decode.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "storage/Digitizer.h"

using namespace potdialog;

namespace {

constexpr int32_t OCPSamples = 500;
constexpr double OCPInterval = 0.0004;  // s

// Without the protocol editor's pool no name is found; the alerts are those
// the pool gives for a name it does not hold.
bool NoProtocolPool(ConstStringRef name, int32_t& protocol, int32_t alertMode) {
  protocol = 0;
  char text[200] = "";
  if (Length_Strings(name) == 0) {
    Assign_Strings(text, " ## Protocol name is empty ## ");
  } else {
    Assign_Strings(text, " ## Protocol not found: \"");
    Concat_Strings(text, name);
    Concat_Strings(text, "\" ## ");
  }
  if (alertMode == 2)
    OK_Alert(text);
  else if (alertMode == 1)
    WriteAlertLine_TermIO(text);
  return false;
}

bool NoControlWindow(ConstStringRef name, ConstStringRef prefix, bool /*log*/, StringRef message) {
  if (Length_Strings(name) == 0) return true;
  Assign_Strings(message, prefix);
  Concat_Strings(message, "Protocol not found: ");
  Concat_Strings(message, name);
  return false;
}

const ZentoState& StateOf(int32_t amplifier) {
  return S().AmplIndex == amplifier ? S() : States_ZentoTypes[amplifier == 1 ? 1 : 0];
}

void NotTaken(ConstStringRef why) {
  char text[160] = "";
  Assign_Strings(text, "OCP not taken: ");
  Concat_Strings(text, why);
  WriteAlertLine_TermIO(text);
}

// Measures the open-circuit potential on the amplifier's voltage monitor and
// makes it that amplifier's initial potential. A reading that could not be
// sampled is not taken: E-initial and the holding output stay as they are.
void MeasureAndTakeOCP(int32_t amplifier) {
  double ocp = 0.0;
  if (!MeasureOCPValue(StateOf(amplifier).VoltageAdc, ocp)) return;
  if (S().AmplIndex != amplifier) SetActiveAmpl_PotDialog(amplifier);
  SetOCP_PotDialog(ocp);
  AllParameters_Monitor(0.0, true, false, false);
  Dialog_PotBase.currentItem = InitUItem_PotDialog;
}

bool ButtonEnabled(int32_t item) {
  const DialogItem* it = Item(item);
  return it != nullptr && it->isEnabled;
}

}  // namespace

bool (*Hook_FindProtocolByName_ProtProcs)(ConstStringRef name, int32_t& protocol, int32_t alertMode) = NoProtocolPool;
bool (*Hook_ExecuteNonblockingProtocol_ControlDialog)(ConstStringRef name, ConstStringRef prefix, bool log,
                                                      StringRef message) = NoControlWindow;

// ---------------------------------------------------------------------------
// Open-circuit potential.

bool potdialog::MeasureOCPValue(int32_t adc, double& ocp) {
  if (adc < 0 || adc >= AdcChannels_Setup || adc >= AdcChannels_BrioBase) {
    NotTaken("the amplifier has no voltage input.");
    return false;
  }
  const double unitsPerVolt = AdcUnitsPerVolt_BrioBase[adc];
  if (Status_Brio() != Idle_Brio || unitsPerVolt == 0.0) {
    NotTaken("the AD/DA interface is not ready.");
    return false;
  }
  int16_t samples[OCPSamples] = {};
  double interval = OCPInterval;
  if (!Sample_Brio(adc, interval, samples, OCPSamples)) {
    NotTaken("sampling the voltage input failed.");
    return false;
  }
  const double volts = Mean_VectorInt(samples, OCPSamples) / unitsPerVolt;
  const DigitizerChannel& channel = IO_Digitizer.adChannels[adc];
  ocp = channel.offset + channel.factor * volts;
  if (!std::isfinite(ocp)) {
    NotTaken("the voltage input's scaling gives no number.");
    return false;
  }
  return true;
}

void potdialog::MeasureOCP1() { MeasureAndTakeOCP(0); }

void potdialog::MeasureOCP2() { MeasureAndTakeOCP(1); }

void MeasureOCP_PotDialog() {
  // The buttons are enabled only in potentiostatic mode outside standby.
  if (S().AmplIndex != 0) {
    if (ButtonEnabled(OCPSet2Item_PotDialog)) MeasureOCP2();
  } else if (ButtonEnabled(OCPSetItem_PotDialog)) {
    MeasureOCP1();
  }
}

void SetOCP_PotDialog(double ocp) {
  ParameterChannel& cell = Settings_Setup.CellPotential;
  cell.value = ocp;
  cell.storedValue = ocp;
  State_StimBase.MonitorTime = 0.0;
  State_StimBase.HoldingPotential = ocp;
  S().EInitial = ocp;
  S().OCP = ocp;
  if (!Kova6Present()) {
    States_ZentoTypes[0].OCP = ocp;
    States_ZentoTypes[1].OCP = ocp;
  } else if (Kova6Active()) {
    States_ZentoTypes[1].OCP = ocp;
  } else {
    States_ZentoTypes[0].OCP = ocp;
  }
  SetVHold_Amplifier();
  Redraw(InitUItem_PotDialog);
  ResetOsciTitle_PotDialog();
}

void potdialog::DrawOCPItems(int32_t item) {
  FrameButton_ModDialogIcons(item);
  // The frame reaches the "Set" button beside it.
  DialogItem* set = Item(OCPSetItem_PotDialog);
  if (set != nullptr && IsVisible_ModDialog(&Dialog_PotBase, OCPSetItem_PotDialog))
    set->drawItemProc(OCPSetItem_PotDialog);
}

// ---------------------------------------------------------------------------
// The active amplifier.

void SetDiskAmpl_PotDialog() {
  if (Kind() == 0) SetActiveAmpl_PotDialog(0);
}

void SetRingAmpl_PotDialog() {
  const bool galvanostatic = S().AmplMode == 1;
  if (IsZento5x()) {
    if (!Kova6Present() && galvanostatic) {
      WriteAlertLine_TermIO("The Amplifier-2 cannot be activated in galvanostatic mode.");
    } else {
      SetActiveAmpl_PotDialog(1);
      return;
    }
  } else if (IsZento70()) {
    if (!galvanostatic) {
      SetActiveAmpl_PotDialog(1);
      return;
    }
    WriteAlertLine_TermIO("The RING-amplifier cannot be activated in galvanostatic mode.");
  } else {
    return;
  }
  // Refused: the switches show the amplifier that stays active.
  UpdateActiveAmpl();
  Redraw(Amplifier1Item_PotDialog);
  Redraw(Amplifier2Item_PotDialog);
}

void potdialog::UpdateActiveAmpl() {
  SetValue(Amplifier1Item_PotDialog, S().AmplIndex == 0 ? 1.0 : 0.0);
  SetValue(Amplifier2Item_PotDialog, S().AmplIndex == 1 ? 1.0 : 0.0);
}

bool SecondAmplifier_PotDialog(int32_t& other) {
  if (Kind() != 0 || !HasSecond()) return false;
  other = S().AmplIndex == 0 ? 1 : 0;
  return true;
}

// ---------------------------------------------------------------------------
// Auto zero and the Zento 80 in local mode.

void potdialog::UpdateAutoZero() {
  if (!IsZento70()) return;
  DialogItem* it = Item(AutoZeroItem_PotDialog);
  if (it == nullptr) return;
  // Enable redraws the button only when its state changes.
  Enable(AutoZeroItem_PotDialog, S().Z7.ExtPreAmpActive && S().CellMode == 0);
}

void potdialog::LocalModeError() {
  if (Tracking()) return;
  WriteAlertLine_TermIO("  ## Cannot set: Zento80 is in local mode ! ##  ");
  RestoreLastValue_ModDialog(&Dialog_PotBase);
}

// ---------------------------------------------------------------------------
// Amplifier protocols.

void potdialog::AssignProtocol() {
  ConfigurationRecord& c = Settings_Setup;
  const int32_t n = std::clamp<int32_t>(c.AmplProtocols, 0, MaxProtocols_PotDialog);
  char prompt[80] = "";
  Assign_Strings(prompt, "Index of Amplifier Protocol [1..");
  Integer_Decode(n, prompt, 0);
  Concat_Strings(prompt, "]:");
  const int32_t k = Number_Alert(prompt, 0);
  if (k < 1 || k > n) return;
  char name[sizeof c.AmplProtName[0]] = "";
  Assign_Strings(name, c.AmplProtName[k - 1]);
  Assign_Strings(prompt, "Name of Amplifier Protocol [");
  Integer_Decode(k, prompt, 0);
  Concat_Strings(prompt, "]:");
  if (!EditString_Alert(prompt, name)) return;
  Assign_Strings(c.AmplProtName[k - 1], name);
  // The pool says when the name is not there; the name is assigned all the same.
  int32_t protocol = 0;
  Hook_FindProtocolByName_ProtProcs(ConstStringRef(name), protocol, 2);
  SetLabel(ProtAssignItem_PotDialog + k, name);
}

void potdialog::ExecuteProtocol() {
  const int32_t item = GetActiveItem_ModDialog(&Dialog_PotBase);
  if (item < Protocol0Item_PotDialog || item >= Protocol0Item_PotDialog + MaxProtocols_PotDialog) return;
  const DialogItem* it = Item(item);
  if (it == nullptr) return;
  char name[80] = "";
  Assign_Strings(name, it->text);
  char message[128] = "";
  if (!Hook_ExecuteNonblockingProtocol_ControlDialog(ConstStringRef(name), ConstStringRef(""), false, StringRef(message))) OK_Alert(message);
}
