/*
 * Prepares continuous acquisition, either chunk-wise or paged, for a sequence and then for each of
 * its sweeps, keeping all run state in one shared ChunkContext reached as R. It also defines
 * service hooks that start at headless defaults; the lock-in, chirp and imaging tests read trace
 * fields directly. The continuous namespace gives per-trace accessors that index R's arrays by
 * DisplayIndex or by sequence position. InitModule_Continuous installs the sweep-engine hooks.
 * SetupSequence_Continuous sizes pages and rings and allocates buffers, SetupSweep_Continuous
 * resets each sweep and assigns its trace buffers and file offsets, and
 * FinishedSequence_Continuous ends the run.
 */
#include "acquisition/Continuous.h"

#include <algorithm>
#include <cstring>

#include "acquisition/ContAlloc.h"
#include "acquisition/ContinuousInternal.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// Becomes true only when SetupSequence_Continuous has allocated buffers; every later step checks
// it.
bool Running_Continuous = false;
bool Stopped_Continuous = false;
ChunkContext Run_Continuous{};
// Scratch text for alerts that must be built from numbers.
char Message_Continuous[257] = {};

// ---- Headless defaults of the higher subsystems' services ----

namespace {
// Do-nothing defaults, so acquisition runs even when the display, dialog and lock-in services are
// not replaced.
void Nothing() {}
void NoScaling(SeriesRecord*, TraceRecord*) {}
void NoLabels(SweepRecord*, TraceRecord*, int32_t) {}
void NoDraw(GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord*) {}
void NoPoly(int32_t, uint16_t, uint16_t, uint16_t) {}
void NoCentre(TraceRecord*, double, int32_t) {}
void NoMinMax(TraceRecord*, double, double) {}
int32_t NoSelection() { return 0; }
void NoItem(int32_t) {}
void NoEnable(int32_t, bool) {}
bool NoLockInSetup(StimulationRecord*, int32_t*) { return false; }
bool NoLockInSweep(StimulationRecord*, SweepRecord*, SeriesRecord*) { return false; }
void NoLockInChunk(StimulationRecord*, int32_t, int32_t, int32_t, TraceRecord*) {}
// A computed trace's kind is its source number (lock-in results 1..14, the
// lock-in average 7, chirp results 21..28, the chirp average 21, imaging
// regions 31..60), and a channel's photometry kind says what it records
// (1..5 photometry, 11..15 imaging): the record tells without the modules.
int32_t ComputedKind(const TraceRecord* t) { return t != nullptr && t->SourceKind == 4 ? t->SourceNumber : 0; }
bool LockInTrace(const TraceRecord* t) { return ComputedKind(t) >= 1 && ComputedKind(t) <= 14; }
bool LockInAverage(const TraceRecord* t) { return ComputedKind(t) == 7; }
bool ChirpTrace(const TraceRecord* t) { return ComputedKind(t) >= 21 && ComputedKind(t) <= 28; }
bool ChirpAverage(const TraceRecord* t) { return ComputedKind(t) == 21; }
bool ImagingTrace(const TraceRecord* t) { return ComputedKind(t) >= 31 && ComputedKind(t) <= 60; }
bool PhotoChannel(const StimChannelRecord* c) { return c != nullptr && c->PhotoKind >= 1 && c->PhotoKind <= 5; }
bool ImagingChannel(const StimChannelRecord* c) { return c != nullptr && c->PhotoKind >= 11 && c->PhotoKind <= 15; }
bool NoImaging(StimulationRecord*) { return false; }
int32_t NoImagingChunk(float* const*, int32_t) { return 0; }
}  // namespace

