/*
 * Calibrates the high-frequency compensation of the medium (1) and high (2) ranges. A test-DAC
 * square wave is sampled, averaged over cycles and compressed into groups that lengthen with time,
 * scaled so that an ideal response reads 1 in every group. A least-squares fit over a grid of fast
 * and slow time constants, first against convolution models and then against measured references,
 * gives amplitudes that Encode turns into six DAC values and two switch bits. A simplex search
 * then tunes those DACs on the hardware against the peak deviation. The steps share file-level
 * state, and Initialize_K5CalHF must allocate the buffers first.
 */
#include "ampcalibration/K5CalHF.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <span>
#include <string>

#include "ampcalibration/K5AutoCalInternal.h"
#include "ampcalibration/K5TestGraphics.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "daq/ADMeasure.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Measure.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "runtime/Buffer.h"
#include "runtime/LeastSquares.h"
#include "runtime/Simplex.h"

using namespace k5autocal;

// The number of cycles averaged per measurement; it is clamped to 1..8 when a range is set up.
int32_t DefNumCycles_K5CalHF = 8;

namespace {

// Sized for the largest sweep: 8 cycles plus 2, of 2 x 513 points each, is 10260, and the sweep
// sends one point more.
constexpr int32_t ArrayPoints = 10262;
constexpr int32_t MaxGroups = 128;
// The side of ErrorMatrix; grid indices stay below it, since IMax and JMax are at most 18 and 19.
constexpr int32_t Cells = 26;

BufferDescriptor* Heap = nullptr;
int16_t* Stim = nullptr;
int16_t* Samples = nullptr;

// The sample set-up of the range being calibrated.
int32_t Range = 1;
double Interval = 20e-6;
int32_t FirstPoint = 2;
int32_t HalfPeriod = 513;
int32_t Cycles = 8;
double StimAmplitude = 10.0;
double StepAmplitude = 2.0;

// The compressed grid: groups of samples growing in length with time.
int32_t GroupStart[MaxGroups], GroupLength[MaxGroups];
int32_t Groups = 0;

// Rows 0 and 1 hold compensation off and on. Rows 2..5 hold the same pair with the fast amplitude,
// then the slow amplitude, at 0.15; only the direct scan uses them.
float Reference[6][MaxGroups];
float FitRows[3][MaxGroups];
float FitResult[MaxGroups];
float BestFit[MaxGroups];
float Ideal[MaxGroups];
// A[0] and A[1] weight references 0 and 1. A[2] and A[3] are the fast and slow amplitudes relative
// to the main part.
double A[4];
double DefaultA[2];
double TauF = 0.1e-3, TauS = 1e-3;
// The RMS residual of each (fast, slow) grid cell; 0 marks a cell not yet evaluated.
float ErrorMatrix[Cells][Cells];
bool Direct = false;
bool ShowResponse = false;
float Params[6];
float Maxima[6];
// A parameter came out as no number (a degenerate fit): the range fails.
bool NotFinite = false;

// Picks the switchable range a time constant falls into; Encode sets the switch bit when the upper
// range is chosen.
double FastRange(double tau) { return tau >= 58e-6 ? 58e-6 : 8.2e-6; }
double SlowRange(double tau) { return tau >= 1e-3 ? 1e-3 : 0.1e-3; }

// The six parameters and the switch bits of the amplitudes and time
// constants; FALSE (nothing changed) when they are not numbers.
bool Encode(uint16_t& switches)
{
  // The checks are written as negated tests, so a NaN also fails them.
  if (!(A[1] != 0.0) || !(TauF > 0.0) || !(TauS > 0.0)) {
    NotFinite = true;
    return false;
  }
  float p[6];
  // With A[0] = A[1] = 1 these give 2048 and 4095. With TauF = 10 us the fast range is 8.2 us, so
  // p[4] = 255 x 0.82 = 209.1, and A[2] = 0.1 gives p[2] = 128 - 62.7 = 65.3.
  p[1] = float(4095.0 / A[1]);
  p[0] = float(A[0] * 2048.0 / A[1]);
  const double fast = FastRange(TauF), slow = SlowRange(TauS);
  p[4] = float(255.0 * fast / TauF);
  p[2] = float(128.0 - 3.0 * A[2] * p[4]);
  p[5] = float(255.0 * slow / TauS);
  p[3] = float(128.0 - 3.0 * A[3] * p[5]);
  for (float v : p)
    if (!std::isfinite(v)) {
      NotFinite = true;
      return false;
    }
  std::copy(p, p + 6, Params);
  // Bit 1 selects the 58 us fast range and bit 2 the 1 ms slow range; Decode reads the same bits.
  switches = uint16_t((fast == 58e-6 ? 1 : 0) | (slow == 1e-3 ? 2 : 0));
  return true;
}

// Clamps the parameters into their DACs' spans, writes them into the
// range's block of the scale and lets the hardware take them; the number
// clamped.
int32_t SendParams(int32_t n)
{
  int32_t clamped = 0;
  for (int32_t i = 0; i < n; ++i) {
    float v = std::isfinite(Params[i]) ? Params[i] : 0.0f;
    if (v < 0.0f || v > Maxima[i]) ++clamped;
    Params[i] = std::clamp(v, 0.0f, Maxima[i]);
  }
  RangeVars& r = K().Range[Range];
  // Maps each Params index to its scale field; with n < 6 only the leading fields are written.
  uint16_t* fields[6] = {&r.HFCompDac, &r.GainTrimDac, &r.TFastDac1, &r.TSlowDac3, &r.TFastDac0, &r.TSlowDac2};
  // The values are stored truncated, so ReadParams later sees the integers the hardware actually
  // holds.
  for (int32_t i = 0; i < n; ++i) *fields[i] = uint16_t(std::trunc(Params[i]));
  SetRange_K5Panel(Range);
  return clamped;
}

void ReadParams()
{
  const RangeVars& r = K().Range[Range];
  const uint16_t values[6] = {r.HFCompDac, r.GainTrimDac, r.TFastDac1, r.TSlowDac3, r.TFastDac0, r.TSlowDac2};
  for (int32_t i = 0; i < 6; ++i) Params[i] = values[i];
}

double Ratio(double a, double b) { return b != 0.0 ? a / b : 0.0; }

// The scale's values of the range as gain, time constants and amplitudes;
// a value whose divisor is 0 reads 0.
void Decode(K5HFRangeResult& d)
{
  const RangeVars& r = K().Range[Range];
  const double dac0 = r.HFCompDac, dac1 = r.GainTrimDac, dac2 = r.TFastDac1, dac3 = r.TSlowDac3;
  const double dac4 = r.TFastDac0, dac5 = r.TSlowDac2;
  const double fast = (r.HFCompSwitches & 1) ? 58e-6 : 8.2e-6;
  const double slow = (r.HFCompSwitches & 2) ? 1e-3 : 0.1e-3;
  d.Gain = Ratio(dac0, dac1);
  // For example, range 1 with HFCompDac 4095 gives about 22 us; range 2 uses 330 us as its base.
  d.MainTau = Ratio((Range == 2 ? 330e-6 : 22e-6) * 4096.0, dac0);
  d.Amp1 = Ratio((128.0 - dac2) * 0.3, dac4);
  d.Tau1 = Ratio(fast * 256.0, dac4);
  d.Amp2 = Ratio((128.0 - dac3) * 0.3, dac5);
  d.Tau2 = Ratio(slow * 256.0, dac5);
}

// Groups come in pairs of equal length from FirstPoint. The length doubles after each pair while
// the start is below 128, and grouping stops once another pair would reach HalfPeriod. From point
// 2 with 513, this gives lengths 1 to 32 up to point 128, then pairs of 32 points up to point 511:
// 24 groups in all.
void BuildCompression()
{
  Groups = 0;
  int32_t s = FirstPoint, l = 1;
  do {
    for (int32_t k = 0; k < 2 && Groups < MaxGroups; ++k) {
      GroupStart[Groups] = s;
      GroupLength[Groups] = l;
      ++Groups;
      s += l;
    }
    if (s < 128) l *= 2;
  } while (2 * l + s < HalfPeriod && Groups < MaxGroups);
}

bool InitAndSelectRange(int32_t range)
{
  GetDefaultState_K5Panel();
  LoadTheState_K5Panel();
  SetMode_K5Panel(0);
  SetDac_K5AD(S().TestDac, 0, true);
  SetTestDacPath_K5Panel(4);
  SetMux_K5Panel(4);
  Text("   Waiting for the test integrator to settle");
  int32_t previous = ReadAdc_K5AD(S().MuxAdc, true);
  int32_t readings = 0;
  for (;;) {
    Wait_VornBoards(0.1);
    const int32_t reading = ReadAdc_K5AD(S().MuxAdc, true);
    ++readings;
    if (readings % 10 == 0) Text(".");
    // Settled means within 639 counts of zero and changing by less than 7 between readings 0.1 s
    // apart. More than 500 readings, about 50 s, fail the range.
    if (std::abs(reading) <= 639 && std::abs(reading - previous) < 7) break;
    previous = reading;
    if (readings > 500) {
      SetErrorText_TestIO("Test integrator did not settle.");
      Ln();
      Text("Error! ");
      Line(std::string(ErrorText_TestIO));
      return false;
    }
  }
  Line(" done.");
  Range = range;
  HalfPeriod = 513;
  Cycles = std::clamp(DefNumCycles_K5CalHF, 1, 8);
  SetMux_K5Panel(14);
  // The per-range tables are indexed 0..2, but CompleteCalibration_K5CalHF calibrates only ranges
  // 1 and 2.
  static const int32_t gains[3] = {5, 2, 0};
  static const double stimulus[3] = {10.0, 10.0, 1.0}, step[3] = {0.2, 2.0, 5.0};
  static const double intervals[3] = {20e-6, 20e-6, 40e-6};
  static const int32_t first[3] = {2, 4, 2};
  SetRange_K5Panel(range);
  SetGain_K5Panel(gains[range]);
  StimAmplitude = stimulus[range];
  const double injection = K().InjCap[2];
  // The step amplitude scales with InjCap[2] in pF: range 1 with 5 pF gives 10. A missing or
  // non-positive value counts as 1 pF.
  StepAmplitude = step[range] * (std::isfinite(injection) && injection > 0.0 ? injection / 1e-12 : 1.0);
  Interval = intervals[range];
  FirstPoint = first[range];
  const float maxima[6] = {4095, 4095, 255, 255, 255, 255};
  std::copy(maxima, maxima + 6, Maxima);
  // The sweep is (Cycles + 2) full periods; its last point is forced to 0, so the stimulus ends at
  // zero.
  const int32_t points = (Cycles + 2) * HalfPeriod * 2;
  std::fill(Stim, Stim + ArrayPoints, int16_t(0));
  const int32_t units = int32_t(std::lround(StimAmplitude * DacUnitsPerVolt_BrioBase[S().TestDac]));
  MakeSquareWave_ADMeasure(units, HalfPeriod, Cycles, Stim, points - 1);
  Stim[points - 1] = 0;
  BuildCompression();
  for (float& v : Ideal) v = 1.0f;
  return true;
}

void GetCompressedResponse(float* out)
{
  RecordState();
  const int32_t points = (Cycles + 2) * HalfPeriod * 2 + 1;
  double interval = Interval;
  StimAndSample_K5AD(S().TestDac, S().MuxAdc, interval, std::span<const int16_t>(Stim, size_t(points)),
                     std::span<int16_t>(Samples, size_t(points)), points, true, true);
  // The Tavi 4+4 answers one sample late.
  const int16_t* data = S().ADBoard == 3 ? Samples + 1 : Samples;
  const int32_t dataHigh = S().ADBoard == 3 ? points - 2 : points - 1;
  // Sized for one full period of 2 x 513 points.
  static int32_t sums[1026];
  static int16_t averages[1026];
  const int32_t period = 2 * HalfPeriod;
  AverageCycles_ADMeasure(HalfPeriod, Cycles, data, dataHigh, sums, period - 1, averages, period - 1);
  DataArrayInfo_K5Measure("CompressedResponse");
  double unitsPerVolt = AdcUnitsPerVolt_BrioBase[S().MuxAdc];
  // Falls back to 3200 units per volt when the table holds no positive value.
  if (!(unitsPerVolt > 0.0)) unitsPerVolt = 3200.0;
  // Each group's mean difference between the second and the first half period is divided by twice
  // the step in ADC units, so an ideal response reads 1.
  const double norm = unitsPerVolt * 2.0 * StepAmplitude;
  for (int32_t g = 0; g < Groups; ++g) {
    double sum = 0.0;
    for (int32_t k = GroupStart[g]; k < GroupStart[g] + GroupLength[g]; ++k)
      sum += double(averages[HalfPeriod + k]) - double(averages[k]);
    out[g] = float(sum / (GroupLength[g] * norm));
  }
  if (TestWriteMode_ADMeasure > 2) {
    Text("Average:  ");
    for (int32_t i = 0; i < 10; ++i) Int(averages[i], 9);
    Ln();
    Text("Compress: ");
    for (int32_t i = 0; i < 10 && i < Groups; ++i) WriteEngineering_TestIO(out[i], 9, 3);
    Ln();
  }
  if (ShowResponse) PlotRealData_K5TestGraphics(DataPlot_K5TestGraphics, std::span<const float>(out, size_t(Groups)), -0.5, 1.5);
}

void SquaredDeviation(double& meanSquare, double& peak)
{
  float response[MaxGroups];
  GetCompressedResponse(response);
  meanSquare = 0.0;
  peak = 0.0;
  for (int32_t g = 0; g < Groups; ++g) {
    // Half the deviation from 1 is used: a group reading 1.1 counts as 0.05.
    const double d = 0.5 * (response[g] - 1.0);
    meanSquare += d * d;
    peak = std::max(peak, std::fabs(d));
  }
  if (Groups > 0) meanSquare /= Groups;
}

void GetReference(int32_t i, bool compensationOff)
{
  uint16_t switches = 0;
  if (Encode(switches)) {
    // With compensation off, both switches are cleared. With it on, the main DAC is zeroed and the
    // range's default switch is set: slow for range 2, fast otherwise. If Encode fails, nothing is
    // sent, but the response is still measured into the row.
    if (compensationOff) {
      switches = 0;
    } else {
      Params[0] = 0.0f;
      switches = Range == 2 ? 2 : 1;
    }
    K().Range[Range].HFCompSwitches = switches;
    SendParams(6);
  }
  Wait_VornBoards(0.2);
  GetCompressedResponse(Reference[i]);
}

// Fits n rows to the ideal response, all ones, over the current groups.
void Fit(int32_t n, const float* const* rows, float* coefficients)
{
  Fit_LeastSquares(n, std::span<const float* const>(rows, size_t(n)), Ideal, Groups,
                   std::span<float>(coefficients, size_t(n)));
}

// DefaultA becomes the off/on mix that best reproduces the ideal response; TestAFactor scales from
// it.
void SetDefaultAmplitudes()
{
  A[0] = 1.0, A[1] = 1.0, A[2] = 0.0, A[3] = 0.0;
  GetReference(0, true);
  GetReference(1, false);
  const float* rows[2] = {Reference[0], Reference[1]};
  float c[2] = {};
  Fit(2, rows, c);
  DefaultA[0] = c[0];
  DefaultA[1] = c[1];
}

// A first-order low-pass over the groups, each decaying by exp(-length x Interval / tau). With
// length 1, 20 us and tau 10 us, a group keeps e^-2 = 0.135 of the old value. y[0] takes minus the
// last group as its previous value, since the preceding half period is the inverted one.
void Convolution(double tau, const float* x, float* y)
{
  if (Groups <= 0) return;
  auto decay = [&](int32_t k) { return std::exp(-GroupLength[k] * Interval / tau); };
  const double e0 = decay(0);
  y[0] = float((1.0 - e0) * x[0] - x[Groups - 1] * e0);
  for (int32_t k = 1; k < Groups; ++k) y[k] = float(y[k - 1] + (x[k] - y[k - 1]) * (1.0 - decay(k)));
}

void LimitSlowAmplitudes()
{
  // The amplitudes are turned into the DAC offsets that Encode subtracts from 128, clamped to the
  // signed byte span and to the rate value, and then turned back. For example, t1 = 209.1 clamps
  // to 127, and A[2] = 1 gives -627.3, then -127, so A[2] becomes 0.333.
  double t1 = 255.0 * FastRange(TauF) / TauF, t2 = 255.0 * SlowRange(TauS) / TauS;
  double m1 = -3.0 * A[2] * t1, m2 = -3.0 * A[3] * t2;
  t1 = std::clamp(t1, -128.0, 127.0);
  t2 = std::clamp(t2, -128.0, 127.0);
  m1 = std::clamp(m1, -128.0, 127.0);
  m2 = std::clamp(m2, -128.0, 127.0);
  m1 = std::clamp(m1, -std::fabs(t1), std::fabs(t1));
  m2 = std::clamp(m2, -std::fabs(t2), std::fabs(t2));
  A[2] = t1 != 0.0 && std::isfinite(m1) ? m1 / (-3.0 * t1) : 0.0;
  A[3] = t2 != 0.0 && std::isfinite(m2) ? m2 / (-3.0 * t2) : 0.0;
}

void TestAFactor(double a, float* c)
{
  A[0] = DefaultA[0];
  A[1] = DefaultA[1] * a;
  for (int32_t g = 0; g < Groups; ++g) FitRows[0][g] = float(A[0] * Reference[0][g] + A[1] * Reference[1][g]);
  // Convolution mode models the fast and slow parts from the predicted response. Direct mode uses
  // the measured differences per 0.15 of amplitude, the step Scan3Params applies.
  if (!Direct) {
    Convolution(TauF, FitRows[0], FitRows[1]);
    Convolution(TauS, FitRows[0], FitRows[2]);
  } else {
    for (int32_t m = 1; m <= 2; ++m)
      for (int32_t g = 0; g < Groups; ++g)
        FitRows[m][g] = float(((Reference[2 * m][g] - Reference[0][g]) * A[0] +
                               (Reference[2 * m + 1][g] - Reference[1][g]) * A[1]) / 0.15);
  }
  const float* rows[3] = {FitRows[0], FitRows[1], FitRows[2]};
  Fit(3, rows, c);
  // A floor of 0.001 also replaces a NaN, so the ratios below stay finite.
  if (!(c[0] >= 0.001f)) c[0] = 0.001f;
  A[2] = std::isfinite(c[1]) ? c[1] / c[0] : 0.0;
  A[3] = std::isfinite(c[2]) ? c[2] / c[0] : 0.0;
  LimitSlowAmplitudes();
  // The coefficients are rebuilt from the limited amplitudes, so the residual reflects what the
  // DACs can hold.
  c[1] = float(c[0] * A[2]);
  c[2] = float(c[0] * A[3]);
  c[3] = 0.0f;
}

double RMSResiduals(const float* c)
{
  const float* rows[3] = {FitRows[0], FitRows[1], FitRows[2]};
  ComputeFittedFunction_LeastSquares(3, std::span<const float* const>(rows, 3), Groups, std::span<const float>(c, 3),
                                     FitResult);
  double sum = 0.0;
  for (int32_t g = 0; g < Groups; ++g) {
    const double d = 0.5 * (1.0 - FitResult[g]);
    sum += d * d;
  }
  return Groups > 0 ? std::sqrt(sum / Groups) : 0.0;
}

double Scan3Params()
{
  // On abort it returns 1.0, which is stored as evaluated and printed as ###.
  if (DoAbort_K5TestGraphics()) return 1.0;
  A[0] = 1.0, A[1] = 1.0, A[2] = 0.0, A[3] = 0.0;
  if (Direct) {
    GetReference(0, true);
    GetReference(1, false);
    A[2] = 0.15;
    GetReference(2, true);
    GetReference(3, false);
    A[2] = 0.0;
    A[3] = 0.15;
    GetReference(4, true);
    GetReference(5, false);
    A[3] = 0.0;
  }
  double best = 1e6, bestA = 1.0;
  float bestC[4] = {1, 0, 0, 0};
  auto evaluate = [&](double a) {
    float c[4] = {};
    TestAFactor(a, c);
    const double r = RMSResiduals(c);
    if (r < best) {
      best = r;
      bestA = a;
      std::copy(c, c + 4, bestC);
      std::copy(FitResult, FitResult + Groups, BestFit);
    }
    return r;
  };
  // A geometric sweep of the gain factor in 4% steps, from 0.6 to below 1.6, is followed by 16
  // simplex steps from the best value and then the centroid.
  for (double a = 0.6; a < 1.6; a *= 1.04) evaluate(a);
  Stepsize_Simplex = 0.1f;
  Init_Simplex(1);
  float par[1] = {float(bestA)};
  for (int32_t i = 0; i < 16; ++i) Next_Simplex(par, float(evaluate(par[0])));
  float centroid[1] = {par[0]};
  Centroid_Simplex(centroid);
  // The returned residual is the centroid's, while A and FitResult come from the best evaluation
  // seen.
  const double result = evaluate(centroid[0]);
  A[0] = DefaultA[0] * bestC[0];
  A[1] = DefaultA[1] * bestA * bestC[0];
  A[2] = bestC[1] / bestC[0];
  A[3] = bestC[2] / bestC[0];
  std::copy(BestFit, BestFit + Groups, FitResult);
  return result;
}

void SetTauValues(int32_t i, int32_t j, double q)
{
  // With q = 1.5625, i = 9 gives about 555 us. IMax keeps TauF at most 580 us, and JMax keeps TauS
  // at most about 10 ms.
  TauF = 10e-6 * std::pow(q, i);
  TauS = 120e-6 * std::pow(q, j);
}

// The operator's request after a row or an iteration: TRUE to end.
bool Interrupted()
{
  Abort_K5TestGraphics(false);
  if (DoAbort_K5TestGraphics()) {
    Text("    <aborted>");
    Ln();
    Ln();
    SetErrorText_TestIO("aborted");
    return true;
  }
  if (DoStop_K5TestGraphics()) {
    Text("    <stop scan...>");
    Ln();
    Ln();
    return true;
  }
  return false;
}

int32_t IMax = 0, JMax = 0;

void ScanTheRegion(int32_t i1, int32_t i2, int32_t j1, int32_t j2, double q)
{
  i1 = std::clamp(i1, 0, IMax), i2 = std::clamp(i2, 0, IMax);
  j1 = std::clamp(j1, 0, JMax), j2 = std::clamp(j2, 0, JMax);
  Text(" fast, us:");
  for (int32_t i = i1; i <= i2; ++i) {
    SetTauValues(i, 0, q);
    Int(int32_t(TauF * 1e6), 4);
  }
  Ln();
  Text(" slow:");
  Ln();
  for (int32_t j = j1; j <= j2; ++j) {
    SetTauValues(0, j, q);
    Int(int32_t(TauS * 1e6), 6);
    Text(":    ");
    for (int32_t i = i1; i <= i2; ++i) {
      SetTauValues(i, j, q);
      float& cell = ErrorMatrix[i][j];
      // Each cell is measured once, and only where the slow constant exceeds the fast one. It
      // prints as 10000 x RMS, so 0.0123 prints as 123; values of 0.1 and above print as ###.
      if (cell == 0.0f && TauS > TauF) {
        cell = float(Scan3Params());
        PlotRealData_K5TestGraphics(DataPlot_K5TestGraphics, std::span<const float>(FitResult, size_t(Groups)), -0.5,
                                    1.5);
      }
      if (cell < 0.1f)
        Int(int32_t(10000.0f * cell), 3);
      else
        Text("###");
      Text(" ");
    }
    // Checked once per row, so a stop or abort ends the scan between rows.
    if (Interrupted()) return;
    Ln();
  }
}

bool BestIsInside(double q, int32_t& bi, int32_t& bj)
{
  float best = 0.0f;
  bi = -1, bj = -1;
  for (int32_t i = 0; i <= IMax; ++i)
    for (int32_t j = 0; j <= JMax; ++j)
      if (ErrorMatrix[i][j] > 0.0f && (bi < 0 || ErrorMatrix[i][j] < best)) {
        best = ErrorMatrix[i][j];
        bi = i, bj = j;
      }
  if (bi < 0) return true;
  bool inside = true;
  for (int32_t i = std::max(bi - 1, 0); i <= std::min(bi + 1, IMax); ++i)
    for (int32_t j = std::max(bj - 1, 0); j <= std::min(bj + 1, JMax); ++j) {
      SetTauValues(i, j, q);
      // A valid neighbour not yet evaluated means the minimum may lie beyond it. TauF and TauS are
      // left at the best cell.
      if (TauF < TauS && ErrorMatrix[i][j] == 0.0f) inside = false;
    }
  SetTauValues(bi, bj, q);
  return inside;
}

void ClearMatrix()
{
  for (auto& row : ErrorMatrix)
    for (float& cell : row) cell = 0.0f;
}

bool Halted() { return DoAbort_K5TestGraphics() || DoStop_K5TestGraphics(); }

void LeastSquaresScan()
{
  Direct = false;
  TauF = 10e-6;
  TauS = 120e-6;
  SetDefaultAmplitudes();
  Line("Convolution scan");
  ClearMatrix();
  double q = 1.5625;
  // The coarse grid spans the whole region. The q = 1.25 below is its square root, so coarse index
  // i matches fine index 2i, and the first direct scan covers 2i-2..2i+1.
  IMax = int32_t(std::log(58.0) / std::log(q));
  JMax = int32_t(std::log(83.333) / std::log(q));
  ScanTheRegion(0, IMax, 0, JMax, q);
  int32_t i = 0, j = 0;
  BestIsInside(q, i, j);
  if (Halted()) return;
  ClearMatrix();
  Direct = true;
  q = 1.25;
  IMax = 18;
  JMax = 19;
  Line("First direct scan");
  ScanTheRegion(2 * i - 2, 2 * i + 1, 2 * j - 2, 2 * j + 1, q);
  // A 3x3 block around the best cell is scanned until that cell is surrounded by evaluated cells
  // or the operator halts. The final call sets TauF and TauS to the best cell.
  while (!Halted() && !BestIsInside(q, i, j)) {
    Line("repeat direct scan");
    ScanTheRegion(i - 1, i + 1, j - 1, j + 1, q);
  }
  BestIsInside(q, i, j);
}

void AssignPredictedAmplitudes(K5HFRangeResult& result)
{
  ShowResponse = false;
  // Uses the TauF and TauS left by the scan.
  result.TheoreticalRms = Scan3Params();
  Line("Scan3Params: amplitudes");
  for (int32_t i = 0; i < 4; ++i) {
    Int(i, 2);
    Fixed(A[i], 10, 2);
  }
  Ln();
  Text("theoretical rms error : ");
  Fixed(result.TheoreticalRms, 12, 2);
  Ln();
  uint16_t switches = 0;
  if (Encode(switches)) {
    K().Range[Range].HFCompSwitches = switches;
    SendParams(6);
  }
  ShowResponse = true;
  Wait_VornBoards(0.2);
  GetCompressedResponse(FitResult);
}

void WriteDecoded(const K5HFRangeResult& d)
{
  const double pairs[3][2] = {{d.Gain, d.MainTau}, {d.Amp1, d.Tau1}, {d.Amp2, d.Tau2}};
  for (const auto& p : pairs) {
    Fixed(p[0], 6, 2);
    Fixed(1000.0 * p[1], 7, 3);
    Text(" ms  ");
  }
}

void WriteResult(const K5HFRangeResult& r)
{
  Ln();
  Text("  Theoretical rms error    :");
  Fixed(r.TheoreticalRms, 10, 3);
  Ln();
  Text("  Peak deviation (<=");
  Fixed(r.MaxDev, 6, 3);
  Text("):");
  Fixed(r.PeakDev, 10, 3);
  if (r.PeakDev > r.MaxDev) Text("  FAILED!");
  Ln();
  Text("  Rms deviation            :");
  Fixed(r.RmsDev, 10, 3);
  Ln();
  Text("  Final values: ");
  Ln();
  Text("  ");
  WriteDecoded(r);
  Ln();
}

bool SimplexOptimization(int32_t n, int32_t maximum, K5HFRangeResult& result)
{
  ShowResponse = true;
  Stepsize_Simplex = 0.2f;
  Init_Simplex(n);
  ReadParams();
  Ln();
  Text(" n   max dev   gain  main tau    amp1    tau1      amp2    tau2");
  // Each iteration reads back the truncated DACs, measures, and takes a simplex step on the peak
  // deviation. Unless interrupted, the loop runs maximum + 1 times. An abort fails the range,
  // while a stop keeps the result reached so far.
  for (int32_t iteration = 1;; ++iteration) {
    ReadParams();
    double meanSquare = 0.0, peak = 0.0;
    SquaredDeviation(meanSquare, peak);
    Ln();
    Int(iteration, 3);
    Fixed(100.0 * peak, 6, 1);
    Text("%   ");
    K5HFRangeResult d{};
    Decode(d);
    WriteDecoded(d);
    Next_Simplex(std::span<float>(Params, size_t(n)), float(peak));
    SendParams(n);
    if (Interrupted()) {
      if (DoAbort_K5TestGraphics()) return false;
      break;
    }
    if (iteration > maximum) break;
  }
  // The centroid, not the last vertex, is sent and measured as the result.
  float centroid[6] = {};
  Centroid_Simplex(std::span<float>(centroid, size_t(n)));
  std::copy(centroid, centroid + n, Params);
  SendParams(n);
  Decode(result);
  Wait_VornBoards(0.2);
  double meanSquare = 0.0, peak = 0.0;
  SquaredDeviation(meanSquare, peak);
  result.PeakDev = peak;
  result.RmsDev = std::sqrt(meanSquare);
  WriteResult(result);
  Ln();
  // A peak above MaxDev fails the range with a message giving both values.
  if (result.PeakDev > result.MaxDev) {
    char text[128] = {};
    std::snprintf(text, sizeof text, "PeakDev (%7.3g) > MaxDev (%7.3g)", result.PeakDev, result.MaxDev);
    SetErrorText_TestIO(text);
    return false;
  }
  return true;
}

bool CalibrateRange(K5HFResults& results, int32_t range)
{
  Text("Range : ");
  Int(range, 2);
  Ln();
  // The order matters: set-up builds Stim and the groups, the scan sets TauF and TauS, the
  // prediction sends its DACs, and the simplex starts from them.
  if (!InitAndSelectRange(range)) return false;
  NotFinite = false;
  ClearMatrix();
  ShowResponse = false;
  TauF = 0.1e-3;
  TauS = 1e-3;
  SetDefaultAmplitudes();
  LeastSquaresScan();
  if (DoAbort_K5TestGraphics()) return false;
  K5HFRangeResult& result = results.Range[range];
  AssignPredictedAmplitudes(result);
  const bool ok = SimplexOptimization(6, 140, result);
  // An otherwise successful optimisation still fails when Encode met a value that is no number.
  if (ok && NotFinite) {
    SetErrorText_TestIO("HF compensation: a parameter is not a number.");
    return false;
  }
  return ok && !DoAbort_K5TestGraphics();
}

}  // namespace

