/*
 * Keeps four float sample buffers, each paired with a record whose origin trace lets the display
 * show buffer t as trace count 33+t. Blocks are taken lazily from a scratch heap.
 * InitBuffer_TraceBuffer resets a record but never releases its block. Every operation works on
 * the global target g_Target_TraceBuffer. Process_TraceBuffer folds the displayed part of one
 * trace into the target by its pending operation; it runs per marked trace through the ForAll
 * walkers in MarkedTree_TraceBuffer, or once from a protocol event. Recalculate_TraceBuffer must
 * follow to update the origin's range and display copy and to clear the pending operation.
 * gBlockDrawing_TraceBuffer stops display refreshes while a batch runs.
 */
#include "acquisition/TraceBuffer.h"

#include <cmath>
#include <cstring>

#include "acquisition/StimRun.h"
#include "acquisition/TraceBufferInternal.h"
#include "acquisition/TraceMath.h"
#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/ForAll.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// Each entry stays null until Allocate_TraceBuffer gives it a block; only InitModule_TraceBuffer
// sets it back to null.
void* BufferInstance_TraceBuffer[Buffers_TraceBuffer] = {};
TraceBufferRecord Current_TraceBuffer[Buffers_TraceBuffer] = {};
RunningAverageRecord Average_TraceBuffer = {};
// Only valid from FirstUse_TraceBuffer or inside ExecuteEvent_TraceBuffer, which restores the
// previous value before returning.
int32_t g_Target_TraceBuffer = -1;
// Set while MarkedTree_TraceBuffer runs and after Draw_TraceBuffer(true); while set,
// SetupDrawing_TraceBuffer leaves the display copy alone.
bool gBlockDrawing_TraceBuffer = false;
// Set once all four records have been reset with their default names; cleared again only by
// InitModule_TraceBuffer.
bool BuffersInitialized_TraceBuffer = false;
bool AverageInitialized_TraceBuffer = false;

namespace {

// Trace count of buffer 0, so buffers 0..3 are counts 33..36. HasOrigin_TraceBuffer's test
// DisplayIndex > 32 relies on this.
constexpr int32_t FirstBufferCount = 33;

// Bytes of each block as allocated: the capacity follows the maximum sample
// points, which the configuration may raise after a block was taken.
int32_t BlockBytes[Buffers_TraceBuffer] = {};

// Default hooks do nothing; NoParametric returning false means ExecuteEvent_TraceBuffer never
// requests an analysis plot.
void NoDraw(void*, void*, int32_t, bool) {}
void NoDrawOver(int32_t) {}
bool NoParametric() { return false; }
void NoPlot(SeriesRecord*, SweepRecord*, StimulationRecord*, bool) {}
// Without the equation editor the equation is edited as a plain text. The
// command runs again only for a changed equation: an answer that leaves it as
// it was would otherwise ask the same question for ever.
void EditAsText(ConstStringRef prompt, StringRef equation, void (*done)()) {
  // The equation as it was before editing, so an unchanged answer can be told apart from a changed
  // one.
  char before[256] = "";
  Assign_Strings(before, equation);
  if (!EditBigString_Alert(prompt, equation, true) || Equal_Strings(before, equation)) return;
  if (done != nullptr) done();
}

// Buffer indices run 0..3; every public entry taking t checks this first.
bool ValidBuffer(int32_t t) { return t >= 0 && t < Buffers_TraceBuffer; }

// No range check: callers must pass a count below DisplaySlotCount_StimBase.
DisplaySlot& Slot(int32_t traceCount) { return State_StimBase.Displays[traceCount]; }

void AppendNumber(StringRef text, int32_t n) { Integer_Decode(n, text, 0); }

}  // namespace

void (*Hook_DrawTBuffer_Display)(void*, void*, int32_t, bool) = NoDraw;
void (*Hook_DrawOver_GraphPoly)(int32_t) = NoDrawOver;
bool (*Hook_HasParametric_OnlineRun)() = NoParametric;
void (*Hook_OnlinePlot_OnlineRun)(SeriesRecord*, SweepRecord*, StimulationRecord*, bool) = NoPlot;
void (*Hook_Edit_ParserDialog)(ConstStringRef, StringRef, void (*)()) = EditAsText;

// ---- Buffer set-up ----

float* Samples_TraceBuffer(int32_t t) { return ValidBuffer(t) ? static_cast<float*>(BufferInstance_TraceBuffer[t]) : nullptr; }

// Block bytes over four: a capacity of 40000 bytes gives 10000 points; 0 for an invalid index.
int32_t CapacityPoints_TraceBuffer(int32_t t) {
  if (!ValidBuffer(t)) return 0;
  return Current_TraceBuffer[t].capacity / int32_t(sizeof(float));
}

// Data needs both a block and at least one valid point; an allocated but cleared buffer has none.
bool HasData_TraceBuffer(int32_t t) {
  return ValidBuffer(t) && Current_TraceBuffer[t].points >= 1 && BufferInstance_TraceBuffer[t] != nullptr;
}

