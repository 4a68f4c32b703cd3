// The settings of the front panel: amplifier, range, IR compensation,
// filters, modes and the multiplexer.
#include <cmath>
#include <cstring>

#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z7PanelInternal.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/Z7SetDisk.h"
#include "potentiostat/Z7SetRing.h"

using namespace z7panel;

// Only the ring amplifier has these DACs, so the disk returns at once. A hardware range of 14 or
// more falls back to index 0, which keeps reads inside the 14-entry CMR2 and CMR3 tables.
void z7panel::CommonModeRejection() {
  if (!Ring()) return;
  const Z7ScaleRecord& c = Scale_Z7Scale;
  const int32_t hw = S().Z7.HardwareRange < 14 ? S().Z7.HardwareRange : 0;
  CMR1Dac_Z7SetRing(c.CMR1);
  // In cell mode 2, CMR2 is driven to 0 instead of its calibrated value for the range.
  CMR2Dac_Z7SetRing(S().CellMode == 2 ? 0 : c.CMR2[hw]);
  CMR3Dac_Z7SetRing(c.CMR3[hw]);
}

// The gal-slow switch is set only for control bandwidth 4 in amplifier mode 1. Every change of
// either value calls this again.
void z7panel::GalSlow() { GalSlow_Z7Set(S().Z7.ControlBandwidth == 4 && S().AmplMode == 1); }

// Acts only when the external pre-amplifier is active and capability bit 6 is set. The flag is on
// in mode 1 or in pre-amp range 0, and off otherwise.
void z7panel::ProbeSpeed() {
  if (S().Z7.ExtPreAmpActive && Cap(6)) ProbeSpeed_Z7Set(S().AmplMode == 1 || S().Z7.PreAmpRange == 0);
}

// Without a second amplifier, the index is forced to 0 and only the calibration DACs are reloaded.
// With one, the outgoing state and scale are saved into their slot and both copies are synced
// toward the new index. The chosen copy and its scale then become active. Finally, the new
// amplifier's offset DACs are written from its scale, and the voltage range and common-mode DACs
// are reloaded.
void SetActiveAmpl_Z7Panel(int32_t index) {
  ZentoState& s = S();
  if (!s.HasSecondAmpl) {
    s.AmplIndex = 0;
  } else {
    // Any index other than 1 selects amplifier 0.
    const uint8_t next = index == 1 ? 1 : 0;
    s.ManualStandby = false;
    // Slot() still reads the old AmplIndex here, so the active state is stored under the amplifier
    // being left.
    States_ZentoTypes[Slot()] = s;
    // Control bandwidth and the multiplexer settings are shared by both amplifiers, so each copy
    // takes the active values after it is synced.
    for (int32_t i = 0; i < 2; ++i) {
      SyncState_ZentoTypes(i, next);
      ZentoState& d = States_ZentoTypes[i];
      d.Z7.ControlBandwidth = s.Z7.ControlBandwidth;
      d.Z7.DiskMuxChannel = s.Z7.DiskMuxChannel;
      d.Z7.RingMuxChannel = s.Z7.RingMuxChannel;
      d.Z7.RingMuxPathOn = s.Z7.RingMuxPathOn;
    }
    Scales_Z7Scale[Slot()] = Scale_Z7Scale;
    s = States_ZentoTypes[next];
    // AmplIndex is set before Ring() and Slot() are read again. The capability fields are then
    // refreshed from the version letter.
    s.AmplIndex = next;
    VersionToStateFields_Z7Panel(s);
    Scale_Z7Scale = Scales_Z7Scale[next];
  }
  // From here Ring() describes the new amplifier. The disk gets the electrode and IR-compensation
  // offsets, the ring gets the stimulus and open-cell offsets, and both get the F2 offset.
  const Z7ScaleRecord& c = Scale_Z7Scale;
  if (!Ring()) {
    UweUreOffsetDac_Z7Set(c.UweUreOffset);
    RefElectrodeOffsetDac_Z7Set(c.RefElectrodeOffset);
  }
  CurrF2OffsetDac_Z7Set(c.CurrF2Offset);
  if (Ring()) {
    StimInOffsetDac_Z7SetRing(c.StimInOffset);
    OCPPreampOffset_Z7SetRing(c.OCPPreampOffset);
    OCP_WE_Offset_Z7SetRing(c.OCPWEOffset);
  } else {
    IRCompensationOffsetDac_Z7SetDisk(c.IRCompensationOffset);
  }
  SetVoltageRange_Z7Panel(s.Z7.VoltageRange);
  CommonModeRejection();
}

