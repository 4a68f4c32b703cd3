// Loading traces as the user wants to see them: stored traces carry the
// online leak subtraction and nothing else, so the display corrections of the
// configuration (leak added back, zero offset, reference series, Gaussian
// filter, trace buffer) are applied here on every load.
#include <algorithm>
#include <cstring>

#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TempBuffer.h"
#include "runtime/Filter.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// A trace whose entry number in its sweep is above this is refused by the corrected loads.
constexpr int32_t MaxTraces = 32;
// DigBandwidth is indexed 0..36 by the scale index.
constexpr int32_t LastScaleIndex = 36;
// DrawKind is indexed 0..32 by the display index in the reference subtraction.
constexpr int32_t LastRefIndex = 32;
// The DrawKind bit that turns on reference-series subtraction for a display index.
constexpr uint16_t RefSubtractionBit = 1u << 10;

// Linear search; the first trace whose TraceCount equals id, or nullptr.
TraceRecord* TraceWithID(void* sweep, int32_t id) {
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    if (trace->TraceCount == id) return trace;
  }
  return nullptr;
}

// A main trace names its leak trace by its ID.
bool DefaultLeakTrace(void* sweep, TraceRecord* trace, TraceRecord*& leak) {
  // The main trace's LeakCount holds its leak trace's TraceCount. A found trace counts only if it
  // carries the LeakTrace_Pulsed flag.
  leak = sweep == nullptr || trace == nullptr ? nullptr : TraceWithID(sweep, trace->LeakCount);
  if (leak != nullptr && (leak->DataKind & LeakTrace_Pulsed) == 0) leak = nullptr;
  return leak != nullptr;
}

// A leak trace is scaled as its main trace.
int32_t DefaultScaleIndex(TraceRecord* trace) {
  // For a leak trace the link runs the other way: its LeakCount names its main trace, whose
  // DisplayIndex it uses. Without a main trace it keeps its own index.
  if ((trace->DataKind & LeakTrace_Pulsed) != 0) {
    TraceRecord* main = TraceWithID(GetParent_Tree(trace), trace->LeakCount);
    if (main != nullptr) return main->DisplayIndex;
  }
  return trace->DisplayIndex;
}

int32_t NoTBufferCorrection(int32_t) { return 0; }

void NoTraceSubtraction(TraceRecord*, int32_t) {}

// Nothing is done when the user keeps the subtraction (SubtractLeak), when the trace has no leak
// traces, or when it is a leak trace itself. Otherwise the leak trace is loaded over the same
// range into display slot 0, with its zero offset removed, and added back. Only the shorter of the
// two loaded lengths is added.
void UndoLeakSubtraction(void* sweep, TraceRecord* trace, bool& ok) {
  ok = true;
  if (Settings_Setup.SubtractLeak || trace->LeakTraces < 1 || trace->LeakCount < 1 ||
      (trace->DataKind & LeakTrace_Pulsed) != 0)
    return;
  TraceRecord* leak = nullptr;
  if (!Hook_GetLeakTrace_Display(sweep, trace, leak) || leak == nullptr) {
    ok = false;
    return;
  }
  float* samples = nullptr;
  if (!LoadTempTrace_DataFile(sweep, leak, 0, samples, trace->LoadedPoints, trace->FirstLoaded, true, true)) {
    ok = false;
    return;
  }
  const int32_t n = std::min(trace->LoadedPoints, leak->LoadedPoints);
  Add_VectorReal(trace->SampleBuffer, samples, trace->SampleBuffer, n);
}

bool LoadLeakCorrectedTrace(void* sweep, TraceRecord* trace, BufferDescriptor* heap, int32_t count, int32_t first,
                            bool allocate, bool showErrors) {
  // Checked before any I/O, so a refused trace is left unloaded.
  if (GetEntry_Tree(trace) > MaxTraces) {
    WriteAlertLine_TermIO("LoadTrace - trace > max. traces.");
    return false;
  }
  if (!LoadRawTrace_DataFile(sweep, trace, heap, count, first, allocate, showErrors)) return false;
  bool ok = true;
  UndoLeakSubtraction(sweep, trace, ok);
  return ok;
}

