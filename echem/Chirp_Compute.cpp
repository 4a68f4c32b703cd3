// The computation of the chirp result traces of a sweep: the response averaged
// over the chirp segments, its transfer function (divided by that of a
// correction trace when asked), admittance and impedance per frequency, and
// the result traces filled online or created and stored offline.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "amplifier/Amplifier.h"
#include "daq/ADMeasure.h"
#include "daq/ChirpReal.h"
#include "runtime/FFTReal.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "display/Display.h"
#include "echem/Chirp.h"
#include "echem/ChirpInternal.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr double DegToRad = 0.01745329251994329;
constexpr double LowestPhase = -180.0;

std::vector<float> Arrays[Arrays_Chirp];
int32_t AnalysisSamples = 0;
int32_t ResultPoints = 0;

std::span<float> A(int32_t k) { return std::span<float>(Arrays[k].data(), size_t(AnalysisSamples)); }

bool MakeAnalysisBuffer(int32_t n) {
  if (n != AnalysisSamples) {
    for (auto& a : Arrays) a.assign(size_t(n), 0.0f);
    AnalysisSamples = n;
  }
  // The transfer functions leave bins 0 and N/2 .. N - 1 unwritten; every
  // other array is filled in full before it is read.
  for (int32_t k : {Gain_Chirp, PhaseArr_Chirp, Gain2_Chirp, Phase2_Chirp})
    std::fill(Arrays[k].begin(), Arrays[k].end(), 0.0f);
  return true;
}

bool HasSamples(const TraceRecord* t) { return t != nullptr && t->SampleBuffer != nullptr && t->LoadedPoints > 0; }

// The chirp segments of the stimulus channel in this sweep, in order, with the
// first index and the points of each in the trace's samples.
struct Piece {
  int32_t entry, start, points;
};

std::vector<Piece> ChirpPieces(StimulationRecord* s, StimChannelRecord* da, const SweepRecord* sweep,
                               double interval) {
  std::vector<Piece> pieces;
  const int32_t sweepIndex = sweep != nullptr ? sweep->SweepCount : 1;
  const int32_t segments = Entries_Tree(da);
  for (int32_t k = 1; k <= segments; ++k) {
    StimSegmentRecord* g = Segment_Stim(da, k);
    if (g == nullptr || g->SegmentClass != Chirp_Stim) continue;
    int32_t start = 0, points = 0;
    SegmentPoints_StimDecode(sweepIndex, s, da, interval, k, start, points);
    pieces.push_back({k, start, points});
  }
  return pieces;
}

int32_t BuildChirpAverage(StimulationRecord* s, StimChannelRecord* da, const SweepRecord* sweep,
                          const TraceRecord* trace, bool offline, std::span<float> vector) {
  std::fill(vector.begin(), vector.end(), 0.0f);
  const double offset = !offline && Settings_Setup.SubtractZero ? -trace->ZeroOffset : 0.0;
  const int32_t n = int32_t(vector.size());
  int32_t count = 0, lastPoints = 0;
  // "Chirps to Skip" counts chirps: the first ones answer while the cell
  // still settles from what came before them, whatever segments lead them.
  const std::vector<Piece> pieces = ChirpPieces(s, da, sweep, trace->XInterval);
  const size_t skip = size_t(std::clamp(da->ChirpSkip, int32_t(0), int32_t(pieces.size())));
  for (size_t k = skip; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    const int32_t first = p.start - trace->FirstLoaded;
    const int32_t points = std::min(p.points, n);
    // Only a segment that lies wholly in the samples held is added.
    if (p.start < 0 || points <= 0 || first < 0 || first + points > trace->LoadedPoints) continue;
    for (int32_t i = 0; i < points; ++i) vector[size_t(i)] += trace->SampleBuffer[first + i];
    ++count;
    lastPoints = points;
  }
  if (count >= 2) {
    for (float& v : vector) v = float(v / count + offset);
  } else if (count == 1) {
    for (int32_t i = 0; i < lastPoints; ++i) vector[size_t(i)] = float(vector[size_t(i)] + offset);
  }
  return count;
}

