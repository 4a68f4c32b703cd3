// The lock-in of a continuous recording: one context per parent channel,
// fed chunk by chunk, each result point written straight into the samples of
// the sweep's result traces, incomplete periods carried into the next chunk.
#include <algorithm>
#include <memory>
#include <vector>

#include "acquisition/StimRun.h"
#include "datafiles/Pulsed.h"
#include "lockin/LockInCalcInternal.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

using namespace lockincalc;

namespace {

std::vector<std::unique_ptr<LockInContext>> Contexts;
int32_t* NonStoredCounts = nullptr;

void KillContexts() {
  Contexts.clear();
  NonStoredCounts = nullptr;
}

TraceRecord* TraceOf(SweepRecord* sweep, int32_t n) { return static_cast<TraceRecord*>(Get_Tree(sweep, n)); }

bool NewLockInParent(StimulationRecord* sequence, StimChannelRecord* l, StimChannelRecord*& d) {
  if (l == nullptr || l->AdcMode != ModeAnalog_Stim) return false;
  d = Channel_Stim(sequence, l->LinkChannel);
  if (d == nullptr || !IsLockInStimulus_LockIn(d) || d->DacMode != ModeAnalog_Stim) return false;
  for (const auto& c : Contexts)
    if (c->ParentChannel == l) return false;
  return true;
}

void NewContext(StimulationRecord* sequence, StimChannelRecord* d, StimChannelRecord* l) {
  auto c = std::make_unique<LockInContext>();
  InitContext_LockInCalc(*c);
  c->Sequence = sequence;
  c->StimChannel = d;
  c->ParentChannel = l;
  c->ParentChannelNumber = GetEntry_Tree(l);
  if (!Contexts.empty()) Contexts.back()->Next = c.get();
  Contexts.push_back(std::move(c));
}

bool TraceLinked(LockInContext& c, TraceRecord* trace) {
  if (GetTraceADSource_StimDecode(trace, c.Sequence) != c.ParentChannel || trace->SourceKind != ModeAnalog_Stim ||
      !IsParentTrace_LockInCalc(c.Sequence, trace))
    return false;
  c.ParentTrace = trace;
  return true;
}

bool Linked(const LockInContext& c, const TraceRecord* t) {
  return IsLockInTrace_LockIn(t) && t->DAChannel == c.ParentChannelNumber && t->SampleBuffer != nullptr;
}

int32_t Capacity(const TraceRecord* t) {
  return t->BufferBytes > 0 ? t->BufferBytes / int32_t(sizeof(float)) : t->LoadedPoints;
}

void LinkVectors(LockInContext& c) {
  c.ParentChannelNumber = GetEntry_Tree(c.ParentChannel);
  int32_t length = -1;
  for (int32_t n = 1; n <= Entries_Tree(c.Sweep); ++n) {
    TraceRecord* t = TraceOf(c.Sweep, n);
    if (!Linked(c, t) || t->SourceNumber == Avg_LockIn) continue;
    // One length for all vectors: no result point may pass the capacity of
    // any trace it is written into.
    const int32_t capacity = Capacity(t);
    length = length < 0 ? capacity : std::min(length, capacity);
    c.Vector[t->SourceNumber] = t->SampleBuffer;
    c.ResultTrace[t->SourceNumber] = t;
    SetYrange_LockInCalc(t);
  }
  c.VectorLength = std::max(length, int32_t(0));
}

// The samples this part and the leftover of the last one give, in whole
// periods; FALSE when there is no period to compute.
bool AdjustSourcePoints(LockInContext& c, const float* data, int32_t& count, int32_t& offset) {
  const int32_t previous = c.Leftover;
  int32_t total = count + previous;
  int32_t advance = 0;
  if (c.PeriodsToSkip > 0) {
    const int32_t s = c.K * c.PeriodsToSkip;
    if (total <= s) {
      count = 0;
      c.Leftover = total % c.K;
      c.PeriodsToSkip -= total / c.K;
      return false;
    }
    total -= s;
    c.PeriodsToSkip = 0;
    advance = s;
  }
  c.Leftover = total % c.K;
  total = c.K * (total / c.K);
  if (total == 0) {
    count = 0;
    return false;
  }
  // The periods begin with the leftover samples of the last part, which lie
  // just before data, unless skipped cycles come first.
  const int32_t first = advance - previous;
  const float* buffer = c.ParentTrace->SampleBuffer;
  if (data + first < buffer && c.Segment != nullptr && SegmentStored_StimDecode(c.Segment)) {
    WriteAlertLine_TermIO(ConstStringRef("LockInCalc: illegal data address for LockIn trace!"));
    return false;
  }
  const int32_t available = int32_t(buffer + Capacity(c.ParentTrace) - (data + first));
  if (total > available) total = c.K * (std::max(available, int32_t(0)) / c.K);
  count = total;
  offset = first;
  return total > 0;
}

void KeepNonStored(LockInContext& c, int32_t n) {
  if (n == 0 || NonStoredCounts == nullptr) return;
  for (int32_t kind = 1; kind <= Kinds_LockIn; ++kind) {
    TraceRecord* t = c.ResultTrace[kind];
    if (t != nullptr && t->DisplayIndex >= 1) NonStoredCounts[t->DisplayIndex] += c.K * n;
  }
}

void StoreTraces(LockInContext& c) {
  StoreMeans(c);
  for (int32_t n = 1; n <= Entries_Tree(c.Sweep); ++n) {
    TraceRecord* t = TraceOf(c.Sweep, n);
    if (!Linked(c, t)) continue;
    CopyTraceFields(c, t, t->SourceNumber);
    if (t->SourceNumber == Avg_LockIn) CopyToTargetTrace(c, t);
  }
}

}  // namespace