// Logical ranges 0 to 7 are internal, 8 to 11 use the external pre-amplifier, and 12 and 13 use a
// booster. The hardware code sent to the switches can differ from the logical range, and both are
// stored.
void SetCurrentRange_Z7Panel(int32_t range) {
  ZentoState& s = S();
  const Z7ScaleRecord& c = Scale_Z7Scale;
  int32_t hardware = 0;
  bool booster = false;
  if (s.Z7.ExtPreAmpActive) {
    int32_t probe = 0;
    // Range 8 uses pre-amp group 0 with probe offset 0. Ranges 9 and 10 share group 1 with probe
    // offsets 1 and 2. Any other request becomes 11, using group 2 and probe offset 3.
    switch (range) {
      case 8: s.Z7.PreAmpRange = 0; probe = 0; break;
      case 9: s.Z7.PreAmpRange = 1; probe = 1; break;
      case 10: s.Z7.PreAmpRange = 1; probe = 2; break;
      default: range = 11; s.Z7.PreAmpRange = 2; probe = 3; break;
    }
    hardware = range;
    ExtAmplCurrentRange_Z7Set(uint8_t(hardware));
    const Z7PreAmpGroup& g = c.PreAmpGroup[s.Z7.PreAmpRange];
    if (Cap(6)) {
      TFastDacs_Z7Set(g.TFastSeries, g.TFastFeedback);
      TSlowDacs_Z7Set(g.TSlowSeries, g.TSlowFeedback);
      TRangeSwitches_Z7Set(g.TRangeSwitches);
    }
    HFCompDac_Z7Set(g.HFComp);
    GainTrimDac_Z7Set(g.HFGainTrim);
    VpOffsetDac_Z7Set(g.VpOffset);
    ProbeOffsetDac_Z7Set(c.ProbeOffset[probe]);
  } else {
    if (range >= 0 && range <= 7) {
      hardware = range;
    } else if (range == 12 || range == 13) {
      // A request for 12 or 13 becomes the range of the booster actually present, on hardware
      // range 2. For example, asking for 13 with booster kind 1 gives range 12. With no booster
      // the request falls to range 0.
      if (s.BoosterPresent == 1 || s.BoosterPresent == 2) {
        range = s.BoosterPresent == 1 ? 12 : 13;
        hardware = 2;
        booster = true;
      } else {
        range = 0;
        hardware = 0;
      }
    } else {
      range = 7;
      hardware = 7;
    }
    CurrentRange_Z7Set(uint8_t(hardware));
  }
  // The ring never drives a booster, so BoosterActive is false there. The disk's booster switch
  // closes only when a booster range was chosen.
  if (Ring()) {
    booster = false;
  } else {
    CurrBooster_Z7SetDisk(booster && s.BoosterPresent != 0);
  }
  s.BoosterActive = booster;
  s.Z7.CurrentRange = uint8_t(range);
  s.Z7.HardwareRange = uint8_t(hardware);
  // The gain comes from the logical range, so a booster range gets its own gain even though the
  // hardware runs range 2.
  s.CurrentGain = RealCurrentGain_Z7Panel(range);
  // The IR full scale depends on the range, so the stored resistance is re-quantised after every
  // range change.
  SetIRCompensation_Z7Panel(s.IRCompOn, s.IRCompensation);
  ProbeSpeed();
  // Hardware codes of 12 or more read index 0, which keeps reads inside the 12-entry offset and
  // gain tables.
  const int32_t hw = hardware < 12 ? hardware : 0;
  DiffAmpOffsetDac_Z7Set(c.DiffAmpOffset[hw]);
  CurrAmpOffsetDac_Z7Set(c.CurrAmpOffset[hw]);
  CurrAmpGainDac_Z7Set(c.CurrAmpGain[hw]);
  CommonModeRejection();
}

