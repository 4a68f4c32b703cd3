// The read-out of a complete pulse: samples into the AD buffers, conversion
// and compression into the trace buffers, zero offsets, leak averaging and
// subtraction, computed traces, storing, and the outputs' end levels.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquisition/Continuous.h"
#include "acquisition/StimRunInternal.h"
#include "acquisition/TraceMath.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/VectorUt.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/TreeFiles.h"

namespace {

using stimrun::Channel;
using stimrun::Channels;
using stimrun::TraceAt;
using stimrun::Traces;

constexpr int32_t DigitalIn = 16;

struct CopyFlags {
  double factor = 1.0;
  double offset = 0.0;
  uint16_t mask = 0;
  bool add = false;        // accumulate into the trace buffer (leak pulses from the second on)
  bool checkDue = true;    // carried by the amplifier's data processing from trace to trace
  bool updateNow = false;
};

// The demo's data: each AD slot echoes the DA template of its slot, the
// current input scaled by the current range; a slot without a template reads zeros.
int32_t ReadDemoData(int32_t samples, double now) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  int32_t available = 0;
  bool running = true;
  bool timeout = false;
  stimrun::GetAvailableData(available, now, running, timeout);
  samples = std::max(std::min(samples, available + 0), int32_t(0));
  const int32_t adSlots = std::min(stimrun::AdSlots(), Slots_StimRun);
  const int32_t daSlots = std::min(stimrun::DaSlots(), Slots_StimRun);
  const int32_t scale = std::max(std::abs(EIS_GetCurrentRangeIndex_Amplifier(d.Series)), int32_t(1));
  const int32_t first = Hook_Running_Continuous() ? 0 : d.DemoSamples;
  for (int32_t s = 0; s < adSlots; ++s) {
    int16_t* target = d.AdBuffers[s];
    if (target == nullptr) continue;
    const int16_t* source = s < daSlots ? d.DaBuffers[s] : nullptr;
    if (source == nullptr) {
      std::fill(target, target + samples, int16_t(0));
      continue;
    }
    const int32_t from = std::min(first, std::max(d.SweepPoints - samples, int32_t(0)));
    if (d.AdChannels[s] == Settings_Setup.CurrentIn && Settings_Setup.CurrentIn >= 0) {
      for (int32_t i = 0; i < samples; ++i)
        target[i] = int16_t(std::clamp(int32_t(source[from + i]) * scale, -32768, 32767));
    } else {
      std::memcpy(target, source + from, size_t(samples) * sizeof(int16_t));
    }
  }
  if (!Hook_Running_Continuous()) d.DemoSamples += samples;
  return samples;
}

bool ReadPulsedData(int32_t& samples, double now) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  std::span<int16_t* const> buffers(AdcBufArray_ContAlloc(), MaxAdcBuffers_ContAlloc);
  if (!d.Demo) return ReadStimAndSample_StimRun(samples, true, buffers);
  if (Hook_IsAcquiring_GapFree()) return Hook_ReadSamples_GapFree(samples, buffers);
  samples = ReadDemoData(samples, now);
  return true;
}

int16_t* AdBufferOf(int32_t adc) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const int32_t slots = std::min(stimrun::AdSlots(), Slots_StimRun);
  for (int32_t s = 0; s < slots; ++s)
    if (d.AdChannels[s] == adc) return d.AdBuffers[s];
  return nullptr;
}

