// Chunk processing of the continuous path: the new samples of every trace's
// channel are taken from the AD ring, compressed segment by segment into the
// trace buffer, checked by the amplifier, stored, and their zero offset is
// gathered and subtracted once known.

#include <algorithm>
#include <limits>
#include <vector>

#include "acquisition/Continuous.h"
#include "acquisition/ContAlloc.h"
#include "acquisition/ContinuousInternal.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunInternal.h"
#include "acquisition/TraceMath.h"
#include "amplifier/Kova5n.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/VectorUt.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "runtime/VectorReal.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace continuous {

namespace {

// Every function in this file reads and writes the shared run state through this one reference, so
// values set here (FirstPass, TraceLimit, ChunkPoints, ChunkStart) are what the later steps of the
// same pass and the next pass see.
ChunkContext& R = Run_Continuous;

// A run of unprocessed samples that lies across the ring's end is gathered
// here so that the compression reads it in one piece.
std::vector<uint8_t> WrapCopy;

// The amplifier's data check; FALSE from it breaks the sweep.
void BreakOnData(const StimChannelRecord* ad, const TraceRecord* t, const float* chunk, int32_t n, bool& checkDue,
                 bool& updateNow) {
  // A trace without an AD source, or a chunk without points, is not checked.
  if (ad == nullptr || n < 1) return;
  if (!ProcessData_Kova5n(stimrun::AmplChannelOf(ad), stimrun::AmplTraceOf(t), chunk, n, true, R.FirstPass, checkDue, updateNow)) {
    // A failed check marks the break as caused by the data and also sets Aborted, which Pass reads
    // after the pipeline to end the sweep.
    R.DataBreak = true;
    R.Aborted = true;
  }
}

// The range covers the sweep so far; 0.0 counts as "not set".
void CheckTraceYrange(TraceRecord* t, const float* chunk, int32_t n) {
  if (n < 1) return;
  // GetTraceYrange_DataFile sets the range from this chunk alone, so the earlier bounds are kept
  // here and merged back afterwards. Example: old range -2..1 and chunk range -1..3 give -2..3.
  const double oldMin = t->YMin, oldMax = t->YMax;
  t->YRangeValid = false;
  GetTraceYrange_DataFile(t, chunk, n);
  // A bound that is exactly 0.0 counts as unset and is not merged back, so the chunk's own bound
  // replaces it.
  if (IsValidNumber_LongMath(oldMin) && oldMin != 0.0 && oldMin < t->YMin) t->YMin = oldMin;
  if (IsValidNumber_LongMath(oldMax) && oldMax != 0.0 && oldMax > t->YMax) t->YMax = oldMax;
}

// The zero window of a channel in sample (or point) positions of the data.
bool ZeroWindow(int32_t zeroSegment, const StimChannelRecord* da, double interval, bool inPoints, int32_t& ws,
                int32_t& wl) {
  StimulationRecord* s = R.Sequence;
  int32_t start = 0, length = 0;
  auto* d = const_cast<StimChannelRecord*>(da);
  if (inPoints)
    SegmentPoints_StimDecode(SweepCount(), s, d, interval, zeroSegment, start, length);
  else
    SegmentSamples_StimDecode(SweepCount(), s, d, zeroSegment, start, length);
  // The zero window is the whole segment only when the data start falls inside the zero segment
  // with a delay of more than half a sample.
  if (zeroSegment == s->DataStartSegment && s->DataStartTime > s->SampleInterval / 2.0) {
    // The positions are counted from the data start, so the part of the
    // segment before the delay is already cut off.
    ws = start;
    wl = length;
  } else if (s->DataStartSegment >= zeroSegment || s->DataStartTime != 0.0) {
    return false;
  } else {
    // Otherwise the window is the segment's second half. Example: start 100 and length 51 give ws
    // 125 and wl 25.
    ws = start + length / 2;
    wl = length / 2;
  }
  // A segment of one sample or point gives an empty window, so no zero is gathered.
  return wl > 0;
}

// The overlap of [p, p + k) with the window [ws, ws + wl).
bool Overlap(int32_t p, int32_t k, int32_t ws, int32_t wl, int32_t& offset, int32_t& count) {
  // A chunk that ends exactly at ws (p + k == ws) passes this test, but then gets count 0 and is
  // rejected by the final check.
  if (p + k < ws) return false;
  if (p >= ws) {
    offset = 0;
    // A chunk that starts at or after the window end gets a count of zero or less and is rejected.
    // Example: p 130, k 20, ws 120, wl 20 give offset 0 and count 10.
    count = p + k > ws + wl ? ws + wl - p : k;
  } else if (p + k <= ws + wl) {
    offset = ws - p;
    count = k - (ws - p);
  } else {
    // The chunk covers the whole window. Example: p 100, k 50, ws 120, wl 20 give offset 20 and
    // count 20.
    offset = ws - p;
    count = wl;
  }
  return count > 0;
}

const StimChannelRecord* ZeroChannel(TraceRecord* t, const StimChannelRecord* ad) {
  // A lock-in trace takes its zero settings from the lock-in's own channel of the sequence, not
  // from the AD source.
  if (Hook_IsLockInTrace_LockIn(t)) return Hook_GetSelfChannel_LockIn(t, R.Sequence);
  return ad;
}

void ComputeAdcZeroChunkwise(TraceRecord* t, const StimChannelRecord* ad, const StimChannelRecord* da,
                             int32_t segment, int32_t p, int32_t k, const uint8_t* source, double factor,
                             double offset) {
  const StimChannelRecord* z = ZeroChannel(t, ad);
  if (z == nullptr || z->ZeroOffsetSegment != segment || k < 1) return;
  int32_t ws = 0, wl = 0, at = 0, count = 0;
  // The window is measured in raw samples, the same positions as p and k, so the interval argument
  // is not used.
  if (!ZeroWindow(segment, da, 0.0, false, ws, wl)) return;
  if (!Overlap(p, k, ws, wl, at, count)) return;
  double mean = 0.0;
  // The ring holds either floats or 16-bit integers, and the means are taken over the raw values
  // before the factor and offset convert them.
  if (R.RealSamples)
    mean = Mean_VectorReal(reinterpret_cast<const float*>(source) + at, count, false);
  else
    mean = Mean_VectorInt(reinterpret_cast<const int16_t*>(source) + at, count);
  // Each chunk adds its part weighted by count / wl, so the parts add up to the mean over the
  // window. Example: wl 20, then 12 samples with mean 0.5 V and 8 with mean 0.5 V add 0.3 and 0.2,
  // giving 0.5.
  t->ZeroOffset += (mean * factor + offset) * count / wl;
}

void ComputeTraceZeroChunkwise(TraceRecord* t, const StimChannelRecord* ad, const StimChannelRecord* da,
                               const float* chunk, int32_t n) {
  const StimChannelRecord* z = ZeroChannel(t, ad);
  if (z == nullptr || z->ZeroOffsetSegment < 1 || da == nullptr || n < 1) return;
  // The segment is chosen by where this chunk starts (point q), not by where it ends.
  const int32_t q = TotPntsDone(t);
  auto* d = const_cast<StimChannelRecord*>(da);
  int32_t current = 0;
  for (int32_t j = 1; j <= Entries_Tree(d); ++j) {
    int32_t start = 0, length = 0;
    SegmentPoints_StimDecode(SweepCount(), R.Sequence, d, t->XInterval, j, start, length);
    // The first segment whose end lies past q holds the chunk's first point. If q is past every
    // segment, current stays 0 and can never match a zero segment, since that number is at least
    // 1.
    if (start + length > q) {
      current = j;
      break;
    }
  }
  if (current != z->ZeroOffsetSegment) return;
  int32_t ws = 0, wl = 0, at = 0, count = 0;
  if (!ZeroWindow(current, da, t->XInterval, true, ws, wl)) return;
  if (!Overlap(q, n, ws, wl, at, count)) return;
  const double mean = Mean_VectorReal(chunk + at, count, true);
  // A mean that is not a valid number (for example from NaN points) adds nothing.
  if (IsValidNumber_LongMath(mean)) t->ZeroOffset += count * mean / wl;
}

uint16_t DigitalMask(const StimChannelRecord* a) {
  // Analog modes get mask 0. A digital port gets all 16 bits or the low 14 bits depending on the
  // board setting. A digital bit gets the single bit chosen by AdcChannel modulo 32, cut to 16
  // bits.
  if (a->AdcMode == ModeDigitalPort_Stim) return Settings_Setup.ADBoard != 0 ? 65535 : 16383;
  if (a->AdcMode == ModeDigitalBit_Stim) return uint16_t(1u << (uint32_t(a->AdcChannel) % 32u));
  return 0;
}

// Compresses k samples from source (in pieces the scratch vector holds)
// into destination; the number of samples used.
int32_t CompressChunk(const StimChannelRecord* a, const uint8_t* source, float* destination, int32_t k, int32_t c,
                      double factor, double offset) {
  // With fewer samples than one point (c > k), nothing is compressed and 0 is returned.
  if (k == 0 || c > k) return 0;
  const uint16_t mask = DigitalMask(a);
  const uint8_t format = R.BytesPerSample == 4 ? 2 : 0;
  const bool single = (a->CompressionMode & CompressMean_Stim) == 0;
  const bool prefilter = (a->CompressionMode & CompressFilter_Stim) != 0;
  // Each trace starts reading at its own compression offset plus skip within the raw run.
  source += int64_t(R.BytesPerSample) * (a->CompressionOffset + a->CompressionSkip);
  // The compression converts through the scratch vector (twice its piece
  // and the filter's edges when prefiltering): keep every piece within it.
  const int32_t room = State_StimBase.ScratchSize / int32_t(sizeof(float)) / 2 - 2 * MaxCoefficients_Filter;
  // The piece is rounded down to a whole number of points and is never smaller than one point.
  // Example: room 1000 and c 3 give piece 999. Because k is also a multiple of c (see
  // CopyToTraceBuffer), done / c is always an exact point index.
  int32_t piece = std::max(c, room / c * c);
  for (int32_t done = 0; done < k; done += piece) {
    const int32_t n = std::min(piece, k - done);
    Compress_VectorUt(source + int64_t(R.BytesPerSample) * done, destination + done / c, n, c, a->CompressionSkip,
                      factor, offset, mask, format, false, single, prefilter);
  }
  return k;
}

// Compresses m samples of the trace's channel from source into the chunk,
// segment by segment; samples of segments that are not stored are counted
// as skipped. Returns the samples compressed.
int32_t CopyToTraceBuffer(TraceRecord* t, const StimChannelRecord* a, const StimChannelRecord* da,
                          const uint8_t* source, float* destination, int32_t m, int32_t c, double factor,
                          double offset) {
  auto* d = const_cast<StimChannelRecord*>(da);
  const int32_t sweepNo = SweepCount();
  const int32_t segments = Entries_Tree(d);
  // p counts the trace's samples already used, both compressed and skipped, so it is the sample
  // position at which this chunk starts in the sweep.
  int32_t p = SamplesProcessed(t, c);
  int32_t s = 1;
  int32_t start = 0, length = 0;
  for (; s <= segments; ++s) {
    SegmentSamples_StimDecode(sweepNo, R.Sequence, d, s, start, length);
    // The search skips segments that earlier chunks have already used up.
    if (start + length > p) break;
  }
  int32_t total = 0;
  while (s <= segments) {
    SegmentSamples_StimDecode(sweepNo, R.Sequence, d, s, start, length);
    int32_t k = start + length - p;
    // When the last segment has less than one point left, k runs instead to the trace's total
    // sample count (points times c plus skipped samples).
    if (c > k && s == segments) k = t->DataPoints * c + SamplesSkipped(t) - p;
    k = std::min(k, m);
    // The double modulo keeps r in 0..c-1 even for negative k, because C++ % truncates toward
    // zero. Example: k -2 and c 3 give r 1 and k -3, which ends the loop.
    const int32_t r = ((k % c) + c) % c;
    k -= r;
    if (k < 0) break;
    // The zero is gathered from the raw samples whether or not the segment is stored, so a zero
    // segment that is not stored still yields the zero.
    ComputeAdcZeroChunkwise(t, a, da, s, p, k, source, factor, offset);
    int32_t produced = 0;
    if (SegmentStored_StimDecode(Segment_Stim(d, s)))
      produced = CompressChunk(a, source, destination, k, c, factor, offset);
    else
      AddSkipped(t, k);
    total += produced;
    // The lock-in reads this part where it was just stored: after the points
    // of the earlier chunks and of the earlier parts of this one.
    if (R.LockIn && R.Accumulating)
      Hook_ComputeChunk_LockInCalc(R.Sequence, s, TotPntsDone(t) + (total - produced) / c, k, t);
    destination += produced / c;
    // The source moves past all k samples, stored or skipped, while the destination moves only by
    // the points written.
    source += int64_t(R.BytesPerSample) * k;
    m -= k;
    p += k;
    ++s;
    // When k was cut short by m, m is now exactly r, fewer samples than one point. Example: m 10,
    // c 3 and a long segment give k 9 and r 1, and the one remaining sample stays in the ring for
    // the next pass.
    if (m <= r) break;
  }
  // Only stored points count as loaded. Skipped samples are recorded by AddSkipped instead.
  t->LoadedPoints += total / c;
  return total;
}

// The photometry traces of a channel, computed from the chunk in place.
void PhotoTraces(StimChannelRecord* a, TraceRecord* t, int32_t& n) {
  // n is read and updated by the hook, which computes the photometry traces in place in the
  // trace's chunk.
  Hook_ComputePhotoTraces_Photometry(R.Sequence, a, R.Series, R.Sweep, t, n, true);
}

int32_t SlotOfChannel(int32_t channel) {
  // Only the first AdcChannelCount entries of the list, at most 22, are searched. The result is -1
  // when the channel is missing or the list is null.
  const int32_t slots = std::min<int32_t>(R.Sequence->AdcChannelCount, 22);
  for (int32_t k = 0; k < slots; ++k)
    if (R.AdChannelList != nullptr && R.AdChannelList[k] == channel) return k;
  return -1;
}

// The trace's unprocessed samples as one readable run of count samples.
const uint8_t* RunStart(int32_t slot, const TraceRecord* t, int32_t c, int32_t count) {
  auto* ring = reinterpret_cast<uint8_t*>(AdcBufferAdr_ContAlloc(slot));
  if (ring == nullptr) return nullptr;
  // The run starts at the trace's own position in the ring, so traces with different compression
  // factors read from different places.
  const int32_t from = SourceOffset(t, c);
  const int32_t bps = R.BytesPerSample;
  if (from + count <= R.RingSamples) return ring + int64_t(bps) * from;
  // The run lies across the ring's end: its two parts are joined here.
  const int64_t first = int64_t(R.RingSamples - from) * bps;
  const int64_t bytes = int64_t(count) * bps;
  // The vector only ever grows and is shared by all traces. A returned copy stays valid only until
  // the next wrapped run, so ProcessAndStore uses it up before it turns to the next trace.
  if (int64_t(WrapCopy.size()) < bytes) WrapCopy.resize(size_t(bytes));
  std::copy(ring + int64_t(bps) * from, ring + int64_t(bps) * R.RingSamples, WrapCopy.data());
  std::copy(ring, ring + (bytes - first), WrapCopy.data() + first);
  return WrapCopy.data();
}

}  // namespace

