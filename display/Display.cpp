/*
 * Keeps a buffer per display slot, loads trace samples into it for the current page, finds traces
 * by ID, count, leak link or parametric pairing, and works out each trace's visibility, draw
 * style, X page and Y bounds. Callers ask GetTraceData_Display for samples: a trace with its own
 * heap returns its own buffer, and any other trace is served from its slot, loaded through
 * LoadTrace_Display. LoadTrace_Display allocates the slot and turns the page bounds into a sample
 * window with ComputeDataOffset. All state is shared: the Displays slots (SlotBuffer, SlotTrace,
 * SlotFirst, Ymin, Ymax) in State_StimBase and the settings in Settings_Setup.
 * InstallLookups_Display must run before the lower modules call their hooks, since it points those
 * hooks at these functions.
 */
#include "display/Display.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "acquisition/Continuous.h"
#include "acquisition/MemoryUsage.h"
#include "acquisition/TraceBuffer.h"
#include "appenv/GraphPoly.h"
#include "datafiles/DataFile.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

ProgramState& S() { return State_StimBase; }
ConfigurationRecord& C() { return Settings_Setup; }

TraceRecord* Child(void* sweep, int32_t n) { return static_cast<TraceRecord*>(Get_Tree(sweep, n)); }
// Bit 1 of Graph3D turns on colour coding, and then CanBeVisible_Display lets only the selected
// trace through.
bool ColourCoded() { return (C().Graph3D & 2u) != 0; }

// Slot buffers come from the scratch heap; without one (a program started
// without acquisition buffers) from a heap of their own, found by its name
// whenever a slot needs a buffer: a kept handle would dangle once the buffer
// module is set up afresh.
constexpr char SlotHeapName[] = "DisplaySlots.VN";

// Eight bytes per sample point, so a slot holds twice MaxSamplePoints floats; for example, 1000
// points gives 8000 bytes, and the in-memory copy in LoadTrace_Display may fill 2000 floats.
int32_t SlotBytes() { return S().MaxSamplePoints * 8; }

// The trace of a trace buffer for values 33 and above.
bool BufferTrace(int32_t value, TraceRecord*& trace) {
  // Values above LastTraceID_Display name a trace buffer and not a sweep child, so no sweep is
  // needed.
  trace = Trace_TraceBuffer(Target_TraceBuffer(value));
  return trace != nullptr;
}

// Traces usually sit at the position of their ID (or count), so that child
// is tried before the search from the first.
template <typename Key>
bool FindTrace(SweepRecord* sweep, int32_t value, TraceRecord*& trace, Key key) {
  trace = nullptr;
  // Trace-buffer values bypass the sweep entirely, so a null sweep still succeeds for them.
  if (value > LastTraceID_Display) return BufferTrace(value, trace);
  if (sweep == nullptr) return false;
  const int32_t n = Entries_Tree(sweep);
  if (value >= 1 && value <= n) {
    TraceRecord* t = Child(sweep, value);
    if (key(t) == value) {
      trace = t;
      return true;
    }
  }
  // The first match in tree order wins when several traces share the key.
  for (int32_t i = 1; i <= n; ++i) {
    TraceRecord* t = Child(sweep, i);
    if (key(t) == value) {
      trace = t;
      return true;
    }
  }
  return false;
}

// An ID is matched against TraceCount, and a count against DisplayIndex, which is also the trace's
// slot index.
int32_t IdOf(const TraceRecord* t) { return t->TraceCount; }
int32_t CountOf(const TraceRecord* t) { return t->DisplayIndex; }

// The loaded part of a trace on the page: the slot's X range becomes the
// page (for a trace shown whole, all of the trace); all pages within the
// first maximum-sample-points samples share one load of the whole trace.
void ComputeDataOffset(SeriesRecord* series, TraceRecord* trace, DisplaySlot& slot, int32_t& first,
                       int32_t& count) {
  // The slot's Xstart and Xend are overwritten here, so the slot always records the page last
  // loaded.
  TraceBounds_Display(series, trace, slot.Xstart, slot.Xend);
  const int32_t points = trace->DataPoints;
  if (trace->XInterval > 0.0) {
    // For example, Xstart 0.5, Xend 1.0 and XInterval 0.001 give first 500 and count 500.
    first = int32_t(std::lround(slot.Xstart / trace->XInterval));
    count = int32_t(std::lround((slot.Xend - slot.Xstart) / trace->XInterval));
  } else {
    first = 0;
    count = points;
  }
  count = std::min(count, points);
  // A page past the trace's end yields first = points and count 0, which LoadTrace_Display treats
  // as nothing to read.
  if (first >= points || count < 1) {
    first = points;
    count = 0;
  }
  // In the example, with MaxSamplePoints 10000, 500 + 500 fits, so the window becomes the whole
  // trace from 0; every such page then has SlotFirst 0 and reuses the load.
  if (int64_t(first) + count <= S().MaxSamplePoints) {
    first = 0;
    count = points;
  }
}