// Raw samples of one stretch compressed into REAL points. The channel's AD
// delay a (its compression skip) shifts the data earlier by a raw points; the
// end is padded with zeros. A mean over groups with a skip below the factor
// is a window instead: each point is the mean of the c - a samples from
// a + b on in its group, as the chunk-wise read takes it, as the stimulus
// generator times it and as photometry sets it (a W point is its segment
// after the dead time); a mean of the whole shifted group would mix two
// groups, a W1 point with the W2 light. Such windows all lie within the
// stretch, so no point is zeroed.
int32_t CopyAndCompress(const StimChannelRecord* channel, TraceRecord* trace, const int16_t* source, float* target,
                        int32_t raw, CopyFlags& f) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  const int32_t c = std::max(channel->CompressionFactor, int32_t(1));
  const int32_t a = channel->CompressionSkip;
  const int32_t b = channel->CompressionOffset;
  const int32_t n = raw / c;
  const bool mean = (channel->CompressionMode & CompressMean_Stim) != 0;
  const bool window = mean && a >= 1 && a < c && b <= 0 && a + b >= 0;
  const int32_t k = a >= 1 && !window ? (a + c - 1) / c : 0;
  const int32_t r = raw - k * c;
  const uint8_t format = d.Slow ? Real32_VectorUt : Int16_VectorUt;
  const int32_t sampleBytes = d.Slow ? 4 : 2;
  if (r >= c) {
    const auto* start = reinterpret_cast<const uint8_t*>(source) + int64_t(a + b) * sampleBytes;
    // The compression reads whole groups: the left-out end of a window's
    // last group lies past the stretch and is read as zeros, never from
    // beyond it.
    std::vector<uint8_t> padded;
    if (window && a + b > 0) {
      padded.assign(size_t(r) * size_t(sampleBytes), 0);
      std::memcpy(padded.data(), start, size_t(r - a - b) * size_t(sampleBytes));
      start = padded.data();
    }
    // Outside a window each group's point takes all c samples (the offset
    // as a leave-out would be negative and reach past the group).
    Compress_VectorUt(start, target, r, c, window ? a : 0, f.factor, f.offset, f.mask, format, f.add, !mean,
                      (channel->CompressionMode & CompressFilter_Stim) != 0);
    if (!f.add) {
      AmplTrace_Kova5n ampl = stimrun::AmplTraceOf(trace);
      ProcessData_Kova5n(stimrun::AmplChannelOf(channel), ampl, target, r / c, true, true, f.checkDue, f.updateNow);
    }
  }
  if (!f.add) {
    const int32_t from = std::max(r / c, int32_t(0));
    for (int32_t i = from; i < std::min(n, from + k); ++i) target[i] = 0.0f;
  }
  return n;
}

double SegmentSeconds(StimulationRecord* seq, StimChannelRecord* source, StimSegmentRecord* segment) {
  return SegmentDuration_StimDecode(AqDescr_StimRun.SweepNumber, seq, source, segment);
}

// The trace's zero offset from the raw samples of its channel's zero segment.
void ComputeUncompressedZeroOffset(const StimChannelRecord* channel, StimChannelRecord* source, TraceRecord* trace,
                                   const int16_t* samples, int32_t count, const CopyFlags& f, bool accumulate) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  const int32_t z = channel->ZeroOffsetSegment;
  if (z < 1 || z > Entries_Tree(source)) return;
  const double interval = seq->SampleInterval;
  double start = 0.0;
  for (int32_t k = 1; k < z; ++k) {
    auto* segment = static_cast<StimSegmentRecord*>(Get_Tree(source, k));
    if (d.LeakIndex > 0 && !SegmentStored_StimDecode(segment)) continue;
    start += SegmentSeconds(seq, source, segment);
  }
  auto* zero = static_cast<StimSegmentRecord*>(Get_Tree(source, z));
  if (d.LeakIndex > 0 && !SegmentStored_StimDecode(zero)) return;
  const double length = SegmentSeconds(seq, source, zero);
  double from;
  double span;
  if (z == seq->DataStartSegment && seq->DataStartTime > 0.5 * interval) {
    from = start + seq->DataStartTime;
    span = length - seq->DataStartTime;
  } else {
    from = start + 0.5 * length;
    span = 0.5 * length;
  }
  const int32_t first = int32_t(std::trunc(from / interval));
  int32_t n = int32_t(std::trunc(span / interval));
  if (first < 0 || n < 1) return;
  n = std::min(n, count - first);
  if (n < 1) return;
  double sum = 0.0;
  if (d.Slow) {
    const auto* reals = reinterpret_cast<const float*>(samples);
    for (int32_t i = 0; i < n; ++i) sum += reals[first + i];
  } else {
    for (int32_t i = 0; i < n; ++i) sum += samples[first + i];
  }
  const double value = sum / n * f.factor + f.offset;
  trace->ZeroOffset = accumulate ? trace->ZeroOffset + value : value;
}

