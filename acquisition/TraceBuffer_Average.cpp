// The running average of the acquisition: each sweep is repeated N times and
// its traces are averaged in the memory blocks of the trace buffers before
// they are stored.

#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "acquisition/TraceBufferInternal.h"
#include "appenv/Alert.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// InitAverage refuses a sweep with more trace records than this. Averaged trace c uses trace
// buffer c-1's block as its accumulator.
constexpr int32_t MaxAveragedTraces = 4;

// The run uses the file's stimulation when there is one, and otherwise the pool's.
StimulationRecord* Stimulation() {
  return AqDescr_StimRun.FileStim != nullptr ? AqDescr_StimRun.FileStim : AqDescr_StimRun.PoolStim;
}

// The points a trace of the current sweep should hold: those its channel stores.
int32_t ExpectedPoints(TraceRecord* trace) {
  StimulationRecord* sequence = Stimulation();
  // -1 never matches a trace's DataPoints, so a failed lookup marks a break-time trace as
  // incomplete.
  if (sequence == nullptr) return -1;
  StimChannelRecord* channel = Channel_Stim(sequence, GetSourceChannel_TreeTools(sequence, trace));
  if (channel == nullptr) return -1;
  StimChannelRecord* source = GetChannelDASource_StimDecode(channel, sequence);
  if (source == nullptr) return -1;
  return ChannelPoints_StimDecode(AqDescr_StimRun.SweepNumber, sequence, source, channel);
}

// Adds trace c (1-based among the sweep's trace records) to its accumulator.
void AverageTrace(TraceRecord* trace, int32_t c) {
  RunningAverageRecord& avg = Average_TraceBuffer;
  if (trace == nullptr || c < 1 || c > avg.traces) return;
  // The first trace of a sweep counts the sweep, so the later traces of the same sweep see the
  // same done.
  if (c == 1) ++avg.done;
  AverageEntry& entry = avg.entry[c - 1];
  const bool breaking = State_StimBase.ControlStatus == StatusBreak_StimBase;
  const bool complete = !breaking || trace->DataPoints == ExpectedPoints(trace);
  // Only a sweep cut short by a break can be incomplete. Such a trace is not averaged, and its
  // lengths are set back to the longest this entry has seen.
  if (!complete) {
    trace->DataPoints = entry.maxPoints;
    trace->LoadedPoints = entry.maxPoints;
    return;
  }
  int32_t points = trace->DataPoints;
  // The accumulator holds at most its block.
  if (points > entry.capacity / int32_t(sizeof(float))) points = entry.capacity / int32_t(sizeof(float));
  if (points > entry.maxPoints) entry.maxPoints = points;
  entry.points = points;
  auto* accumulator = static_cast<float*>(*entry.handle);
  float* samples = trace->SampleBuffer;
  if (accumulator == nullptr || samples == nullptr) return;
  const int32_t k = avg.done;
  // For the first sweep the accumulator takes the samples as they are. The trace is left alone and
  // its AverageCount is not raised.
  if (k <= 1) {
    Copy_VectorReal(samples, accumulator, points);
    entry.zero = trace->ZeroOffset;
    return;
  }
  // With k = 3, keep = 2/3 and add = 1/3, so the accumulator a becomes (2a + s)/3, the mean of
  // three sweeps. The zero offset is averaged the same way.
  const double keep = double(k - 1) / double(k);
  const double add = 1.0 / double(k);
  for (int32_t j = 0; j < points; ++j) accumulator[j] = float(accumulator[j] * keep + samples[j] * add);
  entry.zero = entry.zero * keep + trace->ZeroOffset * add;
  // The running mean goes back into the trace, so a stored trace holds the average so far.
  Copy_VectorReal(accumulator, samples, points);
  trace->ZeroOffset = entry.zero;
  ++trace->AverageCount;
}

void AverageSweep() {
  void* sweep = AqDescr_StimRun.Sweep;
  // The accumulators are numbered by the 1-based tree entry.
  for (int32_t c = 1; c <= Average_TraceBuffer.traces; ++c)
    AverageTrace(static_cast<TraceRecord*>(Get_Tree(sweep, c)), c);
}

// Accumulators come from the trace buffers' blocks, with a message of their own.
bool AllocateEntry(int32_t t) {
  // A block that already exists is kept, whichever path took it.
  if (BufferInstance_TraceBuffer[t] != nullptr) return true;
  const bool ok = Allocate_TraceBuffer(t);
  if (!ok) WriteAlertLine_TermIO("## Average buffer could not be allocated! ##");
  return ok;
}

}  // namespace

int32_t AveragedRepeats_TraceBuffer(int32_t n, bool continuousRunning) {
  // Averaging runs only interactively, not continuously, and with n of at least 2. For example, n
  // = 5 gives 5, while n = 1 or a continuous run gives 1.
  if (continuousRunning || !AqDescr_StimRun.Interactive || n < 2) return 1;
  return n;
}