// A present booster forbids the pre-amplifier. Switching it on sets the internal switch to 7 and
// lifts a range below 8 to 8. Switching it off drops a range above 7 to 7. SetCurrentRange then
// receives a range valid for the chosen path; for example, range 3 becomes 8 when the pre-amp is
// turned on.
void SetExternalPreAmplifier_Z7Panel(bool on) {
  ZentoState& s = S();
  if (s.BoosterPresent != 0) on = false;
  if (on) {
    CurrentRange_Z7Set(7);
    if (s.Z7.CurrentRange < 8) s.Z7.CurrentRange = 8;
  } else if (s.Z7.CurrentRange > 7) {
    s.Z7.CurrentRange = 7;
  }
  ExternalPreAmplifier_Z7Set(on);
  s.Z7.ExtPreAmpActive = on;
  SetCurrentRange_Z7Panel(s.Z7.CurrentRange);
}

// The ring has no IR compensation, so both fields are cleared. Otherwise the resistance is capped
// at the range's full scale and quantised to 4095 steps of it. For example, with a full scale of
// 1000 Ω, 250 Ω gives n = 1024, which is stored as about 250.06 Ω.
void SetIRCompensation_Z7Panel(bool on, double ohm) {
  ZentoState& s = S();
  if (Ring()) {
    s.IRCompensation = 0.0;
    s.IRCompOn = false;
    return;
  }
  const double full = IRFullScale(s.Z7.CurrentRange);
  if (full <= 0.0) on = false;
  int32_t n = 0;
  if (on) {
    const double step = full / 4095.000000000001;
    if (ohm > full) ohm = full;
    n = int32_t(std::lround(ohm / step));
    // A request that rounds below one step, or a negative one, gives code 0.
    if (n < 1) n = 0;
    ohm = n * step;
  }
  s.IRCompOn = on;
  s.IRCompensation = ohm;
  // IRCompOn records the request, but the switch closes only when the gain code is nonzero.
  IRCompensationOn_Z7SetDisk(on && n > 0);
  IRCompensationGainDac_Z7SetDisk(uint16_t(n));
}

// Only filters 0 to 3 are accepted. Others set the module error and leave hardware and state
// unchanged.
void SetVoltageFilter_Z7Panel(int32_t filter) {
  if (filter < 0 || filter > 3) {
    Error_ZentoTypes = RangeError_ZentoTypes;
    return;
  }
  VoltageFilter_Z7Set(uint8_t(filter));
  S().Z7.VoltageFilter = uint8_t(filter);
  // The bandwidth is recomputed each time because filter 3's value depends on whether the
  // pre-amplifier is active.
  S().VoltageBandwidth = VoltageFilterToBandidth_Z7Panel(filter, S().Z7.ExtPreAmpActive);
}

