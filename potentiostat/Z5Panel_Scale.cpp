/*
 * Turns the settings of the disk and ring amplifiers and their scale records into monitor and
 * stimulus scalings and calibrated DAC codes, and writes those codes to the hardware. The scaling
 * readers take amplifier i through StateOf_Z5Panel and ScaleOf_Z5Panel, while most DAC writers use
 * the active State_ZentoTypes and Scale_Z5Scale directly. The setters store the new value in the
 * state, then recompute the affected DAC. Some then chain on: the subtraction value goes on to the
 * software corrections, and the clamp gain to the co-amplifier offset.
 */
#include <cmath>

#include "daq/Brio.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5PanelInternal.h"
#include "potentiostat/Z5Set.h"

// The scalings of the monitors and the stimulus, and the DAC values the
// scale record calibrates: initial value, stimulus, subtraction, offsets,
// IR compensation and clamp gain.

namespace {

// Any AmplIndex other than 1 counts as amplifier 0.
int32_t ActiveIndex() { return State_ZentoTypes.AmplIndex == 1 ? 1 : 0; }

// In AmplMode 1 the code is IInitial times InitDacFactor[1] times the real feedback; every other
// mode uses EInitial times InitDacFactor[0]; both add InitDacOffset.
uint16_t InitDacCode(const ZentoState& s, const Z5ScaleRecord& r) {
  if (s.AmplMode == 1)
    return VoltToDac16_Z5Set(r.InitDacOffset +
                             s.IInitial * r.InitDacFactor[1] * RealFeedback_Z5Panel(s.Z5.Feedback));
  return VoltToDac16_Z5Set(r.InitDacOffset + s.EInitial * r.InitDacFactor[0]);
}

// A valid LastStimDac in the stored copy wins over recomputing from StimDac and the mode's
// stimulus offset.
int32_t StimDacUnits(int32_t i) {
  const ZentoState& s = StateOf_Z5Panel(i);
  const ZentoState& copy = States_ZentoTypes[i];
  if (copy.LastStimDacValid) return copy.LastStimDacValue;
  double factor = 0.0, offset = 0.0;
  if (s.AmplMode == 1)
    GetCurrentStimScale_Z5Panel(i, factor, offset);
  else
    GetVoltageStimScale_Z5Panel(i, factor, offset);
  return VoltsToDacUnits_Brio(s.StimDac, offset);
}

// The amplifier that is not active, or -1 when there is none to set.
int32_t OtherAmplifier() {
  const ZentoState& s = State_ZentoTypes;
  if (!s.HasSecondAmpl) return -1;
  // With amplifier 0 active and a Kova6 board present, no other amplifier is addressed.
  if (ActiveIndex() == 0 && s.Z5.Kova6Board) return -1;
  return 1 - ActiveIndex();
}

}  // namespace

void GetVoltageStimScale_Z5Panel(int32_t i, double& factor, double& offset) {
  const ZentoState& s = StateOf_Z5Panel(i);
  const Z5ScaleRecord& r = ScaleOf_Z5Panel(i);
  // The mask keeps the index in 0..3 for the four-entry arrays, e.g. StimInScale 5 gives k 1.
  const int32_t k = s.Z5.StimInScale & 3;
  const double g = r.StimScaleFactor[k] * StimInScaleToFactor_Z5Panel(k);
  factor = r.StimFilterFactor * g;
  // The offset is scaled by g but not by StimFilterFactor.
  offset = (r.StimScaleOffset[k] + r.StimFilterOffset) * g;
}

void GetCurrentStimScale_Z5Panel(int32_t i, double& factor, double& offset) {
  GetVoltageStimScale_Z5Panel(i, factor, offset);
  // Only the factor takes the feedback; the offset stays that of the voltage scaling.
  factor *= RealFeedback_Z5Panel(StateOf_Z5Panel(i).Z5.Feedback);
}

void GetVoltageReadScale_Z5Panel(int32_t i, double& factor, double& offset) {
  const ZentoState& s = StateOf_Z5Panel(i);
  const Z5ScaleRecord& r = ScaleOf_Z5Panel(i);
  const int32_t g = s.Z5.VoltOutAmplGain & 3;
  factor = r.VoltageOutFactor[g] * VoltOutAmplGainToFactor_Z5Panel(g);
  offset = r.VoltageOutOffset[g] * factor + GetEdcCorrection_Z5Panel(i);
}

