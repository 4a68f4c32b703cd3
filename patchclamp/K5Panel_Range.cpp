/*
 * Sets current range, output gain, both filters and their routing, the monitor multiplexer and
 * voltage-monitor scaling, keeping the derived bandwidths in the shared state current. SetRange
 * reapplies everything that varies with the range: per-range DACs, probe resistor, Vp offset,
 * G-leak, Rs compensation and holding. Filter 2 may act on the current monitor or the voltage
 * monitor. Connections decides which from board features and the mux channel, and the frequency
 * setters write filter DACs only for the side it acts on. Invalid indices set Error_K5Error to 25
 * before anything is written.
 */
#include <cmath>

#include "daq/Brio.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5PanelInternal.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Set.h"

namespace {

K5State& S() { return State_K5Types; }
bool InCC() { return S().Mode == 2; }

// Filter-2 connections: the response the current monitor and the voltage
// monitor see (2: filter 2 does not act on it).
void Connections(int32_t& response, int32_t& imonSees, int32_t& vmonSees)
{
  K5State& s = S();
  // Without the voltage-monitor filter option, both monitors see the same response. Response 2
  // becomes the stored F2Response, and anything above 1 becomes the applied response if that is
  // above 1, else 0.
  if (!s.HasF2Vmon) {
    if (response == 2) response = s.F2Response;
    if (response > 1) response = BoardState_K5Base.F2ResponseApplied > 1 ? BoardState_K5Base.F2ResponseApplied : 0;
    imonSees = vmonSees = response;
    return;
  }
  int32_t source = 0;
  // With VrefX2 and a mux channel other than 11, responses 3 and 4 put filter 2 on the voltage
  // monitor (source 2) and bypass it for the current monitor. Other responses leave the voltage
  // monitor unfiltered.
  if (s.HasVrefX2 && s.MuxChannel != 11) {
    if (response == 3 || response == 4) {
      source = 2;
      imonSees = 2;
      vmonSees = response;
    } else {
      imonSees = response;
      vmonSees = 2;
    }
  } else {
    // Otherwise responses 3 and 4 are unavailable and become 0.
    if (response == 3 || response == 4) response = 0;
    imonSees = vmonSees = response;
  }
  SetF2Source_K5Panel(source);
  F2ImonBypass_K5Set(imonSees == 2);
}

}  // namespace

void SetProbeSpeed_K5Panel()
{
  const K5State& s = S();
  // Each flag is passed false only on ranges 1 and 2: low-gain CC in mode 2, probe speed in modes
  // 0 and 1.
  LowGainCClamp_K5Set(!(s.Mode == 2 && s.CurrentRange != 0));
  ProbeSpeed_K5Set(!((s.Mode == 0 || s.Mode == 1) && s.CurrentRange != 0));
}

