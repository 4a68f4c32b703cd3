/*
 * Drives the stimulus path and clamp mode: the external stimulus scaling DACs, the holding output
 * on the stimulus DAC, Vp offset and liquid junction, test integrator and test DAC routing, and
 * current-clamp range, gain, stimulus and tracking. The voltage-clamp scale and hold are written
 * only outside current clamp (Mode 2), and their CC counterparts only in it. The inactive mode's
 * values are kept in the state until SetMode switches over. SetMode saves and restores the
 * per-mode Rs fraction, C-slow range and filter 1, then reprograms dependent settings in a fixed
 * order.
 */
#include <algorithm>
#include <cmath>

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5PanelInternal.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Selector.h"
#include "patchclamp/K5Set.h"

namespace {

K5State& S() { return State_K5Types; }
bool InCC() { return S().Mode == 2; }

// Test integrator on range r (updated in place); false on a range outside its table.
bool TestIntegrator(int32_t& r)
{
  const K5State& s = S();
  // Source 1 is used when the test DAC path is 4, else 2. Range 0 uses source 0 with no caps, and
  // range 3 on current range 2 is lowered to 2, which the caller sees through r.
  int32_t source = s.TestDacPath == 4 ? 1 : 2;
  int32_t caps;
  if (r == 2) {
    caps = 1;
  } else if (r == 3) {
    if (s.CurrentRange == 2) {
      r = 2;
      caps = 1;
    } else {
      caps = 2;
    }
  } else if (r == 0) {
    source = 0;
    caps = 0;
  } else {
    Error_K5Error = 25;
    return false;
  }
  TestIntegratorSource_K5Set(source);
  TestIntInjCaps_K5Set(caps);
  return true;
}

void SwitchCC(bool on)
{
  K5State& s = S();
  const uint8_t mode = s.Mode;
  // Probe speed is set before enabling CC and after disabling it. SetProbeSpeed reads Mode, which
  // the caller has already set.
  if (on) {
    SetProbeSpeed_K5Panel();
    CCMode_K5Set(true);
  } else {
    CCMode_K5Set(false);
    SetProbeSpeed_K5Panel();
  }
  s.Mode = mode;
}

int32_t RoundAway(double d) { return int32_t(std::lround(d)); }

}  // namespace

void StimScaleStep_K5Panel(double& s)
{
  const K5State& st = S();
  const K5ScaleRecord& k = Scale_K5Scale;
  // Clamps s to ±10. Zero selects stimulus source 0 and clears the external CC stimulus, which is
  // also cleared in mode 0.
  s = std::clamp(s, -10.0, 10.0);
  ExtCCStim_K5Set(s != 0 && st.Mode != 0);
  StimSource_K5Set(s == 0 ? 0 : st.TestDacPath == 3 ? 2 : 1);
  // Keeps a = bStimScale + kStimScale*s*b, with b at 255 unless a would leave 0..255; then a is
  // pinned and b solved. With the defaults, s = 0.05 gives a = 0.5, b = 255, and s = 0.1 gives a =
  // 0, b = 128.
  double a = k.bStimScale + k.kStimScale * s * 255;
  double b = 255;
  if (a > 255.5) {
    a = 255;
    b = (255 - k.bStimScale) / (s * k.kStimScale);
  } else if (a < 0) {
    a = 0;
    b = -k.bStimScale / (s * k.kStimScale);
  }
  const int32_t da = DacValue(8, a, 1);
  const int32_t db = DacValue(8, b, 1);
  StimScaleDacs_K5Set(uint16_t(da), uint16_t(db));
}

void SetStimScale_K5Panel(double s)
{
  if (!InCC()) StimScaleStep_K5Panel(s);
  else s = std::clamp(s, -10.0, 10.0);
  S().StimScale = s;
  S().ExtStimPath = GetExtStimPath_K5Panel();
}

uint8_t GetExtStimPath_K5Panel()
{
  const K5State& s = S();
  // Test DAC path 3 gives 1. Otherwise the active mode's scale decides: 0 when it is zero, 2 when
  // it is not.
  if (s.TestDacPath == 3) return 1;
  const double scale = InCC() ? s.CCStimScale : s.StimScale;
  return scale == 0 ? 0 : 2;
}