double LargestReal() { return std::numeric_limits<double>::max(); }

// One pass over the series: the range of the trace at position s of every
// sweep, each sweep raised by (sweep count - 1) x shift.
bool SeriesPass(SeriesRecord* series, int32_t s, double shift, double& min, double& max) {
  // The inverted sentinels are replaced by the first valid value; if they survive, the pass
  // reports no range.
  min = LargestReal();
  max = -LargestReal();
  for (int32_t n = 1; n <= Entries_Tree(series); ++n) {
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, n));
    TraceRecord* t = Child(sweep, s);
    // The scan stops at the first sweep that has no trace at position s.
    if (t == nullptr) break;
    if (!t->YRangeValid) continue;
    // For example, shift 2 and SweepCount 3 raise the range by 4, which stacks later sweeps above
    // earlier ones.
    double lo = t->YMin + (sweep->SweepCount - 1) * shift;
    double hi = t->YMax + (sweep->SweepCount - 1) * shift;
    if (C().SubtractZero) {
      lo -= t->ZeroOffset;
      hi -= t->ZeroOffset;
    }
    MinMax_Display(lo, min, max);
    MinMax_Display(hi, min, max);
  }
  return min != LargestReal() && max != -LargestReal();
}

// ---- Adapters for the hooks of the lower modules, whose signatures carry
// untyped nodes.

bool LeakToMain(void* leak, void*& main) {
  // The main trace goes back as an untyped node and is null when it is not found.
  TraceRecord* found = nullptr;
  const bool ok = GetLeakToMainTrace_Display(static_cast<TraceRecord*>(leak), found);
  main = found;
  return ok;
}
bool LeakOf(void* sweep, TraceRecord* trace, TraceRecord*& leak) {
  return GetLeakTrace_Display(static_cast<SweepRecord*>(sweep), trace, leak);
}
bool SlotBufferOf(int32_t slot, float*& buffer) {
  // The slot is allocated first, so the buffer is null and the result false when the slot is out
  // of range or allocation fails.
  buffer = nullptr;
  int32_t bytes = 0;
  if (!AllocateTempBuffer_Display(slot, bytes)) return false;
  buffer = static_cast<float*>(S().Displays[slot].SlotBuffer);
  return true;
}
bool Visible(void* trace) { return IsVisible_Display(static_cast<TraceRecord*>(trace)); }
// The hook always reads from the file, never from an in-memory copy.
bool LoadFromFile(void* series, void* sweep, void* trace) {
  return LoadTrace_Display(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep),
                           static_cast<TraceRecord*>(trace), true);
}
void SeriesYrange(void* series, void* trace) {
  FindSeriesYrange_Display(static_cast<SeriesRecord*>(series), static_cast<TraceRecord*>(trace));
}
bool NewYrange(void* trace) { return NewSeriesYrange_Display(static_cast<TraceRecord*>(trace)); }
void Page(void* series, double& start, double& end) {
  PageBounds_Display(static_cast<SeriesRecord*>(series), start, end);
}
void* CountToTrace(void* sweep, int32_t count) {
  TraceRecord* trace = nullptr;
  TraceCountToTrace_Display(static_cast<SweepRecord*>(sweep), count, trace);
  return trace;
}
// Neither a new series nor a skipped search, so the series range is searched only when unset or on
// the first scaling.
void ContinuousYScaling(SeriesRecord* series, TraceRecord* trace) { SetYScaling_Display(series, trace, false, false); }
bool NotFrozen() { return false; }
void NoTitle() {}

}  // namespace

// These defaults apply while nothing else is assigned: the display is never frozen, and clearing
// the title does nothing.
bool (*Hook_Frozen_OsciDialog)() = NotFrozen;
void (*Hook_SetTitleNil_OsciDialog)() = NoTitle;

// ---- Slots and loading ----