// With capability bit 7, filters run from 4 to 10: 4 is bypass, and 5 to 10 load
// StimFilterDac[filter - 5], so filter 7 uses entry 2. Requests below 4 become 4, and above 10 are
// rejected. Without the bit, filters 0 to 3 are used and anything else becomes 0. The ring only
// records the fixed value and touches no hardware.
void SetStimFilter_Z7Panel(int32_t filter) {
  ZentoState& s = S();
  if (Cap(7)) {
    if (Ring()) {
      s.Z7.StimFilter = 4;
      return;
    }
    if (filter < 4) filter = 4;
    if (filter > 10) {
      Error_ZentoTypes = RangeError_ZentoTypes;
      return;
    }
    if (filter == 4) {
      StimFilterBypass_Z7Set(true);
    } else {
      StimFilterBypass_Z7Set(false);
      StimFilterValue_Z7Set(Scale_Z7Scale.StimFilterDac[filter - 5]);
    }
  } else {
    if (Ring()) {
      s.Z7.StimFilter = 0;
      return;
    }
    if (filter > 3 || filter < 0) filter = 0;
    StimFilter_Z7Set(uint8_t(filter));
  }
  s.Z7.StimFilter = uint8_t(filter);
  s.StimFilterBandwidth = StimFilterToBandwidth_Z7Panel(filter);
}

// Index 9 needs capability bit 1 and index 7 needs bit 2. The setting is shared, so both copies
// take it.
void SetControlBandwidth_Z7Panel(int32_t index) {
  if (index < 0 || index > 9 || (index == 9 && !Cap(1)) || (index == 7 && !Cap(2))) {
    Error_ZentoTypes = RangeError_ZentoTypes;
    return;
  }
  ControlBandwidth_Z7Set(uint8_t(index));
  S().Z7.ControlBandwidth = uint8_t(index);
  States_ZentoTypes[0].Z7.ControlBandwidth = uint8_t(index);
  States_ZentoTypes[1].Z7.ControlBandwidth = uint8_t(index);
  GalSlow();
}

namespace {

// Turns frequency f into a DAC code using k codes per hertz, limited to 1..255. When the product
// reaches 255, f is lowered to the frequency code 255 gives, so the caller's next section uses the
// reduced frequency. For example, k = 0.01417 and f = 20000 gives code 255 and f ≈ 17996 Hz.
int32_t Code(double& f, double k) {
  if (f * k < 1.0) return 1;
  if (f * k >= 255.0) {
    f = 255.0 / k;
    return 255;
  }
  return int32_t(std::lround(f * k));
}

// The F2 codes of frequency f in a calibration group and the frequency achieved.
double Codes(double f, const Z7F2Filter& g, int32_t& code1, int32_t& code2) {
  code1 = Code(f, g.F2kSection1);
  code2 = Code(f, g.F2kSection2);
  // If section 2 saturated, f has dropped again, so section 1 is recomputed. For example, with the
  // default Bessel constants, 20000 Hz ends with codes 227 and 255 and an achieved frequency of
  // about 16034 Hz.
  if (code2 == 255) code1 = Code(f, g.F2kSection1);
  return 0.5 * (code1 / g.F2kSection1 + code2 / g.F2kSection2);
}

// Response 1 selects group 1. Response 0 and any other value select group 0.
const Z7F2Filter& Group(int32_t response) { return Scale_Z7Scale.F2Filter[response == 1 ? 1 : 0]; }

}  // namespace

// Responses 0 and 1 filter at the requested bandwidth (at least 50 Hz) through current-output
// input 1. Response 2 switches to input 0 and reloads the last filtered frequency and response
// into the DACs, reporting 300 kHz.
void SetCurrFilter_Z7Panel(double bandwidth, int32_t response) {
  ZentoState& s = S();
  if (response < 0 || response > 2) {
    Error_ZentoTypes = RangeError_ZentoTypes;
    return;
  }
  double f = 0.0;
  int32_t group = 0;
  if (response == 2) {
    f = s.Z7.CurrFilterFrequency;
    group = s.Z7.CurrFilterLastResponse;
    CurrOutInput_Z7Set(0);
  } else {
    f = bandwidth < 50.0 ? 50.0 : bandwidth;
    group = response;
    CurrOutInput_Z7Set(1);
  }
  int32_t code1 = 0, code2 = 0;
  const double achieved = Codes(f, Group(group), code1, code2);
  CurrF2HighQ_Z7Set(Group(group).HighQ);
  CurrF2Part1Dacs_Z7Set(uint16_t(code1));
  CurrF2Part2Dacs_Z7Set(uint16_t(code2));
  s.Z7.CurrFilterResponse = uint8_t(response);
  // The frequency and response are remembered only from filtered responses, so a later response 2
  // restores them.
  if (response == 2) {
    s.CurrentBandwidth = 300000.0;
  } else {
    s.CurrentBandwidth = achieved;
    s.Z7.CurrFilterFrequency = achieved;
    s.Z7.CurrFilterLastResponse = uint8_t(response);
  }
}