void SetStimFilter_K5Panel(bool on)
{
  if (!InCC()) StimFilter_K5Set(on);
  S().StimFilter = on;
  S().StimFilterFrequency = GetStimFilterHz(on);
}

void SetVrefX2_K5Panel(bool on)
{
  K5State& s = S();
  if (!s.HasVrefX2) on = false;
  s.VrefX2 = on;
  s.StimDacScale = Get_StimDacScale();
  VmonFactor_K5Panel();
  // Switching to the plain reference clears the hardware bit before reprogramming Rs. Switching
  // on, or a forced VrefX2, reprograms Rs first and then sets the bit. G-leak is reprogrammed last
  // either way.
  if (!on && !ForceVrefX2_K5Base) {
    VrefX2_K5Set(false);
    SetRsValue_K5Panel(s.RsValue);
    SetGLeak_K5Panel(s.GLeak);
  } else {
    SetRsValue_K5Panel(s.RsValue);
    VrefX2_K5Set(true);
    SetGLeak_K5Panel(s.GLeak);
  }
}

bool ToggleVrefX2_K5Panel(bool (*check)())
{
  K5State& s = S();
  if (!s.HasVrefX2) return true;
  const bool next = !s.VrefX2;
  // Keeps the high C-fast range equal to VrefX2 by toggling it first.
  if (s.CFastHigh != next) ToggleCFastRange_K5Panel();
  SetVrefX2_K5Panel(next);
  // Returns false without LoadTheState when Status_Brio is nonzero and the check fails. Boards
  // without VrefX2 return true untouched.
  if (Status_Brio() != 0 && check != nullptr && !check()) return false;
  LoadTheState_K5Panel();
  return true;
}

void SetTestRange_K5Panel(int32_t r)
{
  K5State& s = S();
  // In mode 0 the integrator follows r, and TestRange stores the possibly lowered r only on
  // success. In other modes r is only validated and stored, while the integrator is set to range
  // 0.
  if (s.Mode == 0) {
    if (TestIntegrator(r)) s.TestRange = uint8_t(r);
  } else {
    if (r != 0 && r != 2 && r != 3) {
      Error_K5Error = 25;
      return;
    }
    int32_t off = 0;
    TestIntegrator(off);
    s.TestRange = uint8_t(r);
  }
}

void SetTestDacPath_K5Panel(int32_t p)
{
  K5State& s = S();
  // Each call first resets routing: the stimulus source comes from StimScale, both test DAC
  // switches go off, and the test range is reapplied with the old path. The chosen path then
  // enables a single route. An invalid p sets the error and leaves the routing reset.
  StimSource_K5Set(s.StimScale != 0 ? 1 : 0);
  TestDacToProbeOut_K5Set(false);
  TestDacToOutputAmp_K5Set(false);
  SetTestRange_K5Panel(s.TestRange);
  switch (p) {
    case 0: break;
    case 1: TestDacToProbeOut_K5Set(true); break;
    case 2: TestDacToOutputAmp_K5Set(true); break;
    case 3: StimSource_K5Set(2); break;
    case 4:
      // TestDacPath is set before reapplying the range because TestIntegrator reads it to choose
      // source 1.
      s.TestDacPath = 4;
      SetTestRange_K5Panel(s.TestRange);
      break;
    default: Error_K5Error = 25; return;
  }
  s.TestDacPath = uint8_t(p);
  s.ExtStimPath = GetExtStimPath_K5Panel();
}

int32_t GetStimDacOffset_K5Panel()
{
  const K5State& s = S();
  return InCC() ? Scale_K5Scale.CCStimDacOffset[s.CCGain & 3] : Scale_K5Scale.VCStimDacOffset;
}

double GetCCStimScale_K5Panel()
{
  const K5State& s = S();
  const double scale = Scale_K5Scale.CCStimScale[s.CCRange & 1];
  // Current range 0 multiplies the per-CC-range scale by 100.
  return s.CurrentRange == 0 ? scale * 100 : scale;
}