bool AllocateTempBuffer_Display(int32_t slot, int32_t& bytes) {
  // Slots 0 to LastSlot_Display are valid; any other value fails with an alert.
  if (slot < 0 || slot > LastSlot_Display) {
    WriteAlertLine_TermIO("Display - too may traces to display.");
    return false;
  }
  bytes = SlotBytes();
  DisplaySlot& s = S().Displays[slot];
  // A slot keeps its buffer once it has one, but bytes is still reported, because
  // LoadTrace_Display clamps its copy by it.
  if (s.SlotBuffer != nullptr) return true;
  BufferDescriptor* heap = S().ScratchHeap;
  if (heap == nullptr) heap = Enter_Buffer(SlotHeapName, BufferOrganization::heap);
  void* block = nullptr;
  // A size of zero, when MaxSamplePoints is 0, allocates nothing and ends in the error alert
  // below.
  if (heap != nullptr && bytes > 0) Allocate_Buffer(heap, bytes, block);
  if (block == nullptr) {
    ErrorAlert_MemoryUsage("Display: trace buffer could not be allocated.");
    return false;
  }
  s.SlotBuffer = block;
  return true;
}

bool LoadTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool fromFile) {
  if (trace == nullptr) return false;
  // DisplayIndex doubles as the slot index; slot 0 is accepted here, unlike in
  // GetTraceData_Display.
  const int32_t c = trace->DisplayIndex;
  // A trace-buffer trace that is already loaded counts as success without touching any slot.
  if (c > LastTraceID_Display && Loaded_TraceBuffer(c)) return true;
  if (c < 0 || c > LastTraceID_Display) return false;
  DisplaySlot& slot = S().Displays[c];
  int32_t bytes = 0;
  if (!AllocateTempBuffer_Display(c, bytes)) return false;
  auto* slotBuffer = static_cast<float*>(slot.SlotBuffer);
  if (fromFile) {
    // A trace without a heap of its own reads straight into the slot buffer, which it then points
    // at.
    if (trace->SampleHeap == nullptr) {
      trace->SampleBuffer = slotBuffer;
      trace->BufferBytes = bytes;
    }
    int32_t first = 0, count = 0;
    ComputeDataOffset(series, trace, slot, first, count);
    // The file read is skipped when the slot already holds this trace at the same window start.
    const bool held = slot.SlotTrace == reinterpret_cast<TreeNodeHeader*>(trace) && slot.SlotFirst == first;
    if (!held) {
      if (count < 1) {
        // A page beyond the trace's end: nothing to read, but the slot
        // records where the trace stands.
        trace->LoadedPoints = 0;
        trace->FirstLoaded = first;
      } else if (!LoadTrace_DataFile(sweep, trace, S().ScratchHeap, count, first, false, true)) {
        return false;
      }
    }
  } else if (trace->SampleBuffer != slotBuffer) {
    // An in-memory trace is copied into the slot, clamped to the slot's capacity in floats; 8000
    // bytes, for example, caps the copy at 2000.
    const int32_t n = std::clamp(trace->LoadedPoints, 0, bytes / 4);
    if (trace->SampleBuffer != nullptr && n > 0) Copy_VectorReal(trace->SampleBuffer, slotBuffer, n);
  }
  // GetTraceData_Display compares this pair with the trace's FirstLoaded to decide whether the
  // slot can be reused.
  slot.SlotTrace = reinterpret_cast<TreeNodeHeader*>(trace);
  slot.SlotFirst = trace->FirstLoaded;
  return true;
}

bool ReloadTrace_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  // Reloading is a no-op returning true whenever the slot does not currently hold this trace.
  if (trace == nullptr) return true;
  const int32_t c = trace->DisplayIndex;
  if (c < 1 || c > LastTraceID_Display) return true;
  if (S().Displays[c].SlotTrace != reinterpret_cast<TreeNodeHeader*>(trace)) return true;
  // The flush clears SlotTrace, so LoadTrace_Display no longer sees the trace as held and reads it
  // again.
  FlushTrace_Display(c);
  return LoadTrace_Display(series, sweep, trace, true);
}