void GetCurrentReadScale_Z5Panel(int32_t i, double& factor, double& offset) {
  const ZentoState& s = StateOf_Z5Panel(i);
  const Z5ScaleRecord& r = ScaleOf_Z5Panel(i);
  // A range index of 12 or more falls back to range 2. A CurrentGain of 0 gives factor 0 instead
  // of dividing by zero.
  const int32_t range = s.Z5.RangeIndex < 12 ? s.Z5.RangeIndex : 2;
  factor = s.CurrentGain != 0.0 ? r.CurrentOutFactor[range] / s.CurrentGain : 0.0;
  offset = r.CurrentOutOffset[range] * factor + GetIdcCorrection_Z5Panel(i);
}

double GetEdcCorrection_Z5Panel(int32_t i) {
  const ZentoState& s = StateOf_Z5Panel(i);
  // CellMode 2 or voltage subtraction off means no voltage correction.
  if (!s.Z5.VoltageSubtractOn || s.CellMode == 2) return 0.0;
  if (s.AmplMode == 0) return s.EInitial;
  return s.Z5.SubtractionActive ? s.Z5.SubtractionValue : 0.0;
}

double GetIdcCorrection_Z5Panel(int32_t i) {
  const ZentoState& s = StateOf_Z5Panel(i);
  if (!s.Z5.CurrentSubtractOn) return 0.0;
  if (s.AmplMode == 1) return s.IInitial;
  return s.Z5.SubtractionActive ? s.Z5.SubtractionValue : 0.0;
}

void UpdateInitDac_Z5Panel() {
  // With Kova6 active nothing is written.
  if (Kova6_is_Active_Z5Panel()) return;
  InitDacValue_Z5Set(InitDacCode(State_ZentoTypes, Scale_Z5Scale));
}

void UpdateInitDacOfOtherAmplifier_Z5Panel() {
  const int32_t o = OtherAmplifier();
  if (o < 0) return;
  const uint16_t code = InitDacCode(StateOf_Z5Panel(o), ScaleOf_Z5Panel(o));
  // The active board is saved, switched to the other amplifier's board for the one write, then
  // restored.
  const uint8_t board = State_ZentoTypes.Z5.ActiveBoard;
  SetActiveBoard_Z5Panel(AmplifierToBoard_Z5Panel(o));
  InitDacValue_Z5Set(code);
  SetActiveBoard_Z5Panel(board);
}

void UpdateStimDac_Z5Panel() {
  if (Kova6_is_Active_Z5Panel()) return;
  SetDac_Brio(State_ZentoTypes.StimDac, StimDacUnits(ActiveIndex()));
}

void UpdateStimDacOfOtherAmplifier_Z5Panel() {
  const int32_t o = OtherAmplifier();
  if (o < 0) return;
  // Unlike the init DAC, this write does not switch the active board.
  SetDac_Brio(StateOf_Z5Panel(o).StimDac, StimDacUnits(o));
}

void UpdateSubtractionDac_Z5Panel() {
  ZentoState& s = State_ZentoTypes;
  const Z5ScaleRecord& r = Scale_Z5Scale;
  // SubtractionValue stays 0 unless a mode matched its subtraction switch. AmplMode 0 pairs with
  // current subtraction and AmplMode 1 with voltage subtraction.
  s.Z5.SubtractionValue = 0.0;
  double v = 0.0;
  bool taken = false;
  if (s.Z5.SubtractionActive) {
    if (s.AmplMode == 0 && s.Z5.CurrentSubtractOn) {
      v = s.Z5.PotSubtractionValue;
      taken = true;
    } else if (s.AmplMode == 1 && s.Z5.VoltageSubtractOn) {
      v = s.Z5.GalSubtractionValue;
      taken = true;
    }
  }
  const int32_t mode = s.AmplMode == 1 ? 1 : 0;
  // A feedback of 3 or more uses column 0.
  const int32_t feedback = s.Z5.Feedback < 3 ? s.Z5.Feedback : 0;
  const double out = mode == 0 ? r.CurrentOutFactor[s.Z5.RangeIndex < 12 ? s.Z5.RangeIndex : 2]
                               : r.VoltageOutFactor[s.Z5.VoltOutAmplGain & 3];
  const double factor = r.SubtrDacFactor[mode][feedback] * out;
  // With nothing taken, v is 0 and the DAC sits at SubtrDacOffset.
  SubtractDacValue_Z5Set(VoltToDac16_Z5Set(r.SubtrDacOffset + factor * v));
  if (taken) s.Z5.SubtractionValue = v;
}

