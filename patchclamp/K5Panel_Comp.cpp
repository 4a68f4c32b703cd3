/*
 * Programs the compensation circuits (Rs, C-fast, C-slow, G-series and G-leak). Each requested
 * value goes through a linearization table of the scale record to become DAC codes and switch
 * settings, and the state then stores the value the hardware actually achieved rather than the one
 * requested. Setters depend on each other. Changing the C-slow range reprograms C-slow and
 * G-series. Toggling the C-fast range reapplies the C-fast total and the C-slow range. Rs
 * compensation reads the stored C-slow and G-series. Current clamp (Mode 2, tested by InCC)
 * changes several limits and splits.
 */
#include <algorithm>
#include <cmath>

#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5PanelInternal.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Set.h"

namespace {

K5State& S() { return State_K5Types; }
bool InCC() { return S().Mode == 2; }

// Total C-fast that SetCFastBoth leaves uncompensated in current clamp, split between the two
// components.
constexpr double Uncompensated = 6.000000000000001e-13;
// Cap on G-series per farad of C-slow: with C-slow 1e-11 the G-series limit is 1e-11 * 2e5 = 2e-6.
constexpr double MaxGSeriesPerCSlow = 1.0 / 5e-6;

// Capacitance the C-fast amplifiers inject through: InjCap[2], plus two thirds of InjCap[3] in the
// high C-fast range. With the default table that is 1e-12 in the low range and about 7.67e-12 in
// the high range.
double CFastInjection()
{
  const K5ScaleRecord& k = Scale_K5Scale;
  return k.InjCap[2] + (S().CFastHigh ? 0.6666666666700001 * k.InjCap[3] : 0.0);
}

// Converts and sends one C-fast component; returns the value set.
double SendCFast(int32_t component, double c)
{
  // The DAC factor is the amplifier constant divided by the injection capacitance. With no
  // injection capacitance nothing is written and 0 is returned, so the stored component becomes 0.
  const double injection = CFastInjection();
  const double factor = injection > 0 ? Scale_K5Scale.kCFastAmp / injection : 0.0;
  if (factor <= 0) return 0.0;
  if (component == 1) {
    AddLinType& t = Scale_K5Scale.CFast1Lin;
    // AddLinearize picks a switch step and a DAC code and rewrites c to the capacitance they give,
    // which is the value returned.
    AddLinearize_K5Scale(c, factor, t);
    CFastAmp1Dac_K5Set(t.Dac);
    CFastAmp1Switches_K5Set(t.Switch);
  } else {
    AddLinType& t = Scale_K5Scale.CFast2Lin;
    AddLinearize_K5Scale(c, factor, t);
    CFastAmp2Switches_K5Set(t.Switch);
    CFastAmp2Dac_K5Set(t.Dac);
  }
  return c;
}

// Returns the first tabulated tau at or above tau, allowing a 1e-6 relative tolerance so that a
// tau stored by SetCFastTau maps back to its own entry. Anything above entry 14 gives 15. With the
// default 0.5 µs table, tau = 1.2e-6 gives index 2 (1.5 µs).
int32_t TauIndex(double tau)
{
  for (int32_t i = 0; i < 15; ++i)
    if (tau <= Scale_K5Scale.CFastTau[i] * 1.000001) return i;
  return 15;
}

// Writes the G-series DAC and switches without storing anything, and rewrites g to the achievable
// value. For C-slow ranges 1 to 3 the factor divides kGSeries by that range's injection
// capacitance and the VrefX2 factor. For any other range a fixed factor is used, and only while
// VrefX2 is off. If that injection capacitance is not positive, or VrefX2 is on outside ranges 1
// to 3, nothing is written and g is unchanged.
void ProgramGSeries(double& g)
{
  const K5State& s = S();
  const K5ScaleRecord& k = Scale_K5Scale;
  double factor;
  if (s.CSlowRange > 0 && s.CSlowRange <= 3) {
    if (k.InjCap[s.CSlowRange] <= 0) return;
    factor = k.kGSeries / k.InjCap[s.CSlowRange] / Get_VrefX2_Factor_K5Panel(s.VrefX2);
  } else {
    if (s.VrefX2) return;
    factor = 1e12 * k.kGSeries;
  }
  MulLinType& t = Scale_K5Scale.GSeriesLin;
  MulLinearize_K5Scale(g, factor, t);
  GSeriesSwitches_K5Set(t.Switch);
  GSeriesDac_K5Set(t.Dac);
}

}  // namespace

