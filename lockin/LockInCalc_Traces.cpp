// The result traces of a computation: filled online, created or replaced and
// stored offline, with their time base, Y range and zero.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"
#include "datafiles/VectorUt.h"
#include "dialogs/DialogUt.h"
#include "lockin/LockInCalcInternal.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace lockincalc {

namespace {

// True only with a buffer and at least one loaded sample; CopyResultToTraces skips every result
// trace failing this, so traces that are not loaded are never written.
bool HasSamples(const TraceRecord* t) { return t->SampleBuffer != nullptr && t->LoadedPoints > 0; }

TraceRecord* TraceOf(SweepRecord* sweep, int32_t n) { return static_cast<TraceRecord*>(Get_Tree(sweep, n)); }

// Any lock-in trace of this parent channel counts, whatever its buffer; the kind is checked by the
// caller through SourceNumber.
bool ResultOf(const LockInContext& c, const TraceRecord* t) {
  return IsLockInTrace_LockIn(t) && t->DAChannel == c.ParentChannelNumber;
}

// The mean cycle: the average cycle over the cycles accumulated.
void MeanCycle(const LockInContext& c, float* target) {
  // With no cycles accumulated the divisor is NaN, so every sample of the mean becomes NaN instead
  // of a division by zero; with 4 cycles, a summed sample of 12.0 gives 3.0.
  const double cycles = c.CyclesAccumulated > 0 ? double(c.CyclesAccumulated) : NaN;
  for (int32_t k = 0; k < c.N; ++k) target[k] = float(c.AverageCycle[size_t(k)] / cycles);
}

// The average trace holds one cycle of N samples; every other kind holds the ResultIndex points
// computed so far.
bool CreateAndStoreTrace(LockInContext& c, TraceRecord* trace, int32_t kind) {
  const int32_t n = kind == Avg_LockIn ? c.N : c.ResultIndex;
  bool useTemp = false;
  if (!UseIt_DataTempFile(useTemp)) return false;
  bool overwrite = true;
  // With the temp file in use, only a trace already in it may be overwritten in place.
  if (useTemp && (trace == nullptr || !trace->InTempFile)) overwrite = false;
  // A stored trace shorter than the new result cannot take it in place: its data is released and
  // written anew, e.g. 100 stored points against a ResultIndex of 120.
  if (trace != nullptr && trace->DataPoints < n) {
    overwrite = false;
    DeallocateTrace_DataFile(trace);
  }
  if (trace == nullptr) {
    overwrite = false;
    void* record = nullptr;
    // A new trace is appended to the sweep and takes the sweep's mark.
    if (!AddTrace_TreeTools(State_StimBase.Trees.DataTree, c.Sweep, record, 0) || record == nullptr) {
      WriteAlertLine_TermIO(ConstStringRef("LockIn: could not create Trace"));
      return false;
    }
    trace = static_cast<TraceRecord*>(record);
    Fill_TcKind_DialogUt(trace);
    SetMark_Tree(trace, GetMark_Tree(c.Sweep));
  } else if (trace->SampleHeap != nullptr) {
    DeallocateTrace_DataFile(trace);
  }
  CopyTraceFields(c, trace, kind);
  GetLabel_LockIn(trace, kind);
  trace->DataPoints = n;
  // The mean lives only in this function, so the buffer must be detached before returning, as done
  // after storing.
  std::vector<float> mean;
  if (kind == Avg_LockIn) {
    mean.resize(size_t(c.N));
    MeanCycle(c, mean.data());
    trace->SampleBuffer = mean.data();
  } else {
    // Other kinds point straight at the context's result vector; nothing is copied.
    trace->SampleBuffer = c.Vector[kind];
  }
  trace->SampleHeap = nullptr;
  trace->LoadedPoints = n;
  trace->FirstLoaded = 0;
  trace->InTempFile = useTemp;
  SetYrange_LockInCalc(trace);
  ComputeYrange_LockInCalc(trace);
  if (kind != Avg_LockIn) ComputeZero(c, trace);
  const bool stored = StoreTrace_DataFile(trace, overwrite ? 1 : 0, true, true);
  if (!stored) WriteAlertLine_TermIO(ConstStringRef("LockIn: could not store Trace"));
  // The samples belong to the computation, not to the trace.
  trace->SampleBuffer = nullptr;
  trace->LoadedPoints = 0;
  return stored;
}

// The first existing trace of this kind is rewritten even when its create flag is off; when none
// exists and create is off, nothing is done and the result still counts as success.
bool FindCreateAndStoreTrace(LockInContext& c, int32_t kind, bool create) {
  for (int32_t n = 1; n <= Entries_Tree(c.Sweep); ++n) {
    TraceRecord* t = TraceOf(c.Sweep, n);
    if (ResultOf(c, t) && t->SourceNumber == kind) return CreateAndStoreTrace(c, t, kind);
  }
  return !create || CreateAndStoreTrace(c, nullptr, kind);
}

}  // namespace