int32_t AverageFromAverageTrace(const TraceRecord* t, std::span<float> vector) {
  std::fill(vector.begin(), vector.end(), 0.0f);
  const int32_t n = std::min(int32_t(vector.size()), t->LoadedPoints);
  for (int32_t i = 0; i < n; ++i) vector[size_t(i)] = t->SampleBuffer[i];
  return t->AverageCount;
}

struct Job {
  SeriesRecord* series;
  SweepRecord* sweep;
  TraceRecord* parent;
  StimulationRecord* s;
  StimChannelRecord* da;
  StimChannelRecord* ad;
  bool offline;
  int32_t N = 0, nFreq = 0, a = 0, count = 0, P = 0;
  double dt = 0.0, amplitude = 0.0;
};

// At every tick of the sampling clock the DAC takes its next value as the
// ADC takes its sample, and the monitors show the interval before: the
// record follows the template one sample late, and later still by the
// interface's own AD latency.
int32_t RecordLag(double dt) { return 1 + GetAdcLatency_ADMeasure(dt); }

// The transfer function of an average (lined up with the template first,
// RecordLag) into gain and phase, bins 1 .. N/2 - 1: its spectrum divided by
// that of the chirp as the DAC played it, the template smoothed at its start
// times the amplitude. The smoothing moves the lowest frequencies by up to
// 4 % and 4 degrees from the ideal chirp's flat spectrum, and the monitors
// show every step of the DAC whole, so no correction for a path that
// smooths the steps (a hold's half sample and sinc, an interface's delay
// and filters) belongs here. FALSE without a template.
bool Transform(const Job& j, std::span<const float> average, int32_t re, int32_t im, int32_t gain, int32_t phase) {
  const std::span<const float> played = Create_FFT_Template(j.N);
  if (played.size() < size_t(j.N)) return false;
  std::vector<float> stimRe(played.begin(), played.begin() + j.N), stimIm(size_t(j.N), 0.0f);
  Forward_FFTReal(j.N, stimRe, stimIm);
  CopyAndCorrectLatency_Chirp(average, A(re), RecordLag(j.dt));
  std::fill(A(im).begin(), A(im).end(), 0.0f);
  Forward_FFTReal(j.N, A(re), A(im));
  for (int32_t k = 1; k <= j.N / 2 - 1; ++k) {
    const std::complex<double> stimulus =
        j.amplitude * std::complex<double>(stimRe[size_t(k)], stimIm[size_t(k)]);
    const std::complex<double> response(Arrays[re][size_t(k)], Arrays[im][size_t(k)]);
    const std::complex<double> y = std::abs(stimulus) > 0.0 ? response / stimulus : 0.0;
    Arrays[gain][size_t(k)] = float(std::abs(y));
    double degrees = std::arg(y) / DegToRad;
    if (degrees >= LowestPhase + 360.0) degrees -= 360.0;
    Arrays[phase][size_t(k)] = float(degrees);
  }
  return true;
}

bool CorrectionError(const char* text) {
  const int32_t mode = ChirpSettings_Chirp.CorrectionMode;
  char line[160];
  if (mode >= 33)
    std::snprintf(line, sizeof line, "Chirp: correction trace buffer %d%s", int(Target_TraceBuffer(mode) + 1), text);
  else
    std::snprintf(line, sizeof line, "Chirp: correction trace %d%s", int(mode), text);
  WriteAlertLine_TermIO(ConstStringRef(line));
  return false;
}