// ---- Rs compensation ----

void SetRsFraction_K5Panel(double f)
{
  K5State& s = S();
  // The fraction DAC is zeroed in current clamp on boards with low-gain current clamp. Outside
  // tester mode it is also zeroed unless Rs is on and f exceeds 0.001. f is stored either way, so
  // SetRsOn can reapply it later.
  bool enabled = !(InCC() && s.HasLowGainCC);
  if (!TesterMode_K5Base) enabled = enabled && s.RsOn && f > 0.001;
  if (enabled)
    CSlowFractionDac_K5Set(uint16_t(DacValue(8, f, Scale_K5Scale.kRsFraction)));
  else
    CSlowFractionDac_K5Set(0);
  s.RsFraction = f;
}

void SetRsValue_K5Panel(double r)
{
  K5State& s = S();
  // Rs compensation is switched off before the DAC changes. Outside tester mode it is switched on
  // again only when RsOn is set.
  RsCompOn_K5Set(false);
  // Ranges above 2 use range 2's gain. With zero gain the table is not relinearized, so its
  // previous DAC and switch are written and r is stored as given.
  const double gain = Scale_K5Scale.Range[s.CurrentRange <= 2 ? s.CurrentRange : 2].RangeGain;
  MulLinType& t = Scale_K5Scale.RsCompLin;
  if (gain > 0) MulLinearize_K5Scale(r, Scale_K5Scale.kRs / gain, t);
  if (TesterMode_K5Base) {
    RsCompDac_K5Set(t.Dac);
    RsCompSwitch_K5Set(t.Switch);
    // The on/off state is left to SetRsOn, whose tester branch does not call back into this
    // function.
    SetRsOn_K5Panel(s.RsOn);
  } else if (s.RsOn) {
    RsCompDac_K5Set(t.Dac);
    RsCompSwitch_K5Set(t.Switch);
    RsCompOn_K5Set(true);
  } else {
    // With Rs off only the DAC is zeroed; the switch keeps its last setting.
    RsCompDac_K5Set(0);
  }
  s.RsValue = r;
  s.RsTau = GetRsTau(s.RsOn, s.RsSlow, s.Filter1);
}

void SetRsOn_K5Panel(bool on)
{
  K5State& s = S();
  // Board version 'Y' and current range 2 force Rs off.
  if (s.BoardVersion == 'Y' || s.CurrentRange == 2) on = false;
  s.RsOn = on;
  if (TesterMode_K5Base) {
    if (on)
      SetRsFraction_K5Panel(s.RsFraction);
    else
      CSlowFractionDac_K5Set(0);
    RsCompOn_K5Set(on);
    s.RsTau = GetRsTau(s.RsOn, s.RsSlow, s.Filter1);
  } else {
    // Outside tester mode the on state takes effect through the fraction and value setters, both
    // of which read RsOn.
    SetRsFraction_K5Panel(s.RsFraction);
    SetRsValue_K5Panel(s.RsValue);
  }
}

void SetRsSlow_K5Panel(bool on)
{
  RsCompSlow_K5Set(on);
  S().RsSlow = on;
}

