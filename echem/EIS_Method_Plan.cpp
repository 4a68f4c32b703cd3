// The impedance method's frequency plan: the logarithmic grid of nominal
// frequencies, the sine each one is played as, the length of the plan, the
// parameter limits, and the current-range probe before the first frequency.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "daq/Brio.h"
#include "echem/EIS_Method.h"
#include "protocols/ProtTree.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// Used for the sine samples of the range probe.
constexpr double TwoPi = 6.283185307179585;
// Plans longer than this get no length and no frequency count from DoGetTotLength_EIS_Method.
constexpr int32_t MaxPlanSteps = 1000;
// The seven frequencies-per-decade choices, indexed as the pane's list.
const int32_t PerDecade[] = {1, 2, 5, 10, 20, 50, 100};

double RoundHalfAway(double x) { return std::round(x); }

// Board 0 gets half-interval sample checks and a lower highest frequency.
bool FirstGenerationBoard() { return Settings_Setup.ADBoard == 0; }

}  // namespace

// An index outside 0 to 6 gives 10.
int32_t FreqPerDecade_to_Integer_EIS_Method(int32_t index) {
  return index >= 0 && index < 7 ? PerDecade[index] : 10;
}

// An unlisted count gives index 3, which is 10 again, so CheckParameters_EIS_Method turns any
// unlisted count into 10.
int32_t FreqPerDecade_to_Enumeration_EIS_Method(int32_t count) {
  for (int32_t i = 0; i < 7; ++i)
    if (PerDecade[i] == count) return i;
  return 3;
}

// Example: fs = 25000, fe = 0.1, p = 100 gives step 1/99, startLog = 435/99 (about 24.8 kHz),
// endLog = -1, n = 535 and a negative step since fs > fe. Non-positive frequencies return the
// zeroed plan.
EisPlan_EIS_Method GetFrequencyRangeProperties_EIS_Method(double fs, double fe, int32_t p) {
  EisPlan_EIS_Method plan{};
  // p - 1 intervals per decade, both decade ends on the grid; one frequency
  // per decade has no interval of its own and steps by whole decades.
  double step = p > 1 ? 1.0 / (p - 1) : 1.0;
  if (!(fs > 0.0) || !(fe > 0.0)) return plan;
  plan.startLog = step * RoundHalfAway(std::log10(fs) / step);
  const double endLog = step * RoundHalfAway(std::log10(fe) / step);
  const double count = RoundHalfAway(std::fabs(plan.startLog - endLog) / step) + 1.0;
  // Caps the count before it is turned into an int32_t.
  plan.n = count > 2.0e9 ? 2000000000 : int32_t(count);
  if (plan.n <= 1) {
    plan.n = 1;
    step = 0.0;
  } else if (fs > fe) {
    step = -step;
  }
  plan.step = step;
  return plan;
}

double NominalFrequency_EIS_Method(const EisPlan_EIS_Method& plan, int32_t i) {
  return std::pow(10.0, plan.startLog + i * plan.step);
}

// Aims at 200 samples per period, lets the board check the interval (on the first board the check
// runs on half of it and the result is doubled), caps it at 0.01 s, then rounds the samples per
// period up to a multiple of 4, at least 4. The period is rebuilt from these, so the played f can
// differ from the nominal one.
EisSine_EIS_Method GetSineProperties_EIS_Method(double f) {
  EisSine_EIS_Method s{};
  if (!(f > 0.0)) return s;
  double T = 1.0 / f;
  double dt = T / 200.0;
  dt = FirstGenerationBoard() ? 2.0 * CheckSampleInterval_Brio(dt / 2.0) : CheckSampleInterval_Brio(dt);
  if (dt > 0.01) dt = CheckSampleInterval_Brio(0.01);
  if (!(dt > 0.0)) return s;
  int32_t ppc = int32_t(std::min(RoundHalfAway(T / dt), 1.0e9));
  ppc = ((ppc + 3) / 4) * 4;
  if (ppc < 4) ppc = 4;
  T = dt * ppc;
  s.dt = dt;
  s.ppc = ppc;
  s.T = T;
  s.f = 1.0 / T;
  return s;
}

// Cycles plus skipped cycles, but no shorter than the whole periods fitting in 0.5 s. Example: T =
// 0.01 s, Cycles 10, Skip 1 gives 0.11 s, raised to 50 periods, 0.5 s.
double StepDuration_EIS_Method(const ProtEisParams& params, const EisSine_EIS_Method& sine) {
  double d = (params.Cycles + params.Skip) * sine.T;
  if (d < 0.5 && sine.T > 0.0) d = std::trunc(0.5 / sine.T) * sine.T;
  return d;
}

// Counts each played frequency once: neighbouring nominal frequencies that round to the same sine
// are skipped, as StartSequence_EIS_Method skips them. Each counted step adds its duration and
// 0.25 s to total.
void DoGetTotLength_EIS_Method(const ProtEisParams& params, bool print, int32_t& m, double& total) {
  m = 0;
  total = 0.0;
  const EisPlan_EIS_Method plan =
      GetFrequencyRangeProperties_EIS_Method(params.StartFrequency, params.EndFrequency, params.PerDecade);
  if (plan.n < 1 || plan.n > MaxPlanSteps) return;
  if (print) WriteLn_TermIO();
  double last = -1.0;
  for (int32_t i = 0; i < plan.n; ++i) {
    const EisSine_EIS_Method sine = GetSineProperties_EIS_Method(NominalFrequency_EIS_Method(plan, i));
    if (sine.f == last) continue;
    last = sine.f;
    ++m;
    total += StepDuration_EIS_Method(params, sine) + 0.25;
    if (print) {
      WriteString_TermIO("frequency=");
      WriteEngineering_TermIO(sine.f, 8, 8);
      WriteString_TermIO("Hz,  interval=");
      WriteEngineering_TermIO(sine.dt, 7, 7);
      WriteString_TermIO("s,  ppc= ");
      WriteInt_TermIO(sine.ppc, 0);
      WriteString_TermIO(",  count=");
      WriteInt_TermIO(m, 4);
      WriteString_TermIO(",  index=");
      WriteInt_TermIO(i + 1, 4);
      WriteLn_TermIO();
    }
  }
}