bool ZeroAvailable(const TraceRecord* trace, int32_t compression) {
  // Without a valid zero there is nothing to wait for. Otherwise the zero counts as known once the
  // trace has processed more samples than ZeroSamples, the furthest end of any zero segment.
  if (!R.ZeroValid) return true;
  return SamplesProcessed(trace, compression) > R.ZeroSamples;
}

bool ProcessAndStore(bool& checkDue, bool& updateNow) {
  const int32_t samplesRead = R.SamplesReadRef != nullptr ? *R.SamplesReadRef : 0;
  const int32_t refPosition = PositionOf(R.RefTrace);
  // The sequence traces are walked in order, up to 32 of them, stopping at the first null entry.
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    TraceRecord* t = R.SeqTrace[position];
    StimChannelRecord* a = R.SeqAdSource[position];
    const StimChannelRecord* d = R.SeqDaSource[position];
    const int32_t tc = t->DisplayIndex;
    const int32_t c = Factor(position);
    int32_t n = 0;
    if (IsDelayedTrace(t) || (IsComputedTrace(t) && !Hook_IsLockInTrace_LockIn(t)) || Finished(t)) {
      // Traces that are not read here still get their chunk start, because SubtractZero and the
      // chunk-wise trace math read ChunkStart for every trace.
      R.ChunkStart[tc] = t->SampleBuffer + TargetOffset(t);
      if (!Hook_IsPhotoChannel_Photometry(a)) {
        // These traces report the reference trace's chunk count for this pass, or 0 when there is
        // no reference trace.
        R.ChunkPoints[tc] = refPosition >= 0 ? R.ChunkPoints[R.RefTrace->DisplayIndex] : 0;
        continue;
      }
      PhotoTraces(a, t, n);
      t->LoadedPoints += n;
      BreakOnData(a, t, R.ChunkStart[tc], n, checkDue, updateNow);
      CheckTraceYrange(t, R.ChunkStart[tc], n);
      ComputeTraceZeroChunkwise(t, a, d, R.ChunkStart[tc], n);
      StoreTraceChunk(t, R.ChunkStart[tc], n);
      R.ChunkPoints[tc] = n;
      continue;
    }
    // Only whole points are taken. Leftover samples stay in the ring, and SamplesWaiting keeps the
    // sweep open while a full point is still waiting.
    int32_t available = (samplesRead - SamplesProcessed(t, c)) / c;
    const int32_t start = TargetOffset(t);
    R.ChunkStart[tc] = t->SampleBuffer + start;
    const int32_t limit = DisplayLimit(t);
    const int32_t maxPoints = R.Paged ? R.MaxPageSamples / c : t->DataPoints;
    int32_t end = start + available;
    // When paged, the trace's buffer holds at most one page. Points beyond it are held back, and
    // TraceLimit makes the next Pass skip reading new samples until they are used.
    if (R.Paged && end > maxPoints) {
      if (start < maxPoints) {
        available = maxPoints - start;
        R.TraceLimit = true;
      } else {
        available = 0;
      }
      end = start + available;
    }
    if (end > limit) {
      // Example: start 990, 30 points available and a limit of 1000 give 10 points, with
      // TraceLimit set.
      if (start < limit) {
        available = limit - start;
        R.TraceLimit = true;
      } else {
        available = 0;
      }
    }
    if (available < 1) {
      R.ChunkPoints[tc] = 0;
      continue;
    }
    // Lock-in traces take nothing from the ring. Their points already lie at ChunkStart and are
    // only checked, ranged, zeroed and stored.
    if (Hook_IsLockInTrace_LockIn(t)) {
      BreakOnData(a, t, R.ChunkStart[tc], available, checkDue, updateNow);
      CheckTraceYrange(t, R.ChunkStart[tc], available);
      ComputeTraceZeroChunkwise(t, a, d, R.ChunkStart[tc], available);
      StoreTraceChunk(t, R.ChunkStart[tc], available);
      t->LoadedPoints += available;
      R.ChunkPoints[tc] = available;
      continue;
    }
    if (a->AdcMode < ModeAnalog_Stim || a->AdcMode > ModeDigitalBit_Stim) {
      R.ChunkPoints[tc] = 0;
      continue;
    }
    double factor = 1.0, offset = 0.0;
    // Digital modes keep factor 1 and offset 0 and look up list entry 16 instead of their own
    // channel.
    int32_t channel = 16;
    if (a->AdcMode == ModeAnalog_Stim) {
      AmplTrace_Kova5n amplTrace = stimrun::AmplTraceOf(t);
      FixupAdcFactor_Kova5n(amplTrace, a->AdcChannel, factor, offset, R.RealSamples);
      channel = a->AdcChannel;
    }
    const int32_t slot = SlotOfChannel(channel);
    if (slot < 0) {
      WriteAlertLine_TermIO("## AD-channel not found in input data! ##");
      // A missing slot or ring stops the whole pass, and RunPipeline skips the steps that follow.
      return false;
    }
    const int32_t samples = c * available;
    const uint8_t* source = RunStart(slot, t, c, samples);
    if (source == nullptr) {
      WriteAlertLine_TermIO("## AD-channel not found in input data! ##");
      return false;
    }
    // The division turns compressed samples into points. The AD zero was already gathered inside
    // the copy, so no point-based zero is taken here.
    n = CopyToTraceBuffer(t, a, d, source, R.ChunkStart[tc], samples, c, factor, offset) / c;
    if (Hook_IsPhotoChannel_Photometry(a)) PhotoTraces(a, t, n);
    BreakOnData(a, t, R.ChunkStart[tc], n, checkDue, updateNow);
    CheckTraceYrange(t, R.ChunkStart[tc], n);
    StoreTraceChunk(t, R.ChunkStart[tc], n);
    R.ChunkPoints[tc] = n;
  }
  // BreakOnData passes FirstPass to the amplifier check, so the flag is cleared only after every
  // trace has been checked once.
  R.FirstPass = false;
  if (Status() == StatusNext_StimBase && R.Sequence->BreakOnNext) R.Aborted = true;
  return true;
}