void HoldingOutput_K5Panel(double& v)
{
  K5State& s = S();
  const bool qTestDac = s.QTestDac;
  const int32_t channel = s.StimDac;
  // Uses 3200 units per volt when the channel is outside the table or its entry is 0. For example,
  // StimDacOffset 32 then gives a 0.01 offset.
  const double unitsPerVolt =
      channel >= 0 && channel < DacChannels_BrioBase && DacUnitsPerVolt_BrioBase[channel] != 0
          ? DacUnitsPerVolt_BrioBase[channel]
          : 3200.0;
  const double offset = s.StimDacOffset / unitsPerVolt;
  // Computes volts = v*scale + offset, with scale 10 in CC and StimDacScale otherwise. v is
  // recomputed from volts after the conversion call.
  const double scale = InCC() ? 10.0 : s.StimDacScale;
  double volts = v * scale + offset;
  const int32_t units = VoltsToDacUnits_Brio(channel, volts);
  if (scale != 0) v = (volts - offset) / scale;
  SetDac_K5AD(channel, units, false);
  // QTestDac is read before the DAC write and reapplied after it.
  SetQTestDac_K5Panel(qTestDac);
  SetSelectorVHold_K5Selector(v);
}

void SetVHold_K5Panel(double v)
{
  K5State& s = S();
  if (!InCC()) {
    // In voltage clamp a nonzero selector position clips v first. In CC, v is only stored.
    if (s.SelectorPosition != 0) v = ClipSelectorHold_K5Selector(v);
    HoldingOutput_K5Panel(v);
  }
  s.VHold = v;
}

void SetVpOffset_K5Panel(double v)
{
  K5State& s = S();
  const K5ScaleRecord& k = Scale_K5Scale;
  // The DAC input is v shifted by bVpOffset/kVpOffset plus the per-range offset. The stored value
  // is the clipped input minus the shift. With the defaults the shift is 0.2, so v = 0 gives DAC
  // 2048.
  const double shift = (k.kVpOffset != 0 ? k.bVpOffset / k.kVpOffset : 0.0) + k.VpOffsetRange[s.CurrentRange <= 2 ? s.CurrentRange : 2];
  double x = v + shift;
  VpOffsetDac_K5Set(uint16_t(DacValue(12, x, k.kVpOffset)));
  s.VpOffset = x - shift;
  SetSelectorVHold_K5Selector(s.VHold);
}

void SetVLiquidJunction_K5Panel(double v)
{
  K5State& s = S();
  // Moves the offset by the change in junction potential, so repeating the same v changes nothing.
  SetVpOffset_K5Panel(s.VpOffset + v - s.VLiquidJunction);
  s.VLiquidJunction = v;
}

void UpdateCCGain_K5Panel()
{
  K5State& s = S();
  if (!InCC()) return;
  // Current range 0 gives CC gains 2 and 3, other ranges 0 and 1. CCRange 1 picks the odd one.
  if (s.CurrentRange == 0)
    s.CCGain = s.CCRange == 1 ? 3 : 2;
  else
    s.CCGain = s.CCRange == 1 ? 1 : 0;
}

void SetCCRange_K5Panel(int32_t r, bool withHold)
{
  K5State& s = S();
  // An unavailable CC range is swapped for the other one. Range 0 writes scale code 2 and range 1
  // writes code 3.
  if (r == 0 && !s.HasCCRange0) r = 1;
  if (r == 1 && !s.HasCCRange1) r = 0;
  if (r < 0 || r > 1) {
    Error_K5Error = 25;
    return;
  }
  const int32_t code = r == 1 ? 3 : 2;
  // In CC, range 0 writes the scale before the stimulus and hold are updated, and range 1 writes
  // it after.
  if (InCC()) {
    if (r == 0) CCScale_K5Set(code);
    s.CCRange = uint8_t(r);
    SetCCStimScale_K5Panel(s.CCStimScale);
    if (withHold) SetCCIHold_K5Panel(s.CCIHold);
    if (r == 1) CCScale_K5Set(code);
  } else {
    CCScale_K5Set(code);
  }
  s.CCRange = uint8_t(r);
  s.StimDacOffset = int16_t(GetStimDacOffset_K5Panel());
  UpdateCCGain_K5Panel();
  CCOffsetDac_K5Set(Scale_K5Scale.CCOffsetDac[s.CCGain & 3]);
}

