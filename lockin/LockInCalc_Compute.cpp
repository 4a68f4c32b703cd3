// The computation of one parent trace: segments, coefficients, averaging
// periods, the results of each period, the means and the notebook report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "acquisition/TraceMath.h"
#include "amplifier/Kova5n.h"
#include "amplifier/LockInK5.h"
#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/Pulsed.h"
#include "display/Display.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInCV.h"
#include "lockin/LockInCalcInternal.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace lockincalc {

// Computes the lock-in results of one parent trace. Compute_LockInCalc resets the single
// module-level context, then runs SetupParams, YieldsPeriods, IsValidSeries, ValidCalibration and
// SetupPWLinear, and stops at the first refusal. It then walks the stored segments with
// NextSegment. For each sine or square segment it makes coefficients, skips the periods to skip,
// and passes each averaging period through NextAverage into FeedVectors. Every other segment fills
// its slots with NaN. The running sums then give the means, the notebook report and the result
// traces. Settings, critical calibration values and the PL flags are globals that these steps read
// and write in this order. NaN32 and NaN fill every slot and value that cannot be computed.
const float NaN32 = std::numeric_limits<float>::quiet_NaN();
const double NaN = std::numeric_limits<double>::quiet_NaN();

namespace {

// The one context that online and offline computations reuse. InitContext_LockInCalc keeps its
// vectors, so their capacity survives from one computation to the next.
LockInContext Context;
// The series whose missing calibration values the notebook was told of: its
// place, and its count and time, for a new series may be made where a freed
// one lay and must be told of its own.
struct SeriesIdentity {
  const void* place = nullptr;
  int32_t count = 0;
  double time = 0.0;
  bool operator==(const SeriesIdentity&) const = default;
};
// After ForgetUncalibratedSeries this equals no identity built at 799, since both branches there
// give a non-null place. The next uncalibrated computation is therefore reported.
SeriesIdentity UncalibratedSeries;

// std::lround rounds halves away from zero, for example 2.5 becomes 3.
int32_t Round(double x) { return int32_t(std::lround(x)); }

ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

bool PatchClampKind() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}

}  // namespace

LockInContext& OnlineContext() { return Context; }

void ForgetUncalibratedSeries() { UncalibratedSeries = SeriesIdentity{}; }

// A square channel counts only square segments as cyclic, and any other channel counts only sine
// segments.
bool SegmentIsCyclic(uint8_t segmentClass, bool square) {
  return segmentClass == (square ? Square_Stim : Sine_Stim);
}

// atan gives (-90, 90) degrees. Adding 180 when re < 0 maps that to (90, 270), and adding 360 when
// im < 0 maps it to (270, 360). For example re = -1, im = 1: -45 becomes 135.
void AlignPhase(double& phase, double re, double im) {
  if (re < 0.0)
    phase += 180.0;
  else if (im < 0.0)
    phase += 360.0;
  while (phase >= 360.0) phase -= 360.0;
}

double PhaseOf(double re, double im) {
  // When re = 0, im/re is ±infinity, so the result is 90, or 270 for im < 0. When both are 0 the
  // result is NaN, and AlignPhase leaves it NaN.
  double phase = std::atan(im / re) * 180.0 / M_PI;
  AlignPhase(phase, re, im);
  return phase;
}

bool SetupParams(LockInContext& c) {
  const LockInParams& p = *LockInPtr_LockInCalc;
  StimChannelRecord* d = c.StimChannel;
  // The series block comes from the amplifier state of the trace's amplifier when there is one,
  // else from the series. With neither, it stays as InitContext left it.
  AmplStateRecord* state =
      c.Series != nullptr ? GetAmplifierState_AmplTree(c.Series, int32_t(c.ParentTrace->AmplIndex)) : nullptr;
  if (state != nullptr)
    c.Block = reinterpret_cast<LockInSeriesParams*>(state->LockInParams);
  else if (c.Series != nullptr)
    c.Block = reinterpret_cast<LockInSeriesParams*>(c.Series->LockInParams);
  c.AmplIndex = GetAmplIndex_LockInK5();
  c.CSlow = c.ParentTrace->CSlow;
  // Floored so that the divisions by GSeries at 551, 628 and 633 never divide by zero.
  c.GSeries = std::max(c.ParentTrace->GSeries, 1e-15);
  c.CurrentClamp = c.ParentTrace->RecordingMode == 4;
  // The amplifier part has no computation values of its own to give here.
  GetK5ComputeParams_LockInK5(nullptr);
  c.CalibAttenuation = CriticalParams_LockInCalc.Attenuation;
  c.CalibPhase = CriticalParams_LockInCalc.Phase;
  c.Cycle = GetLockInCycle_LockIn(d);
  c.Omega = c.Cycle > 0.0 ? 2.0 * M_PI / c.Cycle : 0.0;
  const double omegaC = c.Omega * c.CSlow;
  const double dt = c.Sequence->SampleInterval;
  // Points per cycle. For example, 1 ms at 10 µs gives N = 100.
  c.N = dt > 0.0 ? Round(c.Cycle / dt) : 0;
  if (c.N < 1 || c.N > MaxPointsPerCycle_LockIn) {
    WriteAlertLine_TermIO(Text("LockIn: illegal number of points per cycle!"));
    return false;
  }
  c.DeltaG = c.DeltaB = 0.0;
  // In "Sine + dc" mode, the slow-capacitance correction is skipped only when amplifier values
  // report CSlow compensation off. With x = ωC/Gs and f reduced by the Rs compensation fraction,
  // ΔB = ωC/(1+x²f²) and ΔG = ΔB·x·f. For example, ωC = 6.28e-8 S and Gs = 1e-7 S with no Rs
  // compensation give x = 0.628, ΔB ≈ 4.5e-8 S and ΔG ≈ 2.8e-8 S.
  if (p.LMode == 1 && !(c.AmplValues && !c.CSlowCompOn)) {
    const double x = omegaC / c.GSeries;
    const double f = c.RsCompOn ? 1.0 - c.CompFraction : 1.0;
    const double dd = omegaC / (1.0 + x * x * f * f);
    c.DeltaG = dd * x * f;
    c.DeltaB = dd;
  }
  if (d->LockInAverage < 1) d->LockInAverage = 1;
  // Offline, the settings' points to average override and overwrite the channel's value. K is the
  // number of samples in one averaging period, N·M.
  if (c.Offline && p.PointsToAverage > 0) d->LockInAverage = p.PointsToAverage;
  c.M = d->LockInAverage;
  c.K = c.N * c.M;
  c.Amplitude = GetLockInAmplitude_LockIn(d);
  c.StimTrace = nullptr;
  // When the stimulus trace is not found, a notebook line says so and the theoretical stimulus is
  // used.
  if (d->LockInVChannel >= 1) {
    TraceRecord* t = nullptr;
    if (c.Sweep != nullptr && TraceCountToTrace_Display(c.Sweep, d->LockInVChannel, t) && t != nullptr &&
        t->SampleBuffer != nullptr)
      c.StimTrace = t;
    else
      WriteAlertLine_TermIO(Text(" ## LockIn: Vmon trace not found ## "));
  }
  return true;
}