namespace {

// The operand resolver of chunk-wise trace math: an operand's chunk of the
// current pass.
bool ChunkOperandResolver(int32_t traceCount, SweepRecord* sweep, TraceRecord*& trace, float*& address,
                          int32_t& points, StringRef message) {
  auto* t = static_cast<TraceRecord*>(Hook_TraceCountToTrace_Display(sweep, traceCount));
  if (t == nullptr) {
    Assign_Strings(message, "Trace-");
    Integer_Decode(traceCount, message, 0);
    Concat_Strings(message, " not found");
    return false;
  }
  trace = t;
  // The address is null when the target's offset lies past the operand's display limit.
  address = R.MathOffset < DisplayLimit(t) ? t->SampleBuffer + R.MathOffset : nullptr;
  const TraceRecord* counted = IsComputedTrace(t) && R.RefTrace != nullptr ? R.RefTrace : t;
  // A computed operand uses the reference trace's chunk count. The target later takes R.MathPoints
  // from whichever operand was resolved last.
  R.MathPoints = R.ChunkPoints[TraceCountOf(counted)];
  points = R.MathPoints;
  return true;
}

}  // namespace

bool ProcessTraceMathChunkwise(bool& checkDue, bool& updateNow) {
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    TraceRecord* t = R.SeqTrace[position];
    if (!IsTraceMathTarget(position) || IsDelayedTrace(t)) continue;
    StimChannelRecord* a = R.SeqAdSource[position];
    R.MathPoints = 0;
    // All operands are read at the target's offset, so the target and its operands line up point
    // for point.
    R.MathOffset = TargetOffset(t);
    if (!Compute_TraceMath(a->BuildInstruction, ChunkOperandResolver, t->DisplayIndex, R.Sweep, R.FirstMathChunk,
                           Message_Continuous)) {
      WriteAlertLine_TermIO(Message_Continuous);
      return false;
    }
    const int32_t tc = t->DisplayIndex;
    t->LoadedPoints += R.MathPoints;
    R.ChunkStart[tc] = t->SampleBuffer + R.MathOffset;
    R.ChunkPoints[tc] = R.MathPoints;
    BreakOnData(a, t, R.ChunkStart[tc], R.MathPoints, checkDue, updateNow);
    CheckTraceYrange(t, R.ChunkStart[tc], R.MathPoints);
    ComputeTraceZeroChunkwise(t, a, R.SeqDaSource[position], R.ChunkStart[tc], R.MathPoints);
    StoreTraceChunk(t, R.ChunkStart[tc], R.MathPoints);
  }
  R.FirstMathChunk = false;
  return true;
}