// True once the origin carries a buffer trace count, which Inherit_TraceBuffer or the imported
// path of Recalculate_TraceBuffer sets.
bool HasOrigin_TraceBuffer(int32_t t) {
  return HasData_TraceBuffer(t) && Current_TraceBuffer[t].origin.DisplayIndex > 32;
}

// Resets the record and zeroes its samples. Naming also resets the source trace to 1, the export
// name to "TraceBuffer_<t+1>" and the import name.
void InitBuffer_TraceBuffer(int32_t t, bool naming) {
  if (!ValidBuffer(t)) return;
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  rec.handle = &BufferInstance_TraceBuffer[t];
  rec.capacity = State_StimBase.MaxSamplePoints * int32_t(sizeof(float));
  // An existing block cannot grow. If MaxSamplePoints rose from 10000 to 20000 after a 40000-byte
  // block was taken, the capacity stays 40000 bytes, not 80000.
  if (BufferInstance_TraceBuffer[t] != nullptr && rec.capacity > BlockBytes[t]) rec.capacity = BlockBytes[t];
  rec.points = 0;
  rec.count = 0;
  rec.fromEvent = false;
  rec.scaleSource = false;
  rec.pending = None_TraceBuffer;
  rec.failed = false;
  InitializeTrace_TreeTools(rec.origin, 0);
  if (BufferInstance_TraceBuffer[t] != nullptr) Set_VectorReal(Samples_TraceBuffer(t), CapacityPoints_TraceBuffer(t), 0.0f);
  if (naming) {
    rec.source = 1;
    Assign_Strings(rec.name, "TraceBuffer_");
    AppendNumber(rec.name, t + 1);
    Clear_Strings(rec.importName);
  }
}

// Takes the block only once; an existing block returns true without touching capacity or samples.
// On failure the entry stays null and an alert line is written.
bool Allocate_TraceBuffer(int32_t t) {
  if (!ValidBuffer(t)) return false;
  if (BufferInstance_TraceBuffer[t] != nullptr) return true;
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  rec.handle = &BufferInstance_TraceBuffer[t];
  rec.capacity = State_StimBase.MaxSamplePoints * int32_t(sizeof(float));
  BufferDescriptor* heap = State_StimBase.ScratchHeap;
  if (heap == nullptr) {
    // Without a scratch heap, a heap buffer by this name is entered and used instead.
    heap = Enter_Buffer("TraceBuffers.VN", BufferOrganization::heap);
  }
  void* block = nullptr;
  if (heap != nullptr && rec.capacity > 0) Allocate_Buffer(heap, rec.capacity, block);
  if (block == nullptr) {
    WriteAlertLine_TermIO("## TraceBuffer could not be allocated! ##");
    return false;
  }
  BufferInstance_TraceBuffer[t] = block;
  // Records the real block size so later InitBuffer_TraceBuffer calls can cap the capacity to it.
  BlockBytes[t] = rec.capacity;
  Set_VectorReal(static_cast<float*>(block), CapacityPoints_TraceBuffer(t), 0.0f);
  return true;
}

// The first call resets all four records with names and makes buffer 0 the target. Every call then
// ensures buffer 0 has a block; later calls leave the target as it is.
bool FirstUse_TraceBuffer() {
  if (!BuffersInitialized_TraceBuffer) {
    for (int32_t t = 0; t < Buffers_TraceBuffer; ++t) InitBuffer_TraceBuffer(t, true);
    BuffersInitialized_TraceBuffer = true;
    g_Target_TraceBuffer = 0;
  }
  return Allocate_TraceBuffer(0);
}

// Copies the source trace's description, then makes it the buffer's own: its own trace count, no
// file offset and no sample memory. Point counts come from the buffer and leak data is dropped.
void Inherit_TraceBuffer(int32_t t, const TraceRecord& trace) {
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  TraceRecord& o = rec.origin;
  o = trace;
  o.DisplayIndex = FirstBufferCount + t;
  o.FileOffset = 0;
  o.SampleBuffer = nullptr;
  // Clearing these keeps the origin from pointing into the source trace's memory.
  o.SampleHeap = nullptr;  // the source's buffer stays its own
  o.DataPoints = rec.points;
  o.LoadedPoints = rec.points;
  o.LeakCount = 0;
  // A trace not yet of source kind 4 is turned into one with source number 0 and flagged as
  // computed; the leak flag is cleared either way.
  if (o.SourceKind != 4) {
    o.SourceKind = 4;
    o.SourceNumber = 0;
    o.DataKind |= ComputedTrace_Pulsed;
  }
  o.DataKind &= uint16_t(~LeakTrace_Pulsed);
  Assign_Strings(o.Label, "TrcBuf");
  AppendNumber(o.Label, t + 1);
}