bool IsValidSeries(LockInContext& c) {
  // Online computations and calibration runs pass. Offline in Measured mode, the calibration
  // stored with the series is used when it is marked valid. Otherwise the full check runs without
  // quiet, which may switch the mode to Calculated.
  if (CalibrationFlag_LockInCalc || !c.Offline) return true;
  if (LockInPtr_LockInCalc->Calibration == 0 && c.Block != nullptr && c.Block->CalibValid) {
    c.CalibAttenuation = c.Block->CalibAttenuation;
    c.CalibPhase = c.Block->CalibPhase;
    return true;
  }
  return ValidSeries_LockInCalc(c.Sequence, c.StimChannel, c.ParentChannel, nullptr, c.AmplValues, false,
                                c.AmplIndex);
}

bool ValidCalibration(LockInContext& c) {
  // Only the Calculated mode is checked here. A still-valid calculated calibration for a valid
  // amplifier index passes. Otherwise it is calculated anew, and a failure refuses the
  // computation.
  if (LockInPtr_LockInCalc->Calibration != 1 || CalibrationFlag_LockInCalc) return true;
  if (CriticalParams_LockInCalc.CalcCalibValid && ValidAmplIndex_LockInK5(c.AmplIndex)) return true;
  if (!CalculatedCalibration_LockInK5(nullptr)) return false;
  if (CalculatesCalibration_LockInK5()) {
    c.CalibAttenuation = CriticalParams_LockInCalc.Attenuation;
    c.CalibPhase = CriticalParams_LockInCalc.Phase;
  } else {
    // Nothing was calculated: what the calibration state holds is the last
    // measured calibration's, perhaps at another frequency, and would pass
    // for a calculated one. Uncalibrated it is, and the notebook says so.
    c.CalibAttenuation = 0.0;
    c.CalibPhase = 0.0;
  }
  return true;
}

bool SetupPWLinear(LockInContext& c) {
  LockInParams& p = *LockInPtr_LockInCalc;
  if (p.LMode != 2) return true;
  // Offline, PL values stored with the series are reused as they are.
  if (c.Offline && c.Block != nullptr && c.Block->PLValid) {
    c.PLPhase = c.Block->PLPhase;
    c.PA = c.Block->PLFactorA;
    c.PB = c.Block->PLFactorB;
    return true;
  }
  if (c.Offline && c.AmplValues && !c.CSlowCompOn) {
    Beep_Alert();
    OK_Alert(Text("This Series is recorded with CSlow off. It cannot replayed in PL-Mode!"));
    c.ResultIndex = 0;
    return false;
  }
  // Offline the PL phase is always recomputed from the trace's values.
  if (c.Offline) PLPhaseComp_LockInCalc = 2;
  c.PLPhase = Settings_Setup.LockInExtPhase.value;
  c.PA = CriticalParams_LockInCalc.PLFactorA;
  c.PB = CriticalParams_LockInCalc.PLFactorB;
  if (PLPhaseComp_LockInCalc == 0) return true;
  if (c.AmplValues && !c.CSlowCompOn) {
    c.ResultIndex = 0;
    return false;
  }
  const double omegaC = c.Omega * c.CSlow;
  const double g = c.ExtraG;
  // With ExtraG g ≠ 0, phase = 2·(atan(ωC/g) − atan(ωC/(Gs+g))) − 180 degrees. With g = 0 it is
  // −2·atan(ωC/Gs), wrapped into [0, 360]. For example, ωC = Gs and g = 0 give −90, which becomes
  // 270.
  double phase = g != 0.0 ? 2.0 * (std::atan(omegaC / g) - std::atan(omegaC / (c.GSeries + g))) * 180.0 / M_PI - 180.0
                          : -2.0 * std::atan(omegaC / c.GSeries) * 180.0 / M_PI;
  while (phase > 360.0) phase -= 360.0;
  while (phase < 0.0) phase += 360.0;
  c.PLPhase = phase;
  // With g = 0 and ωC = Gs, PA = 1 and PB = 2. FeedVectors scales by PB and divides by PA.
  c.PA = (omegaC * omegaC + g * g) / (c.GSeries * c.GSeries);
  c.PB = (c.PA + 1.0) + 2.0 * g / c.GSeries;
  CriticalParams_LockInCalc.PLFactorA = c.PA;
  CriticalParams_LockInCalc.PLFactorB = c.PB;
  CriticalParams_LockInCalc.PLValid = true;
  Settings_Setup.LockInExtPhase.value = phase;
  if (c.Block != nullptr) {
    c.Block->PLValid = true;
    c.Block->PLPhase = phase;
    c.Block->PLFactorA = c.PA;
    c.Block->PLFactorB = c.PB;
  }
  if (p.WriteFlag) {
    char line[64];
    std::snprintf(line, sizeof line, "  PL-Phase: %7.1f\xA1%s", phase,
                  PLPhaseComp_LockInCalc == 2 ? " recalculated" : "");
    WriteLine_TermIO(Text(line));
  }
  // PL measurement only (flag 1): the values are stored but no results are computed. Flag 2
  // recomputes them and goes on. The flag is cleared in both cases.
  const bool measureOnly = PLPhaseComp_LockInCalc == 1;
  PLPhaseComp_LockInCalc = 0;
  return !measureOnly;
}

