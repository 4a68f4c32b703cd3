// The read pass of the continuous path: once per poll it moves the samples
// the interface has acquired into the AD rings, runs the chunk pipeline over
// them, starts the online analysis once enough data are there and says
// whether the sweep is finished.

#include <algorithm>

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/ContinuousInternal.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace continuous {

namespace {

ChunkContext& R = Run_Continuous;

constexpr int32_t Slots = 22;

int32_t SamplesRead() { return R.SamplesReadRef != nullptr ? *R.SamplesReadRef : 0; }

void AdjustAdcPointers(int16_t* (&table)[Slots], int32_t offset) {
  const int32_t count = AdcBufCount_ContAlloc();
  for (int32_t k = 0; k < Slots; ++k) {
    auto* ring = reinterpret_cast<uint8_t*>(k < count ? AdcBufferAdr_ContAlloc(k) : nullptr);
    table[k] = ring != nullptr ? reinterpret_cast<int16_t*>(ring + int64_t(R.BytesPerSample) * offset) : nullptr;
  }
}

// The simulated recording echoes the DA template: sample s of the data
// (after the start delay) is template point delay + s; AD slots without a
// template, and points past its end, read zeros.
void EchoTemplate(int32_t position, int32_t count, int32_t first) {
  const int32_t slots = std::min<int32_t>(R.Sequence->AdcChannelCount, Slots);
  const int32_t templatePoints = SweepTemplatePoints_StimDecode(SweepCount(), R.Sequence);
  for (int32_t k = 0; k < slots; ++k) {
    auto* ring = reinterpret_cast<uint8_t*>(AdcBufferAdr_ContAlloc(k));
    if (ring == nullptr) continue;
    const int16_t* da = R.DaBufferList != nullptr ? R.DaBufferList[k] : nullptr;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t at = first + i;
      const int16_t value = da != nullptr && at < templatePoints ? da[at] : int16_t(0);
      if (R.BytesPerSample == 4)
        reinterpret_cast<float*>(ring)[position + i] = float(value);
      else
        reinterpret_cast<int16_t*>(ring)[position + i] = value;
    }
  }
}

// Reads count samples of every AD slot into the rings at position.
bool ReadInto(int32_t position, int32_t count, bool last) {
  if (count < 1) return true;
  if (R.Simulated) {
    EchoTemplate(position, count, R.DelaySamples + SamplesRead());
    return true;
  }
  int16_t* table[Slots];
  AdjustAdcPointers(table, position);
  return ReadStimAndSample_StimRun(count, last, table);
}

// The start delay's samples are read and thrown away as they arrive, a
// ring's worth at a time: a delay longer than the ring never writes past it,
// and a long delay does not pile up in the interface until it overflows.
bool DropDelay(int32_t count) {
  while (count > 0) {
    const int32_t piece = std::min(count, std::max(1, R.RingSamples));
    if (!R.Simulated) {
      int16_t* table[Slots];
      AdjustAdcPointers(table, 0);
      if (!ReadStimAndSample_StimRun(piece, false, table)) return false;
    }
    R.DelayLeft -= piece;
    count -= piece;
  }
  return true;
}

// The samples of the ring not yet processed by every trace that takes its
// data from it: a read must leave them alone.
int32_t Unprocessed() {
  const int32_t read = SamplesRead();
  int32_t least = read;
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    const TraceRecord* t = R.SeqTrace[p];
    const StimChannelRecord* a = R.SeqAdSource[p];
    if (a == nullptr || a->AdcMode < ModeAnalog_Stim || a->AdcMode > ModeDigitalBit_Stim) continue;
    if (IsDelayedTrace(t) || IsComputedTrace(t) || Finished(t)) continue;
    least = std::min(least, SamplesProcessed(t, Factor(p)));
  }
  return std::max(0, read - least);
}

// Some trace has a whole point's samples waiting in the ring (held back at
// its page limit): the sweep is not over until they are processed.
bool SamplesWaiting() {
  const int32_t read = SamplesRead();
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    const TraceRecord* t = R.SeqTrace[p];
    const StimChannelRecord* a = R.SeqAdSource[p];
    if (a == nullptr || a->AdcMode < ModeAnalog_Stim || a->AdcMode > ModeDigitalBit_Stim) continue;
    if (IsDelayedTrace(t) || IsComputedTrace(t) || Finished(t)) continue;
    if (read - SamplesProcessed(t, Factor(p)) >= Factor(p)) return true;
  }
  return false;
}

bool CanAnalyze(int32_t n) {
  return n >= R.FillPoints || (Status() == StatusNext_StimBase && R.Sequence->BreakOnNext);
}

struct LentSlots {
  void* buffers[Entries_Continuous];
  int32_t counts[Entries_Continuous];
  int32_t firsts[Entries_Continuous];
};

void LinkDisplayState(LentSlots& lent) {
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    TraceRecord* t = R.SeqTrace[p];
    const int32_t tc = t->DisplayIndex;
    DisplaySlot& slot = State_StimBase.Displays[tc];
    lent.buffers[tc] = slot.SlotBuffer;
    lent.counts[tc] = t->LoadedPoints;
    lent.firsts[tc] = t->FirstLoaded;
    // The analysis sees the sweep from its start while the buffers still
    // hold it from there; a wrapped buffer holds its page only.
    if (!IsDelayedTrace(t) && R.Accumulating) {
      t->LoadedPoints = std::min(TotPntsDone(t), std::max(0, t->BufferBytes / 4));
      t->FirstLoaded = 0;
    }
    slot.SlotBuffer = t->SampleBuffer;
    slot.SlotTrace = reinterpret_cast<TreeNodeHeader*>(t);  // as the display keeps it
    slot.SlotFirst = t->FirstLoaded;
  }
}