void CopyTraceFields(LockInContext& c, TraceRecord* trace, int32_t kind) {
  const TraceRecord& parent = *c.ParentTrace;
  trace->SourceKind = ModeVirtual_Stim;
  trace->SourceNumber = int16_t(kind);
  trace->XStart = parent.XStart;
  trace->DataFormat = 2;
  trace->RecordingMode = parent.RecordingMode;
  trace->AmplIndex = parent.AmplIndex;
  trace->DAChannel = c.ParentChannelNumber;
  trace->ADChannel = c.ParentChannelNumber;
  trace->DataKind |= ComputedTrace_Pulsed;
  // Results of a saturated trace are no more valid than the trace: they are
  // flagged as their parent is.
  trace->DataKind = uint16_t((trace->DataKind & ~Overloaded_Pulsed) | (parent.DataKind & Overloaded_Pulsed));
  trace->Bandwidth = parent.Bandwidth;
  trace->PipetteResistance = parent.PipetteResistance;
  trace->CellPotential = parent.CellPotential;
  trace->SealResistance = parent.SealResistance;
  trace->CSlow = parent.CSlow;
  trace->GSeries = parent.GSeries;
  trace->RsValue = parent.RsValue;
  trace->GLeak = parent.GLeak;
  trace->MConductance = parent.MConductance;
  for (int32_t i = 0; i < 3; ++i) trace->TraceAuxReals[i] = parent.TraceAuxReals[i];
  // One result point covers M cycles, placed at the middle of its span: with M of 4 and a Cycle of
  // 1 ms, points lie 4 ms apart and the first at the parent's offset plus 2 ms.
  if (kind != Avg_LockIn) {
    trace->AverageCount = parent.AverageCount * c.M;
    trace->XInterval = c.M * c.Cycle;
    trace->TimeOffset = parent.TimeOffset + trace->XInterval / 2.0;
    return;
  }
  // The average trace keeps the parent's time base, scaling and Y range, since its samples are one
  // cycle of the parent's own signal.
  trace->AverageCount = parent.AverageCount * c.CyclesAccumulated;
  trace->XInterval = parent.XInterval;
  trace->TimeOffset = parent.TimeOffset;
  trace->DataScaler = 1.0;
  trace->DataOffset = 0.0;
  trace->ZeroOffset = parent.ZeroOffset;
  trace->YRange = parent.YRange;
  trace->YRangeValid = parent.YRangeValid;
  trace->YOffset = parent.YOffset;
  trace->YMin = parent.YMin;
  trace->YMax = parent.YMax;
  GetDataFactor_Amplifier(reinterpret_cast<TreeNodeHeader*>(trace), false, trace->DataFactor, trace->DataOffset);
}

void CopyToTargetTrace(LockInContext& c, TraceRecord* trace) {
  const int32_t kind = trace->SourceNumber;
  if (kind == Avg_LockIn) {
    // Only as many samples as the trace has loaded are written, though DataPoints is set to the
    // full cycle.
    const int32_t n = std::min(c.N, trace->LoadedPoints);
    trace->DataPoints = c.N;
    std::vector<float> mean(size_t(c.N));
    MeanCycle(c, mean.data());
    std::copy(mean.begin(), mean.begin() + n, trace->SampleBuffer);
    return;
  }
  const float* vector = c.Vector[kind];
  if (vector == nullptr) return;
  // E.g. a ResultIndex of 50, 80 loaded points and a VectorLength of 200 copy 50 points and zero
  // the remaining 30; a missing vector leaves the trace untouched.
  const int32_t m = std::max(int32_t(0), std::min({c.ResultIndex, trace->LoadedPoints, c.VectorLength}));
  std::copy(vector, vector + m, trace->SampleBuffer);
  std::fill(trace->SampleBuffer + m, trace->SampleBuffer + trace->LoadedPoints, 0.0f);
}