int32_t RoundToInt(double x) { return int32_t(std::lround(x)); }

void CopyToTraceBuffer(TraceRecord* trace, int32_t position, const StimChannelRecord* channel, const int16_t* adBuffer,
                       int32_t samples, CopyFlags& f) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  StimChannelRecord* source = GetTraceDASource_StimDecode(trace, seq);
  if (source == nullptr) return;
  float* target = TrcBufferAdr_ContAlloc(position);
  if (target == nullptr) return;
  const double interval = seq->SampleInterval;
  const int32_t c = std::max(channel->CompressionFactor, int32_t(1));
  int32_t skip = RoundToInt(trace->XStart / interval);
  int32_t points = std::min(ChannelPoints_StimDecode(d.SweepNumber, seq, source, const_cast<StimChannelRecord*>(channel)),
                            samples / c);
  points = std::max(points, int32_t(0));
  // Room of the trace buffer, for data that would not fit it.
  points = std::min(points, AllocatedBytes_ContAlloc(position) / 4);
  const int32_t raw = points * c;
  const int32_t sampleBytes = d.Slow ? 2 : 1;  // in int16 units
  if (adBuffer != nullptr && points > 0) {
    if (channel->ZeroOffsetSegment > 0 && channel->AdcMode < ModeVirtual_Stim)
      ComputeUncompressedZeroOffset(channel, source, trace, adBuffer, samples, f, f.add);
    if (d.LeakIndex > 0 && seq->LeakCompMode == 1) {
      int16_t* compensation = GetHardLeakBuffer_StimGen();
      if (compensation == nullptr) return;
      for (int32_t i = 0; i < std::min(d.LeakPoints, samples); ++i) {
        const double v = (d.Slow ? reinterpret_cast<const float*>(adBuffer)[i] : adBuffer[i]) * f.factor + f.offset;
        const int32_t sum = (d.LeakIndex >= 2 ? compensation[i] : 0) + RoundToInt(v);
        compensation[i] = int16_t(std::clamp(sum, -32768, 32767));
      }
      d.HardLeakZero = trace->ZeroOffset;
    }
    if (d.MainPoints == d.LeakPoints || d.LeakIndex > 0) {
      if (d.LeakIndex > 0 && d.MainPoints != d.LeakPoints) {
        double notStoredBefore = 0.0;
        const double delay = DataDelay_StimDecode(d.SweepNumber, seq, notStoredBefore);
        double seconds = delay - notStoredBefore;
        auto* dataStart = static_cast<StimSegmentRecord*>(Get_Tree(source, seq->DataStartSegment));
        if (dataStart != nullptr && !SegmentStored_StimDecode(dataStart)) seconds -= seq->DataStartTime;
        skip = std::max(RoundToInt(seconds / interval), int32_t(0));
      }
      // Never past the samples read.
      const int32_t usable = std::min(raw, std::max(samples - skip, int32_t(0)) / c * c);
      points = CopyAndCompress(channel, trace, adBuffer + int64_t(skip) * sampleBytes, target, usable, f);
    } else {
      int32_t written = 0;
      int32_t pos = 0;
      int32_t carry = 0;
      for (int32_t k = 1; k <= Entries_Tree(source); ++k) {
        auto* segment = static_cast<StimSegmentRecord*>(Get_Tree(source, k));
        if (!SegmentInTemplate_StimDecode(d.SweepNumber, seq, segment)) continue;
        const int32_t own = RoundToInt(SegmentSeconds(seq, source, segment) / interval);
        if (SegmentStored_StimDecode(segment)) {
          int32_t total = own + carry;
          int32_t use = total;
          if (c > 1) {
            use = total - total % c;
            carry = total % c;
          }
          const int32_t from = pos - (total - own);
          if (from >= skip && use > 0 && from + use <= samples && written + use / c <= points) {
            CopyFlags g = f;
            written += CopyAndCompress(channel, trace, adBuffer + int64_t(from) * sampleBytes, target + written, use, g);
          }
        }
        pos += own;
      }
      points = written;
    }
  } else if (adBuffer == nullptr) {
    std::fill(target, target + points, 0.0f);
  }
  trace->SampleBuffer = target;
  trace->SampleHeap = nullptr;
  trace->BufferBytes = AllocatedBytes_ContAlloc(position);
  trace->DataPoints = points;
  trace->LoadedPoints = points;
  trace->FirstLoaded = 0;
}