bool SetupContinuous_LockInCalc(StimulationRecord* sequence, int32_t* nonStoredCounts) {
  KillContexts();
  if (LockInPtr_LockInCalc->LMode == 0 || sequence == nullptr) return false;
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
    StimChannelRecord* c = Channel_Stim(sequence, i);
    if (!IsLockInChannel_LockIn(c)) continue;
    StimChannelRecord* l = Channel_Stim(sequence, c->LinkChannel);
    if (l == nullptr) {
      KillContexts();
      return false;
    }
    StimChannelRecord* d = nullptr;
    if (NewLockInParent(sequence, l, d)) NewContext(sequence, d, l);
  }
  if (Contexts.empty()) return false;
  NonStoredCounts = nonStoredCounts;
  return true;
}

bool InitContinuousSweep_LockInCalc(StimulationRecord* sequence, SweepRecord* sweep, SeriesRecord* series) {
  for (const auto& owned : Contexts) {
    LockInContext& c = *owned;
    InitContext_LockInCalc(c);
    c.Sequence = sequence;
    c.Series = series;
    c.Sweep = sweep;
    c.ParentTrace = nullptr;
    for (int32_t n = 1; n <= Entries_Tree(sweep) && c.ParentTrace == nullptr; ++n) TraceLinked(c, TraceOf(sweep, n));
    if (c.ParentTrace == nullptr) continue;
    // The amplifier may have changed since the last sweep: the parent's
    // recording mode, bandwidth and state values as they are now.
    FillTraceParams_StimRun(c.ParentTrace, c.ParentChannel, c.ParentChannel->AdcChannel);
    if (!SetupParams(c) || !IsValidSeries(c) || !ValidCalibration(c) || !SetupPWLinear(c)) {
      KillContexts();
      return false;
    }
    c.AverageCycle.assign(size_t(c.N), 0.0f);
    LinkVectors(c);
    c.IsContinuous = true;
  }
  return true;
}

void ComputeChunk_LockInCalc(StimulationRecord*, int32_t segment, int32_t start, int32_t count, TraceRecord* trace) {
  if (trace == nullptr) return;
  LockInContext* found = nullptr;
  for (const auto& owned : Contexts)
    if (owned->IsContinuous && (owned->ParentTrace == trace || (owned->StimTrace == trace && trace != nullptr))) {
      found = owned.get();
      break;
    }
  if (found == nullptr) return;
  LockInContext& c = *found;
  const bool isStimulus = c.StimTrace == trace;
  if (c.StimTrace != nullptr) {
    if (start != c.LastChunkStart) {
      c.LastChunkStart = start;
      return;
    }
  }
  const float* stimulus = isStimulus ? c.StimTrace->SampleBuffer + start : nullptr;
  const float* data = c.ParentTrace->SampleBuffer + start;
  // The segment of this part: a new one starts the periods afresh.
  StimSegmentRecord* g = Segment_Stim(c.StimChannel, segment);
  if (g == nullptr) return;
  const bool cyclic = SegmentIsCyclic(g->SegmentClass, c.StimChannel->LockInSquare);
  if (segment != c.SegmentNumber) {
    c.Segment = g;
    c.SegmentNumber = segment;
    c.SegmentClass = g->SegmentClass;
    c.Leftover = 0;
    c.PeriodsToSkip = 0;
    // A calibration measures its sine alone: the segments after it, back on
    // a holding of zero as a sequence usually is, are no reason to fail it
    // (a sweep short enough to be computed whole never looks at them).
    if ((cyclic || !CalibrationFlag_LockInCalc) && !SegmentVoltage(c)) return;
    if (cyclic) {
      CalculateCoeffs(c);
      DoSkipAverages(c);
    }
  }
  int32_t offset = 0;
  if (!AdjustSourcePoints(c, data, count, offset)) return;
  int32_t n = count / c.K;
  if (!SegmentStored_StimDecode(g)) {
    KeepNonStored(c, n);
    n = 0;
  } else if (cyclic) {
    int32_t position = offset;
    const float* measured = stimulus != nullptr && start + position >= c.N / 4 ? stimulus : nullptr;
    for (int32_t i = c.ResultIndex; i < c.ResultIndex + n; ++i) {
      NextAverage(c, data, measured, position, 0);
      FeedVectors(c, i);
    }
  } else {
    SkipNonCyclic(c, n);
  }
  AdjustCounter(c, n);
}

void ClearChunks_LockInCalc() {
  if (Contexts.empty() || !Contexts.front()->IsContinuous) return;
  for (const auto& owned : Contexts) {
    LockInContext& c = *owned;
    if (c.Sweep == nullptr) continue;
    c.ParentChannelNumber = GetEntry_Tree(c.ParentChannel);
    for (int32_t n = 1; n <= Entries_Tree(c.Sweep); ++n) {
      TraceRecord* t = TraceOf(c.Sweep, n);
      if (Linked(c, t) && t->SourceNumber != Avg_LockIn)
        std::fill(t->SampleBuffer, t->SampleBuffer + std::min(c.VectorLength, Capacity(t)), NaN32);
    }
  }
}

void ComputeResults_LockInCalc() {
  for (const auto& owned : Contexts) {
    LockInContext& c = *owned;
    if (!c.ResultsPending || !c.IsContinuous || c.ParentTrace == nullptr) continue;
    ComputeResultsOnce(c);
    StoreTraces(c);
    c.ResultsPending = false;
  }
}

void ContinuousSweepDone_LockInCalc() { ComputeResults_LockInCalc(); }

void FinishContinuous_LockInCalc() { KillContexts(); }