float* GetTraceData_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool load) {
  if (trace == nullptr) return nullptr;
  // A trace with its own heap is served from its own buffer and never occupies a slot.
  if (trace->SampleHeap != nullptr && trace->BufferBytes > 0) return trace->SampleBuffer;
  const int32_t c = trace->DisplayIndex;
  if (c < 1 || c > LastSlot_Display) return nullptr;
  DisplaySlot& slot = S().Displays[c];
  // The cached slot is valid only while its window start matches the trace's FirstLoaded.
  if (slot.SlotTrace == reinterpret_cast<TreeNodeHeader*>(trace) && slot.SlotFirst == trace->FirstLoaded)
    return static_cast<float*>(slot.SlotBuffer);
  // With load false, an uncached trace gives null instead of a file read.
  if (!load || !LoadTrace_Display(series, sweep, trace, true)) return nullptr;
  return static_cast<float*>(slot.SlotBuffer);
}

void FlushTrace_Display(int32_t slot) {
  if (slot < 0 || slot > LastSlot_Display) return;
  S().Displays[slot].SlotTrace = nullptr;
  // -1 marks the slot as holding no page.
  S().Displays[slot].SlotFirst = -1;
  // Forgotten, so that it is no longer redrawn dimmed.
  if (GraphicsWindow* w = GetOffScreenWindow_Display(); w != nullptr) Clear_GraphPoly(w, slot);
}

void FlushTraces_Display() {
  // Slots 0 to LastTraceID_Display are flushed, and then the title is cleared through the hook.
  for (int32_t slot = 0; slot <= LastTraceID_Display; ++slot) FlushTrace_Display(slot);
  Hook_SetTitleNil_OsciDialog();
}

// ---- Look-ups ----

bool TraceIDToTrace_Display(SweepRecord* sweep, int32_t id, TraceRecord*& trace) {
  return FindTrace(sweep, id, trace, IdOf);
}

bool TraceCountToTrace_Display(SweepRecord* sweep, int32_t count, TraceRecord*& trace) {
  return FindTrace(sweep, count, trace, CountOf);
}

bool NextTraceByTraceCount_Display(SweepRecord* sweep, int32_t& count, TraceRecord*& trace) {
  trace = nullptr;
  if (sweep == nullptr) return false;
  int32_t m = 0;
  // m is the highest DisplayIndex in the sweep, beyond which no later count can exist.
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) m = std::max(m, Child(sweep, n)->DisplayIndex);
  if (m > LastTraceID_Display) return false;
  // count advances to the next DisplayIndex present; for example, with traces 1 and 3, count 1
  // steps to 2, finds nothing, and stops at 3. count stays advanced even when false is returned.
  while (count < m) {
    ++count;
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
      if (Child(sweep, n)->DisplayIndex == count) {
        trace = Child(sweep, n);
        return true;
      }
    }
  }
  return false;
}

bool GetLeakTrace_Display(SweepRecord* sweep, TraceRecord* trace, TraceRecord*& leak) {
  leak = nullptr;
  if (sweep == nullptr || trace == nullptr) return false;
  // Only a main trace that has leak traces and a leak ID, and is not itself a leak trace, can have
  // a leak.
  if (trace->LeakTraces < 1 || trace->LeakCount < 1 || (trace->DataKind & LeakTrace_Pulsed) != 0) return false;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TraceRecord* t = Child(sweep, n);
    if ((t->DataKind & LeakTrace_Pulsed) != 0 && t->TraceCount == trace->LeakCount) {
      leak = t;
      // A leak trace that itself carries LeakTraces is used as it stands, with a warning.
      if (t->LeakTraces != 0) WriteAlertLine_TermIO("Warning - using single leak instead of averaged leak.");
      return true;
    }
  }
  WriteAlertLine_TermIO("LoadTrace - leak trace not found.");
  return false;
}

bool GetLeakToMainTrace_Display(TraceRecord* leak, TraceRecord*& main) {
  main = nullptr;
  if (leak == nullptr || (leak->DataKind & LeakTrace_Pulsed) == 0) return false;
  if (leak->LeakCount < 0 || leak->LeakCount > LastTraceID_Display) return false;
  // For a leak trace, LeakCount holds the main trace's ID, which is looked up in the leak's own
  // parent sweep.
  return TraceIDToTrace_Display(static_cast<SweepRecord*>(GetParent_Tree(leak)), leak->LeakCount, main);
}

int32_t GetScaleIndex_Display(TraceRecord* trace) {
  if (trace == nullptr) return 0;
  TraceRecord* main = nullptr;
  // A leak trace borrows its main trace's slot, so both share scaling and visibility settings.
  if ((trace->DataKind & LeakTrace_Pulsed) != 0 && GetLeakToMainTrace_Display(trace, main)) return main->DisplayIndex;
  return trace->DisplayIndex;
}