// ---- Mapping and display ----

int32_t Index_TraceBuffer(int32_t t) { return ValidBuffer(t) ? FirstBufferCount + t : 0; }

// Inverse of Index_TraceBuffer: 35 gives 2, while 32 or 37 give -1.
int32_t Target_TraceBuffer(int32_t traceCount) {
  return (traceCount >= FirstBufferCount && traceCount < FirstBufferCount + Buffers_TraceBuffer)
             ? traceCount - FirstBufferCount
             : -1;
}

TraceRecord* Trace_TraceBuffer(int32_t t) {
  return HasData_TraceBuffer(t) ? &Current_TraceBuffer[t].origin : nullptr;
}

// Needs data and bit 0 of the count's DrawKind. The && keeps DrawKind from being indexed when the
// count is not a buffer.
bool Visible_TraceBuffer(int32_t traceCount) {
  const int32_t t = Target_TraceBuffer(traceCount);
  return HasData_TraceBuffer(t) && (Settings_Setup.DrawKind[traceCount] & 1u) != 0;
}

int32_t VisibleTBuffers_TraceBuffer() {
  int32_t n = 0;
  for (int32_t t = 0; t < Buffers_TraceBuffer; ++t)
    if (Visible_TraceBuffer(FirstBufferCount + t)) ++n;
  return n;
}

// The display copy: the buffer's samples in the origin's sample buffer, with
// the display filter applied to the copy only.
void Refresh_TraceBuffer(int32_t t) {
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  if (!HasData_TraceBuffer(t) || rec.origin.SampleBuffer == nullptr) return;
  int32_t n = rec.points;
  if (n > State_StimBase.MaxSamplePoints) n = State_StimBase.MaxSamplePoints;
  Copy_VectorReal(Samples_TraceBuffer(t), rec.origin.SampleBuffer, n);
  ApplyFilterToTrace_DataFile(&rec.origin);
}

// Binds the display slot of the count to the origin, starting at sample 0, in a temp buffer from
// the display, then fills it. Fails without data or without a temp buffer.
bool Loaded_TraceBuffer(int32_t traceCount) {
  const int32_t t = Target_TraceBuffer(traceCount);
  if (!HasData_TraceBuffer(t)) return false;
  float* buffer = nullptr;
  if (!Hook_AllocateTempBuffer_Display(traceCount, buffer) || buffer == nullptr) return false;
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  DisplaySlot& slot = Slot(traceCount);
  slot.SlotTrace = reinterpret_cast<TreeNodeHeader*>(&rec.origin);
  slot.SlotFirst = 0;
  rec.origin.SampleBuffer = buffer;
  Refresh_TraceBuffer(t);
  return true;
}

// Returns whether drawing is allowed, refreshing the copy only then.
bool SetupDrawing_TraceBuffer(int32_t t) {
  if (!gBlockDrawing_TraceBuffer && ValidBuffer(t)) Refresh_TraceBuffer(t);
  return !gBlockDrawing_TraceBuffer;
}

// Finds which samples of the slot's trace the page shows, as a first index into the slot and a
// count. The result is empty for a bad count, no trace or a bad interval.
void DisplayedPart_TraceBuffer(int32_t traceCount, int32_t& first, int32_t& n) {
  first = 0;
  n = 0;
  if (traceCount < 1 || traceCount >= DisplaySlotCount_StimBase) return;
  const DisplaySlot& slot = Slot(traceCount);
  const auto* trace = reinterpret_cast<const TraceRecord*>(slot.SlotTrace);
  if (trace == nullptr) return;
  const int32_t inMemory = trace->LoadedPoints;
  // Full-trace mode shows everything in memory from the slot's first sample on.
  if (Settings_Setup.TBufFullTrace) {
    // A slot holding a later part of its trace holds only the rest of it.
    first = slot.SlotFirst < 0 ? 0 : slot.SlotFirst;
    n = inMemory - first;
  } else {
    const double dx = trace->XInterval;
    if (!(dx > 0.0)) return;
    // Page window in slot indices. With dx 0.001, Xstart 0.05, Xend 0.149 and SlotFirst 0, from is
    // 50 and count is 100; n is then cut to what is loaded past first.
    const double from = std::round(slot.Xstart / dx) - double(slot.SlotFirst);
    const double count = std::round((slot.Xend - slot.Xstart) / dx) + 1.0;
    // A window starting at or past the loaded samples shows nothing.
    if (!(from < double(inMemory))) return;
    first = from < 0.0 ? 0 : int32_t(from);
    n = count > double(inMemory) ? inMemory : int32_t(count);
    // Never past the samples in memory.
    if (n > inMemory - first) n = inMemory - first;
  }
  if (n < 0) n = 0;
}