// The frequency that code 1 gives in both sections, which is the lowest Code can produce. With the
// default Bessel group this is about 66.75 Hz, so a 50 Hz request still ends there.
double MinCurrentBandwidth_Z7Panel() {
  const Z7F2Filter& g = Group(S().Z7.CurrFilterLastResponse);
  return 0.5 * (1.0 / g.F2kSection1 + 1.0 / g.F2kSection2);
}

// Waits 5 s if either bandwidth is below 1 kHz, otherwise 2 s. The wait is split into steps of at
// most 1 s, with the wait cursor set again before each step, and the previous cursor shape is
// restored afterwards.
void WaitCurrFilterSettling_Z7Panel(double bandwidth1, double bandwidth2) {
  double remaining = bandwidth1 < 1000.0 || bandwidth2 < 1000.0 ? 5.0 : 2.0;
  const uint8_t shape = GetCursorShape_Mouse();
  FlushCache_VornBoards();
  while (remaining > 0.0) {
    SetWaitCursor_Mouse();
    const double step = remaining > 1.0 ? 1.0 : remaining;
    Wait_VornBoards(step);
    remaining -= step;
  }
  SetCursorShape_Mouse(shape);
}

// The ring is forced to mode 0. With take-over enabled, the present current and voltage are
// sampled before switching. Entering mode 1 stores the current, divided by the gain unless that is
// 0, as IInitial. Entering mode 0 stores the scaled voltage as EInitial.
void SetAmplMode_Z7Panel(int32_t mode) {
  ZentoState& s = S();
  if (Ring()) mode = 0;
  if (s.TakeOverOnModeSwitch) {
    double current = 0.0, voltage = 0.0;
    Sample2Means_ADMeasure(s.CurrentAdc, s.VoltageAdc, current, voltage);
    voltage *= GetVoltageStimFactor_Z7Panel();
    if (s.CurrentGain != 0.0) current /= s.CurrentGain;
    if (mode == 1 && s.AmplMode != 1) s.IInitial = current;
    if (mode == 0 && s.AmplMode != 0) s.EInitial = voltage;
  }
  // Before mode 1 is entered, a second amplifier whose cell mode is not 1 is put into cell mode 1.
  if (mode == 1 && s.HasSecondAmpl && States_ZentoTypes[1].CellMode != 1) CellModeRules(1, 1);
  AmplMode_Z7Set(uint8_t(mode));
  s.AmplMode = uint8_t(mode);
  States_ZentoTypes[Slot()].AmplMode = uint8_t(mode);
  // Each mode keeps its own voltage range, which is restored here. The test DAC is re-evaluated
  // because it connects only in mode 0.
  SetVoltageRange_Z7Panel(mode == 1 ? s.Z7.GalVoltageRange : s.Z7.PotVoltageRange);
  SetTestDacToStimInput_Z7Panel(s.Z7.TestDacToStimInput);
  ProbeSpeed();
}