bool ProcessTraceMathBlockwise() {
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    TraceRecord* t = R.SeqTrace[position];
    if (!IsTraceMathTarget(position) || !IsDelayedTrace(t)) continue;
    // The loaded count is set before the computation so that the target has room for its points.
    // On failure it is reset to 0 so that no points count as computed.
    t->LoadedPoints = std::min(t->DataPoints, R.FillPoints);
    if (!Compute_TraceMath(R.SeqAdSource[position]->BuildInstruction, Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs,
                           t->DisplayIndex, R.Sweep, true, Message_Continuous)) {
      t->LoadedPoints = 0;
      WriteAlertLine_TermIO(Message_Continuous);
      return false;
    }
    AddPoints(t, t->LoadedPoints);
  }
  return true;
}

bool ProcessImaging() {
  // Once reading has stopped, no more imaging chunks are taken.
  if (R.StopReading) return true;
  bool any = false;
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    if (!Hook_IsImagingChannel_Photometry(R.SeqAdSource[position])) continue;
    TraceRecord* t = R.SeqTrace[position];
    R.ChunkStart[t->DisplayIndex] = t->SampleBuffer + TargetOffset(t);
    any = true;
  }
  if (!any) return true;
  // The hook fills the chunk starts, indexed by display index, and returns one point count that
  // applies to every imaging trace.
  const int32_t n = Hook_ImagingProcessChunk_Photometry(R.ChunkStart, Entries_Continuous);
  if (n < 1) return true;
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    if (!Hook_IsImagingChannel_Photometry(R.SeqAdSource[position])) continue;
    TraceRecord* t = R.SeqTrace[position];
    CheckTraceYrange(t, R.ChunkStart[t->DisplayIndex], n);
    StoreTraceChunk(t, R.ChunkStart[t->DisplayIndex], n);
    t->LoadedPoints += n;
  }
  return true;
}