// Every kind but the average gets a vector filled with NaN, so any slot no period writes stays
// NaN. The length is one slot per averaging period.
bool AllocateVectors(LockInContext& c, int32_t length) {
  c.VectorLength = std::max(length, int32_t(0));
  for (int32_t kind = 1; kind <= Kinds_LockIn; ++kind) {
    c.Vector[kind] = nullptr;
    if (kind == Avg_LockIn) continue;
    c.OwnVector[kind].assign(size_t(c.VectorLength), NaN32);
    c.Vector[kind] = c.OwnVector[kind].data();
  }
  return true;
}

void DeallocateVectors(LockInContext& c) {
  for (int32_t kind = 1; kind <= Kinds_LockIn; ++kind) {
    c.Vector[kind] = nullptr;
    // Swapping with an empty vector gives back the memory, which clear would keep.
    std::vector<float>().swap(c.OwnVector[kind]);
  }
  c.VectorLength = 0;
}

void GetLeakTrace(LockInContext& c) {
  c.LeakData = nullptr;
  if (!c.LeakSubtraction) return;
  TraceRecord* leak = nullptr;
  if (GetLeakTrace_Display(c.Sweep, c.ParentTrace, leak) && leak != nullptr)
    c.LeakData = GetTraceData_Display(c.Series, c.Sweep, leak, true);
}

// DCFactor turns the sum of K current samples into mean current over V − Vrev, a conductance. For
// example, K = 100 and −0.04 V give a factor of −0.25. A zero V − Vrev makes the dc results NaN,
// and it ends an external calibration.
bool SegmentVoltage(LockInContext& c) {
  StimChannelRecord* d = c.StimChannel;
  const int32_t sweepIndex = c.Sweep != nullptr ? c.Sweep->SweepCount : 1;
  c.VminusVrev = SegmentVoltage_StimDecode(sweepIndex, c.Sequence, d, c.Segment, d->Holding) - d->LockInVRev;
  if (c.VminusVrev == 0.0) {
    c.DCFactor = NaN;
    if (CalibrationFlag_LockInCalc) {
      Beep_Alert();
      OK_Alert(Text("External Calibration not successful! V-membrane cannot be zero."));
      return false;
    }
    return true;
  }
  c.DCFactor = (1.0 / c.K) / c.VminusVrev;
  return true;
}

bool NextSegment(LockInContext& c, bool& cyclic) {
  const int32_t sweepIndex = c.Sweep != nullptr ? c.Sweep->SweepCount : 1;
  if (!GetNextSegment_LockInCalc(c.Sequence, c.StimChannel, c.ParentChannel, c.Segment, sweepIndex, c.SegmentNumber,
                                 c.SegmentPoints, c.SegmentStart, c.SegmentClass))
    return false;
  cyclic = SegmentIsCyclic(c.SegmentClass, c.StimChannel->LockInSquare);
  const int32_t tracePoints = c.ParentTrace->LoadedPoints > 0 ? c.ParentTrace->LoadedPoints : c.ParentTrace->DataPoints;
  // The segment is cut at the trace's loaded points and rounded down to whole averaging periods.
  // For example, K = 200 and 950 points give 800 points, which is 4 periods. Less than one period
  // ends the whole walk.
  if (c.SegmentStart + c.SegmentPoints > tracePoints) c.SegmentPoints = tracePoints - c.SegmentStart;
  c.SegmentPoints = c.K * (c.SegmentPoints / c.K);
  if (c.SegmentPoints < c.K) return false;
  return SegmentVoltage(c);
}

namespace {

std::string SequenceName(const StimulationRecord* s) {
  return std::string(s->EntryName, strnlen(s->EntryName, sizeof s->EntryName));
}

std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g ms", seconds * 1e3);
  return text;
}

}  // namespace

bool YieldsPeriods(LockInContext& c) {
  StimChannelRecord* d = c.StimChannel;
  const int32_t sweepIndex = c.Sweep != nullptr ? c.Sweep->SweepCount : 1;
  const int32_t tracePoints = c.ParentTrace->LoadedPoints > 0 ? c.ParentTrace->LoadedPoints : c.ParentTrace->DataPoints;
  const int32_t skip = d->LockInSkip;
  // Skipped periods are skip/M rounded up. For example, skip 3 with M = 2 skips 2 periods.
  const int32_t skipped = skip >= 1 ? (c.M + skip - 1) / c.M : 0;
  const char* wave = d->LockInSquare ? "square" : "sine";
  const double dt = c.Sequence->SampleInterval;
  StimSegmentRecord* segment = nullptr;
  int32_t number = 1, points = 0, start = 0;
  uint8_t segmentClass = 0;
  std::string why;
  while (GetNextSegment_LockInCalc(c.Sequence, d, c.ParentChannel, segment, sweepIndex, number, points, start,
                                   segmentClass)) {
    const bool cyclic = SegmentIsCyclic(segmentClass, d->LockInSquare);
    if (start + points > tracePoints) points = tracePoints - start;
    const int32_t periods = points / c.K;
    // GetNextSegment_LockInCalc leaves number one past the segment it found, so number − 1 is that
    // segment's number.
    const std::string which = "segment " + std::to_string(number - 1) + " of \"" + SequenceName(c.Sequence) + "\"";
    const std::string period = c.M > 1 ? std::to_string(c.M) + " " + wave + " cycles, " + Milliseconds(c.K * dt)
                                       : std::string("one ") + wave + " cycle, " + Milliseconds(c.K * dt);
    if (periods < 1) {
      // The walk ends at a segment shorter than one averaging period.
      if (cyclic)
        why = which + " is shorter than " + period + ": nothing to compute. Use a longer " + wave +
              (c.M > 1 ? " or fewer \"Cycles to Average\"." : ".");
      else
        why = which + " (" + Milliseconds(points * dt) + ") is shorter than " + period +
              ", which ends the LockIn before the " + wave + ": nothing to compute. Make it a multiple of " +
              Milliseconds(c.K * dt) + ".";
      break;
    }
    if (!cyclic) continue;
    // The first cyclic segment with more periods than are skipped is enough.
    if (periods > skipped) return true;
    // The reason given for the first too-short cyclic segment is kept. It is not overwritten by
    // later ones.
    if (why.empty()) {
      const int32_t cycles = points / c.N;
      why = which + " holds " + std::to_string(cycles) + " " + wave + (cycles == 1 ? " cycle" : " cycles") +
            " and \"Cycles to Skip\" is " + std::to_string(skip) +
            (c.M > 1 ? ", with \"Cycles to Average\" " + std::to_string(c.M) : std::string()) +
            ": nothing to compute. Use a longer " + wave + " or \"Cycles to Skip\" 0.";
    }
    // A calibration measures its first sine alone.
    if (CalibrationFlag_LockInCalc) break;
  }
  // The walk found no cyclic segment at all.
  if (why.empty())
    why = "\"" + SequenceName(c.Sequence) + "\" has no stored " + wave + " segment for its LockIn: nothing to compute.";
  const std::string line = "LockIn: " + why;
  WriteAlertLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
  // A calibration that measured nothing must not be taken for one that did.
  if (CalibrationFlag_LockInCalc) ExecutionMode_LockInCalc = 0;
  return false;
}