// Returns false, with an empty part, for an invisible buffer; a visible one may still report n 0.
bool InDisplay_TraceBuffer(int32_t t, int32_t& first, int32_t& n) {
  first = 0;
  n = 0;
  if (!Visible_TraceBuffer(Index_TraceBuffer(t))) return false;
  DisplayedPart_TraceBuffer(Index_TraceBuffer(t), first, n);
  return true;
}

// Index i counts from the page's start. With Xstart 0.05, dx 0.001 and i 3, j is 53 and x is
// 0.053. Indices outside 0..points-1 give null.
float* Data_TraceBuffer(int32_t t, int32_t i, double& x) {
  x = 0.0;
  if (!HasData_TraceBuffer(t)) return nullptr;
  const TraceBufferRecord& rec = Current_TraceBuffer[t];
  const double dx = rec.origin.XInterval;
  if (!(dx > 0.0)) return nullptr;
  const double j = std::round(Slot(Index_TraceBuffer(t)).Xstart / dx) + double(i);
  if (!(j >= 0.0) || !(j < double(rec.points))) return nullptr;
  x = j * dx;
  return Samples_TraceBuffer(t) + int32_t(j);
}

// NaN when the sample lies outside the buffer.
double Value_TraceBuffer(int32_t t, int32_t i, double& x) {
  const float* sample = Data_TraceBuffer(t, i, x);
  return sample != nullptr ? double(*sample) : NaN_LongMath;
}

// In place over the shorter of the trace's loaded points and the buffer's points; nothing happens
// without data or a sample buffer.
void TraceSubtraction_TraceBuffer(TraceRecord* trace, int32_t t) {
  if (trace == nullptr || trace->SampleBuffer == nullptr || !HasData_TraceBuffer(t)) return;
  int32_t n = Current_TraceBuffer[t].points;
  if (n > trace->LoadedPoints) n = trace->LoadedPoints;
  Subtract_VectorReal(trace->SampleBuffer, Samples_TraceBuffer(t), trace->SampleBuffer, n);
}

// The first ShownTraces selections map to counts 1..shown. Later ones map past 31: with shown 4,
// selection 5 gives 33, the first buffer.
int32_t TraceSelectionToTraceCount_TraceBuffer(int32_t selection) {
  const int32_t shown = Settings_Setup.ShownTraces;
  return selection + 1 <= shown ? selection + 1 : selection + 1 - shown + 31;
}

// Counts that are neither shown traces nor at least 33 fall back to selection 0.
int32_t TraceCountToTraceSelection_TraceBuffer(int32_t traceCount) {
  const int32_t shown = Settings_Setup.ShownTraces;
  if (traceCount >= 1 && traceCount <= shown) return traceCount - 1;
  if (traceCount >= FirstBufferCount) return shown + traceCount - 32;
  return 0;
}

// With buffers the list has shown+5 entries (indices 0..shown+4), matching the selection mapping
// above; without buffers it has shown entries.
void AppendTraceMenuList_TraceBuffer(DialogRecord* dialog, int32_t item, bool withBuffers, ConstStringRef prefix) {
  const int32_t shown = Settings_Setup.ShownTraces;
  const int32_t last = withBuffers ? shown + Buffers_TraceBuffer : shown - 1;
  for (int32_t index = 0; index <= last; ++index) {
    char name[80] = "";
    TraceMenuIndex_to_Name_DialogUt(index, prefix, name);
    AddListItem_ModDialogUt(dialog, item, name);
  }
}

// ---- Operations ----

// Without an oscilloscope nothing loads a trace into its display slot; then
// the trace's samples are put there here, the whole trace being shown.
static bool EnsureInSlot_TraceBuffer(void* sweep, TraceRecord* trace) {
  const int32_t c = trace->DisplayIndex;
  if (c < 1 || c >= DisplaySlotCount_StimBase) return false;
  DisplaySlot& slot = Slot(c);
  if (slot.SlotTrace == reinterpret_cast<TreeNodeHeader*>(trace) && slot.SlotBuffer != nullptr) return true;
  float* buffer = nullptr;
  if (!Hook_AllocateTempBuffer_Display(c, buffer) || buffer == nullptr) return false;
  const int32_t capacity = State_StimBase.MaxSamplePoints;
  if (trace->SampleBuffer != nullptr && trace->LoadedPoints > 0) {
    if (trace->LoadedPoints > capacity) return false;
    if (trace->SampleBuffer != buffer) Copy_VectorReal(trace->SampleBuffer, buffer, trace->LoadedPoints);
  } else {
    int32_t count = trace->DataPoints < capacity ? trace->DataPoints : capacity;
    float* loaded = nullptr;
    if (!LoadTempTrace_DataFile(sweep, trace, c, loaded, count, 0, false, false) || loaded == nullptr) return false;
    if (loaded != buffer) Copy_VectorReal(loaded, buffer, trace->LoadedPoints < capacity ? trace->LoadedPoints : capacity);
  }
  slot.SlotTrace = reinterpret_cast<TreeNodeHeader*>(trace);
  slot.SlotFirst = 0;
  slot.Xstart = 0.0;
  // x of the last loaded sample: 1000 points at 0.0001 give 0.0999.
  slot.Xend = double(trace->LoadedPoints - 1) * trace->XInterval;
  return true;
}