// Each hook starts at a default and may be reassigned. Callers invoke them without a null check,
// so none may be set to null.
void (*Hook_SetYScaling_Display)(SeriesRecord*, TraceRecord*) = NoScaling;
void (*Hook_DrawLabels_Display)(SweepRecord*, TraceRecord*, int32_t) = NoLabels;
void (*Hook_DrawTrace_Display)(GroupRecord*, SeriesRecord*, SweepRecord*, TraceRecord*) = NoDraw;
void (*Hook_DrawEventMarkers_Display)() = Nothing;
void (*Hook_Update_FastGraph)() = Nothing;
void (*Hook_MarkForUpdate_Display)() = Nothing;
void (*Hook_Draw_GraphPoly)(int32_t, uint16_t, uint16_t, uint16_t) = NoPoly;
void (*Hook_SetTraceCenter_OsciProcs)(TraceRecord*, double, int32_t) = NoCentre;
void (*Hook_SetTraceMinMax_OsciProcs)(TraceRecord*, double, double) = NoMinMax;
int32_t (*Hook_SelectedTrace_OsciDialog)() = NoSelection;
void (*Hook_UpdateItem_OsciDialog)(int32_t) = NoItem;
void (*Hook_EnableItem_OsciDialog)(int32_t, bool) = NoEnable;
void (*Hook_SetLastChangedItem_OsciDialog)(int32_t) = NoItem;
bool (*Hook_SetupContinuous_LockInCalc)(StimulationRecord*, int32_t*) = NoLockInSetup;
bool (*Hook_InitContinuousSweep_LockInCalc)(StimulationRecord*, SweepRecord*, SeriesRecord*) = NoLockInSweep;
void (*Hook_ComputeChunk_LockInCalc)(StimulationRecord*, int32_t, int32_t, int32_t, TraceRecord*) = NoLockInChunk;
void (*Hook_ComputeResults_LockInCalc)() = Nothing;
void (*Hook_ClearChunks_LockInCalc)() = Nothing;
void (*Hook_ContinuousSweepDone_LockInCalc)() = Nothing;
void (*Hook_FinishContinuous_LockInCalc)() = Nothing;
// These tests default to the field-based rules above rather than to no-ops, so computed traces are
// still told apart.
bool (*Hook_IsLockInTrace_LockIn)(const TraceRecord*) = LockInTrace;
bool (*Hook_IsLockInAverage_LockIn)(const TraceRecord*) = LockInAverage;
bool (*Hook_IsChirpTrace_Chirp)(const TraceRecord*) = ChirpTrace;
bool (*Hook_IsChirpAverage_Chirp)(const TraceRecord*) = ChirpAverage;
bool (*Hook_IsPhotoChannel_Photometry)(const StimChannelRecord*) = PhotoChannel;
bool (*Hook_IsImagingChannel_Photometry)(const StimChannelRecord*) = ImagingChannel;
bool (*Hook_IsImagingTrace_Photometry)(const TraceRecord*) = ImagingTrace;
bool (*Hook_UseForImaging_Photometry)(StimulationRecord*) = NoImaging;
int32_t (*Hook_ImagingProcessChunk_Photometry)(float* const*, int32_t) = NoImagingChunk;

namespace continuous {

namespace {
// Every function below works on this one shared context.
ChunkContext& R = Run_Continuous;

// A valid DisplayIndex, 1..32, is what indexes R's per-trace counters.
bool Valid(const TraceRecord* trace) {
  return trace != nullptr && trace->DisplayIndex >= 1 && trace->DisplayIndex <= 32;
}

// Like Valid, but an invalid trace also writes an alert line.
bool Check(const TraceRecord* trace) {
  if (Valid(trace)) return true;
  WriteAlertLine_TermIO("illegal Trace or TraceCount");
  return false;
}
}  // namespace

int32_t TraceCountOf(const TraceRecord* trace) { return Valid(trace) ? trace->DisplayIndex : 0; }

int32_t TotPntsDone(const TraceRecord* trace) { return Check(trace) ? R.PointsDone[trace->DisplayIndex] : 0; }

void AddPoints(const TraceRecord* trace, int32_t n) {
  if (Check(trace)) R.PointsDone[trace->DisplayIndex] += n;
}

int32_t PointsInBuffer(const TraceRecord* trace) {
  if (!Check(trace)) return 0;
  // While accumulating, the points loaded before this pass are included. For example, FirstLoaded
  // 200 plus LoadedPoints 50 gives 250.
  return trace->LoadedPoints + (R.Accumulating ? trace->FirstLoaded : 0);
}

int32_t SamplesSkipped(const TraceRecord* trace) { return Check(trace) ? R.SkippedSamples[trace->DisplayIndex] : 0; }

void AddSkipped(const TraceRecord* trace, int32_t n) {
  if (Check(trace)) R.SkippedSamples[trace->DisplayIndex] += n;
}

// Converts output points back into raw samples. For example, 100 points at compression 4 with 2
// skipped samples gives 402.
int32_t SamplesProcessed(const TraceRecord* trace, int32_t compression) {
  if (!Check(trace)) return 0;
  return R.PointsDone[trace->DisplayIndex] * compression + R.SkippedSamples[trace->DisplayIndex];
}

// Wraps the processed sample count into the AD ring. With the 402 samples above and a 400-sample
// ring, the result is 2. It is 0 while the ring is not sized.
int32_t SourceOffset(const TraceRecord* trace, int32_t compression) {
  if (R.RingSamples < 1) return 0;
  return SamplesProcessed(trace, compression) % R.RingSamples;
}

int32_t DisplayPoints(const TraceRecord* trace) { return Check(trace) ? R.DisplayPoints[trace->DisplayIndex] : 0; }

int32_t PointsInDisplay(const TraceRecord* trace) { return Check(trace) ? trace->LoadedPoints : 0; }

int32_t DisplayLimit(const TraceRecord* trace) {
  if (!Check(trace)) return 0;
  return R.DisplayPoints[trace->DisplayIndex] + (R.Accumulating ? trace->FirstLoaded : 0);
}

// While accumulating, the target is the total points done; otherwise it is the points already in
// the display. This branch does no range check.
int32_t TargetOffset(const TraceRecord* trace) {
  if (R.Accumulating) return TotPntsDone(trace);
  return trace != nullptr ? trace->LoadedPoints : 0;
}

// An imaging trace finishes only with the whole sweep; any other trace finishes once its points
// done reach DataPoints.
bool Finished(const TraceRecord* trace) {
  if (!Valid(trace)) return false;
  if (Hook_IsImagingTrace_Photometry(trace)) return R.SweepComplete;
  return R.PointsDone[trace->DisplayIndex] >= trace->DataPoints;
}

bool IsDelayedTrace(const TraceRecord* trace) { return trace != nullptr && trace->Delayed; }

bool IsComputedTrace(const TraceRecord* trace) {
  return trace != nullptr && (trace->DataKind & ComputedTrace_Pulsed) != 0;
}

bool IsFixedLengthTrace(const TraceRecord* trace) {
  return Hook_IsLockInAverage_LockIn(trace) || Hook_IsChirpAverage_Chirp(trace) ||
         Hook_IsImagingTrace_Photometry(trace);
}

// False only for computed traces that are not lock-in traces.
bool NoSimpleVirtual(const TraceRecord* trace) {
  return !(IsComputedTrace(trace) && !Hook_IsLockInTrace_LockIn(trace));
}

// Takes a sequence position, not a display index. It is true for a computed trace whose AD source
// has a non-empty build instruction.
bool IsTraceMathTarget(int32_t position) {
  if (position < 0 || position > 32) return false;
  const TraceRecord* trace = R.SeqTrace[position];
  const StimChannelRecord* source = R.SeqAdSource[position];
  return IsComputedTrace(trace) && source != nullptr && source->BuildInstruction[0] != '\0';
}

// Returns the trace stored at that sequence position, or null outside 0..31.
TraceRecord* NextTraceByTraceCount(int32_t position) {
  if (position < 0 || position > 31) return nullptr;
  return R.SeqTrace[position];
}

// Walks back from the position, capped at 32, to the nearest filled entry. A negative position
// finds nothing.
TraceRecord* PreviousTraceByTraceCount(int32_t position) {
  for (int32_t p = std::min<int32_t>(position, 32); p >= 0; --p)
    if (R.SeqTrace[p] != nullptr) return R.SeqTrace[p];
  return nullptr;
}

// Indexes the sweep's tree children, 1..32.
TraceRecord* NextTraceByTraceIndex(int32_t index) {
  if (R.Sweep == nullptr || index < 1 || index > 32) return nullptr;
  return static_cast<TraceRecord*>(Get_Tree(R.Sweep, index));
}

double SampleInterval() { return R.Sequence != nullptr ? R.Sequence->SampleInterval : 0.0; }

// The AD source's compression factor, never below 1; unknown positions give 1.
int32_t Factor(int32_t position) {
  if (position < 0 || position > 32 || R.SeqAdSource[position] == nullptr) return 1;
  return std::max<int32_t>(1, R.SeqAdSource[position]->CompressionFactor);
}

// Stops at the first empty position, because the sequence is packed from position 0.
int32_t PositionOf(const TraceRecord* trace) {
  if (trace == nullptr) return -1;
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p)
    if (R.SeqTrace[p] == trace) return p;
  return -1;
}