bool InitAverage_TraceBuffer(int32_t n, bool continuousRunning) {
  RunningAverageRecord& avg = Average_TraceBuffer;
  avg.active = false;
  if (!AverageInitialized_TraceBuffer) {
    // The handles point at the buffer slots, not at the blocks, so a block allocated later is seen
    // through them.
    for (int32_t t = 0; t < Buffers_TraceBuffer; ++t) avg.entry[t].handle = &BufferInstance_TraceBuffer[t];
    AverageInitialized_TraceBuffer = true;
  }
  for (int32_t t = 0; t < Buffers_TraceBuffer; ++t)
    avg.entry[t].capacity = State_StimBase.MaxSamplePoints * int32_t(sizeof(float));
  avg.done = 0;
  avg.traces = 0;
  avg.maxSweepPoints = 0;
  // A return of TRUE with active still FALSE means each sweep is taken once and nothing is
  // averaged.
  if (AveragedRepeats_TraceBuffer(n, continuousRunning) < 2) return true;
  avg.traces = Entries_Tree(AqDescr_StimRun.Sweep);
  if (avg.traces < 1 || avg.traces > MaxAveragedTraces) {
    char text[80] = "Running Average cannot handle more than ";
    Integer_Decode(MaxAveragedTraces, text, 0);
    Concat_Strings(text, " traces and leaks!");
    OK_Alert(text);
    avg.traces = 0;
    return false;
  }
  avg.maxSweepPoints = MaxSweepPoints_StimDecode(Stimulation());
  avg.target = n;
  for (int32_t t = 0; t < avg.traces; ++t) {
    if (!AllocateEntry(t)) return false;
    // A block taken before the maximum sample points grew holds only its own size.
    if (Current_TraceBuffer[t].capacity > 0 && Current_TraceBuffer[t].capacity < avg.entry[t].capacity)
      avg.entry[t].capacity = Current_TraceBuffer[t].capacity;
    avg.entry[t].points = 0;
    avg.entry[t].maxPoints = 0;
    avg.entry[t].zero = 0.0;
    // The whole accumulator is zeroed, not just the points of the first sweep.
    Set_VectorReal(static_cast<float*>(BufferInstance_TraceBuffer[t]), avg.entry[t].capacity / int32_t(sizeof(float)),
                   0.0f);
  }
  avg.active = true;
  return true;
}

bool StillAveraging_TraceBuffer() {
  RunningAverageRecord& avg = Average_TraceBuffer;
  if (!avg.active) return false;
  // When traces are not stored one by one, the whole sweep is averaged here. For example, with
  // target 4 the call returns FALSE once the fourth sweep has been added.
  if (!AqDescr_StimRun.Stored) AverageSweep();
  return avg.done < avg.target;
}

bool StoreAveraged_TraceBuffer(TraceRecord* trace) {
  RunningAverageRecord& avg = Average_TraceBuffer;
  if (!avg.active) return false;
  if (AqDescr_StimRun.Stored) {
    // While storing, each trace is averaged as it is stored, using its own tree entry. The result
    // is TRUE only from the second sweep on.
    AverageTrace(trace, trace != nullptr ? GetEntry_Tree(trace) : 0);
    return avg.done > 1;
  }
  return avg.done > 0;
}

void FinishedAverage_TraceBuffer() {
  RunningAverageRecord& avg = Average_TraceBuffer;
  // This only acts after a break that came past the first sweep.
  if (!avg.active || State_StimBase.ControlStatus != StatusBreak_StimBase || AqDescr_StimRun.SweepNumber <= 1) return;
  StimulationRecord* sequence = Stimulation();
  bool leakBefore = false, leakCheck = false;
  if (sequence != nullptr && sequence->NumberLeaks > 0) {
    leakBefore = AqDescr_StimRun.PulseKind == 1;
    leakCheck = AqDescr_StimRun.PulseKind == 1 || AqDescr_StimRun.PulseKind == 3;
  }
  void* sweep = AqDescr_StimRun.Sweep;
  bool ok = true;
  for (int32_t c = 1; c <= avg.traces; ++c) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, c));
    if (trace == nullptr) continue;
    // Once ok is FALSE it stays FALSE for the remaining traces, because later steps can only clear
    // it.
    if (trace->AverageCount < 2) ok = false;
    if ((trace->DataKind & LeakTrace_Pulsed) != 0 && leakBefore && ok) {
      void* main = nullptr;
      ok = Hook_GetLeakToMainTrace_Display(trace, main) && main != nullptr &&
           static_cast<TraceRecord*>(main)->AverageCount > 1;
    }
    if (leakCheck) ok = ok && AqDescr_StimRun.LeakIndex > 1;
  }
  // The sweep is kept only if every trace holds at least two sweeps. When leaks are recorded
  // before the main trace, that main trace must also hold at least two, and when leaks are
  // checked, LeakIndex must be above 1.
  AqDescr_StimRun.SweepRead = ok;
  if (ok) {
    for (int32_t c = 1; c <= avg.traces; ++c) {
      auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, c));
      if (trace == nullptr) continue;
      trace->DataPoints = avg.entry[c - 1].maxPoints;
      trace->LoadedPoints = avg.entry[c - 1].maxPoints;
    }
  }
  avg.active = false;
}

// This is the number of sweeps added so far.
int32_t AverageCount_TraceBuffer() { return Average_TraceBuffer.done; }