void CalculateCoeffs(LockInContext& c) {
  LockInParams& p = *LockInPtr_LockInCalc;
  // Each sine or square segment comes here once: its V - Vrev is the one
  // the report's DC branch stands on.
  c.CyclicVminusVrev = c.VminusVrev;
  double phi = 0.0;
  double a = 1.0;
  // A calibration run uses phase 0 and attenuation 1. Manual mode uses the manual values as they
  // are. Otherwise the calibration's values are combined with the manual shift and attenuation,
  // plus the PL phase in PL mode.
  if (!CalibrationFlag_LockInCalc) {
    if (p.Calibration == 2) {
      phi = p.ManualPhaseShift;
      a = p.ManualAttenuation;
    } else {
      double calibPhase = c.CalibPhase;
      double calibAttenuation = c.CalibAttenuation;
      // A calibration without values (never measured, or a calculated one
      // nothing computed) counts as the neutral one, and the notebook says so
      // once per series rather than the results being scaled by nothing.
      if (!(calibAttenuation > 0.0)) {
        calibAttenuation = 1.0;
        calibPhase = 0.0;
        const SeriesIdentity series = c.Series != nullptr
                                          ? SeriesIdentity{c.Series, c.Series->SeriesCount, c.Series->Time}
                                          : SeriesIdentity{&c, 0, 0.0};
        if (!(UncalibratedSeries == series)) {
          UncalibratedSeries = series;
          WriteAlertLine_TermIO(
              p.Calibration == 1
                  ? Text("LockIn: \"Calculated\" calibration computes no values for this amplifier, attenuation 1 and "
                         "phase 0 used! Calibrate with \"Perform Measured Calibration\".")
                  : Text("LockIn: no calibration values, attenuation 1 and phase 0 used!"));
        }
      }
      phi = calibPhase + p.ManualPhaseShift;
      if (p.LMode == 2) phi += c.PLPhase;
      a = p.ManualAttenuation * calibAttenuation;
    }
  }
  // The totals are written to the settings and to the series block before the square-wave
  // correction, which applies to the coefficients only.
  p.TotPhaseShift = phi;
  p.TotAttenuation = a;
  if (c.Block != nullptr) {
    c.Block->TotPhaseShift = phi;
    c.Block->TotAttenuation = a;
  }
  const int32_t n = c.N;
  if (c.SegmentClass == Square_Stim) {
    // A square wave's fundamental: the phase shifts by half a sample and the scale becomes
    // 4/(n·sin(π/n)). For example, n = 100 gives about 1.273, close to 4/π.
    phi += 180.0 / n;
    a = (4.0 * a / n) / std::sin(M_PI / n);
  }
  double s = c.Amplitude * a;
  // In patch-clamp programs, amplifier mode 2 scales the amplitude by 1e-9.
  if (c.StimChannel->AmplMode == 2 && PatchClampKind()) s *= 1e-9;
  c.SinCoeff.resize(size_t(n));
  c.CosCoeff.resize(size_t(n));
  if (s == 0.0 || !std::isfinite(s)) {
    // No amplitude: no result can be scaled, so every point is NaN.
    WriteAlertLine_TermIO(Text("LockIn: stimulus amplitude is zero, no results!"));
    std::fill(c.SinCoeff.begin(), c.SinCoeff.end(), NaN);
    std::fill(c.CosCoeff.begin(), c.CosCoeff.end(), NaN);
    return;
  }
  for (int32_t k = 0; k < n; ++k) {
    // One cycle of sine and cosine at phase phi, divided by amplitude times attenuation. Summing
    // them against current therefore gives admittance directly.
    const double x = phi * M_PI / 180.0 + k * 2.0 * M_PI / n;
    c.SinCoeff[size_t(k)] = std::sin(x) / s;
    c.CosCoeff[size_t(k)] = std::cos(x) / s;
  }
}

void DoFeed(LockInContext& c, int32_t start, int32_t n) {
  // Writes stop at the vector's end, so a run near the end is cut short.
  const int32_t end = std::min(start + n, c.VectorLength);
  for (int32_t kind = 1; kind <= Kinds_LockIn; ++kind)
    if (c.Vector[kind] != nullptr)
      for (int32_t i = start; i < end; ++i) c.Vector[kind][i] = NaN32;
}

void FeedDefault(LockInContext& c, int32_t n) {
  if (n == 0 || c.VectorLength <= 0) return;
  // The index wraps at the vector length. A run that would cross the end is not written at all.
  // For example, length 10, ResultIndex 12 and n = 3 write slots 2 to 4.
  const int32_t m = c.ResultIndex % c.VectorLength;
  if (n + m <= c.VectorLength) DoFeed(c, m, n);
}

void AdjustCounter(LockInContext& c, int32_t n) { c.ResultIndex += n; }

void DoSkipAverages(LockInContext& c) {
  const int32_t skip = c.StimChannel->LockInSkip;
  if (skip < 1) return;
  // skip/M rounded up, marked NaN, with the result index moved past them. PeriodsToSkip tells the
  // caller where demodulation starts.
  const int32_t periods = (c.M + skip - 1) / c.M;
  FeedDefault(c, periods);
  AdjustCounter(c, periods);
  c.PeriodsToSkip = periods;
}

void SkipNonCyclic(LockInContext& c, int32_t n) {
  // During a calibration, non-cyclic periods leave their slots untouched.
  if (!CalibrationFlag_LockInCalc) FeedDefault(c, n);
}