// The target needs a block. A visible trace outside an event is drawn; otherwise it is only
// loaded. The samples the slot shows are then taken, capped at the block.
void Process_TraceBuffer(void* group, void* series, void* sweep, void* record) {
  const int32_t t = g_Target_TraceBuffer;
  if (!ValidBuffer(t) || BufferInstance_TraceBuffer[t] == nullptr) return;
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  auto* trace = static_cast<TraceRecord*>(record);
  // A null trace is recorded as a failure for the callers to see.
  rec.failed = trace == nullptr;
  if (rec.failed) return;
  bool shown = false;
  if (!rec.fromEvent && Hook_IsVisible_Display(trace)) shown = Hook_Trace_Display(group, series, sweep, trace, false);
  else shown = Hook_LoadTrace_Display(series, sweep, trace);
  if (!shown || !EnsureInSlot_TraceBuffer(sweep, trace)) {
    rec.failed = true;
    return;
  }
  int32_t first = 0, n = 0;
  DisplayedPart_TraceBuffer(trace->DisplayIndex, first, n);
  // The buffer holds at most its block.
  if (n > CapacityPoints_TraceBuffer(t)) n = CapacityPoints_TraceBuffer(t);
  if (n < 1) {
    rec.failed = true;
    return;
  }
  // The point count only grows; a shorter trace changes only the first n samples and leaves the
  // rest.
  if (n > rec.points) rec.points = n;
  const float* source = static_cast<const float*>(Slot(trace->DisplayIndex).SlotBuffer) + first;
  // Only the first trace taken gives the buffer its description.
  if (!HasOrigin_TraceBuffer(t)) Inherit_TraceBuffer(t, *trace);
  // For events with source scaling, the samples are scaled into the scratch vector so the trace
  // itself is left unchanged. A scratch vector too small for n fails.
  if (rec.fromEvent && rec.scaleSource) {
    auto* scratch = static_cast<float*>(State_StimBase.ScratchVector);
    if (scratch == nullptr || State_StimBase.ScratchSize / int32_t(sizeof(float)) < n) {
      rec.failed = true;
      return;
    }
    Scale_VectorReal(source, scratch, n, Settings_Setup.TBufFactor[t], Settings_Setup.TBufOffset[t]);
    source = scratch;
  }
  float* buffer = Samples_TraceBuffer(t);
  switch (rec.pending) {
    case Add_TraceBuffer:
      Add_VectorReal(buffer, source, buffer, n);
      // Adding counts the buffer as one trace at most; repeated adds do not raise count.
      if (rec.count == 0) rec.count = 1;
      break;
    case Subtract_TraceBuffer:
      Subtract_VectorReal(buffer, source, buffer, n);
      if (rec.count > 0) --rec.count;
      break;
    // Running mean with k the new count: new = old*(k-1)/k + source/k. A mean of 2 over one trace
    // plus source 5 gives 2*0.5+5*0.5 = 3.5. The first trace is added, which for a cleared buffer
    // equals the source.
    case Accumulate_TraceBuffer:
      ++rec.count;
      if (rec.count == 1) {
        Add_VectorReal(buffer, source, buffer, n);
      } else {
        const double keep = double(rec.count - 1) / double(rec.count);
        const double add = 1.0 / double(rec.count);
        for (int32_t j = 0; j < n; ++j) buffer[j] = float(buffer[j] * keep + source[j] * add);
      }
      break;
    // Undoes accumulation: old = (mean - source/k)*k/(k-1). Mean 3.5, k 2, source 5 gives
    // (3.5-2.5)*2 = 2. With count 1 the buffer becomes source minus buffer, and count 0 changes
    // nothing.
    case Deaccumulate_TraceBuffer:
      if (rec.count == 1) {
        Subtract_VectorReal(source, buffer, buffer, n);
        rec.count = 0;
      } else if (rec.count >= 2) {
        const double k = double(rec.count);
        for (int32_t j = 0; j < n; ++j) buffer[j] = float((buffer[j] - source[j] / k) * k / (k - 1.0));
        --rec.count;
      }
      break;
    // With no operation pending, taking the trace counts as success.
    default:
      rec.failed = false;
      break;
  }
}