bool Correct(Job& j, double& ref) {
  const ChirpSettings& cs = ChirpSettings_Chirp;
  TraceRecord* corr = nullptr;
  if (!TraceCountToTrace_Display(j.sweep, cs.CorrectionMode, corr) || corr == nullptr)
    return CorrectionError(" not found.");
  if (!HasSamples(corr)) GetTraceData_Display(j.series, j.sweep, corr, true);
  std::vector<float> average(size_t(j.N), 0.0f);
  int32_t count = 0;
  if (cs.InputSource == 1) {
    if (!IsChirpAverage_Chirp(corr)) return CorrectionError(" is not a chirp average.");
    if (HasSamples(corr)) count = AverageFromAverageTrace(corr, average);
  } else if (HasSamples(corr)) {
    count = BuildChirpAverage(j.s, j.da, j.sweep, corr, j.offline, average);
  }
  if (count < 1) return CorrectionError(" has no chirp segment.");
  if (!Transform(j, average, RealY2_Chirp, ImagY2_Chirp, Gain2_Chirp, Phase2_Chirp)) return false;
  TransferFunctionRatioExt_ChirpReal(j.N, A(Gain_Chirp), A(PhaseArr_Chirp), A(Gain2_Chirp), A(Phase2_Chirp),
                                     LowestPhase);
  if (cs.RefElementCorrection) {
    if (cs.RefElementUseRes)
      ref = cs.RefElementResistor != 0.0 ? 1.0 / cs.RefElementResistor : 1.0;
    else
      ref = Arrays[Gain2_Chirp][1];
  }
  return true;
}

struct KindPlace {
  int32_t kind, array;
  bool ChirpSettings::*create;
  double ChirpSettings::*range;
};
const KindPlace Places[] = {
    {Avg_Chirp, Average_Chirp, &ChirpSettings::CreateAvg, nullptr},
    {Phase_Chirp, PhaseArr_Chirp, &ChirpSettings::CreatePhase, &ChirpSettings::YRangePhase},
    {AdmitY_Chirp, Gain_Chirp, &ChirpSettings::CreateAdmitY, &ChirpSettings::YRangeAdmitY},
    {RealY_Chirp, RealYArr_Chirp, &ChirpSettings::CreateRealY, &ChirpSettings::YRangeRealY},
    {ImagY_Chirp, ImagYArr_Chirp, &ChirpSettings::CreateImagY, &ChirpSettings::YRangeImagY},
    {RealZ_Chirp, RealZArr_Chirp, &ChirpSettings::CreateRealZ, &ChirpSettings::YRangeRealZ},
    {ImagZ_Chirp, ImagZArr_Chirp, &ChirpSettings::CreateImagZ, &ChirpSettings::YRangeImagZ},
    {ImpZ_Chirp, ImpZArr_Chirp, &ChirpSettings::CreateImpZ, &ChirpSettings::YRangeImpZ},
};
const KindPlace& PlaceOf(int32_t kind) { return Places[std::clamp(kind, Avg_Chirp, ImpZ_Chirp) - Avg_Chirp]; }

void SetYRange(TraceRecord* t) {
  const KindPlace& k = PlaceOf(t->SourceNumber);
  if (k.range != nullptr) t->YRange = ChirpSettings_Chirp.*k.range;
}