int32_t SweepCount() { return R.Sweep != nullptr ? R.Sweep->SweepCount : 1; }

uint8_t Status() { return State_StimBase.ControlStatus; }

}  // namespace continuous

using namespace continuous;

namespace {

// Clears every filter parameter, then restores the four flags that must not start at zero.
void ResetFilterState(FilterState& f) {
  std::memset(&f.Params, 0, sizeof f.Params);
  f.Params.UseDelay = false;
  f.Params.ReadBeforeStart = true;
  f.Params.MirrorAtEnd = false;
  f.Params.SkipEnd = true;
  f.PreviousCoefficients = 0;
  f.FilterPos = 0;
  f.SavedDisplayCount = 0;
  std::fill(std::begin(f.History), std::end(f.History), 0.0f);
}

// Puts the context into its pre-run defaults: 2 bytes per sample, a 0.4 s page width, refresh rate
// 20, page 1, and no sweep, sequence or buffer lists.
void InitContext() {
  R.Sweep = nullptr;
  R.Series = nullptr;
  R.Group = nullptr;
  R.Sequence = nullptr;
  R.DaBufferList = nullptr;
  R.AdChannelList = nullptr;
  R.SweepNumberRef = nullptr;
  R.RefTrace = nullptr;
  R.BytesPerSample = 2;
  R.DisplayWidth = 0.4;
  R.RefreshRate = 20.0;
  R.PageSamples = R.UpdatePoints = R.RingSamples = R.MaxPageSamples = 0;
  R.MinPageSamples = R.SweepSamples = R.BufferPoints = R.FillPoints = 0;
  R.SampleMultiple = 1;
  R.DelaySamples = R.ZeroSamples = R.RemainingSamples = 0;
  R.SamplesReadRef = nullptr;
  R.Page = 1;
  R.UpdatesInPage = 0;
  for (int32_t i = 0; i < Entries_Continuous; ++i) {
    R.PointsDone[i] = R.SkippedSamples[i] = R.DisplayPoints[i] = 0;
    R.ChunkStart[i] = nullptr;
    R.ChunkPoints[i] = R.PendingZeroPoints[i] = 0;
    R.SeqTrace[i] = nullptr;
    R.SeqAdSource[i] = R.SeqDaSource[i] = nullptr;
    R.CentreSamples[i] = 0;
    ResetFilterState(R.Filters[i]);
  }
  R.MathOffset = R.MathPoints = 0;
  R.FirstMathChunk = true;
  R.PlotCount = R.UpdateCount = 0;
  R.Paged = R.StopReading = R.SweepComplete = R.LockIn = R.Chirp = false;
  R.Simulated = R.PageFull = false;
  R.AnalysisPending = R.Accumulating = R.PlotPending = R.FirstPass = true;
  R.RingEnd = R.TraceLimit = R.WrapPending = R.HasParametric = R.Aborted = R.DataBreak = R.Interleaved = false;
  R.Store = R.ZeroValid = R.ChunkWise = R.RealSamples = R.WriteFailed = false;
  R.DelayLeft = 0;
  R.NextSizeWarning = 0.0;
}

// Needs both a positive leak count and at least one channel with LeakOn.
bool HasLeaks(const StimulationRecord* sequence) {
  if (sequence->NumberLeaks < 1) return false;
  auto* s = const_cast<StimulationRecord*>(sequence);
  for (int32_t i = 1; i <= Entries_Tree(s); ++i)
    if (Channel_Stim(s, i)->LeakOn) return true;
  return false;
}

// Relies on the AD modes from analog through digital bit being numbered consecutively.
bool IsRecorded(const StimChannelRecord* channel) {
  return channel->AdcMode >= ModeAnalog_Stim && channel->AdcMode <= ModeDigitalBit_Stim;
}

void Alert(ConstStringRef text) { WriteAlertLine_TermIO(text); }

// The notebook's compression checks; the same rules hold for the sweep path.
bool CompressionAllowed(const StimChannelRecord* channel) {
  // For example, factor 4 with skip 2 requires skip in 0..3 and offset in -2..0.
  if (channel->CompressionFactor <= 1) return true;
  if (channel->CompressionSkip < 0 || channel->CompressionSkip >= channel->CompressionFactor) {
    Alert("## CompressionSkip must be >= 0 and < CompressionFactor! ##");
    return false;
  }
  if (channel->CompressionOffset > 0 || channel->CompressionOffset < -channel->CompressionSkip) {
    Alert("## CompressionOffset must be <= 0 and >= -CompressionSkip! ##");
    return false;
  }
  return true;
}

void TooExtreme() { Alert("## Channel compression(s) too extreme for continuous operation! ##"); }

// The trace sequence: the sweep's traces in ascending trace count.
bool ComputeTraceSequence() {
  SweepRecord* sweep = R.Sweep;
  const int32_t count = Entries_Tree(sweep);
  int32_t largest = 0;
  for (int32_t i = 1; i <= count; ++i) {
    const auto* t = static_cast<const TraceRecord*>(Get_Tree(sweep, i));
    if (t->DisplayIndex < 1 || t->DisplayIndex > 32) {
      Alert("TraceCount out of range. ");
      return false;
    }
    largest = std::max(largest, t->DisplayIndex);
  }
  int32_t position = 0;
  for (int32_t c = 1; c <= largest; ++c) {
    for (int32_t i = 1; i <= count; ++i) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
      if (t->DisplayIndex != c) continue;
      if (position >= MaxTraces_Continuous) {
        Alert("This sweep has too many traces. ");
        return false;
      }
      StimChannelRecord* ad = GetTraceADSource_StimDecode(t, R.Sequence);
      if (ad == nullptr) {
        Alert("Parent AD-channel not found. ");
        return false;
      }
      StimChannelRecord* da = GetTraceDASource_StimDecode(t, R.Sequence);
      if (da == nullptr) {
        Alert("Parent DA-channel not found. ");
        return false;
      }
      R.SeqTrace[position] = t;
      R.SeqAdSource[position] = ad;
      R.SeqDaSource[position] = da;
      ++position;
      break;
    }
  }
  if (position == 0) {
    Alert("This sweep has no traces. ");
    return false;
  }
  // Clears the tail so that loops stopping at the first null end at the right place.
  for (int32_t p = position; p < Entries_Continuous; ++p) R.SeqTrace[p] = nullptr;
  return true;
}