void NextAverage(LockInContext& c, const float* data, const float* stimulus, int32_t& position, int32_t chunkStart) {
  const LockInParams& p = *LockInPtr_LockInCalc;
  double offset = 0.0;
  double stimOffset = 0.0;
  // The trace zero is subtracted only offline or in continuous recording with SubtractZero on.
  // Otherwise the stimulus trace's zero is taken off the measured stimulus instead, and never
  // both.
  if (Settings_Setup.SubtractZero && (c.Offline || c.IsContinuous)) {
    offset = c.ParentTrace->ZeroOffset;
    if (!std::isfinite(offset)) offset = 0.0;
  } else if (c.StimTrace != nullptr) {
    stimOffset = c.StimTrace->ZeroOffset;
  }
  const int32_t n = c.N;
  const int32_t quarter = n / 4;
  double re = 0.0, im = 0.0, dc = 0.0;
  const double* sinC = c.SinCoeff.data();
  const double* cosC = c.CosCoeff.data();
  float* average = c.AverageCycle.data();
  int32_t at = position;
  // The common case, samples as they are against the theoretical stimulus,
  // without a test per sample.
  const bool corrected = offset != 0.0 && (c.Offline || (c.IsContinuous && at < chunkStart));
  if (!corrected && c.LeakData == nullptr && stimulus == nullptr) {
    for (int32_t m = 0; m < c.M; ++m, at += n) {
      const float* x = data + at;
      for (int32_t k = 0; k < n; ++k) {
        const double v = x[k];
        re += sinC[k] * v;
        im += cosC[k] * v;
        dc += v;
        average[k] += x[k];
      }
    }
  } else if (!corrected && c.LeakData == nullptr) {
    // Against the measured stimulus, the same sums without a test per
    // sample: the stimulus now and a quarter cycle back.
    for (int32_t m = 0; m < c.M; ++m, at += n) {
      const float* x = data + at;
      const float* s = stimulus + at;
      const float* w = stimulus + (at - quarter);
      for (int32_t k = 0; k < n; ++k) {
        const double v = x[k];
        re += (s[k] - stimOffset) * v;
        im += (w[k] - stimOffset) * v;
        dc += v;
        average[k] += x[k];
      }
    }
  } else {
    for (int32_t m = 0; m < c.M; ++m) {
      for (int32_t k = 0; k < n; ++k, ++at) {
        double x = data[at];
        // The zero is taken off the stored samples offline; in a chunk only
        // off the leftover ones, which the display has not corrected yet.
        if (c.Offline || (c.IsContinuous && at < chunkStart)) x -= offset;
        if (c.LeakData != nullptr) x += c.LeakData[at];
        if (stimulus == nullptr) {
          re += sinC[k] * x;
          im += cosC[k] * x;
        } else {
          const double u = stimulus[at] - stimOffset;
          const double w = stimulus[at - quarter] - stimOffset;
          re += u * x;
          im += w * x;
        }
        dc += x;
        average[k] += float(x);
      }
    }
  }
  // Summing a unit sine times itself over K samples gives K/2, so 2/K turns the sums into
  // amplitudes.
  const double q = 2.0 / c.K;
  if (stimulus == nullptr) {
    re *= q;
    im *= q;
    dc *= c.DCFactor;
  } else {
    const double a2 = c.Amplitude * c.Amplitude;
    re = re * q / a2;
    im = im * q / a2;
    const double r = std::sqrt(re * re + im * im) / p.ManualAttenuation;
    const double theta = PhaseOf(re, im);
    const double psi = (theta + 90.0 + p.ManualPhaseShift) * M_PI / 180.0;
    re = std::sin(psi) * r;
    im = std::cos(psi) * r;
    dc = dc / c.K;
  }
  c.DcSum += dc;
  // The absolute value is taken before summing, so the means use it too.
  if (p.PhaseRange180) im = std::fabs(im);
  c.ReSum += re;
  c.ImSum += im;
  // The capacitance correction is added after the sums. ComputeResultsOnce adds it to the means
  // separately, and here it goes only into this period's values.
  if (p.LMode == 1) {
    re += c.DeltaG;
    im += c.DeltaB;
  }
  c.Re = re;
  c.Im = im;
  c.Dc = dc;
  // Counts cycles, not periods, so ComputeResultsOnce divides by M.
  c.CyclesAccumulated += c.M;
  position += c.K;
}

void Kova5_RS_Compensation(LockInContext& c, double& re, double& im, double& dc) {
  // Applied only when amplifier values report both CSlow and Rs compensation on. With r =
  // CompFraction/Gs, the dc becomes dc/(1+r·dc) and the complex Y becomes Y/(1 + r·Y).
  if (!(c.AmplValues && c.CSlowCompOn && c.RsCompOn)) return;
  const double r = c.CompFraction / c.GSeries;
  dc = dc / (1.0 + dc * r);
  const double a = 1.0 + r * re;
  const double b = r * im;
  const double d = a * a + b * b;
  const double newRe = (re * a + im * b) / d;
  const double newIm = (im * a - re * b) / d;
  re = newRe;
  im = newIm;
}