void SetRange_K5Panel(int32_t range)
{
  K5State& s = S();
  if (!TesterMode_K5Base) {
    // Outside tester mode: range 0 in current clamp without low-gain CC becomes 1, and range 2 in
    // current clamp becomes 1. Range 2 with high C-fast on a non-'Y' board keeps the present
    // range, or 1 if that is 2.
    if (range == 0 && InCC() && !s.HasLowGainCC) range = 1;
    if (range == 2 && InCC()) range = 1;
    if (range == 2 && s.CFastHigh && s.BoardVersion != 'Y') range = s.CurrentRange == 2 ? 1 : s.CurrentRange;
  }
  if (range < 0 || range > 2) {
    Error_K5Error = 25;
    return;
  }
  const int32_t previous = s.CurrentRange;
  s.CurrentRange = uint8_t(range);
  const RangeVars& r = Scale_K5Scale.Range[range];
  HFCompDac_K5Set(r.HFCompDac);
  GainTrimDac_K5Set(r.GainTrimDac);
  ProbeOffsetDac_K5Set(r.ProbeOffsetDac);
  TFastDacs_K5Set(r.TFastDac1, r.TFastDac0);
  TSlowDacs_K5Set(r.TSlowDac3, r.TSlowDac2);
  TRangeSwitches_K5Set(r.TRangeSwitches);
  HFCompSwitches_K5Set(r.HFCompSwitches);
  // Probe speed is updated before the resistor change when going to range 0, and after it
  // otherwise.
  if (range == 0) SetProbeSpeed_K5Panel();
  const bool rsOn = s.RsOn;
  // Rs is switched off around the probe resistor change. RsOn is put back in the state right after
  // so the Rs reprogramming below sees the caller's setting, and the final SetRsOn applies it to
  // hardware.
  SetRsOn_K5Panel(false);
  // With Status_Brio nonzero and timed switching enabled, moves to a higher range go through
  // NewRange_K5SwitchRange instead of a direct resistor write.
  if (Status_Brio() != 0 && TimedRangeSwitch_K5Base && range > previous)
    NewRange_K5SwitchRange(range);
  else
    ProbeResistor_K5Set(r.ProbeResistor);
  s.RsOn = rsOn;
  if (range != 0) SetProbeSpeed_K5Panel();
  s.StimDacOffset = int16_t(GetStimDacOffset_K5Panel());
  s.CurrentGain = GetCurrentGain_K5Panel(range, s.Gain);
  SetVpOffset_K5Panel(s.VpOffset);
  SetGLeak_K5Panel(s.GLeak);
  if (TesterMode_K5Base)
    SetRsValue_K5Panel(s.RsValue);
  else
    SetRsComp_K5Panel(s.RsFraction);
  SetRsOn_K5Panel(rsOn);
  UpdateCCGain_K5Panel();
  // CCGain & 3 keeps the index inside the four-entry offset table.
  CCOffsetDac_K5Set(Scale_K5Scale.CCOffsetDac[s.CCGain & 3]);
  if (InCC())
    SetCCIHold_K5Panel(s.CCIHold);
  else
    SetVHold_K5Panel(s.VHold);
}

void SetGain_K5Panel(int32_t gain)
{
  // Gain index 0 to 5 selects an output amplifier factor from 1 to 40.
  static const int32_t factors[6] = {1, 2, 4, 10, 20, 40};
  if (gain < 0 || gain > 5) {
    Error_K5Error = 25;
    return;
  }
  OutputAmpGain_K5Set(factors[gain]);
  S().Gain = uint8_t(gain);
  S().CurrentGain = GetCurrentGain_K5Panel(S().CurrentRange, gain);
}

void SetFilter1_K5Panel(int32_t filter)
{
  K5State& s = S();
  // In current clamp the request is ignored: CC gains 2 and 3 force filter 1 to 1, and any other
  // CC gain forces it to 2.
  if (InCC()) filter = (s.CCGain == 2 || s.CCGain == 3) ? 1 : 2;
  static const int32_t output[4] = {0, 2, 1, 2};
  if (filter < 0 || filter > 3) {
    Error_K5Error = 25;
    return;
  }
  Filter1_K5Set(filter);
  OutputFilter_K5Set(output[filter]);
  s.Filter1 = uint8_t(filter);
  s.F1Bandwidth = GetF1Bandwidth(filter);
  // Only voltage-clamp choices are remembered in VCFilter1, which SetMode restores when leaving
  // current clamp outside tester mode.
  if (!InCC()) BoardState_K5Base.VCFilter1 = uint8_t(filter);
  ImonBandwidth_K5Panel();
}

void SetF2Source_K5Panel(int32_t source)
{
  if (source < 0 || source > 2) {
    Error_K5Error = 25;
    return;
  }
  // Exactly one source flag is set. The offset DAC uses entry 1 for source 2 and entry 0
  // otherwise.
  Filter2Source_K5Set(source == 0, source == 1, source == 2);
  F2OffsetDac_K5Set(Scale_K5Scale.F2OffsetDac[source == 2 ? 1 : 0]);
  S().F2Source = uint8_t(source);
}