// Without capability bit 5, or on the ring, all three range fields stay 0 and only the offset DAC
// is written. Otherwise a range from 0 to 2 is stored for the current mode, other values becoming
// 0. In mode 1 the stimulus input scale stays 0 while the output scale follows the range.
void SetVoltageRange_Z7Panel(int32_t range) {
  ZentoState& s = S();
  if (!Cap(5) || Ring()) {
    s.Z7.PotVoltageRange = 0;
    s.Z7.GalVoltageRange = 0;
    s.Z7.VoltageRange = 0;
  } else {
    if (range < 0 || range > 2) range = 0;
    const uint8_t code = uint8_t(range == 1 || range == 2 ? range : 0);
    uint8_t stimCode = code;
    if (s.AmplMode == 1) {
      s.Z7.GalVoltageRange = uint8_t(range);
      stimCode = 0;
    } else {
      s.Z7.PotVoltageRange = uint8_t(range);
    }
    s.Z7.VoltageRange = uint8_t(range);
    StimInScale_Z7Set(stimCode);
    VoltageOutScale_Z7Set(code);
  }
  const int32_t mode = s.AmplMode == 1 ? 1 : 0;
  const int32_t vr = s.Z7.VoltageRange < 3 ? s.Z7.VoltageRange : 0;
  CoAmpOffsetDac_Z7Set(Scale_Z7Scale.CoAmpOffset[mode][vr]);
}

// Amplifier a receives mode m, while the other amplifier keeps its copy's mode. Mode 1 drives the
// standby switch, 0 the cell switch and 2 the open-cell-potential switch.
void z7panel::CellModeRules(int32_t a, int32_t m) {
  ZentoState& s = S();
  ZentoState* copies = States_ZentoTypes;
  copies[Slot()].CellMode = s.CellMode;
  // Only the disk's own mode goes into its copy: the ring, always
  // potentiostatic, would otherwise wipe out a galvanostatic disk.
  if (!Ring()) copies[0].AmplMode = s.AmplMode;
  int32_t d = a == 1 ? copies[0].CellMode : m;
  int32_t r = a == 1 ? m : copies[1].CellMode;
  // A sensed manual standby puts both amplifiers into mode 1 and is consumed here.
  if (s.ManualStandby) {
    s.ManualStandby = false;
    d = r = 1;
  }
  // The active amplifier's choice wins. If it is in mode 2, the other is forced to 1; the other is
  // also forced to 1 when the active one is in mode 0 and the other is in mode 2. For example,
  // disk 0 with ring 2 gives ring 1. The ring also leaves mode 2 while the disk copy is in
  // amplifier mode 1.
  if (s.HasSecondAmpl) {
    if (Ring()) {
      if (r == 2) d = 1;
      else if (r == 0 && d == 2) d = 1;
    } else {
      if (d == 2) r = 1;
      else if (d == 0 && r == 2) r = 1;
    }
    if (copies[0].AmplMode == 1 && r == 2) r = 1;
  }
  copies[0].CellMode = uint8_t(d);
  copies[1].CellMode = uint8_t(r);
  s.CellMode = copies[Slot()].CellMode;
  // Standby is engaged before the cell and open-cell switches change, and released only after
  // them.
  if (d == 1) Standby_Z7SetDisk(true);
  Cell_Z7SetDisk(d == 0);
  OpenCellPotential_Z7SetDisk(d == 2);
  if (s.HasSecondAmpl) OpenCellPotential_Z7SetRing(r == 2);
  if (d != 1) Standby_Z7SetDisk(false);
  CommonModeRejection();
  GalSlow();
  // The cell-activation delay applies only when mode 0 is requested, and comes before the working
  // electrodes are connected.
  if (m == 0 && CellActivateDelay_ZentoTypes > 0.0) Wait_VornBoards(CellActivateDelay_ZentoTypes);
  WorkingElectrode_Z7SetDisk(d != 1);
  if (s.HasSecondAmpl) WorkingElectrode_Z7SetRing(r != 1);
  FlushCache_VornBoards();
}