// Walks the sweep's traces in tree order, up to 32. Each gets trace slot i, its point count, and a
// file offset just after the previous trace's data. The reference trace is the non-computed trace
// with the most samples (factor x points), and it sets the update rate, the page fill and the
// sweep's sample need.
void CalculateTraceParameter() {
  const int32_t sweepNo = SweepCount();
  const int64_t w = State_StimBase.Trees.WritePosition;
  // Summed in 64 bits: an offset past the 2 GB limit stays at the limit, and
  // the first chunk written there stops the recording.
  int64_t bytesBefore = 0;
  int32_t bestSamples = -1;
  int32_t needed = 0;
  int32_t refFactor = 1;
  const int32_t sweepSamples = TotalSweepSamples_StimDecode(sweepNo, R.Sequence) - R.DelaySamples;
  R.RefTrace = nullptr;
  const int32_t count = Entries_Tree(R.Sweep);
  for (int32_t i = 1; i <= count && i <= 32; ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(R.Sweep, i));
    StimChannelRecord* ad = GetTraceADSource_StimDecode(t, R.Sequence);
    StimChannelRecord* da = GetTraceDASource_StimDecode(t, R.Sequence);
    // The stimulus rounds each segment's points to the nearest integer, so a
    // compressed channel whose segments are half a point long is counted one
    // point more than the sweep's samples can fill (two 50 ms segments per
    // 100 ms point: 11 points from 10 cycles). That point would never be
    // read and the sweep would wait for it forever; as the pulsed read does,
    // a trace holds no more points than its samples make.
    int32_t points = ChannelPoints_StimDecode(sweepNo, R.Sequence, da, ad);
    if (ad != nullptr && ad->CompressionFactor > 1)
      points = std::min(points, std::max<int32_t>(0, sweepSamples / ad->CompressionFactor));
    t->SampleBuffer = TrcBufferAdr_ContAlloc(i);
    t->BufferBytes = AllocatedBytes_ContAlloc(i);
    t->SampleHeap = nullptr;
    t->FileOffset = int32_t(std::min<int64_t>(w + bytesBefore, MaxFileEnd_DataFile));
    bytesBefore += int64_t(points) * BytesPerPoint_DataFile(t->DataFormat);
    t->DataPoints = points;
    t->LoadedPoints = 0;
    t->FirstLoaded = 0;
    if (!IsComputedTrace(t) && ad != nullptr) {
      const int32_t factor = std::max<int32_t>(1, ad->CompressionFactor);
      if (factor * points > bestSamples) {
        bestSamples = factor * points;
        R.RefTrace = t;
        refFactor = factor;
        int32_t need = sweepSamples;
        // Rounds up past the sweep samples to a whole multiple of the factor. For example, 1000
        // samples at factor 3 give (333 + 1) x 3 = 1002.
        if (factor > 1) need = (need / factor + 1) * factor;
        needed = std::max(needed, need);
      }
    }
    // Filters are set up only on the first sweep.
    if (sweepNo == 1) SetupFilters(t);
  }
  // With no recorded reference, the first trace of the sequence is used, with the sweep's own
  // sample count.
  if (R.RefTrace == nullptr) {
    R.RefTrace = R.SeqTrace[0];
    needed = R.SweepSamples;
    refFactor = Factor(0);
  }
  const double interval = SampleInterval();
  // Points per display update. For example, interval 0.0001 s, factor 1 and rate 20 give 500
  // points.
  R.UpdatePoints = std::max<int32_t>(1, Round_LongMath(1.0 / (interval * refFactor * R.RefreshRate)));
  // When the reference trace does not fit in one page and the recording is not paged, the page
  // grows to the next multiple of the factor, or rounds down if that exceeds the buffer. For
  // example, 1001 samples at factor 4 become 1004, or 1000 when BufferPoints is 1002.
  if (R.RefTrace != nullptr && R.RefTrace->DataPoints > R.MaxPageSamples / refFactor) {
    if (!R.Paged) {
      const int32_t before = R.MaxPageSamples;
      R.MaxPageSamples = (R.MaxPageSamples / refFactor + 1) * refFactor;
      if (R.MaxPageSamples > R.BufferPoints) R.MaxPageSamples = (before / refFactor) * refFactor;
    }
    R.FillPoints = R.MaxPageSamples / refFactor;
  } else if (R.RefTrace != nullptr) {
    R.FillPoints = R.RefTrace->DataPoints;
  }
  // Lets the rounded-up need of a compressed trace be read in full.
  if (R.SweepSamples < needed) R.SweepSamples = R.RemainingSamples = needed;
  // The ring spans one page when paged, otherwise the whole sweep.
  R.RingSamples = R.Paged ? R.MaxPageSamples : R.SweepSamples;
}