bool ProcessChripTraces() {
  // The result traces are filled after the sweep, into their own buffers:
  // as the delayed trace-math targets, they get their room there first (the
  // computation fills only traces that hold samples). A point the
  // computation leaves without a value is NaN.
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    TraceRecord* t = R.SeqTrace[position];
    if (!Hook_IsChirpTrace_Chirp(t) || t->SampleBuffer == nullptr) continue;
    t->FirstLoaded = 0;
    // The buffer's size in floats limits the points, and a trace without a buffer is skipped.
    t->LoadedPoints = std::min(t->DataPoints, std::max(0, t->BufferBytes / 4));
    std::fill(t->SampleBuffer, t->SampleBuffer + t->LoadedPoints, std::numeric_limits<float>::quiet_NaN());
  }
  const bool computed = Hook_ComputeSweep_Chirp(R.Series, R.Sweep, R.Sequence, false);
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    TraceRecord* t = R.SeqTrace[position];
    // The chirp traces' points are added whether or not the computation succeeded.
    if (Hook_IsChirpTrace_Chirp(t)) AddPoints(t, t->LoadedPoints);
  }
  return computed;
}

void SubtractZero() {
  if (!R.ZeroValid) return;
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    TraceRecord* t = R.SeqTrace[position];
    const int32_t tc = t->DisplayIndex;
    if (!ZeroAvailable(t, Factor(position))) {
      // Until the zero is known, the chunk's points are held as pending so they can be corrected
      // later.
      R.PendingZeroPoints[tc] += R.ChunkPoints[tc];
      continue;
    }
    if (Settings_Setup.SubtractZero && R.ChunkStart[tc] != nullptr) {
      float* buffer = t->SampleBuffer;
      const int32_t loaded = t->LoadedPoints;
      // The buffer is pointed back over the pending points so that one call corrects those points
      // and this chunk together. Example: 300 pending and a 100-point chunk give 400 points from
      // ChunkStart - 300. This needs the pending points to lie just before ChunkStart in the same
      // buffer.
      t->SampleBuffer = R.ChunkStart[tc] - R.PendingZeroPoints[tc];
      t->LoadedPoints = R.ChunkPoints[tc] + R.PendingZeroPoints[tc];
      SubtractZeroData_DataFile(t);
      t->SampleBuffer = buffer;
      t->LoadedPoints = loaded;
    }
    // Pending points are dropped even when zero subtraction is turned off in the setup.
    R.PendingZeroPoints[tc] = 0;
  }
}