// The record's X trace of a parametric pair and its abscissa kind live in the
// fields the trace keywords fill (XTRACE=).
bool IsParametricTrace_Display(const TraceRecord* trace) { return trace != nullptr && trace->TraceAuxByte == 0; }
bool IsParametricXTrace_Display(const TraceRecord* trace) {
  // In a parametric pair, TraceAuxInt is 0 on the X trace and holds the X trace's TraceCount on
  // the Y trace.
  return IsParametricTrace_Display(trace) && trace->TraceAuxInt == 0;
}
bool IsParametricYTrace_Display(const TraceRecord* trace) {
  return IsParametricTrace_Display(trace) && trace->TraceAuxInt > 0;
}

TraceRecord* GetParametricXTrace_Display(SweepRecord* sweep, TraceRecord* yTrace) {
  if (!IsParametricYTrace_Display(yTrace) || sweep == nullptr) return nullptr;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n)
    if (Child(sweep, n)->TraceCount == yTrace->TraceAuxInt) return Child(sweep, n);
  return nullptr;
}

TraceRecord* GetParametricYTrace_Display(SweepRecord* sweep, TraceRecord* xTrace) {
  if (!IsParametricXTrace_Display(xTrace) || sweep == nullptr) return nullptr;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n)
    if (Child(sweep, n)->TraceAuxInt == xTrace->TraceCount) return Child(sweep, n);
  return nullptr;
}

float* GetParametricXTraceData_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* yTrace,
                                       int32_t& points) {
  points = 0;
  TraceRecord* x = GetParametricXTrace_Display(sweep, yTrace);
  if (x == nullptr) return nullptr;
  float* data = GetTraceData_Display(series, sweep, x, true);
  if (data == nullptr) return nullptr;
  // The pair is usable only up to the shorter of the two loaded lengths.
  points = std::min(x->LoadedPoints, yTrace->LoadedPoints);
  return data;
}

// ---- Visibility and style ----

bool CanBeVisible_Display(TraceRecord* trace) {
  if (trace == nullptr) return false;
  // The checks run in order, and any failing one hides the trace: marked-only mode, Hidden, a leak
  // trace with ShowLeak off, or an out-of-range scale slot.
  if (S().MarkedOnly && !GetMark_Tree(trace)) return false;
  if (trace->Hidden) return false;
  if ((trace->DataKind & LeakTrace_Pulsed) != 0 && !C().ShowLeak) return false;
  const int32_t s = GetScaleIndex_Display(trace);
  if (s < 0 || s > LastSlot_Display) return false;
  // A slot shows either through its DrawKind flag or through an attached trace buffer.
  const bool shown = (C().DrawKind[s] & Show_Display) != 0 || Visible_TraceBuffer(s);
  return shown && (!ColourCoded() || s == Hook_SelectedTrace_OsciDialog());
}

bool IsVisible_Display(TraceRecord* trace) {
  // The X trace of a parametric pair supplies abscissae and is never drawn by itself.
  return CanBeVisible_Display(trace) && !IsParametricXTrace_Display(trace);
}

void DrawProperties_Display(int32_t count, bool& line, bool& markers, uint8_t& markerKind) {
  // An out-of-range count acts as kind 0, so there is no line and no markers.
  const uint16_t kind = count >= 0 && count <= LastSlot_Display ? C().DrawKind[count] : 0;
  line = (kind & Vector_Display) != 0;
  markers = true;
  // Bits 5 to 9 give marker kinds 1 to 5, and the lowest set bit wins; bit 7, for example, gives
  // kind 3.
  for (int32_t bit = 5; bit <= 9; ++bit) {
    if ((kind & (1u << bit)) != 0) {
      markerKind = uint8_t(bit - 4);
      return;
    }
  }
  // Plain points use marker 0 and are drawn only when no line is drawn; markerKind is left
  // untouched when markers end false.
  if ((kind & Points_Display) != 0) {
    markerKind = 0;
    markers = !line;
    return;
  }
  markers = false;
}

// ---- X page and data range ----