// Samples per AD ring buffer that the series set-up allocated; a sweep's
// ring never grows beyond them.
int32_t AllocatedRing = 0;

}  // namespace

// All outputs are reset first, and a null sequence leaves them cleared. Chunk-wise reading needs
// no redraw flag, no continuous segment, a running-average setting below 2, a maximum length of at
// least 1.0 and no leaks. Either subtraction setting turns chunk-wise reading off, and is itself
// switched off only when a continuous segment exists; only the first set one is handled.
void WillBeContinuous_Continuous(StimulationRecord* sequence, double& maxLength, bool& chunkWise,
                                 bool& hasContinuousSegment) {
  maxLength = 0.0;
  chunkWise = false;
  hasContinuousSegment = false;
  if (sequence == nullptr) return;
  maxLength = MaxSweepLength_StimDecode(sequence);
  // The flag at this place is the sequence's "no continuous redraw".
  const bool noContinuous = sequence->ContinuousRedraw;
  hasContinuousSegment = !noContinuous && ContinuousSegmentInSequence_CheckStim(sequence);
  chunkWise = !noContinuous && !hasContinuousSegment && Hook_RunningAverage_ControlDialog() < 2 &&
              maxLength >= 1.0 && !HasLeaks(sequence);
  ConfigurationRecord& c = Settings_Setup;
  if (c.SubRefSeries) {
    chunkWise = false;
    if (hasContinuousSegment) {
      c.SubRefSeries = false;
      Alert("## Subtraction of Reference Series disabled for continuous acquisition! ##");
      Hook_Update_MainMenus();
    }
  } else if (c.SubTBuffers) {
    chunkWise = false;
    if (hasContinuousSegment) {
      c.SubTBuffers = false;
      Alert("## Subtraction of Trace Buffers disabled for continuous acquisition! ##");
      Hook_Update_MainMenus();
    }
  }
}