void SetCCGain_K5Panel(int32_t g)
{
  K5State& s = S();
  // Each gain is mapped to one the board has: 2 and 3 need low-gain CC, 1 needs CC range 1, 0
  // needs CC range 0.
  if ((g == 3 || g == 2) && !s.HasLowGainCC) g = 1;
  if (g == 1 && !s.HasCCRange1) g = 0;
  if (g == 0 && !s.HasCCRange0) g = 1;
  if (InCC()) {
    // In CC the gain is realised as CC range and current range: gain 2 is (0, 0), gain 3 is (1,
    // 0), gain 1 is (1, 1) and gain 0 is (0, 1). Outside CC only the state is set.
    switch (g) {
      case 2:
        if (s.CCRange != 0) SetCCRange_K5Panel(0, true);
        if (s.CurrentRange != 0) SetRange_K5Panel(0);
        break;
      case 3:
        SetCCRange_K5Panel(1, true);
        SetRange_K5Panel(0);
        break;
      case 1:
        SetRange_K5Panel(1);
        SetCCRange_K5Panel(1, true);
        break;
      default:
        SetCCRange_K5Panel(0, true);
        SetRange_K5Panel(1);
        break;
    }
    UpdateCCGain_K5Panel();
    CCOffsetDac_K5Set(Scale_K5Scale.CCOffsetDac[s.CCGain & 3]);
  } else {
    switch (g) {
      case 2: s.CCRange = 0, s.CCGain = 2; break;
      case 3: s.CCRange = 1, s.CCGain = 3; break;
      case 1: s.CCRange = 1, s.CCGain = 1; break;
      default: s.CCRange = 0, s.CCGain = 0; break;
    }
  }
}

void SetCCStimScale_K5Panel(double sc)
{
  K5State& s = S();
  const double k = s.CCStimDacScale * GetCCStimScale_K5Panel();
  // Divides by CCStimDacScale times the CC stim scale. On low-gain CC boards u becomes 0 when
  // below 1e-4 in size, and 1/CCStimDacScale otherwise.
  double u = k != 0 ? sc / k : 0.0;
  if (s.HasLowGainCC) u = std::fabs(u) < 0.0001 ? 0.0 : (s.CCStimDacScale != 0 ? 1.0 / s.CCStimDacScale : 0.0);
  if (InCC()) StimScaleStep_K5Panel(u);
  // In CC, StimScaleStep has clamped u to ±10 by this point, so the stored scale is the clamped
  // one.
  s.CCStimScale = u * k;
  s.ExtStimPath = GetExtStimPath_K5Panel();
}

void SetCCIHold_K5Panel(double i)
{
  K5State& s = S();
  const double scale = GetCCStimScale_K5Panel();
  // The current is converted to output volts through the CC stim scale. It is written only in CC,
  // and stored from the achieved volts.
  double v = scale != 0 ? i / scale : 0.0;
  if (InCC()) HoldingOutput_K5Panel(v);
  s.CCIHold = v * scale;
}

void SetCCCFast_K5Panel(bool on)
{
  K5State& s = S();
  if (InCC()) {
    if (on) {
      SetCFastBoth_K5Panel(s.CFast1, s.CFast2);
    } else {
      // Off writes zero to both components but restores the stored values, so switching on
      // reapplies them through SetCFastBoth.
      const double c1 = s.CFast1, c2 = s.CFast2;
      SetCFast1_K5Panel(0);
      SetCFast2_K5Panel(0);
      s.CFast1 = c1, s.CFast2 = c2;
    }
  }
  s.CCCFast = on;
}

void SetCCSpeed_K5Panel(int32_t speed)
{
  K5State& s = S();
  // Without fast CC the speed is 0. With low-gain CC it is recorded as 1 without a write.
  if (!s.HasFastCC) {
    s.CCSpeed = 0;
  } else if (!s.HasLowGainCC) {
    CCFastSpeed_K5Set(speed != 0);
    s.CCSpeed = uint8_t(speed);
  } else {
    s.CCSpeed = 1;
  }
}

void SetCCTrackTau_K5Panel(int32_t t)
{
  K5State& s = S();
  if (s.HasTrueCC) {
    CCTrackTau_K5Set(InCC() ? t : 0);
    s.CCTrackTau = uint8_t(t);
  } else {
    s.CCTrackTau = 0;
  }
}