bool SubtractReferenceTrace(void* sweep, TraceRecord* trace) {
  if (trace == nullptr) return false;
  TreeHandle& h = State_StimBase.Trees;
  if (h.RefSeries == nullptr) {
    WriteAlertLine_TermIO("No Reference Series selected to be subtracted!");
    return false;
  }
  const int32_t index = trace->DisplayIndex;
  // A disabled display index needs no subtraction, so it returns success; so does a partial load
  // (FirstLoaded not 0).
  if (index < 0 || index > LastRefIndex || (Settings_Setup.DrawKind[index] & RefSubtractionBit) == 0 ||
      trace->FirstLoaded != 0)
    return true;
  const int32_t sweepCount = static_cast<SweepRecord*>(sweep)->SweepCount;
  void* refSweep = nullptr;
  // The reference sweep is matched by SweepCount and its trace by DisplayIndex; the first match
  // wins.
  for (int32_t w = 1; w <= Entries_Tree(h.RefSeries) && refSweep == nullptr; ++w) {
    void* candidate = Get_Tree(h.RefSeries, w);
    if (static_cast<SweepRecord*>(candidate)->SweepCount == sweepCount) refSweep = candidate;
  }
  if (refSweep == nullptr) {
    WriteAlertLine_TermIO("Corresponding sweep in Reference Series not found!");
    return false;
  }
  TraceRecord* ref = nullptr;
  for (int32_t t = 1; t <= Entries_Tree(refSweep) && ref == nullptr; ++t) {
    auto* candidate = static_cast<TraceRecord*>(Get_Tree(refSweep, t));
    if (candidate->DisplayIndex == index) ref = candidate;
  }
  if (ref == nullptr) {
    WriteAlertLine_TermIO("Corresponding Trace in Reference Series not found!");
    return false;
  }
  void* area = nullptr;
  int32_t bytes = 0;
  bool hadIt = false;
  if (!Get_TempBuffer(ref, 1, area, bytes, hadIt)) return false;
  // The reference trace borrows the area for this load only.
  float* const savedBuffer = ref->SampleBuffer;
  BufferDescriptor* const savedHeap = ref->SampleHeap;
  const int32_t savedBytes = ref->BufferBytes;
  ref->SampleBuffer = static_cast<float*>(area);
  ref->SampleHeap = nullptr;
  ref->BufferBytes = bytes;
  // The reference is leak-corrected only: no zero offset, filter or trace buffer is applied to it.
  // The saved fields are restored even when the load fails.
  const bool loaded = LoadLeakCorrectedTrace(refSweep, ref, nullptr, ref->DataPoints, 0, false, true);
  const int32_t refPoints = ref->LoadedPoints;
  ref->SampleBuffer = savedBuffer;
  ref->SampleHeap = savedHeap;
  ref->BufferBytes = savedBytes;
  if (!loaded) return false;
  if (refPoints != trace->LoadedPoints) {
    WriteAlertLine_TermIO("Traces are not of equal length!");
    return false;
  }
  // Subtracts in place over refPoints samples, which equals the trace's loaded length by the test
  // above.
  Subtract_VectorReal(trace->SampleBuffer, static_cast<const float*>(area), trace->SampleBuffer, refPoints);
  return true;
}

void SubtractTraceBuffer(TraceRecord* trace) {
  // The hook answers with a 1-based buffer number, 0 meaning none; the subtraction is given the
  // 0-based number.
  const int32_t index = Hook_TBufferCorrIndex_TraceProperty(trace->DisplayIndex);
  if (index > 0) Hook_TraceSubtraction_TraceBuffer(trace, index - 1);
}

}  // namespace

// Defaults that work on the data tree alone; the display and trace-buffer layers install their
// own.
GetLeakTraceProc_DataFile Hook_GetLeakTrace_Display = DefaultLeakTrace;
ScaleIndexProc_DataFile Hook_GetScaleIndex_Display = DefaultScaleIndex;
TBufferCorrIndexProc_DataFile Hook_TBufferCorrIndex_TraceProperty = NoTBufferCorrection;
TraceSubtractionProc_DataFile Hook_TraceSubtraction_TraceBuffer = NoTraceSubtraction;

bool LoadTrace_DataFile(void* sweep, TraceRecord* trace, BufferDescriptor* heap, int32_t count, int32_t first,
                        bool allocate, bool showErrors) {
  if (trace == nullptr) {
    WriteAlertLine_TermIO("Trace is NIL.");
    return false;
  }
  if (!LoadLeakCorrectedTrace(sweep, trace, heap, count, first, allocate, showErrors)) return false;
  return ApplySettingsToTrace_DataFile(sweep, trace);
}

// The order is zero offset, reference series, filter, then trace buffer. Only a failed reference
// subtraction ends the load with FALSE; the filter's result is ignored.
bool ApplySettingsToTrace_DataFile(void* sweep, TraceRecord* trace) {
  if (trace == nullptr) return false;
  SubtractZeroData_DataFile(trace);
  if (Settings_Setup.SubRefSeries && !SubtractReferenceTrace(sweep, trace)) return false;
  ApplyFilterToTrace_DataFile(trace);
  if (Settings_Setup.SubTBuffers) SubtractTraceBuffer(trace);
  return true;
}