void SetRsComp_K5Panel(double f)
{
  K5State& s = S();
  // With C-slow below 1e-15 or G-series below about 1e-9, both fraction and value are zeroed.
  if (s.CSlow < 1e-15 || s.GSeries < 1.000000000000001e-9) {
    SetRsFraction_K5Panel(0);
    SetRsValue_K5Panel(0);
    return;
  }
  if (!InCC()) {
    // Caps f at min(0.95, 1 - 0.5*sqrt(min(1, GSeries*2e-6/CSlow))). For example, GSeries 2e-6
    // with CSlow 1e-11 gives a ratio of 0.4 and a cap of about 0.68.
    const double limit = std::min(0.95, 1.0 - 0.5 * std::sqrt(std::min(1.0, s.GSeries * 2e-6 / s.CSlow)));
    f = std::min(f, limit);
  }
  SetRsFraction_K5Panel(f);
  if (TesterMode_K5Base) {
    SetRsValue_K5Panel(f / s.GSeries);
    return;
  }
  const bool track = s.RsTrack;
  const bool tracking = track && !InCC();
  // When tracking outside current clamp with a nonzero stored fraction, the Rs value comes from
  // RsCompFraction left by the previous call rather than from f.
  const double fraction = (tracking && s.RsFraction > 0) ? s.RsCompFraction : s.RsFraction;
  SetRsValue_K5Panel(fraction / s.GSeries);
  // RsCompFraction is recomputed from the achieved Rs value. Without tracking it also replaces the
  // RsFraction that SetRsFraction stored above.
  s.RsCompFraction = s.GSeries * s.RsValue;
  if (!track) s.RsFraction = s.RsCompFraction;
}

void SetRefGainTrim_K5Panel(bool on, int32_t dac)
{
  K5State& s = S();
  // Only board version 'Y' has the trim. Elsewhere nothing is written and the state records off
  // and 0.
  if (s.BoardVersion == 'Y') {
    dac = std::clamp(dac, 0, 4095);
    RefGainTrimOn_K5Set(on);
    RefGainTrimDac_K5Set(uint16_t(dac));
  } else {
    on = false;
    dac = 0;
  }
  s.RefGainTrim = on;
  s.RefGainTrimDac = uint16_t(dac);
}

// ---- C-fast ----

void SetCFastHigh_K5Panel(bool on)
{
  K5State& s = S();
  // ForceCFastHigh overrides the request to on. Boards without the high range are recorded as off
  // without any write.
  if (s.HasCFastHigh) {
    if (ForceCFastHigh_K5Base) on = true;
    CFastHigh_K5Set(on);
  } else {
    on = false;
  }
  s.CFastHigh = on;
}

void ToggleCFastRange_K5Panel()
{
  K5State& s = S();
  if (!s.HasCFastHigh) return;
  // The total is reapplied because its cap and the injection capacitance depend on the range. The
  // C-slow range is reapplied because ranges 1 and 2 are promoted to 3 while the high range is on.
  SetCFastHigh_K5Panel(!s.CFastHigh);
  SetCFastTot_K5Panel(s.CFast1 + s.CFast2);
  SetCSlowRange_K5Panel(s.CSlowRange);
}

// Each setter stores what SendCFast achieved, which is 0 when there is no injection capacitance.
void SetCFast1_K5Panel(double c) { S().CFast1 = SendCFast(1, c); }
void SetCFast2_K5Panel(double c) { S().CFast2 = SendCFast(2, c); }

void SetCFastBoth_K5Panel(double c1, double c2)
{
  double d1 = 0, d2 = 0;
  // In current clamp, Uncompensated is taken off the request in proportion to the components and
  // added back to the stored values. Hardware therefore gets slightly less while the state keeps
  // the request up to rounding. For example, with c1 = 3e-12 and c2 = 1e-12, d1 is three quarters
  // of it.
  if (InCC() && c1 + c2 > 0) {
    d1 = Uncompensated * c1 / (c1 + c2);
    d2 = Uncompensated - d1;
  }
  S().CFast1 = SendCFast(1, c1 - d1) + d1;
  S().CFast2 = SendCFast(2, c2 - d2) + d2;
}

void SetCFastTau_K5Panel(double tau)
{
  const int32_t i = TauIndex(tau);
  CFastTau2Switches_K5Set(i);
  // Stores the table entry scaled by the same tolerance TauIndex uses, so the stored tau selects
  // the same index again.
  S().CFastTau = 1.000001 * Scale_K5Scale.CFastTau[i];
}