void UnlinkDisplayState(const LentSlots& lent) {
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    TraceRecord* t = R.SeqTrace[p];
    const int32_t tc = t->DisplayIndex;
    DisplaySlot& slot = State_StimBase.Displays[tc];
    slot.SlotBuffer = lent.buffers[tc];
    t->LoadedPoints = lent.counts[tc];
    t->FirstLoaded = lent.firsts[tc];
    slot.SlotTrace = nullptr;
    slot.SlotFirst = -1;
  }
}

}  // namespace

void DoOnlineAnalysis() {
  if (R.LockIn) Hook_ComputeResults_LockInCalc();
  if (R.Chirp) ProcessChripTraces();
  ProcessTraceMathBlockwise();
  LentSlots lent{};
  LinkDisplayState(lent);
  const bool lastSweep = R.SweepNumberRef != nullptr && *R.SweepNumberRef == R.Sequence->NumberSweeps;
  Hook_OnlineAnalysis_OnlineRun(R.Series, R.Sweep, R.Sequence, SweepCount(), lastSweep);
  UnlinkDisplayState(lent);
  R.AnalysisPending = false;
}

void CallOnlineAnalysis() {
  if (!R.SweepComplete || !R.AnalysisPending || R.RefTrace == nullptr) return;
  const int32_t n = TotPntsDone(R.RefTrace);
  if (CanAnalyze(n)) {
    DoOnlineAnalysis();
  } else if (R.HasParametric && n >= 2 && R.PlotCount <= R.UpdateCount) {
    LentSlots lent{};
    LinkDisplayState(lent);
    Hook_OnlinePlot_OnlineRun(R.Series, R.Sweep, R.Sequence, R.PlotPending);
    UnlinkDisplayState(lent);
    ++R.PlotCount;
    R.PlotPending = false;
  }
}

}  // namespace continuous

using namespace continuous;

namespace {

// The pass after the samples were read; FALSE: a step failed, the sweep ends.
bool RunPipeline() {
  ChunkContext& R = Run_Continuous;
  bool checkDue = true, updateNow = false;
  if (!ProcessAndStore(checkDue, updateNow)) return false;
  if (!ProcessTraceMathChunkwise(checkDue, updateNow)) return false;
  if (!ProcessImaging()) return false;
  SubtractZero();
  R.RemainingSamples = R.SweepSamples - (R.SamplesReadRef != nullptr ? *R.SamplesReadRef : 0);
  TriggerTraceBuffWrap();
  CallOnlineAnalysis();
  CheckYScaling();
  DisplayTraceChunk();
  AdjustLoadedPoints();
  return true;
}

bool Pass(int32_t available, bool& finished) {
  ChunkContext& R = Run_Continuous;
  finished = true;
  // A trace stopped at its page or sweep limit in the last pass: nothing is
  // read until the samples waiting in the ring are worked off.
  const bool limited = R.TraceLimit;
  R.TraceLimit = false;
  if (!limited) {
    const int32_t read = R.SamplesReadRef != nullptr ? *R.SamplesReadRef : 0;
    if (!R.StopReading) {
      R.StopReading = false;
      if (!R.FirstPass && R.RemainingSamples - available <= 0) {
        R.StopReading = Hook_ImagingSweepAcquired_Photometry(true);
        R.SweepComplete = R.StopReading;
      }
    }
    if (R.StopReading) {
      available = R.RemainingSamples;
      if (available < 0) R.RemainingSamples = available = 0;
    }
    int32_t count = available;
    const int32_t position = R.RingSamples > 0 ? read % R.RingSamples : 0;
    if (R.DelayLeft > 0) {
      const int32_t drop = std::min(available, R.DelayLeft);
      if (!DropDelay(drop)) return true;
      if (R.DelayLeft > 0) {
        // Still within the start delay: wait for more samples.
        finished = R.Aborted;
        return true;
      }
      count = available - drop;
    }
    // Only the ring's free room is read: samples some trace has not
    // processed yet stay where they are.
    count = std::min(count, std::max(0, R.RingSamples - Unprocessed()));
    R.RingEnd = position + count > R.RingSamples;
    if (R.RingEnd) count = R.RingSamples - position;
    const bool last = R.StopReading && count >= R.RemainingSamples;
    if (!ReadInto(position, count, last)) return true;
    if (R.SamplesReadRef != nullptr) *R.SamplesReadRef += count;
  }
  if (!RunPipeline()) return true;
  if (R.Aborted) {
    const double recorded = (R.SamplesReadRef != nullptr ? *R.SamplesReadRef : 0) * SampleInterval();
    if (Settings_Setup.BreakStore || recorded >= GetPageWidth_StimRun(R.Sequence)) {
      Stopped_Continuous = true;
      R.StopReading = true;
    }
    if (Status() == StatusNone_StimBase || Status() == StatusWait_StimBase)
      Hook_SetStatus_ControlDialog(StatusNext_StimBase);
    finished = true;
  } else {
    finished = R.RemainingSamples < 1 && !R.TraceLimit && R.SweepComplete && !SamplesWaiting();
  }
  if (finished && R.AnalysisPending && Settings_Setup.BreakStore) DoOnlineAnalysis();
  return true;
}

}  // namespace

bool ReadNow_Continuous(int32_t available) {
  ChunkContext& R = Run_Continuous;
  if (!Running_Continuous) return true;
  R.Aborted = Status() == StatusBreak_StimBase;
  if (R.Aborted && R.StopReading) return true;
  if (!R.Aborted && available < 1 && !R.TraceLimit && !SamplesWaiting())
    return R.RemainingSamples < R.SampleMultiple;
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  bool finished = true;
  Pass(available, finished);
  RestoreAsyncUpdates_DialogUt(saved);
  return finished;
}