void SubtractZeroData_DataFile(TraceRecord* trace) {
  if (trace == nullptr || !Settings_Setup.SubtractZero || trace->ZeroOffset == 0.0 || trace->SampleBuffer == nullptr)
    return;
  // Removes the zero offset from every loaded sample.
  Offset_VectorReal(trace->SampleBuffer, trace->SampleBuffer, trace->LoadedPoints, -trace->ZeroOffset);
}

bool ApplyFilterToTrace_DataFile(TraceRecord* trace) {
  if (trace == nullptr) return false;
  const int32_t index = Hook_GetScaleIndex_Display(trace);
  if (index < 0 || index > LastScaleIndex) return true;
  const double bandwidth = Settings_Setup.DigBandwidth[index];
  if (bandwidth <= 0.0 || trace->SampleBuffer == nullptr || trace->LoadedPoints < 1) return true;
  // The corner is a fraction of the sample rate. Example: XInterval 1e-4 s and a bandwidth of 1000
  // Hz give 0.1.
  return ApplyFilterToBuffer_DataFile(trace->SampleBuffer, trace->SampleBuffer, trace->LoadedPoints,
                                      trace->XInterval * bandwidth);
}

// c is the number of copied samples at each end. Example: n = 1000 and c = 20 give width 1040 and
// need 4160 bytes. For n = 10 and c = 20, width is 50, and need doubles to 400 bytes, because the
// filter's output goes into a second area after the work area.
bool ApplyFilterToBuffer_DataFile(const float* source, float* destination, int32_t n, double corner) {
  if (source == nullptr || destination == nullptr || n < 1 || !(corner > 0.0)) return false;
  const int32_t c = SetGaussFilter_Filter(corner, 0.0, false);
  // The work area: c copies of the first sample, the samples, c copies of
  // the last, so that the filter sees the trace continued at both ends. A
  // trace shorter than the filter is filtered whole, the middle kept.
  const int64_t width = int64_t(n) + 2 * c;
  const int64_t need = (c > n ? 2 * width : width) * 4;
  if (State_StimBase.ScratchVector == nullptr || need > State_StimBase.ScratchSize) {
    WriteAlertLine_TermIO("Error: Trace too long for scratch vector.");
    return false;
  }
  auto* work = static_cast<float*>(State_StimBase.ScratchVector);
  // memmove, because source may itself lie in the scratch vector.
  std::memmove(work + c, source, size_t(n) * 4);
  std::fill(work, work + c, work[c]);
  std::fill(work + c + n, work + width, work[c + n - 1]);
  bool done;
  if (c <= n) {
    // The filter starts at the first real sample, with the padding on both sides of it.
    FilterParameters_Filter.ReadBeforeStart = true;
    done = Real_Filter(work + c, destination, n);
  } else {
    float* out = work + width;
    done = Real_Filter(work, out, int32_t(width));
    // Only the middle n outputs are kept, skipping the c padded samples at the front.
    if (done) std::memcpy(destination, out + c, size_t(n) * 4);
  }
  // The filter module is re-initialized after every run, successful or not.
  InitModule_Filter();
  return done;
}

bool LoadTempTrace_DataFile(void* sweep, TraceRecord* trace, int32_t slot, float*& buffer, int32_t count,
                            int32_t first, bool showErrors, bool subtractZero) {
  float* area = nullptr;
  // The slot's buffer is allocated first, even when the trace's own buffer is used instead.
  if (!Hook_AllocateTempBuffer_Display(slot, area)) {
    WriteAlertLine_TermIO("LoadTempTrace - temp. allocation failed.");
    return false;
  }
  if (trace->SampleHeap != nullptr) {
    // A trace with a heap of its own is not loaded again and gets no zero subtraction.
    buffer = trace->SampleBuffer;
    return true;
  }
  buffer = area;
  // Only the load's own fields change: not the buffer, nor the Y range of
  // what may be a part of the trace.
  float* const savedBuffer = trace->SampleBuffer;
  const int32_t savedBytes = trace->BufferBytes;
  const bool savedValid = trace->YRangeValid;
  const double savedMin = trace->YMin;
  const double savedMax = trace->YMax;
  trace->SampleBuffer = area;
  // The slot is taken to hold MaxSamplePoints floats.
  trace->BufferBytes = State_StimBase.MaxSamplePoints * 4;
  const bool loaded = LoadRawTrace_DataFile(sweep, trace, nullptr, count, first, false, showErrors);
  trace->SampleBuffer = savedBuffer;
  trace->BufferBytes = savedBytes;
  trace->YRangeValid = savedValid;
  trace->YMin = savedMin;
  trace->YMax = savedMax;
  if (!loaded) {
    WriteAlertLine_TermIO("LoadTempTrace - trace could not be loaded.");
    return false;
  }
  if (subtractZero && Settings_Setup.SubtractZero && trace->ZeroOffset != 0.0)
    Offset_VectorReal(area, area, trace->LoadedPoints, -trace->ZeroOffset);
  return true;
}