void PageBounds_Display(SeriesRecord* series, double& xStart, double& xEnd) {
  // For example, StartTime 0, EndTime 0.5 and PageWidth 2 give a width of 1, so page 3 spans 2 to
  // 3.
  double w = 1.0, o = 0.0;
  if (C().FixedXWidth) {
    w = C().FixedXmax - C().FixedXmin;
    o = C().FixedXmin;
  } else if (series != nullptr) {
    w = (C().EndTime - C().StartTime) * series->PageWidth;
    o = C().StartTime * series->PageWidth;
  }
  xStart = (S().DisplayPage - 1.0) * w + o;
  xEnd = xStart + w;
  // Only a page that is not fixed-width is clamped; a fixed-width page may start below zero.
  if (!C().FixedXWidth) {
    if (xStart < 0.0) xStart = 0.0;
    if (xEnd <= xStart) xEnd = 0.0;
  }
}

bool OverTime_Display(const TraceRecord* trace) {
  // An empty X unit or "s" counts as over time; any other unit is shown whole unless the trace is
  // parametric.
  return trace != nullptr && (trace->XUnit[0] == '\0' || (trace->XUnit[0] == 's' && trace->XUnit[1] == '\0'));
}

bool ShownWhole_Display(const TraceRecord* trace) {
  return trace != nullptr && !OverTime_Display(trace) && !IsParametricTrace_Display(trace);
}

void TraceBounds_Display(SeriesRecord* series, const TraceRecord* trace, double& xStart, double& xEnd) {
  if (!ShownWhole_Display(trace)) {
    PageBounds_Display(series, xStart, xEnd);
    return;
  }
  xStart = 0.0;
  // A non-positive interval gives an empty span at 0.
  xEnd = trace->XInterval > 0.0 ? double(trace->DataPoints) * trace->XInterval : 0.0;
}

void GetDataRange_Display(TraceRecord* trace, int32_t& first, int32_t& count) {
  first = 0;
  count = 0;
  if (trace == nullptr || trace->XInterval <= 0.0) return;
  double xStart = 0.0, xEnd = 0.0;
  TraceBounds_Display(static_cast<SeriesRecord*>(static_cast<void*>(S().Trees.LastSeries)), trace, xStart, xEnd);
  // The indices are relative to the loaded part; for example, XInterval 0.001, page 1 to 2,
  // FirstLoaded 500 and LoadedPoints 1000 give first 500, last 1000 and count 500.
  first = std::max(0, int32_t(std::trunc(xStart / trace->XInterval)) - trace->FirstLoaded);
  const int32_t last =
      std::min(int32_t(std::trunc(xEnd / trace->XInterval)) - trace->FirstLoaded, trace->LoadedPoints);
  count = std::max(0, last - first);
}

double CenterOffset_Display(TraceRecord* trace, double fraction) {
  int32_t first = 0, count = 0;
  GetDataRange_Display(trace, first, count);
  // The mean covers the leading fraction of the visible range, and is 0 when that is under one
  // sample or the slot holds no cached data.
  const int32_t n = int32_t(std::trunc(count * fraction));
  const float* data = GetTraceData_Display(nullptr, nullptr, trace, false);
  if (n < 1 || data == nullptr) return 0.0;
  return Mean_VectorReal(data + first, n, true);
}

// ---- Y range ----

void SetYScaling_Display(SeriesRecord* series, TraceRecord* trace, bool newSeries, bool noSearch) {
  if (trace == nullptr || trace->DisplayIndex < 0 || trace->DisplayIndex > LastSlot_Display) return;
  DisplaySlot& slot = S().Displays[trace->DisplayIndex];
  const int32_t s = std::clamp(GetScaleIndex_Display(trace), 0, LastSlot_Display);
  if (C().AutoYScaling) {
    // The series is searched again only for a new series, the first scaling, or a range still at 0
    // to 0.
    if (!noSearch && (newSeries || S().FirstYScaling || (trace->SeriesYMin == 0.0 && trace->SeriesYMax == 0.0)))
      FindSeriesYrange_Display(series, trace);
    NewSeriesYrange_Display(trace);
  } else if (C().FixedYScale) {
    slot.Ymax = C().FixedYmax[s];
    slot.Ymin = C().FixedYmin[s];
  } else {
    const double g = C().DispGain[s], d = C().DispOffset[s];
    const double r = trace->YRange, yo = trace->YOffset;
    // For example, r 10, yo 0, g 2 and d 0.1 without FreezeZeroLine give shift 2, so Ymax is 3 and
    // Ymin is -7.
    const double shift = C().FreezeZeroLine ? r * 2.0 * d / g : r * 2.0 * d;
    slot.Ymax = (r - yo) / g - shift;
    slot.Ymin = (-r - yo) / g - shift;
  }
  // A 3D offset raises only the top, by that fraction of the span, to make room for the stacked
  // sweeps.
  if (S().Offset3DY > 0.0) slot.Ymax += (slot.Ymax - slot.Ymin) * S().Offset3DY;
}