void FeedVectors(LockInContext& c, int32_t i) {
  const uint8_t mode = LockInPtr_LockInCalc->LMode;
  double re = c.Re, im = c.Im, dc = c.Dc;
  const double m = re * re + im * im;
  const double phase = PhaseOf(re, im);
  double realY, imagY, realZ, imagZ, admitY, impZ;
  // In voltage clamp re and im are admittance parts. In current clamp they are impedance parts.
  // The other quantity is re/m and im/m, with m = re² + im².
  if (!c.CurrentClamp) {
    realY = re;
    imagY = im;
    realZ = re / m;
    imagZ = im / m;
    admitY = std::sqrt(m);
    impZ = 1.0 / std::sqrt(m);
  } else {
    realZ = re;
    imagZ = im;
    realY = re / m;
    imagY = im / m;
    impZ = std::sqrt(m);
    admitY = 1.0 / std::sqrt(m);
  }
  double cm = NaN, gm = NaN, gs = NaN;
  const double w = c.Omega;
  // "Sine + dc" solves a three-element model from G, B and the dc conductance g. For example, G =
  // 2, B = 1 and g = 1 give gs = 3 and gm = 1.5. The PL mode scales by PB and divides gs by PA.
  // The third mode reads cm and gm directly.
  if (mode == 1) {
    Kova5_RS_Compensation(c, re, im, dc);
    const double G = re, B = im, g = dc;
    gs = G + B * B / (G - g);
    gm = g * gs / (gs - g);
    cm = gs * gs * (G - g) / (w * (gs - g) * B);
  } else if (mode == 2) {
    cm = c.PB * im / w;
    gm = c.PB * re;
    gs = -re * c.PB / c.PA;
  } else if (mode == 3) {
    cm = im / w;
    gm = re;
  }
  // cv and gp use re and im after the compensation at 1009, but m from before it. A zero part
  // gives NaN.
  const double cv = im != 0.0 ? m / (w * im) : NaN;
  const double gp = re != 0.0 ? m / re : NaN;
  // The sums run before the index test, so periods beyond the vectors still count in the means.
  c.CMSum += cm;
  c.GMSum += gm;
  c.GSSum += gs;
  if (i < 0 || i >= c.VectorLength) return;  // a result trace holds no more points
  // Ordered by kind. Kind 7, the average, has no vector, so its 0 is never written.
  const double values[Kinds_LockIn + 1] = {0.0,    cm,    gm,    gs,     realY, imagY, c.Dc, 0.0,
                                           cv,     gp,    admitY, phase, realZ, imagZ, impZ};
  for (int32_t kind = 1; kind <= Kinds_LockIn; ++kind)
    if (c.Vector[kind] != nullptr) c.Vector[kind][i] = float(values[kind]);
}

namespace {

void Eng(char* line, size_t capacity, double value) {
  char text[32] = "";
  Engineering_Decode(value, StringRef(text), 7);
  const size_t used = std::strlen(line);
  // snprintf stops at the buffer's capacity, so a long line is cut rather than overrun.
  std::snprintf(line + used, capacity - used, " %s", text);
}

void Append(char* line, size_t capacity, const char* text) {
  const size_t used = std::strlen(line);
  std::snprintf(line + used, capacity - used, "%s", text);
}

}  // namespace

void TerminalReport(LockInContext& c) {
  const LockInParams& p = *LockInPtr_LockInCalc;
  // Writes only when "Write to Notebook" is on, including the calibration result.
  if (!p.WriteFlag) return;
  if (CalibrationFlag_LockInCalc) {
    WriteLn_TermIO();
    WriteLine_TermIO(Text("             LockIn External Calibration:"));
  }
  const char* unit = c.CurrentClamp ? "\xBD" : "S";
  char line[256] = "";
  Append(line, sizeof line, "  A:");
  Eng(line, sizeof line, c.MeanRe);
  Append(line, sizeof line, unit);
  Append(line, sizeof line, " ");
  Append(line, sizeof line, "  B:");
  Eng(line, sizeof line, c.MeanIm);
  Append(line, sizeof line, unit);
  Append(line, sizeof line, " ");
  if (p.LMode == 1) {
    Append(line, sizeof line, "  b:");
    // In current clamp the dc is shown inverted, as a resistance.
    Eng(line, sizeof line, c.CurrentClamp ? 1.0 / c.MeanDc : c.MeanDc);
    Append(line, sizeof line, unit);
    Append(line, sizeof line, " ");
  }
  char number[32];
  if (!CalibrationFlag_LockInCalc) {
    std::snprintf(number, sizeof number, "  Phase:%6.1f\xA1", c.MeanPhase);
    Append(line, sizeof line, number);
    WriteLine_TermIO(Text(line));
  } else {
    Append(line, sizeof line, "  Rcal:");
    // The calibration resistor is 1/mean dc conductance, and the report ends there.
    Eng(line, sizeof line, 1.0 / c.MeanDc);
    Append(line, sizeof line, "\xBD ");
    std::snprintf(number, sizeof number, "  Int. Phase:%6.1f\xA1", p.IntPhase);
    Append(line, sizeof line, number);
    std::snprintf(number, sizeof number, "   Att.:%6.3f", p.IntAttenuation);
    Append(line, sizeof line, number);
    WriteLine_TermIO(Text(line));
    WriteLn_TermIO();
    Beep_Alert();
    WriteAlertLine_TermIO(Text("External Calibration successful!"));
    return;
  }
  if (!PatchClampKind()) return;
  line[0] = 0;
  if (p.LMode == 2) {
    Append(line, sizeof line, "  dGS:");
    Eng(line, sizeof line, c.MeanGS);
    Append(line, sizeof line, "S  dGM:");
    Eng(line, sizeof line, c.MeanGM);
    Append(line, sizeof line, "S  dCM:");
    Eng(line, sizeof line, c.MeanCM);
    Append(line, sizeof line, "F");
  } else if (p.LMode == 3) {
    Append(line, sizeof line, "  GM:");
    Eng(line, sizeof line, c.MeanGM);
    Append(line, sizeof line, "S  CM:");
    Eng(line, sizeof line, c.MeanCM);
    Append(line, sizeof line, "F");
  } else if (p.LMode == 1) {
    Append(line, sizeof line, "  RS:");
    Eng(line, sizeof line, 1.0 / c.MeanGS);
    Append(line, sizeof line, "\xBD ");
    // A zero V − Vrev made the dc NaN, so RM is replaced by a note.
    if (c.CyclicVminusVrev == 0.0) {
      Append(line, sizeof line, "  RM: (hold=0) ");
    } else {
      Append(line, sizeof line, "  RM:");
      Eng(line, sizeof line, 1.0 / c.MeanGM);
      Append(line, sizeof line, "\xBD ");
    }
    char cm[32] = "";
    Engineering_Decode(c.MeanCM, StringRef(cm), 8);
    Append(line, sizeof line, "  CM:");
    Append(line, sizeof line, cm);
    Append(line, sizeof line, "F ");
  } else {
    return;
  }
  if (Settings_Setup.AmplBoards > 1) {
    std::snprintf(number, sizeof number, "  Ampl-%d", int(c.AmplIndex));
    Append(line, sizeof line, number);
  }
  WriteLine_TermIO(Text(line));
}