// Only a buffer with data is recalculated. The range, point counts and display copy follow the
// samples, and the pending operation is cleared.
void Recalculate_TraceBuffer() {
  const int32_t t = g_Target_TraceBuffer;
  if (!HasData_TraceBuffer(t)) return;
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  // Imported samples get the Replay trace's description when none exists yet. Otherwise they get
  // fixed values: 1 ms interval, unit scaling, no offset and a range of 1.
  if (rec.pending == Imported_TraceBuffer) {
    auto* replayTrace = reinterpret_cast<TraceRecord*>(State_StimBase.Trees.Trace);
    if (!HasOrigin_TraceBuffer(t) && replayTrace != nullptr) {
      Inherit_TraceBuffer(t, *replayTrace);
    } else {
      rec.origin.DisplayIndex = FirstBufferCount + t;
      rec.origin.XInterval = 0.001;
      rec.origin.YRangeValid = true;
      rec.origin.DataScaler = 1.0;
      rec.origin.RawOffset = 0.0;
      rec.origin.YRange = 1.0;
    }
  }
  double min = 0.0, max = 0.0;
  int32_t minIndex = -1, maxIndex = -1;
  Limits_VectorReal(Samples_TraceBuffer(t), rec.points, min, max, minIndex, maxIndex, false);
  // Only a buffer whose minimum and maximum lie at different indices updates its range and point
  // counts; an empty buffer leaves them as they were.
  if (minIndex >= 0 && maxIndex >= 0 && minIndex != maxIndex) {
    rec.origin.YMin = min;
    rec.origin.YMax = max;
    rec.origin.DataPoints = rec.points;
    rec.origin.LoadedPoints = rec.points;
  }
  // Failure here means the display could not take the copy.
  rec.failed = !Loaded_TraceBuffer(FirstBufferCount + t);
  rec.pending = None_TraceBuffer;
}

// Erasing removes the curve and then blocks drawing; drawing unblocks first so the refresh can
// run.
void Draw_TraceBuffer(bool erase) {
  const int32_t t = g_Target_TraceBuffer;
  if (!ValidBuffer(t)) return;
  if (!erase) gBlockDrawing_TraceBuffer = false;
  const TreeHandle& trees = State_StimBase.Trees;
  Hook_DrawTBuffer_Display(trees.Series, trees.Sweep, t, erase);
  if (erase) gBlockDrawing_TraceBuffer = true;
}

namespace {

// Only marked traces at the buffer's source trace count are taken; others return true so the walk
// goes on. A taken trace returns whether processing succeeded.
bool TraceStep(void* group, void* series, void* sweep, void* trace) {
  const int32_t t = g_Target_TraceBuffer;
  auto* record = static_cast<TraceRecord*>(trace);
  if (record->DisplayIndex != Current_TraceBuffer[t].source || !GetMark_Tree(trace)) return true;
  MoveSelection_TreeProcs(series, sweep, 3);
  Process_TraceBuffer(group, series, sweep, trace);
  return !Current_TraceBuffer[t].failed;
}

bool SweepStep(void* group, void* series, void* sweep, bool) {
  return InSweep_ForAll(group, series, sweep, TraceStep, false);
}

bool SeriesStep(void* group, void* series, bool flag) { return InSeries_ForAll(group, series, SweepStep, flag); }

bool GroupStep(void* group, bool flag) { return InGroup_ForAll(group, SeriesStep, flag); }

}  // namespace

// Runs the pending operation over the marked traces from the current tree level down: 0 root, 1
// group, 2 series, 3 sweep, 4 the trace. Async updates and drawing stay blocked and marked-only
// flags stay set until the walk and recalculation end. The result tells whether any step failed.
bool MarkedTree_TraceBuffer() {
  const int32_t t = g_Target_TraceBuffer;
  if (!ValidBuffer(t)) return false;
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  Hook_Erase_Display(true, true);
  gBlockDrawing_TraceBuffer = true;
  State_StimBase.MarkedOnly = true;
  State_StimBase.SweepMarksIgnored = true;
  TreeHandle& trees = State_StimBase.Trees;
  Current_TraceBuffer[t].failed = false;
  switch (trees.Level) {
    case 0:
      InRoot_ForAll(trees.Root, GroupStep, true);
      break;
    case 1:
      GroupStep(trees.Group, true);
      break;
    case 2:
      SeriesStep(trees.Group, trees.Series, true);
      break;
    case 3:
      SweepStep(trees.Group, trees.Series, trees.Sweep, true);
      break;
    case 4:
      TraceStep(trees.Group, trees.Series, trees.Sweep, trees.Trace);
      break;
    default:
      WriteAlertLine_TermIO("illegal Tree level.");
      Current_TraceBuffer[t].failed = true;
      break;
  }
  Recalculate_TraceBuffer();
  RestoreAsyncUpdates_DialogUt(saved);
  State_StimBase.MarkedOnly = false;
  State_StimBase.SweepMarksIgnored = false;
  gBlockDrawing_TraceBuffer = false;
  return !Current_TraceBuffer[t].failed;
}

// Applies value*factor+offset in place over the valid points, then recalculates.
void Scale_TraceBuffer(double factor, double offset) {
  const int32_t t = g_Target_TraceBuffer;
  if (!ValidBuffer(t) || BufferInstance_TraceBuffer[t] == nullptr) return;
  Scale_VectorReal(Samples_TraceBuffer(t), Samples_TraceBuffer(t), Current_TraceBuffer[t].points, factor, offset);
  Recalculate_TraceBuffer();
}