void SetSubtractionValue_Z5Panel(double value) {
  ZentoState& s = State_ZentoTypes;
  if (s.AmplMode == 0)
    s.Z5.PotSubtractionValue = value;
  else
    s.Z5.GalSubtractionValue = value;
  UpdateSubtractionDac_Z5Panel();
  // The DAC update comes first because it sets the SubtractionValue that the corrections read.
  UpdateSoftwareCorrections_Z5Panel();
}

void SetSubtractionActive_Z5Panel(bool on) {
  ZentoState& s = State_ZentoTypes;
  s.Z5.SubtractionActive = on;
  // Switching off clears both stored values, so re-enabling starts from 0.
  if (!on) s.Z5.PotSubtractionValue = s.Z5.GalSubtractionValue = 0.0;
  UpdateSubtractionDac_Z5Panel();
}

void UpdateCoAmpOffsetDac_Z5Panel() {
  const ZentoState& s = State_ZentoTypes;
  // The second amplifier gets no co-amplifier offset write.
  if (s.IsSecondAmpl) return;
  const Z5ScaleRecord& r = Scale_Z5Scale;
  double d = r.CoAmpOffsetDac[s.AmplMode == 1 ? 1 : 0][s.Z5.Feedback < 3 ? s.Z5.Feedback : 0];
  const double x = s.Z5.ClampGain;
  // A record without the co-amplifier calibration (per unit 0, as in the
  // defaults) gives no correction rather than a division by zero.
  if (x > 0.0 && r.CoAmpOffsetPerUnit != 0.0 && r.ClampGainPerUnit != 0.0)
    d += (r.ClampOffsetIntercept + r.ClampOffsetPerUnit * (x / r.ClampGainPerUnit)) / r.CoAmpOffsetPerUnit;
  CoAmpOffsetDac_Z5Set(ClipToDac12Range_Z5Set(d));
}

void UpdateWorkElectrOffsetDac_Z5Panel() {
  const ZentoState& s = State_ZentoTypes;
  // A second amplifier whose CellMode is not 0 gets the fixed code 2047.
  const uint16_t code = s.IsSecondAmpl && s.CellMode != 0
                            ? 2047
                            : Scale_Z5Scale.WorkElectrOffsetDac[s.Z5.Feedback < 3 ? s.Z5.Feedback : 0];
  WorkElectrOffsetDac_Z5Set(code);
}

void SetIRCompensation_Z5Panel(bool on, double ohm) {
  ZentoState& s = State_ZentoTypes;
  if (s.IsSecondAmpl) {
    s.IRCompOn = false;
    s.IRCompensation = 0.0;
    return;
  }
  const Z5ScaleRecord& r = Scale_Z5Scale;
  uint16_t n = 0, o = 0;
  if (on) {
    const double rf = RealFeedback_Z5Panel(s.Z5.Feedback);
    const double slope = r.IRCompGainSlope;
    // The ohms are recomputed from the clipped code, so the state holds what the DAC gives.
    // Example: rf 1000, offset 0, slope 0.5 and 100000 ohm give n 200 and back 100000.
    n = ClipToDac12Range_Z5Set((ohm / rf - r.IRCompGainOffset) / slope);
    o = ClipToDac12Range_Z5Set(r.IRCompFixOffset);
    ohm = (r.IRCompGainOffset + n * slope) * rf;
  }
  // The switch is on only for a nonzero code; IRCompOn still records the request.
  IRCompensationOn_Z5Set(on && n > 0);
  IRCompGainDac_Z5Set(n);
  IRCompOffsetDac_Z5Set(o);
  s.IRCompOn = on;
  s.IRCompensation = ohm;
  s.Z5.IRCompGainDac = int16_t(n);
  s.Z5.IRCompOffsetDac = int16_t(o);
}

void SetClampGain_Z5Panel(double gain) {
  ZentoState& s = State_ZentoTypes;
  if (s.IsSecondAmpl) {
    s.Z5.ClampGain = 0.0;
    return;
  }
  const double perUnit = Scale_Z5Scale.ClampGainPerUnit;
  // A calibration per unit of 0 gives code 0, yet ClampGainOn still follows gain > 0.
  const uint16_t code = gain > 0.0 && perUnit != 0.0 ? ClipToDac8Range_Z5Set(gain / perUnit) : 0;
  ClampGainOn_Z5Set(gain > 0.0);
  ClampGainDac_Z5Set(code);
  s.Z5.ClampGain = gain;
  // The co-amplifier offset reads ClampGain, so it is updated after storing it.
  UpdateCoAmpOffsetDac_Z5Panel();
}