bool AdcToTraceBuffer(int32_t samples) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  CopyFlags carried;
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) {
    TraceRecord* t = TraceAt(d.Sweep, p);
    StimChannelRecord* c = GetTraceADSource_StimDecode(t, seq);
    if (c == nullptr || c->AdcMode == ModeOff_Stim) continue;
    const bool leakTrace = (t->DataKind & LeakTrace_Pulsed) != 0;
    CopyFlags f;
    f.checkDue = carried.checkDue;
    f.updateNow = carried.updateNow;
    bool inverted = false;
    if (d.LeakIndex > 0) {
      if (!leakTrace) continue;
      if (t->LeakTraces >= 1 && t->LeakTraces != d.LeakIndex) continue;
      f.add = t->LeakTraces < 1 && d.LeakIndex >= 2;
      StimChannelRecord* daSource = GetTraceDASource_StimDecode(t, seq);
      inverted = daSource != nullptr && stimrun::InvertedLeak(daSource);
    } else if (leakTrace) {
      continue;
    }
    const int16_t* buffer = nullptr;
    if (c->AdcMode == ModeAnalog_Stim) {
      AmplTrace_Kova5n ampl = stimrun::AmplTraceOf(t);
      FixupAdcFactor_Kova5n(ampl, c->AdcChannel, f.factor, f.offset, d.Slow);
      stimrun::FromAmplTrace(ampl, t);
      HardLeakComp_GetScaleFactor_Amplifier(f.factor);
      if (inverted) f.factor = -f.factor;
    } else if (c->AdcMode == ModeDigitalBit_Stim) {
      f.mask = uint16_t(1u << (uint32_t(c->AdcChannel) % 32u));
    } else if (c->AdcMode == ModeDigitalPort_Stim) {
      f.mask = Settings_Setup.ADBoard != 0 ? 0xFFFF : 0x3FFF;
    }
    if (c->AdcMode != ModeVirtual_Stim) {
      buffer = AdBufferOf(c->AdcMode == ModeAnalog_Stim ? c->AdcChannel : DigitalIn);
      if (buffer == nullptr) {
        WriteAlertLine_TermIO(ConstStringRef("AD-channel not found in input data!"));
        return false;
      }
    }
    CopyToTraceBuffer(t, p, c, buffer, samples, f);
    carried.checkDue = f.checkDue;
    carried.updateNow = f.updateNow;
  }
  return true;
}

void AverageLeaks() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  const int32_t leaks = std::max(seq->NumberLeaks, int32_t(1));
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) {
    TraceRecord* t = TraceAt(d.Sweep, p);
    if ((t->DataKind & LeakTrace_Pulsed) == 0 || t->LeakTraces != 0 || t->SampleBuffer == nullptr) continue;
    StimChannelRecord* source = GetTraceDASource_StimDecode(t, seq);
    if (source == nullptr) continue;
    const double s = source->LeakSize;
    const double factor = s != 0.0 ? 1.0 / (s * leaks) : 1.0 / leaks;
    const double zero = t->ZeroOffset;
    for (int32_t i = 0; i < t->LoadedPoints; ++i) t->SampleBuffer[i] = float((t->SampleBuffer[i] - zero) * factor);
    t->ZeroOffset = 0.0;
  }
}