void ComputeResultsOnce(LockInContext& c) {
  LockInParams& p = *LockInPtr_LockInCalc;
  // Periods averaged, for example 40 cycles with M = 4 give 10. No periods makes every mean NaN.
  const int32_t n = c.M > 0 ? c.CyclesAccumulated / c.M : 0;
  if (n > 0) {
    c.MeanRe = c.ReSum / n;
    c.MeanIm = c.ImSum / n;
    if (p.LMode == 1) {
      // The sums hold values without the correction, so it is added to the means once here.
      c.MeanRe += c.DeltaG;
      c.MeanIm += c.DeltaB;
    }
    c.MeanDc = c.DcSum / n;
    c.MeanCM = c.CMSum / n;
    c.MeanGM = c.GMSum / n;
    c.MeanGS = c.GSSum / n;
  } else {
    c.MeanRe = c.MeanIm = c.MeanDc = c.MeanCM = c.MeanGM = c.MeanGS = NaN;
  }
  c.MeanPhase = PhaseOf(c.MeanRe, c.MeanIm);
  if (CalibrationFlag_LockInCalc) {
    // The calibration resistor's AC admittance over its DC conductance gives the attenuation, and
    // the mean phase gives the phase. Both become the critical calibration values.
    p.IntAttenuation = std::sqrt(c.MeanRe * c.MeanRe + c.MeanIm * c.MeanIm) / c.MeanDc;
    p.IntPhase = c.MeanPhase;
    CriticalParams_LockInCalc.Attenuation = p.IntAttenuation;
    CriticalParams_LockInCalc.Phase = p.IntPhase;
  }
  TerminalReport(c);
}

void StoreMeans(LockInContext& c) {
  TraceRecord* t = c.ParentTrace;
  // The first four auxiliary values of the parent trace receive the means of CM, GM, GS and phase.
  t->TraceAuxReals[0] = c.MeanCM;
  t->TraceAuxReals[1] = c.MeanGM;
  t->TraceAuxReals[2] = c.MeanGS;
  t->TraceAuxReals[3] = c.MeanPhase;
}

}  // namespace lockincalc

using namespace lockincalc;

void InitContext_LockInCalc(LockInContext& c) {
  LockInContext* next = c.Next;
  StimulationRecord* sequence = c.Sequence;
  StimChannelRecord* d = c.StimChannel;
  StimChannelRecord* p = c.ParentChannel;
  std::vector<double> sinC = std::move(c.SinCoeff);
  std::vector<double> cosC = std::move(c.CosCoeff);
  std::vector<float> average = std::move(c.AverageCycle);
  std::vector<float> own[Kinds_LockIn + 1];
  for (int32_t k = 0; k <= Kinds_LockIn; ++k) own[k] = std::move(c.OwnVector[k]);
  // Destroying and value-constructing clears every field. The links and vectors are moved aside
  // first and then back, so the vectors keep their memory.
  c.~LockInContext();
  new (&c) LockInContext{};
  c.Next = next;
  c.Sequence = sequence;
  c.StimChannel = d;
  c.ParentChannel = p;
  // -1 means no chunk computed yet. M starts at 1, so a division by M is never by zero.
  c.LastChunkStart = -1;
  c.ResultsPending = true;
  c.M = 1;
  c.SinCoeff = std::move(sinC);
  c.CosCoeff = std::move(cosC);
  c.AverageCycle = std::move(average);
  for (int32_t k = 0; k <= Kinds_LockIn; ++k) c.OwnVector[k] = std::move(own[k]);
}

const LockInContext& LastContext_LockInCalc() { return OnlineContext(); }

bool IsParentTrace_LockInCalc(StimulationRecord* sequence, TraceRecord* trace) {
  // Lock-in result traces are never parents. A chosen display index decides alone. Manual
  // calibration takes a trace whose AD channel is a lock-in channel's link channel. Otherwise any
  // current-monitor trace is a parent.
  if (trace == nullptr || sequence == nullptr || IsLockInTrace_LockIn(trace)) return false;
  const LockInParams& p = *LockInPtr_LockInCalc;
  if (p.ParentTrace >= 1) return trace->DisplayIndex == p.ParentTrace;
  if (p.Calibration == 2) {
    const int32_t channels = Entries_Tree(sequence);
    for (int32_t i = 1; i <= channels; ++i) {
      StimChannelRecord* c = Channel_Stim(sequence, i);
      if (IsLockInChannel_LockIn(c) && c->LinkChannel == trace->ADChannel) return true;
    }
    return false;
  }
  return (trace->DataKind & CurrentMonitor_Pulsed) != 0;
}

bool GetNextSegment_LockInCalc(StimulationRecord* sequence, StimChannelRecord* stimulusChannel,
                               StimChannelRecord* parentChannel, StimSegmentRecord*& segment, int32_t sweepIndex,
                               int32_t& segmentNumber, int32_t& points, int32_t& start, uint8_t& segmentClass) {
  if (sequence == nullptr || stimulusChannel == nullptr) return false;
  // The walk starts no earlier than the sequence's data start segment.
  if (sequence->DataStartSegment >= 1 && segmentNumber <= sequence->DataStartSegment)
    segmentNumber = sequence->DataStartSegment;
  if (segmentNumber < 1) segmentNumber = 1;
  // The parent's compression factor, at least 1, stretches the sample interval the segment points
  // are counted in.
  const double interval =
      std::max(parentChannel != nullptr ? parentChannel->CompressionFactor : 1, int32_t(1)) * sequence->SampleInterval;
  const int32_t segments = Entries_Tree(stimulusChannel);
  while (segmentNumber <= segments) {
    StimSegmentRecord* g = Segment_Stim(stimulusChannel, segmentNumber);
    // Moved on before the tests, so each call continues after the segment it returned or passed
    // over.
    ++segmentNumber;
    if (g == nullptr || !SegmentStored_StimDecode(g)) continue;
    int32_t s = 0, n = 0;
    SegmentPoints_StimDecode(sweepIndex, sequence, stimulusChannel, interval, segmentNumber - 1, s, n);
    if (n <= 0) continue;
    segment = g;
    points = n;
    start = s;
    segmentClass = g->SegmentClass;
    return true;
  }
  return false;
}