void SetFilter2Dacs_K5Panel(double& frequency, int32_t response)
{
  // Frequency is in/out. It is raised to at least 100 and, when the 8-bit DACs clip, returned as
  // what they can reach. Responses 0 and 3 use table set 0, responses 1 and 4 use set 1, and any
  // other response writes nothing.
  if (frequency < 100.0) frequency = 100.0;
  int32_t set;
  if (response == 0 || response == 3)
    set = 0;
  else if (response == 1 || response == 4)
    set = 1;
  else
    return;
  const F2VarType& p = Scale_K5Scale.F2Var[set];
  const double a0 = 0.0, a1 = 1.0, a2 = 5e-5;
  const bool quadratic = S().F2CalibKind <= 1;
  // Calibration kinds 0 and 1 feed the DACs the quadratic f + 5e-5*f^2. For example, 1000 gives x
  // = 1050.
  double x = quadratic ? a0 + a1 * frequency + a2 * frequency * frequency : frequency;
  int32_t d1 = DacValue(8, x, p.kSection1);
  const int32_t d2 = DacValue(8, x, p.kSection2);
  if (d2 == 255) d1 = DacValue(8, x, p.kSection1);
  // Takes the positive root of a2*f^2 + a1*f + a0 = x from the possibly clipped x.
  frequency = quadratic ? (std::sqrt(a1 * a1 + 4 * a2 * x - 4 * a0 * a2) - a1) / (2 * a2) : x;
  Filter2HighQ_K5Set(p.HighQ);
  F2Part1Dacs_K5Set(uint16_t(d1));
  F2Part2Dacs_K5Set(uint16_t(d2));
}

void SetF2Frequency_K5Panel(double f)
{
  K5State& s = S();
  int32_t response = s.F2Response, imon = 0, vmon = 0;
  // Connections may rewrite the response, which is stored. DACs are written and f clipped only
  // while the current monitor sees filter 2 (response 0 or 1).
  Connections(response, imon, vmon);
  s.F2Response = uint8_t(response);
  if (imon == 0 || imon == 1) {
    SetFilter2Dacs_K5Panel(f, s.F2Response);
    BoardState_K5Base.F2ResponseApplied = s.F2Response;
  }
  s.F2Frequency = f;
  ImonBandwidth_K5Panel();
}

void SetF2Response_K5Panel(int32_t r)
{
  K5State& s = S();
  if (r < 0 || r > 4) {
    Error_K5Error = 25;
    return;
  }
  int32_t imon = 0, vmon = 0;
  Connections(r, imon, vmon);
  if (imon == 0 || imon == 1) {
    // The stored F2Frequency or VmonFilter is passed by reference, so it is rewritten to what the
    // DACs achieved.
    SetFilter2Dacs_K5Panel(s.F2Frequency, r);
    BoardState_K5Base.F2ResponseApplied = uint8_t(r);
  }
  if (vmon == 3 || vmon == 4) {
    SetFilter2Dacs_K5Panel(s.VmonFilter, r);
    BoardState_K5Base.F2ResponseApplied = uint8_t(r);
  }
  s.F2Response = uint8_t(r);
  ImonBandwidth_K5Panel();
  VmonBandwidth_K5Panel();
}

void SetVmonFilter_K5Panel(double f)
{
  K5State& s = S();
  int32_t response = s.F2Response, imon = 0, vmon = 0;
  Connections(response, imon, vmon);
  s.F2Response = uint8_t(response);
  if (vmon == 3 || vmon == 4) SetFilter2Dacs_K5Panel(f, s.F2Response);
  s.VmonFilter = f;
  VmonBandwidth_K5Panel();
}