// A request other than 1 while the manual standby switch is sensed becomes 1 and returns FALSE.
// The sense also sets ManualStandby, which CellModeRules consumes.
bool SetCellMode_Z7Panel(int32_t mode) {
  bool result = true;
  if (mode != 1 && GetManualStandby_Z7Panel()) {
    mode = 1;
    result = false;
  }
  CellModeRules(Slot(), mode);
  return result;
}

// CellModeRules overwrites the active amplifier's copy from the active state, so this preset takes
// effect for the other amplifier.
bool SetCellModes_Z7Panel(int32_t mode) {
  States_ZentoTypes[0].CellMode = uint8_t(mode);
  States_ZentoTypes[1].CellMode = uint8_t(mode);
  return SetCellMode_Z7Panel(mode);
}

// The ring has no electrode mode, so 0 is recorded.
void SetElectrodeMode_Z7Panel(int32_t mode) {
  if (Ring()) {
    S().ElectrodeMode = 0;
    return;
  }
  ElectrodeMode_Z7Set(uint8_t(mode));
  S().ElectrodeMode = uint8_t(mode);
}

void SetExternalInput_Z7Panel(int32_t input) {
  // For letters after 'K', input 1 is refused and the previous input is sent again.
  if (S().VersionLetter > 'K' && input == 1) input = S().Z7.ExternalInput;
  ExternalInput_Z7Set(uint8_t(input));
  S().Z7.ExternalInput = uint8_t(input);
}

// Only letters after 'K' on the disk support this. The switch closes only in mode 0, but the
// request is kept so that SetAmplMode can apply it again later.
void SetTestDacToStimInput_Z7Panel(bool on) {
  ZentoState& s = S();
  if (s.VersionLetter > 'K' && !Ring()) {
    TestDacToStimInput_Z7Set(s.AmplMode == 0 && on);
    s.Z7.TestDacToStimInput = on;
  } else {
    s.Z7.TestDacToStimInput = false;
  }
}

void SetRemote_Z7Panel(bool on) {
  Remote_Z7Set(on);
  S().Remote = on;
}

void SetCurrF1Bandwidth_Z7Panel(int32_t bandwidth) {
  CurrF1Bandwidth_Z7Set(uint8_t(bandwidth));
  S().Z7.CurrF1Bandwidth = uint8_t(bandwidth);
}

void SetF2Input_Z7Panel(int32_t input) {
  F2Input_Z7Set(uint8_t(input));
  S().Z7.F2Input = uint8_t(input);
}

void SetTestIntegrator_Z7Panel(bool on) {
  TestIntegrator_Z7Set(on);
  S().Z7.TestIntegrator = on;
}

void SetVoltageNotchFilter_Z7Panel(bool on) {
  VoltageNotchFilter_Z7Set(on);
  S().Z7.VoltageNotch = on;
}

void SetCurrentNotchFilter_Z7Panel(bool on) {
  CurrentNotchFilter_Z7Set(on);
  S().Z7.CurrentNotch = on;
}

// The multiplexer settings are shared, so both copies are kept equal for SetActiveAmpl.
void SetDiskMuxChannel_Z7Panel(int32_t channel) {
  MuxChannel_Z7SetDisk(uint8_t(channel));
  S().Z7.DiskMuxChannel = uint8_t(channel);
  for (ZentoState& d : States_ZentoTypes) d.Z7.DiskMuxChannel = uint8_t(channel);
}

void SetRingMuxChannel_Z7Panel(int32_t channel) {
  RingMuxChannel_Z7SetRing(uint8_t(channel));
  S().Z7.RingMuxChannel = uint8_t(channel);
  for (ZentoState& d : States_ZentoTypes) d.Z7.RingMuxChannel = uint8_t(channel);
}

void SetRingMuxPathOn_Z7Panel(bool on) {
  RingMuxPathOn_Z7Set(on);
  S().Z7.RingMuxPathOn = on;
  for (ZentoState& d : States_ZentoTypes) d.Z7.RingMuxPathOn = on;
}