double GetCFastTauReal_K5Panel(double c1, double c2, double tau)
{
  // Effective tau is the switch tau weighted by the second component's share. For example, tau
  // 2e-6 with c1 = c2 gives 1e-6. It is 0 when the sum is not positive.
  return c1 + c2 > 0 ? tau * c2 / (c1 + c2) : 0.0;
}

void SetCFastTauReal_K5Panel(double t)
{
  K5State& s = S();
  const double total = s.CFast1 + s.CFast2;
  double request = 0;
  // Requests the switch tau that gives t with the current split; CFast2 = 0 with t > 0 asks for
  // the last entry. For example, total 4e-12, CFast2 1e-12 and t 0.5e-6 request 2e-6, which is
  // index 3 by default.
  if (total > 0) request = s.CFast2 > 0 ? t * total / s.CFast2 : (t > 0 ? 1e300 : 0.0);
  SetCFastTau_K5Panel(request);
  // Re-splits the unchanged total so that c2/total = t/CFastTau for the tau actually chosen. In
  // the example above, c2 = 4e-12 * 0.5e-6 / 2e-6 = 1e-12.
  const double c2 = s.CFastTau > 0 ? total * t / s.CFastTau : 0.0;
  SetCFastBoth_K5Panel(total - c2, c2);
}

void SetCFastTot_K5Panel(double c)
{
  K5State& s = S();
  // Caps the total at 2e-10 in the high range and 1.59e-11 otherwise. The total is split using the
  // current CFast2 share, or evenly when CFast1 or the sum is 0.
  const double limit = s.CFastHigh ? 2e-10 : 1.59e-11;
  c = std::min(c, limit);
  const double sum = s.CFast1 + s.CFast2;
  const double share = (s.CFast1 > 0 && sum > 0) ? s.CFast2 / sum : 0.5;
  s.CFast2 = share * c;
  s.CFast1 = c - s.CFast2;
  const double t = GetCFastTauReal_K5Panel(s.CFast1, s.CFast2, s.CFastTau);
  SetCFastTauReal_K5Panel(t);
  const double set = s.CFast1 + s.CFast2;
  // If rounding left the achieved total more than 0.5 % below the request, and the request is
  // under 90 % of the cap, the shortfall is added half to each component in the state. The tau
  // split is then redone with t moved by 0.55 µs: up while the tau index is 14 or less, down at
  // index 15.
  if (c > 1.005 * set && c < 0.9 * limit) {
    const double half = (c - set) / 2;
    s.CFast1 += half;
    s.CFast2 += half;
    const double step = 5.500000000000002e-7;
    SetCFastTauReal_K5Panel(TauIndex(s.CFastTau) <= 14 ? t + step : t - step);
  }
}

// ---- C-slow and G-series ----

void SetCSlowRange_K5Panel(int32_t r)
{
  K5State& s = S();
  if (!TesterMode_K5Base) {
    // Outside tester mode, ranges 1 and 2 are promoted to 3 while high C-fast or VrefX2 is on, and
    // range 3 falls back to 2 on current range 2. For example, a request for 1 with CFastHigh on
    // and current range 2 ends as 2.
    if ((r == 1 || r == 2) && (s.CFastHigh || s.VrefX2)) r = 3;
    if (r == 3 && s.CurrentRange == 2) r = 2;
  }
  if (r < 0 || r > 3) {
    Error_K5Error = 25;
    return;
  }
  // Maps the range to an injection-cap switch code. C-slow and G-series are then reprogrammed
  // because both factors depend on the range.
  static const int32_t caps[4] = {0, 4, 1, 2};
  CSlowInjCaps_K5Set(caps[r]);
  s.CSlowRange = uint8_t(r);
  SetCSlow_K5Panel(s.CSlow);
  SetGSeries_K5Panel(s.GSeries);
}