// Without data it only reports, as an alert or a terminal line. It erases the buffer's curve,
// which leaves drawing blocked for the caller to lift.
void ApplyEquation_TraceBuffer(bool alert) {
  const int32_t t = g_Target_TraceBuffer;
  if (!ValidBuffer(t)) return;
  if (!HasData_TraceBuffer(t)) {
    char text[80] = "No data available in Trace Buffer ";
    AppendNumber(text, t + 1);
    Concat_Strings(text, ".");
    if (alert) OK_Alert(text);
    else WriteAlertLine_TermIO(text);
    return;
  }
  Draw_TraceBuffer(true);
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  int32_t points = rec.origin.LoadedPoints;
  // Uses the origin's loaded points when they lie in 1..points, else all valid points.
  if (points < 1 || points > rec.points) points = rec.points;
  char message[128] = "";
  Hook_ComputeTraceEquation_OnlineFit(reinterpret_cast<SweepRecord*>(State_StimBase.Trees.Sweep), rec.origin.XStart,
                                      rec.origin.XInterval, points, 0, Samples_TraceBuffer(t),
                                      ConstStringRef(Settings_Setup.TBufEquation[t]), Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs,
                                      StringRef(message));
  // Any message the equation left is reported as a terminal line.
  if (message[0] != '\0') WriteAlertLine_TermIO(message);
  Recalculate_TraceBuffer();
}

// Writes the target over the trace in memory and stores it. The file must be open for writing, and
// in GLP mode only computed traces qualify. At most min(buffer points, loaded points) samples are
// copied.
void ReplaceTrace_TraceBuffer(TraceRecord* trace) {
  const int32_t t = g_Target_TraceBuffer;
  if (trace == nullptr || !HasData_TraceBuffer(t)) return;
  TreeHandle& trees = State_StimBase.Trees;
  if (!trees.DataFile.open || !trees.ReadWrite) {
    WriteAlertLine_TermIO("Trace cannot be replaced: data file is read-only.");
    return;
  }
  if (State_StimBase.GLPMode && (trace->DataKind & ComputedTrace_Pulsed) == 0) {
    WriteAlertLine_TermIO("Only \"virtual\" traces can be replaced.");
    return;
  }
  if (trace->SampleBuffer == nullptr) return;
  int32_t n = Current_TraceBuffer[t].points;
  if (n > trace->LoadedPoints) n = trace->LoadedPoints;
  Copy_VectorReal(Samples_TraceBuffer(t), trace->SampleBuffer, n);
  if (!StoreTrace_DataFile(trace, 1, true, true)) WriteAlertLine_TermIO("Storing traces failed.");
  Hook_FlushTrace_Display(trace->DisplayIndex);
  // File flush mode 2 also rewrites the trace in the data file.
  if (Settings_Setup.FileFlush == 2) ReplaceTrace_FileIO(trace);
  ApplyFilterToTrace_DataFile(trace);
  void* sweep = GetParent_Tree(trace);
  void* series = sweep != nullptr ? GetParent_Tree(sweep) : nullptr;
  void* group = series != nullptr ? GetParent_Tree(series) : nullptr;
  // Without overlay, only the current trace is erased and redrawn; with overlay the old curve is
  // painted over before the new one is drawn.
  if (!Settings_Setup.OverlaySweeps && !Settings_Setup.OverlayTraces) {
    Hook_FlushTrace_Display(trace->DisplayIndex);
    if (reinterpret_cast<TreeNodeHeader*>(trace) == trees.Trace) {
      Hook_Erase_Display(false, true);
      Hook_LastTrace_Display();
    }
  } else {
    Hook_DrawOver_GraphPoly(trace->DisplayIndex);
    Hook_FlushTrace_Display(trace->DisplayIndex);
    Hook_Trace_Display(group, series, sweep, trace, false);
  }
}

// ---- Protocol event ----