bool SubtractLeaks() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  if (seq->LeakCompMode == 1) return true;
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) {
    TraceRecord* t = TraceAt(d.Sweep, p);
    if (t->LeakCount < 1 || (t->DataKind & LeakTrace_Pulsed) != 0) continue;
    TraceRecord* leak = nullptr;
    if (!Hook_GetLeakTrace_Display(d.Sweep, t, leak) || leak == nullptr) {
      WriteAlertLine_TermIO(ConstStringRef("leak trace missing!"));
      return false;
    }
    if (t->SampleBuffer != nullptr && leak->SampleBuffer != nullptr) {
      const int32_t n = std::min(t->LoadedPoints, leak->LoadedPoints);
      for (int32_t i = 0; i < n; ++i) t->SampleBuffer[i] -= leak->SampleBuffer[i];
    }
    StimChannelRecord* c = GetTraceADSource_StimDecode(t, seq);
    if (c == nullptr || c->LeakStoreMode == 3) t->LeakCount = 0;
  }
  return true;
}

void UndoLeakSubtraction() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) {
    TraceRecord* t = TraceAt(d.Sweep, p);
    if (t->LeakCount < 1 || (t->DataKind & LeakTrace_Pulsed) != 0) continue;
    TraceRecord* leak = nullptr;
    if (!Hook_GetLeakTrace_Display(d.Sweep, t, leak) || leak == nullptr) continue;
    if (t->SampleBuffer == nullptr || leak->SampleBuffer == nullptr) continue;
    const int32_t n = std::min(t->LoadedPoints, leak->LoadedPoints);
    for (int32_t i = 0; i < n; ++i) t->SampleBuffer[i] += leak->SampleBuffer[i];
  }
}

void ComputeTraceMath() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  std::vector<TraceRecord*> order;
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) order.push_back(TraceAt(d.Sweep, p));
  std::stable_sort(order.begin(), order.end(),
                   [](const TraceRecord* a, const TraceRecord* b) { return a->TraceCount < b->TraceCount; });
  for (TraceRecord* t : order) {
    StimChannelRecord* c = GetTraceADSource_StimDecode(t, seq);
    if (c != nullptr && c->PhotoKind >= 1 && c->PhotoKind <= 5) {
      // Over all the trace's points: a W trace loses its background on each,
      // a ratio or calcium trace is computed over those W1 and W2 both have
      // and keeps that many.
      int32_t count = t->DataPoints;
      Hook_ComputePhotoTraces_Photometry(seq, c, d.Series, d.Sweep, t, count, true);
      count = std::clamp(count, int32_t(0), t->DataPoints);
      t->DataPoints = count;
      t->LoadedPoints = std::min(t->LoadedPoints, count);
    }
    if ((t->DataKind & ComputedTrace_Pulsed) != 0 && c != nullptr && c->BuildInstruction[0] != 0) {
      char message[128] = "";
      if (!Compute_TraceMath(stimrun::In(c->BuildInstruction), Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs, t->DisplayIndex, d.Sweep, true,
                                  stimrun::Out(message)))
        WriteAlertLine_TermIO(stimrun::In(message));
    }
    if (c == nullptr || !Hook_IsLockInChannel_LockIn(c))
      if (t->SampleBuffer != nullptr) GetTraceYrange_DataFile(t, t->SampleBuffer, t->LoadedPoints);
  }
}

void ComputeVirtualZeroOffset() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) {
    TraceRecord* t = TraceAt(d.Sweep, p);
    if (t->SourceKind != ModeVirtual_Stim) continue;
    StimChannelRecord* c = GetTraceADSource_StimDecode(t, d.FileStim);
    if (c == nullptr || Hook_IsLockInChannel_LockIn(c) || Hook_IsChirpChannel_Chirp(c)) continue;
    ComputeZeroData_VectorUt(d.Sweep, t, d.FileStim, c->ZeroOffsetSegment, 0.5, 1.0);
  }
}