void SetCSlow_K5Panel(double c)
{
  K5State& s = S();
  const int32_t r = s.CSlowRange;
  // Range 0 (or above 3) writes a fixed DAC code and returns without storing.
  if (r == 0 || r > 3) {
    CSlowDac_K5Set(4080);
    return;
  }
  const K5ScaleRecord& k = Scale_K5Scale;
  // Raises c to at least 1 % of the range reference, which also replaces NaN. With the defaults,
  // range 2 has a floor of 1e-13. The reciprocal of c is what gets linearized.
  if (!(c >= 0.01 * k.CSlowRangeRef[r])) c = 0.01 * k.CSlowRangeRef[r];
  double g = c > 0 ? 1.0 / c : 0.0;
  AddLinType& t = Scale_K5Scale.CSlowLin;
  const double factor = k.kCSlow * k.InjCap[r] * Get_VrefX2_Factor_K5Panel(s.VrefX2);
  // With a non-positive factor the table keeps its previous DAC and switch, and g stays unchanged.
  if (factor > 0) AddLinearize_K5Scale(g, factor, t);
  CSlowSwitches_K5Set(t.Switch);
  CSlowDac_K5Set(t.Dac);
  if (!(g > 1e-18)) {
    s.CSlow = 1e-6;
    return;
  }
  s.CSlow = 1.0 / g;
  // G-series is reprogrammed against the new C-slow limit but not stored, so the requested GSeries
  // survives in the state.
  double gs = std::min(s.CSlow * MaxGSeriesPerCSlow, s.GSeries);
  ProgramGSeries(gs);
}

void SetGSeries_K5Panel(double g)
{
  K5State& s = S();
  // The stored value is the achieved one only when ProgramGSeries wrote; otherwise it is the
  // capped request.
  g = std::min(g, s.CSlow * MaxGSeriesPerCSlow);
  ProgramGSeries(g);
  s.GSeries = g;
}

void MinimumCSlow_K5Panel(int32_t r, double& cmin, double& gmax)
{
  // Outside ranges 1 to 3 there is no minimum, and gmax is set to a very large limit.
  if (r <= 0 || r > 3) {
    cmin = 0;
    gmax = 3.402823466385288e38;
    return;
  }
  const K5ScaleRecord& k = Scale_K5Scale;
  // Linearizes the reciprocal of the 1 % floor and reports twice its inverse, which is about 2 %
  // of the reference. For example, range 2 by default gives cmin of about 2e-13. As a side effect
  // this moves CSlowLin's index.
  double x = k.CSlowRangeRef[r] > 0 ? 100.0 / k.CSlowRangeRef[r] : 0.0;
  AddLinearize_K5Scale(x, k.kCSlow * k.InjCap[r], Scale_K5Scale.CSlowLin);
  cmin = x > 0 ? 2.0 / x : 0.0;
  gmax = cmin * MaxGSeriesPerCSlow;
}

// ---- G-leak ----

void ProgramGLeak_K5Panel(double g)
{
  const K5State& s = S();
  MulLinType& t = Scale_K5Scale.GLeakLin;
  // The factor is the current range's gain (range 2's for higher ranges) times kGLeak. The
  // linearized g is discarded.
  const double factor = Scale_K5Scale.Range[s.CurrentRange <= 2 ? s.CurrentRange : 2].RangeGain * Scale_K5Scale.kGLeak;
  MulLinearize_K5Scale(g, factor, t);
  GLeakDac_K5Set(t.Dac);
  GLeakSwitch_K5Set(t.Switch);
}

void SetGLeak_K5Panel(double g)
{
  // Same programming as ProgramGLeak, but the achieved value is stored. Zero or negative requests
  // are stored as 0.
  const bool positive = g > 0;
  MulLinType& t = Scale_K5Scale.GLeakLin;
  const double factor =
      Scale_K5Scale.Range[S().CurrentRange <= 2 ? S().CurrentRange : 2].RangeGain * Scale_K5Scale.kGLeak;
  MulLinearize_K5Scale(g, factor, t);
  GLeakDac_K5Set(t.Dac);
  GLeakSwitch_K5Set(t.Switch);
  S().GLeak = positive ? g : 0.0;
}