void ExecuteEvent_TraceBuffer(double factor, double offset, ConstStringRef equation, uint8_t source, uint8_t target,
                              uint8_t operation, uint8_t replace, bool scaleAfter, uint8_t mode, bool clear,
                              bool show, bool toAnalysis) {
  if (target >= Buffers_TraceBuffer) {
    WriteAlertLine_TermIO("Illegal target buffer in Trace Buffer event!");
    return;
  }
  if (!BuffersInitialized_TraceBuffer) {
    for (int32_t t = 0; t < Buffers_TraceBuffer; ++t) InitBuffer_TraceBuffer(t, true);
    BuffersInitialized_TraceBuffer = true;
  }
  const int32_t previous = g_Target_TraceBuffer;
  const int32_t t = target;
  g_Target_TraceBuffer = t;
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  TreeHandle& trees = State_StimBase.Trees;
  if (clear) InitBuffer_TraceBuffer(t, false);
  if (show) Draw_TraceBuffer(true);
  // Only operations 1..4 take a trace; 0 and imported skip this step.
  if (operation >= Add_TraceBuffer && operation <= Deaccumulate_TraceBuffer) {
    TraceRecord* trace = trees.Sweep != nullptr
                             ? static_cast<TraceRecord*>(Hook_TraceCountToTrace_Display(trees.Sweep, source + 1))
                             : nullptr;
    if (trace == nullptr) {
      WriteAlertLine_TermIO("Illegal/empty source trace/buffer in Trace Buffer event!");
      g_Target_TraceBuffer = previous;
      return;
    }
    if (BufferInstance_TraceBuffer[t] == nullptr) {
      if (!Allocate_TraceBuffer(t)) {
        g_Target_TraceBuffer = previous;
        return;
      }
      // A block taken here is reset so its capacity is capped to it and its samples zeroed.
      InitBuffer_TraceBuffer(t, false);
    }
    rec.pending = operation;
    rec.fromEvent = true;
    // Mode 1 scales either each source trace (scaleAfter false) or the whole buffer afterwards.
    rec.scaleSource = mode == 1 && !scaleAfter;
    if (rec.scaleSource) {
      Settings_Setup.TBufFactor[t] = factor;
      Settings_Setup.TBufOffset[t] = offset;
    }
    Hook_FlushTrace_Display(trace->DisplayIndex);
    void* sweep = trees.Sweep;
    void* series = GetParent_Tree(sweep);
    Process_TraceBuffer(series != nullptr ? GetParent_Tree(series) : nullptr, series, sweep, trace);
    rec.fromEvent = false;
    rec.scaleSource = false;
    if (rec.failed) WriteAlertLine_TermIO("Error while processing TraceBuffer event !");
    Recalculate_TraceBuffer();
  }
  if (mode == 1 && scaleAfter) {
    Settings_Setup.TBufFactor[t] = factor;
    Settings_Setup.TBufOffset[t] = offset;
    if (BufferInstance_TraceBuffer[t] != nullptr) Scale_TraceBuffer(factor, offset);
  }
  if (mode == 2) {
    Assign_Strings(Settings_Setup.TBufEquation[t], equation);
    ApplyEquation_TraceBuffer(false);
  }
  // Replacement targets recorded trace counts 1..32 of the current sweep only.
  if (replace >= 1 && replace <= 32 && trees.Sweep != nullptr) {
    auto* trace = static_cast<TraceRecord*>(Hook_TraceCountToTrace_Display(trees.Sweep, replace));
    ReplaceTrace_TraceBuffer(trace);
    if (show && trace != nullptr) {
      void* series = GetParent_Tree(trees.Sweep);
      Hook_Trace_Display(series != nullptr ? GetParent_Tree(series) : nullptr, series, trees.Sweep, trace, false);
    }
  }
  if (show) Draw_TraceBuffer(false);
  if (toAnalysis && Hook_HasParametric_OnlineRun())
    Hook_OnlinePlot_OnlineRun(static_cast<SeriesRecord*>(static_cast<void*>(trees.Series)),
                              static_cast<SweepRecord*>(static_cast<void*>(trees.Sweep)),
                              static_cast<StimulationRecord*>(static_cast<void*>(trees.Stimulation)), false);
  g_Target_TraceBuffer = previous;
  UpdateMenu_TraceBuffer();
}

// Resets every buffer, the average and the target, forgets the menu handles and installs the
// module's functions into the hooks.
void InitModule_TraceBuffer() {
  gBlockDrawing_TraceBuffer = false;
  BuffersInitialized_TraceBuffer = false;
  AverageInitialized_TraceBuffer = false;
  for (int32_t t = 0; t < Buffers_TraceBuffer; ++t) {
    BufferInstance_TraceBuffer[t] = nullptr;
    BlockBytes[t] = 0;
    std::memset(&Current_TraceBuffer[t], 0, sizeof(TraceBufferRecord));
  }
  std::memset(&Average_TraceBuffer, 0, sizeof(RunningAverageRecord));
  g_Target_TraceBuffer = -1;
  ForgetMenus_TraceBuffer();
  Hook_TraceSubtraction_TraceBuffer = TraceSubtraction_TraceBuffer;
  Hook_InitAverage_TraceBuffer = InitAverage_TraceBuffer;
  Hook_StillAveraging_TraceBuffer = StillAveraging_TraceBuffer;
  Hook_FinishedAverage_TraceBuffer = FinishedAverage_TraceBuffer;
  // The average is written back into the trace's own samples, which are stored.
  Hook_StoreAveraged_TraceBuffer = [](TraceRecord* trace) -> float* {
    StoreAveraged_TraceBuffer(trace);
    return trace != nullptr ? trace->SampleBuffer : nullptr;
  };
}