bool Initialize_K5CalHF()
{
  // A buffer that already exists under this name is reused. Each array is allocated only while its
  // pointer is null, ArrayPoints 16-bit samples each.
  if (Heap == nullptr) Heap = Lookup_Buffer("K5CalHFHeap");
  if (Heap == nullptr) Heap = Create_Buffer("K5CalHFHeap", BufferOrganization::heap);
  if (Heap != nullptr && Stim == nullptr) {
    void* address = nullptr;
    Allocate_Buffer(Heap, ArrayPoints * 2, address);
    Stim = static_cast<int16_t*>(address);
  }
  if (Heap != nullptr && Samples == nullptr) {
    void* address = nullptr;
    Allocate_Buffer(Heap, ArrayPoints * 2, address);
    Samples = static_cast<int16_t*>(address);
  }
  if (Heap == nullptr || Stim == nullptr || Samples == nullptr) {
    SetErrorText_TestIO("Heap creation failed!");
    OK_Alert("Heap creation failed!");
    return false;
  }
  return true;
}

bool CompleteCalibration_K5CalHF(K5HFResults& results, bool medium, bool high)
{
  // PeakDev is cleared so that WriteResults_K5CalHF prints only the ranges that ran. The medium
  // range must pass before the high range is tried.
  for (K5HFRangeResult& r : results.Range) r.PeakDev = 0.0;
  if (!Initialize_K5CalHF()) return false;
  if (medium && !CalibrateRange(results, 1)) return false;
  if (high && !CalibrateRange(results, 2)) return false;
  return true;
}

void WriteResults_K5CalHF(const K5HFResults& results)
{
  // Nothing is printed unless the medium range has a result; the high range is printed only after
  // it.
  if (!(results.Range[1].PeakDev > 0.0)) return;
  Ln();
  Line("Final results:");
  Ln();
  Line("MEDIUM range:");
  WriteResult(results.Range[1]);
  if (results.Range[2].PeakDev > 0.0) {
    Line("HIGH range:");
    WriteResult(results.Range[2]);
  }
}

void Shutdown_K5CalHF()
{
  // Deletes the named buffer and clears the pointers, so the next Initialize_K5CalHF allocates
  // afresh.
  BufferDescriptor* heap = Lookup_Buffer("K5CalHFHeap");
  if (heap != nullptr) Delete_Buffer(heap);
  Heap = nullptr;
  Stim = Samples = nullptr;
}

void InitModule_K5CalHF()
{
  // Resets the pointers without freeing anything.
  Heap = nullptr;
  Stim = Samples = nullptr;
  DefNumCycles_K5CalHF = 8;
}