// A trace that cannot be written stops the series: the alert names it, and the
// sweep is given up whole (the end of the series removes it and puts the
// write position back), so tree and file stay consistent.
bool StoreTraces() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  TreeHandle& h = State_StimBase.Trees;
  if (!h.DataFile.open || !h.ReadWrite) return true;
  int32_t keepPosition = -1;
  const bool seriesStored = d.Stored;
  if (!seriesStored) keepPosition = h.WritePosition;
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) {
    TraceRecord* t = TraceAt(d.Sweep, p);
    if (keepPosition < 0 && !GetStore_Tree(t)) keepPosition = h.WritePosition;
    float* own = t->SampleBuffer;
    float* averaged = Hook_StoreAveraged_TraceBuffer(t);
    if (averaged != nullptr) t->SampleBuffer = averaged;
    // A trace without samples (a pulse that timed out empty) writes nothing.
    bool written = true;
    if (t->LoadedPoints > 0)
      written = t->SampleBuffer != nullptr && StoreTrace_DataFile(t, 0, true, true);
    else
      t->FileOffset = h.WritePosition;
    t->SampleBuffer = own;
    if (!written) {
      WriteAlertLine_TermIO(ConstStringRef("Storing traces failed."));
      char text[160];
      std::snprintf(text, sizeof text, "Trace \"%s\" (sweep %d) could not be written; the series is stopped.",
                    t->Label, d.Sweep->SweepCount);
      OK_Alert(ConstStringRef(text, int32_t(sizeof text) - 1));
      void* record = t;
      Delete_Tree(h.DataTree, record);
      d.SweepRead = false;
      stimrun::PressBreak();
      return false;
    }
  }
  if (keepPosition >= 0) h.WritePosition = keepPosition;
  FlushSweep_StimRun();
  return true;
}

void GetFlush() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  bool asked = false;
  bool someNotStored = false;
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) {
    TraceRecord* t = TraceAt(d.Sweep, p);
    StimChannelRecord* c = GetTraceADSource_StimDecode(t, d.FileStim);
    if (c != nullptr && Hook_GetFlush_TraceMath(stimrun::In(c->BuildInstruction))) asked = true;
    if (!GetStore_Tree(t)) someNotStored = true;
  }
  if (!asked || !someNotStored) return;
  for (int32_t p = Traces(d.Sweep); p >= 1; --p) {
    TraceRecord* t = TraceAt(d.Sweep, p);
    if (GetStore_Tree(t)) continue;
    DeallocateTrace_DataFile(t);
    void* record = t;
    Delete_Tree(State_StimBase.Trees.DataTree, record);
  }
  stimrun::ResetTreeSelection();
}

void SetEndPotential() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  const bool gapFree = Hook_IsAcquiring_GapFree();
  const bool enabled = EnableBrio_Amplifier;
  if (gapFree) EnableBrio_Amplifier = false;
  bool setDigital = false;
  bool resetDigital = false;
  uint16_t word = 0;
  for (int32_t i = 1; i <= Channels(seq); ++i) {
    StimChannelRecord* c = Channel(seq, i);
    const bool digital = c->DacMode == ModeDigitalPort_Stim || c->DacMode == ModeDigitalBit_Stim;
    if (c->SetLastSegAmpl) {
      if (c->DacMode == ModeAnalog_Stim && c->DacChannel >= 0 && c->DacChannel < Slots_StimGen)
        SetLastSegAmpl_Kova5n(stimrun::AmplChannelOf(c), LastAmplitudes_StimGen[c->DacChannel], c->DacChannel);
      else if (digital) {
        setDigital = true;
        word = uint16_t(int32_t(std::trunc(LastAmplitudes_StimGen[8])));
      }
    } else {
      const int32_t last = Entries_Tree(c);
      auto* segment = last > 0 ? static_cast<StimSegmentRecord*>(Get_Tree(c, last)) : nullptr;
      if (segment != nullptr && segment->SegmentClass == Continuous_Stim) {
        if (c->DacMode == ModeAnalog_Stim)
          stimrun::ResetDac(c->DacChannel);
        else if (digital)
          resetDigital = true;
      }
    }
  }
  if (setDigital)
    Hook_UpdateDigitals_IOControls(word);
  else if (resetDigital)
    Hook_ResetDigs_IOControls();
  if (gapFree) EnableBrio_Amplifier = enabled;
}