void CopyTraceFields(const Job& j, TraceRecord* t, int32_t kind, int32_t points, int32_t multiplier) {
  const TraceRecord& p = *j.parent;
  t->SourceKind = ModeVirtual_Stim;
  t->SourceNumber = int16_t(kind);
  t->DataFormat = 2;
  t->RecordingMode = p.RecordingMode;
  t->AmplIndex = p.AmplIndex;
  t->AverageCount = p.AverageCount * multiplier;
  t->DAChannel = j.a;
  t->ADChannel = j.a;
  t->DataKind |= ComputedTrace_Pulsed;
  // A spectrum of a saturated response is no more valid than the response:
  // it is flagged as its parent is.
  t->DataKind = uint16_t((t->DataKind & ~Overloaded_Pulsed) | (p.DataKind & Overloaded_Pulsed));
  t->Bandwidth = p.Bandwidth;
  t->PipetteResistance = p.PipetteResistance;
  t->CellPotential = p.CellPotential;
  t->SealResistance = p.SealResistance;
  t->CSlow = p.CSlow;
  t->GSeries = p.GSeries;
  t->RsValue = p.RsValue;
  t->GLeak = p.GLeak;
  t->MConductance = p.MConductance;
  for (int32_t i = 0; i < 3; ++i) t->TraceAuxReals[i] = p.TraceAuxReals[i];
  const bool logAxis = ChirpSettings_Chirp.LogCompression;
  chirp::LabelAndUnits(t, kind, logAxis);
  if (kind != Avg_Chirp) {
    t->XStartUsed = true;
    t->TimeOffset = 0.0;
    t->ZeroOffset = 0.0;
    const double f0 = j.da->ChirpStartFreq;
    if (!logAxis) {
      t->XStart = t->XInterval = f0;
    } else {
      t->XStart = f0 > 0.0 ? std::log10(f0) : 0.0;
      // A single point has no interval; it stands alone at the start.
      t->XInterval = points > 1 && f0 > 0.0 && j.da->ChirpEndFreq > 0.0
                         ? (std::log10(j.da->ChirpEndFreq) - std::log10(f0)) / (points - 1)
                         : 0.0;
    }
    return;
  }
  t->XStart = p.XStart;
  t->XInterval = p.XInterval;
  t->XStartUsed = false;
  t->DataScaler = 1.0;
  t->DataOffset = 0.0;
  t->TimeOffset = p.TimeOffset;
  t->ZeroOffset = p.ZeroOffset;
  t->YRange = p.YRange;
  t->YRangeValid = p.YRangeValid;
  t->YOffset = p.YOffset;
  t->YMin = p.YMin;
  t->YMax = p.YMax;
  GetDataFactor_Amplifier(reinterpret_cast<TreeNodeHeader*>(t), false, t->DataFactor, t->DataOffset);
}

void ComputeYrange(TraceRecord* t) {
  t->YRangeValid = false;
  GetTraceYrange_DataFile(t, t->SampleBuffer, t->LoadedPoints > 0 ? t->LoadedPoints : t->DataPoints);
}

bool CreateAndStoreTrace(const Job& j, TraceRecord* trace, int32_t kind, int32_t n, int32_t multiplier) {
  bool useTemp = false;
  if (!UseIt_DataTempFile(useTemp)) return false;
  bool overwrite = true;
  if (useTemp && (trace == nullptr || !trace->InTempFile)) overwrite = false;
  if (trace != nullptr && trace->DataPoints < n) overwrite = false;
  if (trace != nullptr) DeallocateTrace_DataFile(trace);
  if (trace == nullptr) {
    overwrite = false;
    void* record = nullptr;
    if (!AddTrace_TreeTools(State_StimBase.Trees.DataTree, j.sweep, record, 0) || record == nullptr) {
      WriteAlertLine_TermIO(ConstStringRef("Chirp: could not create Trace"));
      return false;
    }
    trace = static_cast<TraceRecord*>(record);
    Fill_TcKind_DialogUt(trace);
  }
  CopyTraceFields(j, trace, kind, n, multiplier);
  trace->DataPoints = n;
  trace->SampleBuffer = Arrays[PlaceOf(kind).array].data();
  trace->SampleHeap = nullptr;
  trace->LoadedPoints = n;
  trace->FirstLoaded = 0;
  trace->InTempFile = useTemp;
  SetYRange(trace);
  ComputeYrange(trace);
  SetMark_Tree(trace, GetMark_Tree(j.sweep));
  const bool stored = StoreTrace_DataFile(trace, overwrite ? 1 : 0, true, true);
  if (!stored) WriteAlertLine_TermIO(ConstStringRef("Chirp: could not store Trace"));
  // The samples belong to the computation, not to the trace.
  trace->SampleBuffer = nullptr;
  trace->LoadedPoints = 0;
  FlushTrace_Display(trace->DisplayIndex);
  return stored;
}