void SetCCTrackHold_K5Panel(double v)
{
  K5State& s = S();
  if (!s.HasTrueCC) {
    s.CCTrackHold = 0;
    return;
  }
  v = std::clamp(v, -0.2047, 0.2047);
  // Maps v to 2047 - 10000*v. For example, v = 0.01 gives 1947. The stored value is derived back
  // from the code.
  const int32_t units = 2047 - RoundAway(10000 * v);
  CCTrackDac_K5Set(uint16_t(units));
  s.CCTrackHold = (2047 - units) / 10000.0;
}

void SetMode_K5Panel(int32_t m)
{
  K5State& s = S();
  if (m < 0 || m > 2) {
    Error_K5Error = 25;
    return;
  }
  // Saves the Rs fraction in the slot of the mode being left. Outside tester mode the new mode's
  // slot is loaded below.
  if (s.Mode == 2)
    BoardState_K5Base.CCRsFraction = s.RsFraction;
  else
    BoardState_K5Base.VCRsFraction = s.RsFraction;
  const bool fromCC = s.Mode == 2;
  if (m != s.Mode) {
    SetRsOn_K5Panel(false);
    // Rs goes off on a real mode change. Leaving CC also writes CC scale 0.
    if (fromCC && m != 2) CCScale_K5Set(0);
  }
  if (m == 0) s.TestRange = 2;
  s.Mode = uint8_t(m);
  s.StimDacOffset = int16_t(GetStimDacOffset_K5Panel());
  SetTestRange_K5Panel(s.TestRange);
  if (m != 2) {
    if (!TesterMode_K5Base) s.RsFraction = BoardState_K5Base.VCRsFraction;
    if (s.HasTrueCC) CCTrackTau_K5Set(0);
    double scale = s.StimScale;
    StimScaleStep_K5Panel(scale);
    double hold = s.VHold;
    // With fast CC the hold is written once before CC is switched off, and again after in every
    // case.
    if (s.HasFastCC) HoldingOutput_K5Panel(hold);
    SwitchCC(false);
    SetStimFilter_K5Panel(s.StimFilter);
    hold = s.VHold;
    HoldingOutput_K5Panel(hold);
    SetFilter1_K5Panel(TesterMode_K5Base ? s.Filter1 : BoardState_K5Base.VCFilter1);
    ProgramGLeak_K5Panel(s.GLeak);
    // Restores the C-slow range saved on entering CC.
    if (fromCC) SetCSlowRange_K5Panel(s.VCCSlowRange);
    GentleSwitch_K5Set(true);
  } else {
    // Without low-gain CC the range becomes 1; otherwise the present range is kept, except that 2
    // becomes 1.
    const int32_t range = s.HasLowGainCC ? (s.CurrentRange == 2 ? 1 : s.CurrentRange) : 1;
    if (s.HasLowGainCC) s.RsOn = true;
    if (!TesterMode_K5Base) s.RsFraction = BoardState_K5Base.CCRsFraction;
    s.VCCSlowRange = s.CSlowRange;
    RsCompOn_K5Set(false);
    StimFilter_K5Set(false);
    SetRange_K5Panel(range);
    SetCSlowRange_K5Panel(0);
    SetFilter1_K5Panel(2);
    // ProgramGLeak writes 0 without changing the stored GLeak, so leaving CC restores it.
    ProgramGLeak_K5Panel(0);
    SetCCCFast_K5Panel(s.CCCFast);
    SwitchCC(true);
    GentleSwitch_K5Set(false);
    SetCCRange_K5Panel(s.CCRange, true);
    SetCCStimScale_K5Panel(s.CCStimScale);
    SetCCTrackHold_K5Panel(s.CCTrackHold);
  }
  // These are reapplied in both directions so they take effect for the new mode.
  SetCCTrackTau_K5Panel(s.CCTrackTau);
  SetCFastBoth_K5Panel(s.CFast1, s.CFast2);
  SetRsSlow_K5Panel(s.RsSlow);
  SetRsComp_K5Panel(s.RsFraction);
  SetRsOn_K5Panel(s.RsOn);
  s.ExtStimPath = GetExtStimPath_K5Panel();
  if (m != 0) FlushCache_VornBoards();
}