// Clamps f into 0.001 up to the board's highest frequency and returns false if it had to move it;
// a NaN becomes 0.001.
bool FrequencyIsOK_EIS_Method(double& f) {
  const double highest = FirstGenerationBoard() ? 12500.0 : 25000.0;
  if (f > highest) {
    f = highest;
    return false;
  }
  if (!(f >= 0.001)) {
    f = 0.001;
    return false;
  }
  return true;
}

// Keeps the parameters within limits and returns the number of nominal frequencies; ranging is
// kept only for amplifier kind 0 and a falling sweep.
int32_t CheckParameters_EIS_Method(ProtEisParams& p) {
  FrequencyIsOK_EIS_Method(p.StartFrequency);
  FrequencyIsOK_EIS_Method(p.EndFrequency);
  if (State_StimBase.AmplKind != 0 || p.EndFrequency > p.StartFrequency) p.Range = false;
  if (EIS_GetCurrentRanges_Amplifier() < 1) p.Table = false;
  if (p.Cycles < 1) p.Cycles = 1;
  if (p.Skip < 1) p.Skip = 1;
  if (p.Amplitude < 0.001) p.Amplitude = 0.001;
  p.PerDecade = FreqPerDecade_to_Integer_EIS_Method(FreqPerDecade_to_Enumeration_EIS_Method(p.PerDecade));
  const EisPlan_EIS_Method plan = GetFrequencyRangeProperties_EIS_Method(p.StartFrequency, p.EndFrequency, p.PerDecade);
  const int32_t lowest = p.StartFrequency > p.EndFrequency ? plan.n - 1 : 0;
  const EisSine_EIS_Method sine = GetSineProperties_EIS_Method(NominalFrequency_EIS_Method(plan, lowest));
  const int32_t maxPoints = State_StimBase.MaxSamplePoints;
  if (sine.dt > 0.0 && StepDuration_EIS_Method(p, sine) / sine.dt > maxPoints) {
    // When the lowest frequency's step would exceed the sample memory, Cycles becomes the whole
    // periods that fit minus the skipped ones.
    const int32_t k = int32_t(std::trunc(maxPoints * sine.dt / sine.T)) - p.Skip;
    if (k > 0) p.Cycles = k;
  }
  return plan.n;
}

// Probes the current range before the first frequency: plays two cycles at the start frequency
// around the holding potential and lets the amplifier adapt to the second cycle's extremes, once
// per range at most. Returns true on every path.
bool DoAutoRangingBeforeSeries_EIS_Method(const ProtEisParams& params) {
  const int32_t dac = Settings_Setup.HoldOut;
  const int32_t adc = Settings_Setup.CurrentIn;
  if (dac < 0 || adc < 0) return true;
  SetFilter_Amplifier(3.0 * params.StartFrequency);
  double factor = 1.0, offset = 0.0;
  AmplStimFactor_Kova5n(dac, factor, offset);
  EisSine_EIS_Method sine = GetSineProperties_EIS_Method(params.StartFrequency);
  if (sine.ppc < 1) return true;
  // Two whole cycles: the first lets the cell settle, the second is judged.
  const int32_t points = 2 * sine.ppc;
  std::vector<int16_t> stimulus(static_cast<size_t>(points)), response(static_cast<size_t>(points));
  const double holding = State_StimBase.HoldingPotential;
  for (int32_t i = 0; i < points; ++i) {
    // Volts go to DAC units through the amplifier's stimulus factor and offset, then are clamped
    // to the int16_t range.
    const double v = RoundHalfAway(offset + factor * (holding + params.Amplitude * std::sin(i * TwoPi / sine.ppc)));
    stimulus[size_t(i)] = int16_t(std::clamp(v, -32768.0, 32767.0));
  }
  // Each pass moves the range by one step: no more passes than ranges.
  const int32_t passes = std::max(EIS_GetCurrentRanges_Amplifier(), int32_t(1));
  for (int32_t pass = 1;; ++pass) {
    double interval = sine.dt;
    if (!StimAndSample_Brio(dac, adc, interval, stimulus, response, points)) return true;
    const auto [low, high] = std::minmax_element(response.begin() + sine.ppc, response.end());
    const double largest = AdcUnitsToVolts_Brio(adc, *high);
    const double smallest = AdcUnitsToVolts_Brio(adc, *low);
    // A false result from AdaptRange_Amplifier ends the probe.
    if (!AdaptRange_Amplifier(largest, smallest, params.Range, params.Debug, true, 1)) return true;
    if (pass >= passes) {
      char line[128];
      std::snprintf(line, sizeof line, "Impedance Spectroscopy: automatic ranging stopped after %d passes.",
                    int(pass));
      WriteAlertLine_TermIO(ConstStringRef(line));
      return true;
    }
  }
}