// Returns false when there is no sequence or it is not continuous. The early true returns leave
// Running_Continuous false, so each sweep's set-up then returns at once.
bool SetupSequence_Continuous() {
  Running_Continuous = false;
  Stopped_Continuous = false;
  InitContext();
  AcquisitionDescriptor& aq = AqDescr_StimRun;
  R.Group = aq.Group;
  R.Simulated = aq.Demo;
  R.Store = aq.Stored;
  R.RealSamples = aq.Slow;
  R.BytesPerSample = aq.Slow ? 4 : 2;
  R.Sweep = nullptr;
  R.Series = nullptr;
  R.Sequence = aq.FileStim;
  R.AdChannelList = aq.AdChannels;
  R.DaBufferList = aq.DaBuffers;
  R.SweepNumberRef = &aq.SweepNumber;
  R.SamplesReadRef = &aq.DemoSamples;
  StimulationRecord* s = R.Sequence;
  if (s == nullptr) return false;

  double maxLength = 0.0;
  bool chunkWise = false, segment = false;
  WillBeContinuous_Continuous(s, maxLength, chunkWise, segment);
  R.ChunkWise = chunkWise;
  if (!chunkWise && !segment) return false;

  R.ZeroValid = HasValidZeroSegments(s);
  int32_t adBuffers = 0, traceBuffers = 0;
  bool digital = false;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    const StimChannelRecord* c = Channel_Stim(s, i);
    if (IsRecorded(c)) {
      if (!CompressionAllowed(c)) return false;
      const int32_t f = std::max<int32_t>(1, c->CompressionFactor);
      // Multiplies instead of taking a least common multiple. For example, factors 2, 4 and 3 give
      // 2, then 8, then 24; the result is still a multiple of every factor.
      if (R.SampleMultiple % f != 0) R.SampleMultiple *= f;
    }
    // An analog channel takes an AD buffer and a trace; digital channels share one AD buffer but
    // each gets a trace; a virtual channel takes only a trace.
    switch (c->AdcMode) {
      case ModeAnalog_Stim:
        ++adBuffers;
        ++traceBuffers;
        break;
      case ModeDigitalPort_Stim:
      case ModeDigitalBit_Stim:
        if (!digital) ++adBuffers;
        digital = true;
        ++traceBuffers;
        break;
      case ModeVirtual_Stim:
        ++traceBuffers;
        break;
      default:
        break;
    }
  }

  // Without an AD channel there is nothing to read chunk by chunk, and the
  // sample limit of the sweep start divides by the AD slot count.
  if (adBuffers < 1) {
    Alert("## Continuous acquisition needs at least one AD-channel! ##");
    return true;
  }

  DisplayWidth_From_Icons();
  const double interval = s->SampleInterval;
  const int32_t maxPoints = State_StimBase.MaxSamplePoints;
  // The smallest page is 0.4 s, or less when MaxSamplePoints samples span less time. The 0.001
  // margin ignores rounding noise.
  const double minWidth = std::min(0.4, maxPoints * interval);
  if (minWidth - 0.001 > R.DisplayWidth) {
    R.DisplayWidth = minWidth;
    Assign_Strings(Message_Continuous, "## Page width increased to minimum of ");
    Fixed_Decode(minWidth, Message_Continuous, 6, 3);
    Concat_Strings(Message_Continuous, " s! ##");
    Alert(Message_Continuous);
  }
  const ConfigurationRecord& config = Settings_Setup;
  // The page is never wider than the longest sweep unless the x width is fixed.
  if (R.DisplayWidth > maxLength && !config.FixedXWidth) R.DisplayWidth = maxLength;

  R.SweepSamples = TotalSeriesSamples_StimDecode(s);
  // Paging is used only when not chunk-wise and the series has more samples than MaxSamplePoints;
  // the trace buffers then hold one page.
  R.Paged = !R.ChunkWise && R.SweepSamples > maxPoints;
  if (R.Paged) {
    R.BufferPoints = maxPoints;
    R.MaxPageSamples = R.BufferPoints;
  } else {
    R.BufferPoints = MaxSweepPoints_StimDecode(s);
    R.MaxPageSamples = R.SweepSamples;
  }
  R.MinPageSamples = interval > 0.0 ? Round_LongMath(minWidth / interval) : 0;
  // The smallest page must hold at least one sample multiple, or no page could end on whole
  // compressed points.
  if (R.MinPageSamples < R.SampleMultiple) {
    R.MinPageSamples = R.SampleMultiple;
    if (R.MinPageSamples > R.MaxPageSamples) {
      TooExtreme();
      return false;
    }
  }
  if (R.Paged) {
    // Pages are rounded down to whole multiples. For example, 10000 samples at multiple 24 become
    // 9984.
    R.MaxPageSamples = R.MaxPageSamples / R.SampleMultiple * R.SampleMultiple;
    R.MinPageSamples = R.MinPageSamples / R.SampleMultiple * R.SampleMultiple;
  }
  R.PageSamples = interval > 0.0 ? Round_LongMath(R.DisplayWidth / interval) : 0;
  // Outside paging, the page width is clamped between the smallest and largest page unless the x
  // width is fixed.
  if (!R.Paged && !config.FixedXWidth) R.PageSamples = std::clamp(R.PageSamples, R.MinPageSamples, R.MaxPageSamples);
  // A paged recording reuses the trace buffers page by page: a page wider
  // than them would never fill, and the reading would wait for it forever.
  if (R.Paged) R.PageSamples = std::min(R.PageSamples, R.MaxPageSamples);
  if (R.Paged) {
    // When a paged buffer cannot hold even one sample multiple, the non-stored data is removed and
    // the set-up ends with Running_Continuous still false.
    if (maxPoints < R.SampleMultiple) {
      TooExtreme();
      bool removed = false;
      RemoveNonStored_FileIO(R.Group, removed, true);
      return true;
    }
    // The ring reaches one multiple past the buffer. For example, 10000 samples at multiple 24
    // give (416 + 1) x 24 = 10008; without paging it is the sweep plus one multiple.
    R.RingSamples = (maxPoints / R.SampleMultiple + 1) * R.SampleMultiple;
  } else {
    R.RingSamples = R.SweepSamples + R.SampleMultiple;
  }
  // The ring holds REAL samples in slow acquisition: twice the 16-bit room.
  const int32_t ringUnits = R.RingSamples * (R.BytesPerSample / 2);
  // AD buffers are sized in 16-bit units and trace buffers in BufferPoints; running starts only if
  // both blocks were allocated.
  Running_Continuous = AllocateBuffers_ContAlloc(traceBuffers, adBuffers, R.BufferPoints, ringUnits);
  AllocatedRing = Running_Continuous ? R.RingSamples : 0;
  // Re-derives the width from the whole page samples so the two agree.
  R.DisplayWidth = interval * R.PageSamples;
  // Lock-in is used only if the acquisition has it and the hook accepts the sequence; the hook
  // receives the skipped-sample counters to fill.
  R.LockIn = aq.HasLockIn && Hook_SetupContinuous_LockInCalc(s, R.SkippedSamples);
  R.Chirp = aq.HasChirp;
  R.HasParametric = Hook_HasParametric_OnlineRun();
  if (!config.OverlayAll) Hook_Erase_Display(false, true);
  // FinishedSequence_Continuous enables this item again.
  Hook_EnableItem_OsciDialog(26, false);
  return true;
}