bool Compute_LockInCalc(StimulationRecord* sequence, StimChannelRecord* stimulusChannel,
                        StimChannelRecord* parentChannel, SeriesRecord* series, SweepRecord* sweep,
                        TraceRecord* trace, bool offline) {
  LockInContext& c = OnlineContext();
  c.Next = nullptr;
  c.Sequence = sequence;
  c.StimChannel = stimulusChannel;
  c.ParentChannel = parentChannel;
  // The links are set before InitContext_LockInCalc because it keeps only these. Every other field
  // is assigned afterwards.
  InitContext_LockInCalc(c);
  c.Series = series;
  c.Sweep = sweep;
  c.ParentTrace = trace;
  c.Offline = offline;
  c.IsContinuous = false;
  c.ParentChannelNumber = GetEntry_Tree(parentChannel);
  c.LeakSubtraction = offline && Settings_Setup.SubtractLeak;
  if (!SetupParams(c) || !YieldsPeriods(c) || !IsValidSeries(c) || !ValidCalibration(c) || !SetupPWLinear(c))
    return false;
  // One slot per averaging period of the longest sweep. ResultIndex runs across all segments, so a
  // slot matches a period's place in time.
  if (!AllocateVectors(c, c.K > 0 ? MaxSweepPoints_StimDecode(sequence) / c.K : 0)) return false;
  c.AverageCycle.assign(size_t(c.N), 0.0f);
  c.SegmentNumber = 1;
  c.ReSum = c.ImSum = c.DcSum = 0.0;
  GetLeakTrace(c);
  const float* data = trace->SampleBuffer;
  const float* stimulus = c.StimTrace != nullptr ? c.StimTrace->SampleBuffer : nullptr;
  bool cyclic = false;
  while (NextSegment(c, cyclic)) {
    int32_t n = 0;
    if (cyclic) {
      CalculateCoeffs(c);
      c.PeriodsToSkip = 0;
      DoSkipAverages(c);
      n = std::max(c.SegmentPoints / c.K - c.PeriodsToSkip, int32_t(0));
      int32_t position = c.SegmentStart + c.K * c.PeriodsToSkip;
      // The measured stimulus is read a quarter cycle back, which the
      // skipped cycles provide; without them the theoretical one serves.
      const float* measured = position >= c.N / 4 ? stimulus : nullptr;
      for (int32_t i = c.ResultIndex; i < c.ResultIndex + n; ++i) {
        NextAverage(c, data, measured, position, 0);
        FeedVectors(c, i);
      }
      c.ResultIndex += n;
      // A calibration measures only its first sine or square segment.
      if (CalibrationFlag_LockInCalc) break;
      continue;
    }
    // Non-cyclic segments still take slots, filled with NaN, so later results stay aligned in
    // time.
    n = c.SegmentPoints / c.K;
    SkipNonCyclic(c, n);
    c.ResultIndex += n;
  }
  ComputeResultsOnce(c);
  StoreMeans(c);
  // Offline creates new result traces, online copies into the existing ones. The vectors are
  // released in both cases.
  const bool result = offline ? CreateResultTraces(c) : CopyResultToTraces(c);
  if (offline) FixupCompressionFactor(c);
  DeallocateVectors(c);
  return result;
}

bool ComputeTrace_LockIn(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* sequence,
                         bool offline) {
  const LockInParams& p = *LockInPtr_LockInCalc;
  // Returns true for every trace it does not compute, so only a failed computation stops the
  // sweep.
  if (p.LMode == 0 || series == nullptr || sweep == nullptr || trace == nullptr || sequence == nullptr ||
      !sequence->HasLockInWave)
    return true;
  bool selected = (!State_StimBase.MarkedOnly || GetMark_Tree(trace)) && IsParentTrace_LockInCalc(sequence, trace);
  if (selected && ExtendedFields_LockInCalc && GetAmplifierState_AmplTree(series, trace->AmplIndex) != nullptr) {
    const int32_t index = trace->AmplIndex;
    // AmplifierSet 0 takes amplifier 0 or the current one. Otherwise it is a bit mask over
    // amplifiers 1 to 16, so for example 5 selects amplifiers 1 and 3.
    if (p.AmplifierSet == 0)
      selected = index == 0 || index == GetAmplIndex_LockInK5();
    else
      selected = index >= 1 && index <= 16 && (p.AmplifierSet & (1u << (index - 1))) != 0;
  }
  if (!selected) return true;
  StimChannelRecord* d = GetTraceDASource_StimDecode(trace, sequence);
  StimChannelRecord* parent = GetTraceADSource_StimDecode(trace, sequence);
  if (d == nullptr || parent == nullptr || d->DacMode != ModeAnalog_Stim || !IsLockInStimulus_LockIn(d) ||
      !(d->LockInSine || d->LockInSquare) || !AllowLockIn_TraceMath(trace, ConstStringRef(parent->BuildInstruction)) ||
      trace->SampleBuffer == nullptr)
    return true;
  // Offline, the reversal potential and cycles to skip are taken from the settings where asked,
  // before computing.
  if (offline) UpdateVrevAndSkip_LockInCalc(d);
  // Said whatever "Write to Notebook" is: the results of a saturated trace
  // look as sound as any others. Online a sweep may be computed before its
  // traces get their overload flag: the amplifier's overload as last read
  // says it then.
  const bool current = (trace->DataKind & CurrentMonitor_Pulsed) != 0;
  if ((trace->DataKind & Overloaded_Pulsed) != 0 || (!offline && current && Overload_Kova5n(trace->AmplIndex))) {
    char line[96];
    std::snprintf(line, sizeof line, "LockIn: trace %d was recorded in overload, its results are not valid!",
                  int(trace->DisplayIndex));
    WriteAlertLine_TermIO(Text(line));
  }
  return Compute_LockInCalc(sequence, d, parent, series, sweep, trace, offline);
}

bool ComputeSweep_LockIn(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* sequence, bool offline,
                         bool cvOnly) {
  if (LockInPtr_LockInCalc->LMode == 0 || series == nullptr || sweep == nullptr || sequence == nullptr ||
      !sequence->HasLockInWave)
    return true;
  // cvOnly hands the sweep to the CV computation and computes nothing here.
  if (cvOnly) {
    ComputeCVSweep_LockInCV(series, sweep, sequence);
    return true;
  }
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  // Each trace in display order. The first failure ends the sweep with false.
  while (NextTraceByTraceCount_Display(sweep, count, trace))
    if (!ComputeTrace_LockIn(series, sweep, trace, sequence, offline)) return false;
  return true;
}