void ComputeZero(LockInContext& c, TraceRecord* trace) {
  StimChannelRecord* self = GetSelfChannel_LockIn(trace, c.Sequence);
  // The zero comes from the trace's own channel and its zero offset segment; without that channel
  // the trace keeps its zero.
  if (self != nullptr) ComputeZeroData_VectorUt(c.Sweep, trace, c.Sequence, self->ZeroOffsetSegment, 0.0, 1.0);
}

bool CreateResultTraces(LockInContext& c) {
  const LockInParams& p = *LockInPtr_LockInCalc;
  const struct {
    int32_t kind;
    bool create;
  } order[] = {{RealY_LockIn, p.CreateRealY}, {ImagY_LockIn, p.CreateImagY}, {AdmitY_LockIn, p.CreateAdmitY},
               {Phase_LockIn, p.CreatePhase}, {RealZ_LockIn, p.CreateRealZ}, {ImagZ_LockIn, p.CreateImagZ},
               {ImpZ_LockIn, p.CreateImpZ},   {CM_LockIn, p.CreateCM},       {GM_LockIn, p.CreateGM},
               {GS_LockIn, p.CreateGS},       {DC_LockIn, p.CreateDC},       {Avg_LockIn, p.CreateAvg},
               {CV_LockIn, p.CreateCV},       {GP_LockIn, p.CreateGP}};
  // Kinds are handled in this fixed order, and the first failure stops the loop, leaving later
  // kinds unstored.
  for (const auto& o : order)
    if (!FindCreateAndStoreTrace(c, o.kind, o.create)) return false;
  return true;
}

// Only traces already loaded are refreshed here; no trace is created or stored, and the result is
// always true.
bool CopyResultToTraces(LockInContext& c) {
  for (int32_t n = 1; n <= Entries_Tree(c.Sweep); ++n) {
    TraceRecord* t = TraceOf(c.Sweep, n);
    if (!ResultOf(c, t) || !HasSamples(t)) continue;
    CopyTraceFields(c, t, t->SourceNumber);
    CopyToTargetTrace(c, t);
    SetYrange_LockInCalc(t);
    ComputeYrange_LockInCalc(t);
    if (t->SourceNumber != Avg_LockIn) ComputeZero(c, t);
  }
  return true;
}

void FixupCompressionFactor(LockInContext& c) {
  for (int32_t n = 1; n <= Entries_Tree(c.Sequence); ++n) {
    StimChannelRecord* channel = Channel_Stim(c.Sequence, n);
    // Each lock-in channel whose AdcChannel is not the average kind gets K, the number of parent
    // samples behind each result point in the chunked computation.
    if (IsLockInChannel_LockIn(channel) && channel->AdcChannel != Avg_LockIn) channel->CompressionFactor = c.K;
  }
}

}  // namespace lockincalc

void SetYrange_LockInCalc(TraceRecord* trace) {
  const LockInParams& p = *LockInPtr_LockInCalc;
  const double ranges[Kinds_LockIn + 1] = {0.0,          p.YRange_CM,     p.YRange_GM,    p.YRange_GS,
                                           p.YRange_RealY, p.YRange_ImagY, p.YRange_DC,    0.0,
                                           p.YRange_CV,    p.YRange_GP,    p.YRange_AdmitY, p.YRange_Phase,
                                           p.YRange_RealZ, p.YRange_ImagZ, p.YRange_ImpZ};
  const int32_t kind = trace->SourceNumber;
  // Kinds outside the table and the average trace keep their range; the average takes the parent's
  // range in CopyTraceFields.
  if (kind >= 1 && kind <= Kinds_LockIn && kind != Avg_LockIn) trace->YRange = ranges[kind];
}

void ComputeYrange_LockInCalc(TraceRecord* trace) {
  // The range is marked invalid before recomputing from the samples, over the loaded points or,
  // with none loaded, DataPoints.
  trace->YRangeValid = false;
  GetTraceYrange_DataFile(trace, trace->SampleBuffer, trace->LoadedPoints > 0 ? trace->LoadedPoints : trace->DataPoints);
}