// When not running it succeeds without doing anything. Otherwise it resets the per-sweep counters,
// rebuilds the trace sequence, sets centring, page and display limits, assigns trace buffers and
// offsets, fills the demo ring, and prepares computed traces and lock-in.
bool SetupSweep_Continuous(SeriesRecord* series, SweepRecord* sweep) {
  if (!Running_Continuous) {
    Stopped_Continuous = false;
    return true;
  }
  Stopped_Continuous = false;
  R.Sweep = sweep;
  R.Series = series;
  R.Interleaved = false;
  R.WriteFailed = false;
  R.NextSizeWarning = 0.0;
  StimulationRecord* s = R.Sequence;
  const int32_t sweepNo = SweepCount();
  R.DelaySamples = DelaySamples_StimDecode(sweepNo, s);
  R.SweepSamples = TotalSweepSamples_StimDecode(sweepNo, s) - R.DelaySamples;
  R.RemainingSamples = R.SweepSamples;
  R.DelayLeft = R.DelaySamples;
  if (R.SamplesReadRef != nullptr) *R.SamplesReadRef = 0;
  R.UpdatesInPage = 0;
  R.StopReading = false;
  // Starts false only for an unpaged sweep used for imaging, so its imaging traces count as
  // finished only once the sweep completes.
  R.SweepComplete = R.Paged ? true : !Hook_UseForImaging_Photometry(s);
  R.AnalysisPending = true;
  R.PageFull = R.RingEnd = R.TraceLimit = R.WrapPending = false;
  R.Accumulating = true;
  R.PlotCount = R.UpdateCount = 0;
  for (int32_t i = 0; i < Entries_Continuous; ++i) {
    R.PointsDone[i] = R.SkippedSamples[i] = 0;
    R.PendingZeroPoints[i] = 0;
    R.SeqTrace[i] = nullptr;
    R.SeqAdSource[i] = R.SeqDaSource[i] = nullptr;
    FilterState& f = R.Filters[i];
    f.Params.UseDelay = false;
    f.Params.ReadBeforeStart = true;
    f.FilterPos = f.SavedDisplayCount = 0;
    std::fill(std::begin(f.History), std::end(f.History), 0.0f);
  }
  if (!ComputeTraceSequence()) return false;

  const ConfigurationRecord& config = Settings_Setup;
  const double interval = s->SampleInterval;
  for (int32_t p = 0; p < Entries_Continuous; ++p) {
    R.CentreSamples[p] = 0;
    const TraceRecord* t = R.SeqTrace[p];
    if (t == nullptr) continue;
    // When bit 3 of the trace's DrawKind is set, centring waits for the smaller of 10 % of the
    // page and 0.2 s, in points and at least 4. For example, a 1 s page at 0.0001 s and factor 1
    // gives 1000.
    if ((config.DrawKind[t->DisplayIndex] & (1u << 3)) != 0 && interval > 0.0) {
      const double wait = std::min(0.1 * R.DisplayWidth, 0.2);
      R.CentreSamples[p] = std::max<int32_t>(4, Round_LongMath(wait / interval / Factor(p)));
    }
  }
  // Display limits are set on the first sweep only.
  if (sweepNo == 1) SetDisplayLimits(R.PageSamples);
  R.MathOffset = R.MathPoints = 0;
  R.FirstMathChunk = R.PlotPending = R.FirstPass = true;
  R.Aborted = R.DataBreak = false;
  R.Page = 1;
  SetPage();
  if (!config.OverlayAll && !config.OverlaySweeps) Hook_Erase_Display(false, true);

  // Zero subtraction is switched off for good when the sweep has zero segments that are not valid
  // for continuous reading.
  if (Settings_Setup.SubtractZero && !R.ZeroValid && HasZeroSegments()) {
    Settings_Setup.SubtractZero = false;
    Alert("## \"Zero Subtraction\" disabled:                    ##");
    WriteLine_TermIO("## Conditions not met for continuous acquisition ! ##");
    Hook_Update_MainMenus();
  }

  CalculateTraceParameter();
  // The ring never outgrows what the series set-up allocated.
  if (R.RingSamples > AllocatedRing) R.RingSamples = AllocatedRing;
  if (R.Simulated) {
    // The demo echoes the template; the ring is refilled from it as it is
    // read (Continuous_Read.cpp), this fills the first ring's worth.
    const int32_t n = std::min(SweepTemplatePoints_StimDecode(sweepNo, s), R.RingSamples);
    // Each AD ring gets a copy of its DA template, up to 22 slots, or zeros when no template
    // exists. This is not done when the samples are REAL.
    for (int32_t slot = 0; slot < s->AdcChannelCount && slot < 22; ++slot) {
      int16_t* ring = AdcBufferAdr_ContAlloc(slot);
      if (ring == nullptr || R.RealSamples) continue;
      const int16_t* da = R.DaBufferList != nullptr ? R.DaBufferList[slot] : nullptr;
      for (int32_t i = 0; i < n; ++i) ring[i] = da != nullptr ? da[i] : 0;
    }
  }
  CalculateInterleaveParameter();
  const float nan = float(NaN_LongMath);
  // Computed buffers start as NaN over BufferPoints, so points not yet computed read as NaN.
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    TraceRecord* t = R.SeqTrace[p];
    if (IsComputedTrace(t) && t->SampleBuffer != nullptr)
      std::fill(t->SampleBuffer, t->SampleBuffer + R.BufferPoints, nan);
  }
  // If the sweep's lock-in set-up fails, lock-in stays off for the rest of the sequence, because
  // later sweeps test R.LockIn first.
  if (R.LockIn) R.LockIn = Hook_InitContinuousSweep_LockInCalc(s, sweep, series);
  Hook_SetTitle_OsciDialog(series);
  return true;
}