// A trace's flags set anew; one its sweep's tree file holds already (a
// chunk-wise sweep is stored as it completes, before its overload is known)
// is marked to be written again.
void SetTraceFlags(TraceRecord* trace, uint16_t flags) {
  if (trace->DataKind == flags) return;
  trace->DataKind = flags;
  MarkChanged_TreeFiles(trace);
}

// A chirp or lock-in result trace names its parent's channel as its LINK.
// The results of a sweep computed as it completed (a continuous one) were
// made before its current traces got their overload flag; they carry it
// now, as the results computed from a flagged trace do.
void CarryOverloadToResults(SweepRecord* sweep) {
  for (int32_t p = 1; p <= Traces(sweep); ++p) {
    TraceRecord* result = TraceAt(sweep, p);
    if (!Hook_IsChirpTrace_Chirp(result) && !Hook_IsLockInTrace_LockIn(result)) continue;
    for (int32_t q = 1; q <= Traces(sweep); ++q) {
      const TraceRecord* parent = TraceAt(sweep, q);
      if ((parent->DataKind & (ComputedTrace_Pulsed | LeakTrace_Pulsed)) == 0 &&
          (parent->DataKind & Overloaded_Pulsed) != 0 && parent->ADChannel == result->DAChannel)
        SetTraceFlags(result, result->DataKind | Overloaded_Pulsed);
    }
  }
}

}  // namespace

namespace stimrun {

void UpdateAmplifierSettings() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (Hook_IsAcquiring_GapFree()) {
    SetEndPotential();
    return;
  }
  if (BrioIsBusy()) Halt_Brio();
  SetEndPotential();
  std::vector<AmplTrace_Kova5n> traces;
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) traces.push_back(AmplTraceOf(TraceAt(d.Sweep, p)));
  FixupClipping_Kova5n(traces.data(), int32_t(traces.size()));
  for (int32_t p = 1; p <= Traces(d.Sweep); ++p) SetTraceFlags(TraceAt(d.Sweep, p), traces[size_t(p - 1)].Flags);
  CarryOverloadToResults(d.Sweep);
  if (d.SwitchSegment >= 1)
    SetMode_Amplifier(3);
  else if (d.SwitchSegment < 0)
    SetMode_Amplifier(4);
}

namespace {

bool ReadOut(bool last, double now) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  ResetState();
  if (Hook_Stored_Continuous()) {
    UpdateAmplifierSettings();
    // Its chirps were computed as it completed, before its traces got their
    // overload flag.
    if (d.HasChirp) Hook_NoteOverload_Chirp(d.Series, d.Sweep, d.FileStim);
    if (d.HasLockIn && d.Series != nullptr) Hook_StoreValues_LockIn(d.Series, d.FileStim);
    return Hook_ReadExternalTraces_StelCommIO(d.Series, d.Sweep, d.FileStim, true);
  }
  int32_t samples = d.SweepPoints - AfterStimPoints_StimGen;
  if (BreakPending()) {
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    GetAvailableData(available, now, running, timeout);
    if (available < samples) {
      // Broken off before its first sample, a pulse has nothing to keep: it
      // would be stored as traces without samples.
      if (!Settings_Setup.BreakStore || available < 1) {
        d.SweepRead = false;
        return false;
      }
      d.SweepPoints = available;
      samples = available;
    }
  }
  if (d.ReadTimeout) {
    // Read with the samples that arrived before the interface gave up.
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    if (GetAvailableData(available, now, running, timeout)) samples = std::clamp(available, int32_t(0), samples);
    d.SweepPoints = samples + AfterStimPoints_StimGen;
  }
  if (!ReadPulsedData(samples, now)) {
    if (!d.Demo) InterfaceError();
    return false;
  }
  UpdateAmplifierSettings();
  if (!AdcToTraceBuffer(samples)) return false;
  if (last) {
    if (d.HasLockIn) Hook_ComputeSweep_LockIn(d.Series, d.Sweep, d.FileStim);
    if (d.HasChirp) Hook_ComputeSweep_Chirp(d.Series, d.Sweep, d.FileStim, false);
    AverageLeaks();
    if (!SubtractLeaks()) return false;
    if (d.HasLockIn) Hook_StoreValues_LockIn(d.Series, d.FileStim);
    if (!Hook_ReadExternalTraces_StelCommIO(d.Series, d.Sweep, d.FileStim, false)) return false;
    bool imaging = false;
    for (int32_t i = 1; i <= Channels(d.FileStim); ++i) imaging = imaging || Channel(d.FileStim, i)->PhotoKind >= 11;
    if (imaging && !Hook_ImagingProcessData_Photometry(true)) return false;
    ComputeTraceMath();
    ComputeVirtualZeroOffset();
    if (!StoreTraces()) return false;
    if (!Settings_Setup.SubtractLeak) UndoLeakSubtraction();
    for (int32_t p = 1; p <= Traces(d.Sweep); ++p)
      if (!ApplySettingsToTrace_DataFile(d.Sweep, TraceAt(d.Sweep, p))) return false;
    if (!d.Interactive) RmembFromTestSeq_Amplifier();
    GetFlush();
  }
  Hook_FinishedAverage_TraceBuffer();
  return true;
}

}  // namespace