void SetF2Bandwidth_K5Panel(double b)
{
  K5State& s = S();
  double f;
  if (s.MuxChannel == 11) {
    f = b;
  } else if (b >= s.F1Bandwidth) {
    f = (s.Filter1 == 3 && s.BoardVersion == 'Y') ? 100.0 : 1e6;
  } else if (b < 100.0) {
    f = 100.0;
  } else if (s.F2Response == 2) {
    f = 0.0;
  } else {
    // Inverts the combination used by ImonBandwidth, 1/b^2 = 1/f1^2 + 1/f2^2. For example, b =
    // 3000 with F1 10000 gives f = 1/sqrt(1/9e6 - 1/1e8), about 3145.
    f = std::sqrt(1.0 / ((1.0 / b) * (1.0 / b) - (1.0 / s.F1Bandwidth) * (1.0 / s.F1Bandwidth)));
  }
  SetF2Frequency_K5Panel(f);
}

void ImonBandwidth_K5Panel()
{
  K5State& s = S();
  // Mux channel 11 reports filter 2 alone, and filter 1 setting 3 on a 'Y' board reports 15.
  // Responses other than 0 and 1 report filter 1 alone; otherwise both filters are combined. In
  // that last case, if either bandwidth is not positive the previous value is kept.
  if (s.MuxChannel == 11)
    s.ImonBandwidth = s.F2Frequency;
  else if (s.Filter1 == 3 && s.BoardVersion == 'Y')
    s.ImonBandwidth = 15.0;
  else if (s.F2Response != 0 && s.F2Response != 1)
    s.ImonBandwidth = s.F1Bandwidth;
  else if (s.F1Bandwidth > 0 && s.F2Frequency > 0)
    s.ImonBandwidth = 1.0 / std::sqrt(1.0 / (s.F1Bandwidth * s.F1Bandwidth) + 1.0 / (s.F2Frequency * s.F2Frequency));
}

void VmonBandwidth_K5Panel()
{
  K5State& s = S();
  // Reports VmonFilter only while responses 3 or 4 route filter 2 to the voltage monitor, and
  // 100000 otherwise.
  s.VmonBandwidth = (s.F2Response == 3 || s.F2Response == 4) ? s.VmonFilter : 100000.0;
}

void SetMux_K5Panel(int32_t channel)
{
  if (channel < 0 || channel > 15) {
    Error_K5Error = 25;
    return;
  }
  MuxChannel_K5Set(channel);
  S().MuxChannel = uint8_t(channel);
  ImonBandwidth_K5Panel();
}

void SetMuxGain_K5Panel(bool on)
{
  // Hardware versions with the low bit clear ignore the request and keep MuxGain as it was.
  if ((HardwareVersion_K5Base & 1) == 0) return;
  MuxGainx64_K5Set(on);
  S().MuxGain = on ? 1 : 0;
}

void VmonFactor_K5Panel()
{
  K5State& s = S();
  // ForceVrefX2 applies the VrefX2 factor even while VrefX2 is off.
  const double factor = Get_VrefX2_Factor_K5Panel(s.VrefX2 || ForceVrefX2_K5Base);
  if (s.VmonX100) {
    s.VmonFactor = Scale_K5Scale.VmonX100Factor * factor;
    s.VmonOffset = Scale_K5Scale.VmonX100Factor * Scale_K5Scale.VmonX100Offset * factor;
  } else {
    s.VmonFactor = 0.1 * factor;
    s.VmonOffset = 0.0;
  }
}

void SetVmonX100_K5Panel(bool on)
{
  K5State& s = S();
  if (s.HasVmonX100) {
    VmonX100_K5Set(on);
    s.VmonX100 = on;
  } else {
    s.VmonX100 = false;
  }
  VmonFactor_K5Panel();
}

void SetBathSense_K5Panel(bool on)
{
  K5State& s = S();
  if (s.HasBathSense)
    BathSense_K5Set(on);
  else
    on = false;
  s.BathSense = on;
}

int32_t GetMuxAdcOffset_K5Panel() { return -Scale_K5Scale.MuxAdcOffset; }