bool HasValidZeroSegments(StimulationRecord* sequence) {
  // ZeroSamples is reset first, so a call that returns false early leaves it at 0 or at a partial
  // maximum.
  R.ZeroSamples = 0;
  if (sequence == nullptr) return false;
  bool any = false;
  const double interval = sequence->SampleInterval;
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
    StimChannelRecord* c = Channel_Stim(sequence, i);
    const int32_t z = c->ZeroOffsetSegment;
    if (c->AdcMode == ModeOff_Stim || z < 1) continue;
    StimChannelRecord* da = GetChannelDASource_StimDecode(c, sequence);
    // One channel whose DA source lacks the zero segment makes every zero invalid.
    if (da == nullptr || Segment_Stim(da, z) == nullptr) return false;
    for (int32_t j = 1; j < z; ++j)
      if (SegmentStored_StimDecode(Segment_Stim(da, j))) return false;
    StimSegmentRecord* zs = Segment_Stim(da, z);
    int32_t zeroEnd = 0, start = 0, length = 0;
    SegmentSamples_StimDecode(1, sequence, da, z, start, length);
    zeroEnd = start + length;
    // When the segment's duration changes from sweep to sweep, its latest end over all sweeps is
    // used.
    if (sequence->NumberSweeps > 1 && (zs->DeltaTFactor != 1.0 || zs->DeltaTIncrement != 0.0)) {
      for (int32_t n = 2; n <= sequence->NumberSweeps; ++n) {
        SegmentSamples_StimDecode(n, sequence, da, z, start, length);
        zeroEnd = std::max(zeroEnd, start + length);
      }
    }
    // A stored zero segment may end no later than Round(0.1 / interval) samples. Example: an
    // interval of 1e-4 allows 1000 samples.
    if (SegmentStored_StimDecode(zs) && interval > 0.0 && zeroEnd > Round_LongMath(0.1 / interval)) return false;
    R.ZeroSamples = std::max(R.ZeroSamples, zeroEnd);
    any = true;
  }
  // At least one zero segment must exist, and the furthest end must lie at or beyond sample 2.
  return any && R.ZeroSamples >= 2;
}

bool HasZeroSegments() {
  for (int32_t position = 0; position < 32 && R.SeqTrace[position] != nullptr; ++position) {
    const StimChannelRecord* a = R.SeqAdSource[position];
    // This only checks that a zero segment is set. It does none of the checks in
    // HasValidZeroSegments.
    if (a != nullptr && a->AdcMode != ModeOff_Stim && a->ZeroOffsetSegment > 0) return true;
  }
  return false;
}

}  // namespace continuous