bool StopSweep(bool last, double now) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolStim == nullptr || d.Sweep == nullptr) return false;
  d.SweepRead = last;
  if (ReadOut(last, now)) return true;
  // A pulse that could not be read, converted or stored leaves no trace
  // records without their samples: the end of the series removes the sweep.
  d.SweepRead = false;
  return false;
}

}  // namespace stimrun

bool ReadStimAndSample_StimRun(int32_t samples, bool last, std::span<int16_t* const> buffers) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (samples >= 1) {
    if (d.Slow) {
      const int32_t slots = std::min(stimrun::AdSlots(), SlowSlots_StimRun);
      for (int32_t s = 0; s < slots && s < int32_t(buffers.size()); ++s)
        if (buffers[size_t(s)] != nullptr) std::memcpy(buffers[size_t(s)], &d.SlowValues[s], sizeof(float));
    } else if (!d.Immediate) {
      const bool read = Hook_IsAcquiring_GapFree() ? Hook_ReadSamples_GapFree(samples, buffers)
                                                   : ReadStimAndSample_Brio(stimrun::AdSlots(), samples, last, buffers);
      if (!read) return false;
    }
  } else if (last) {
    Halt_StimRun();
  }
  if (last) AqRunning_StimRun = false;
  d.Immediate = false;
  return true;
}

namespace {

// Seconds of a running series the tree files may fall behind its samples.
constexpr double TreesLag = 2.0;
// When the running series' sweeps were last written to the tree files.
double TreesWritten = 0.0;

// A gap-free or chunk-wise series may run for hours: whatever "Write Trees"
// says, except "After Update File", the tree files take the sweeps recorded
// every couple of seconds, so that a crash or a kill loses the last seconds
// rather than the series, and in a new set every sweep. Counted from the
// series' start, a series shorter than that is written at its end only; but
// a new set has no tree files at all until its first write, and a set
// without them cannot be opened: its trees are written with its first sweep.
void KeepTreesWithSamples() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!d.Stored || Settings_Setup.FileFlush == 0 || d.Series == nullptr) return;
  const double now = GetTime_RealTime();
  // A time base moved back (resynchronised) makes the last write lie ahead.
  const double since = TreesWritten > now ? d.Series->Time : std::max(TreesWritten, d.Series->Time);
  if (now - since < TreesLag && !FirstWrite_FileIO(d.Group, d.Series)) return;
  AppendRecorded_FileIO(d.Group, d.Series);
  TreesWritten = now;
}

}  // namespace

void FlushSweep_StimRun() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.Stored && Settings_Setup.FileFlush == 2 && d.Sweep != nullptr && d.FileStim != nullptr &&
      d.Sweep->SweepCount < d.FileStim->NumberSweeps && d.ProbeCount < 2 && d.ProbeSeriesCount < 2)
    AppendRecorded_FileIO(d.Group, d.Series);
  else
    KeepTreesWithSamples();
}