bool FindCreateAndStoreTraces(const Job& j) {
  const ChirpSettings& cs = ChirpSettings_Chirp;
  std::vector<int32_t> kinds;
  if (cs.InputSource != 1) kinds.push_back(Avg_Chirp);
  for (int32_t k : {AdmitY_Chirp, Phase_Chirp, RealY_Chirp, ImagY_Chirp, RealZ_Chirp, ImagZ_Chirp, ImpZ_Chirp})
    kinds.push_back(k);
  for (int32_t kind : kinds) {
    const int32_t n = kind == Avg_Chirp ? j.N : j.P;
    TraceRecord* found = nullptr;
    for (int32_t e = 1; e <= Entries_Tree(j.sweep) && found == nullptr; ++e) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(j.sweep, e));
      if (IsChirpTrace_Chirp(t) && t->SourceNumber == kind && t->DAChannel == j.a) found = t;
    }
    if (found == nullptr && !(cs.*PlaceOf(kind).create)) continue;
    if (!CreateAndStoreTrace(j, found, kind, n, j.count)) return false;
  }
  return true;
}

bool CopyResultsToTraces(const Job& j) {
  for (int32_t e = 1; e <= Entries_Tree(j.sweep); ++e) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(j.sweep, e));
    if (!IsChirpTrace_Chirp(t) || t->DAChannel != j.a || !HasSamples(t)) continue;
    const int32_t kind = t->SourceNumber;
    const int32_t n = kind == Avg_Chirp ? j.N : j.P;
    CopyTraceFields(j, t, kind, n, kind == Avg_Chirp ? j.count : 1);
    // A result trace shorter than the result keeps what fits.
    const int32_t m = std::min(n, t->LoadedPoints);
    const float* source = Arrays[PlaceOf(kind).array].data();
    std::copy(source, source + m, t->SampleBuffer);
    t->DataPoints = m;
    t->LoadedPoints = m;
    SetYRange(t);
    ComputeYrange(t);
  }
  return true;
}

bool ComputeResultTraces(Job& j) {
  const ChirpSettings& cs = ChirpSettings_Chirp;
  for (const Piece& p : ChirpPieces(j.s, j.da, j.sweep, j.parent->XInterval)) j.N = std::max(j.N, p.points);
  if (j.N <= 0) return true;
  // The transform needs a power of two; a segment of another length cannot
  // come from a checked sequence.
  if (j.N < 4 || (j.N & (j.N - 1)) != 0) return true;
  const int32_t perCycle = std::max(int32_t(std::lround(j.da->ChirpMinPoints)), int32_t(2));
  j.nFreq = std::min(j.N / perCycle - 1, j.N / 2 - 1);
  j.dt = j.s->SampleInterval;
  j.a = GetEntry_Tree(j.ad);
  j.amplitude = GetAmplitude_Chirp(j.da);
  if (j.da->AmplMode == 2 && ProgramKind_StimBase <= KindAnalysis_StimBase) j.amplitude *= 1.000000000000001e-9;
  double ref = 1.0;
  if (!MakeAnalysisBuffer(j.N)) return false;
  if (j.offline && cs.InputSource == 1)
    j.count = AverageFromAverageTrace(j.parent, A(Average_Chirp));
  else
    j.count = BuildChirpAverage(j.s, j.da, j.sweep, j.parent, j.offline, A(Average_Chirp));
  if (j.count <= 0) return true;
  if (!Transform(j, A(Average_Chirp), RealYArr_Chirp, ImagYArr_Chirp, Gain_Chirp, PhaseArr_Chirp)) return true;
  if (cs.CorrectionMode > 0 && !Correct(j, ref)) return false;
  j.P = MakeDerivedData_Chirp(j.da->AmplMode == 2, j.nFreq, ref, j.da->ChirpStartFreq, j.da->ChirpEndFreq);
  ResultPoints = j.P;
  return j.offline ? FindCreateAndStoreTraces(j) : CopyResultsToTraces(j);
}

}  // namespace