void FindSeriesYrange_Display(SeriesRecord* series, TraceRecord* trace) {
  if (series == nullptr || trace == nullptr) return;
  const int32_t s = GetScaleIndex_Display(trace);
  double min = 0.0, max = 0.0;
  if (!SeriesPass(series, s, 0.0, min, max)) return;
  // The second pass stacks the sweeps by the first pass's span times GraphdY and replaces min and
  // max.
  if (S().Offset3DY > 0.0 && !SeriesPass(series, s, (max - min) * C().GraphdY, min, max)) return;
  if (min == max) {
    // A flat series is centred on its value, so that it stays on screen.
    auto* firstSweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
    TraceRecord* first = firstSweep != nullptr ? Child(firstSweep, s) : nullptr;
    if (first != nullptr && first->YRangeValid) {
      const double v = min;
      // The flat band is ±0.1% of the first sweep's YRange.
      max = v + 0.001 * first->YRange;
      min = v - 0.001 * first->YRange;
    }
  }
  // Every sweep's trace at this position gets the same series range, so all sweeps share one
  // scale.
  for (int32_t n = 1; n <= Entries_Tree(series); ++n) {
    TraceRecord* t = Child(Get_Tree(series, n), s);
    if (t == nullptr) continue;
    t->SeriesYMin = min;
    t->SeriesYMax = max;
  }
}

bool NewSeriesYrange_Display(TraceRecord* trace) {
  if (trace == nullptr || trace->DisplayIndex < 0 || trace->DisplayIndex > LastSlot_Display) return false;
  DisplaySlot& slot = S().Displays[trace->DisplayIndex];
  const int32_t s = std::clamp(GetScaleIndex_Display(trace), 0, LastSlot_Display);
  const double r = std::fabs(trace->SeriesYMax - trace->SeriesYMin);
  const double g = C().AutoGain[s], a = C().AutoOffset[s];
  // AutoGain zooms about the centre and AutoOffset moves the window; for example, range 0 to 10
  // with g 2 and a 0 gives lo 2.5 and hi 7.5, and after the margin, Ymin 2.4 and Ymax 7.6.
  const double half = 0.5 * (1.0 - 1.0 / g) * r;
  const double move = r * a / g;
  const double lo = trace->SeriesYMin + half - move;
  const double hi = trace->SeriesYMax - half - move;
  const double margin = 0.02 * std::fabs(hi - lo);
  // Non-finite bounds, which a zero gain produces, leave the slot unchanged.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
  // The bounds are reset only when data leaves them or sits more than the margin inside them, so
  // small changes do not cause a rescale; true reports a change.
  if (lo < slot.Ymin || slot.Ymin + margin < lo || hi > slot.Ymax || hi < slot.Ymax - margin) {
    slot.Ymin = lo - margin;
    slot.Ymax = hi + margin;
    return true;
  }
  return false;
}

void MinMax_Display(double value, double& min, double& max) {
  if (value > max) max = value;
  if (value < min) min = value;
}

void InstallLookups_Display() {
  // Each lower-module hook is routed to a typed function or adapter here, and the drawing hooks
  // are installed last.
  Hook_GetLeakToMainTrace_Display = LeakToMain;
  Hook_GetLeakTrace_Display = LeakOf;
  Hook_AllocateTempBuffer_Display = SlotBufferOf;
  Hook_GetScaleIndex_Display = GetScaleIndex_Display;
  Hook_IsVisible_Display = Visible;
  Hook_LoadTrace_Display = LoadFromFile;
  Hook_FindSeriesYrange_Display = SeriesYrange;
  Hook_NewSeriesYrange_Display = NewYrange;
  Hook_PageBounds_Display = Page;
  Hook_TraceCountToTrace_Display = CountToTrace;
  Hook_FlushTraces_Display = FlushTraces_Display;
  Hook_FlushTrace_Display = FlushTrace_Display;
  Hook_SetYScaling_Display = ContinuousYScaling;
  InstallDrawing_Display();
}