// Does nothing unless a run is active.
void FinishedSequence_Continuous() {
  if (!Running_Continuous) return;
  if (R.LockIn) Hook_FinishContinuous_LockInCalc();
  Hook_EnableItem_OsciDialog(26, true);
  Running_Continuous = false;
}

bool DataBreak_Continuous() { return R.DataBreak; }

bool Aborted_Continuous() { return R.Aborted; }

// Installs the hooks the sweep engine calls. DelayRead reports the delay samples already consumed,
// which is DelaySamples minus DelayLeft.
void InitModule_Continuous() {
  Running_Continuous = false;
  Stopped_Continuous = false;
  InitContext();
  // The sweep engine reaches this path through its seams.
  Hook_SetupSequence_Continuous = SetupSequence_Continuous;
  Hook_SetupSweep_Continuous = SetupSweep_Continuous;
  Hook_ReadNow_Continuous = ReadNow_Continuous;
  Hook_Stored_Continuous = Stored_Continuous;
  Hook_Displayed_Continuous = Displayed_Continuous;
  Hook_FinishedSequence_Continuous = FinishedSequence_Continuous;
  Hook_Aborted_Continuous = Aborted_Continuous;
  Hook_Running_Continuous = [] { return Running_Continuous; };
  Hook_DelayRead_Continuous = [] { return Running_Continuous ? R.DelaySamples - R.DelayLeft : int32_t(0); };
}