std::span<const float> Analysis_Chirp(int32_t array) {
  if (array < 0 || array >= Arrays_Chirp) return {};
  return std::span<const float>(Arrays[array].data(), size_t(AnalysisSamples));
}

int32_t ResultPoints_Chirp() { return ResultPoints; }

void CopyAndCorrectLatency_Chirp(std::span<const float> source, std::span<float> destination, int32_t lag) {
  const int32_t n = int32_t(std::min(source.size(), destination.size()));
  if (n <= 0) return;
  // The average is one period of a periodic response: what a shift moves
  // past one end comes back at the other. Cut off there and filled with 0,
  // the period would carry a step whose flat spectrum swamps the lowest
  // frequencies.
  const int32_t shift = ((lag % n) + n) % n;
  for (int32_t i = 0; i < n; ++i) destination[size_t(i)] = source[size_t((i + shift) % n)];
}

int32_t MakeDerivedData_Chirp(bool currentClamp, int32_t nFreq, double ref, double startHz, double endHz) {
  nFreq = std::clamp(nFreq, int32_t(0), AnalysisSamples > 2 ? AnalysisSamples / 2 - 1 : 0);
  float* gain = Arrays[Gain_Chirp].data();
  float* phase = Arrays[PhaseArr_Chirp].data();
  float* realY = Arrays[RealYArr_Chirp].data();
  float* imagY = Arrays[ImagYArr_Chirp].data();
  float* realZ = Arrays[RealZArr_Chirp].data();
  float* imagZ = Arrays[ImagZArr_Chirp].data();
  float* impZ = Arrays[ImpZArr_Chirp].data();
  for (int32_t i = 0; i < nFreq; ++i) {
    const int32_t j = i + 1;
    const double g = gain[j] * ref;
    const double phi = phase[j];
    // The cosine and sine keep the quadrant of phases beyond +-90 degrees.
    const double re = g * std::cos(phi * DegToRad);
    const double s = g * std::sin(phi * DegToRad);
    if (!currentClamp) {
      const double im = s;
      const double m = re * re + im * im;
      gain[i] = float(g);
      phase[i] = float(phi);
      realY[i] = float(re);
      imagY[i] = float(im);
      realZ[i] = float(re / m);
      imagZ[i] = float(im / m);
      impZ[i] = float(1.0 / std::sqrt(m));
    } else {
      const double im = -s;
      const double m = re * re + im * im;
      gain[i] = float(1.0 / std::sqrt(m));
      phase[i] = float(phi);
      realZ[i] = float(re);
      imagZ[i] = float(-im);
      realY[i] = float(re / m);
      imagY[i] = float(im / m);
      impZ[i] = float(g);
    }
  }
  if (!ChirpSettings_Chirp.LogCompression || nFreq < 3) return nFreq;
  // The number of bins as the compression factor gives it.
  const double factor = ChirpSettings_Chirp.LogCompFactor;
  int32_t P = 1;
  for (int32_t j = 1, k = 1; j < nFreq - 1 && k < nFreq; ++k) {
    const double e = std::min(std::round(std::pow(factor, k)), double(nFreq - 1));
    j = std::max(j, int32_t(e)) + 1;
    P = k + 1;
  }
  if (P < 2 || startHz <= 0.0 || endHz <= startHz) return nFreq;
  // Bin b stands at log10(start) + b * step, as the trace's X axis says; it
  // averages the points whose frequency lies within half a step of it.
  const double step = (std::log10(endHz) - std::log10(startHz)) / (P - 1);
  std::vector<double> sums[7];
  std::vector<int32_t> counts(size_t(P), 0);
  for (auto& s : sums) s.assign(size_t(P), 0.0);
  float* arrays[7] = {gain, phase, realY, imagY, realZ, imagZ, impZ};
  for (int32_t i = 0; i < nFreq; ++i) {
    const double x = std::log10(double(i + 1)) / step;
    const int32_t b = int32_t(std::floor(x + 0.5));
    if (b < 0 || b >= P) continue;
    for (int32_t a = 0; a < 7; ++a) sums[a][size_t(b)] += arrays[a][i];
    ++counts[size_t(b)];
  }
  for (int32_t b = 0; b < P; ++b)
    for (int32_t a = 0; a < 7; ++a)
      arrays[a][b] = counts[size_t(b)] > 0 ? float(sums[a][size_t(b)] / counts[size_t(b)]) : NAN;
  return P;
}

namespace {

// Whether the chirp computes this trace, with its stimulus and recording
// channels.
bool Computes(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* s, bool offline,
              StimChannelRecord*& da, StimChannelRecord*& ad) {
  if (!Settings_Setup.SpectroscopyOn || series == nullptr || sweep == nullptr || trace == nullptr || s == nullptr ||
      !s->HasQuadraticChirp)
    return false;
  if (State_StimBase.MarkedOnly && !GetMark_Tree(trace)) return false;
  const ChirpSettings& cs = ChirpSettings_Chirp;
  da = GetTraceDASource_StimDecode(trace, s);
  if (offline && cs.InputSource == 1) {
    if (!IsChirpAverage_Chirp(trace)) return false;
  } else if (IsChirpTrace_Chirp(trace) || da == nullptr || (da->StimToDac & Spectroscopy_Stim) == 0 ||
             !da->QuadraticChirp) {
    return false;
  }
  ad = GetTraceADSource_StimDecode(trace, s);
  if (ad == nullptr || da == nullptr || da->DacMode != ModeAnalog_Stim || !da->QuadraticChirp ||
      (da->StimToDac & Spectroscopy_Stim) == 0)
    return false;
  return !(offline && cs.ParentTrace >= 0 && trace->DisplayIndex != cs.ParentTrace + 1);
}

// A converter in saturation cuts the response's peaks off: the spectrum is
// computed all the same, but nobody should take it for the cell's.
void NoteOverload(const TraceRecord* trace) {
  if ((trace->DataKind & Overloaded_Pulsed) == 0) return;
  char line[96];
  std::snprintf(line, sizeof line, "Chirp: trace %d was recorded in overload, its impedance is not valid!",
                int(trace->DisplayIndex));
  WriteAlertLine_TermIO(ConstStringRef(line));
}

}  // namespace

bool ComputeTrace_Chirp(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* s,
                        bool offline) {
  StimChannelRecord* da = nullptr;
  StimChannelRecord* ad = nullptr;
  if (!Computes(series, sweep, trace, s, offline, da, ad) || !HasSamples(trace)) return true;
  NoteOverload(trace);
  Job j{series, sweep, trace, s, da, ad, offline};
  return ComputeResultTraces(j);
}

void NoteOverload_Chirp(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* s) {
  if (sweep == nullptr) return;
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  StimChannelRecord* da = nullptr;
  StimChannelRecord* ad = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace))
    if (Computes(series, sweep, trace, s, false, da, ad)) NoteOverload(trace);
}

bool ComputeSweep_Chirp(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* s, bool offline) {
  if (!Settings_Setup.SpectroscopyOn || series == nullptr || sweep == nullptr || s == nullptr ||
      !s->HasQuadraticChirp)
    return true;
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace))
    if (!ComputeTrace_Chirp(series, sweep, trace, s, offline)) return false;
  return true;
}

void ShutdownAnalysis_Chirp() {
  for (auto& a : Arrays) {
    a.clear();
    a.shrink_to_fit();
  }
  AnalysisSamples = 0;
  ResultPoints = 0;
}
