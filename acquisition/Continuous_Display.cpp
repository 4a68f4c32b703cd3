// Chunk display of the continuous path: the page bookkeeping (accumulating
// and wrapped trace buffers), the drawing of new chunks through the
// oscilloscope with the Gaussian display filter, automatic centring and Y
// scaling, and the end-of-sweep display step.

#include <algorithm>
#include <cmath>
#include <vector>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousInternal.h"
#include "acquisition/StimRun.h"
#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/ModDialog.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace continuous {

namespace {

// Alias for the single chunk context that the read, process and store sources also work on; every
// helper below reads and changes this shared state.
ChunkContext& R = Run_Continuous;

// The filter's working area: 249 history points, the points to filter and
// the padding after them, then the filtered output. Grown, never shrunk.
std::vector<float> FilterArea;

// The display filter of a trace count is on only while its digital bandwidth setting is above
// zero.
bool FilterOn(int32_t tc) { return Settings_Setup.DigBandwidth[tc] > 0.0; }

double PageWidth() { return GetPageWidth_StimRun(R.Sequence); }

bool ChoosingFromList() { return GetSelectionMode_ModDialog() == 1; }

// Seconds to samples, rounded: 2 s at a 0.001 s interval gives 2000; a non-positive interval gives
// 0, so the callers' minimum-size checks take over.
int32_t SamplesOf(double width) {
  const double interval = SampleInterval();
  return interval > 0.0 ? Round_LongMath(width / interval) : 0;
}

bool RefFinished() { return Finished(R.RefTrace); }

// Saves the point at index into the element just before index 0 before a page moves on, so the
// last point of the previous page stays at SampleBuffer[-1]. A negative index or a null buffer
// does nothing.
void KeepLastPoint(TraceRecord* t, int32_t index) {
  if (t->SampleBuffer != nullptr && index >= 0) t->SampleBuffer[-1] = t->SampleBuffer[index];
}

// The first sweep index held by buffer element 0.
int32_t BufferBase(const TraceRecord* t) { return R.Accumulating ? 0 : t->FirstLoaded; }

// Finds the points of a visible trace's current page. With FirstLoaded 0 the page starts at the
// buffer start and holds every point done since the base. Otherwise it is the last DisplayPoints
// points: with 5500 done, 1000 per page and base 4000, start is 500 and n is 1000; with only 5000
// done, start is 0 and nothing is given. The count is clamped to the buffer's size in floats, and
// the result is TRUE only for more than 9 points.
bool TracePointsAvailable(TraceRecord* t, float*& address, int32_t& n) {
  address = nullptr;
  n = 0;
  if (!Hook_IsVisible_Display(t) || t->SampleBuffer == nullptr) return false;
  const int32_t done = TotPntsDone(t);
  const int32_t base = BufferBase(t);
  if (t->FirstLoaded == 0) {
    address = t->SampleBuffer;
    n = done - base;
  } else {
    n = DisplayPoints(t);
    // Counted from the sweep index buffer element 0 holds, so a wrapped
    // buffer is never read beyond its page.
    const int32_t start = done - n - base;
    if (start <= 0) {
      n = 0;
      return false;
    }
    address = t->SampleBuffer + start;
  }
  n = std::clamp(n, 0, std::max(0, t->BufferBytes / 4));
  return n > 9;
}

// Runs once per request: it waits until CentreSamples points are on the page, centres on their
// mean, then clears the request so the next chunk does not centre again.
void SelfCenter(int32_t position) {
  if (R.CentreSamples[position] <= 0) return;
  TraceRecord* t = R.SeqTrace[position];
  float* address = nullptr;
  int32_t n = 0;
  TracePointsAvailable(t, address, n);
  if (address == nullptr || n < R.CentreSamples[position]) return;
  const double centre = Mean_VectorReal(address, R.CentreSamples[position], true);
  Hook_SetTraceCenter_OsciProcs(t, centre, t->DisplayIndex);
  R.CentreSamples[position] = 0;
  Hook_UpdateItem_OsciDialog(21);
  Hook_UpdateItem_OsciDialog(23);
  Hook_Erase_Display(false, true);
}

// Chunk-wise pages take the X range as fractions of the display width; paged ones start at the
// sweep time of the first loaded point, so XInterval 0.001 and FirstLoaded 3000 with a 2 s width
// give 3 s to 5 s.
void SetupDisplay(TraceRecord* t) {
  DisplaySlot& slot = State_StimBase.Displays[t->DisplayIndex];
  const ConfigurationRecord& c = Settings_Setup;
  if (R.ChunkWise) {
    if (c.FixedXWidth) {
      slot.Xstart = R.DisplayWidth * c.FixedXmin;
      slot.Xend = R.DisplayWidth * c.FixedXmax;
    } else {
      slot.Xstart = R.DisplayWidth * c.StartTime;
      slot.Xend = R.DisplayWidth * c.EndTime;
    }
  } else {
    slot.Xstart = t->XInterval * t->FirstLoaded;
    slot.Xend = slot.Xstart + R.DisplayWidth;
  }
  Hook_SetYScaling_Display(R.Series, t);
  Hook_DrawLabels_Display(R.Sweep, t, t->DisplayIndex);
  slot.LabelsDrawn = true;
}

// TRUE only when the page size in samples changed since the last chunk. A paged page is rounded
// down to SampleMultiple (10050 with 100 gives 10000), then clamped to MaxPageSamples and
// MinPageSamples. When the size is unchanged, DisplayWidth is reset to the exact sample width.
// When it changed and the reference already holds more samples than the new page, the buffers are
// wrapped first. The page number is then recomputed: 25000 points done at 10000 per page gives
// page 3.
bool NewPageSize() {
  if (ChoosingFromList()) return false;
  const int32_t old = SamplesOf(R.DisplayWidth);
  DisplayWidth_From_Icons();
  int32_t now = SamplesOf(R.DisplayWidth);
  if (R.Paged) now = R.SampleMultiple * (now / R.SampleMultiple);
  // A paged page never outgrows the trace buffers (it would never fill).
  if (now > R.MaxPageSamples && (R.Paged || !Settings_Setup.FixedXWidth)) {
    now = R.MaxPageSamples;
  }
  if (now < R.MinPageSamples) {
    now = R.MinPageSamples;
    if (!R.Paged && now != old) {
      char line[120] = "# Minimal possible display width is ";
      Fixed_Decode(SampleInterval() * R.MinPageSamples, line, 8, 3);
      Concat_Strings(line, " seconds (internal limit for continuous display) !");
      WriteLine_TermIO(line);
    }
  }
  if (now == old) {
    R.DisplayWidth = SampleInterval() * old;
    return false;
  }
  SetDisplayLimits(now);
  TraceRecord* ref = R.RefTrace;
  const int32_t refPosition = PositionOf(ref);
  if (ref != nullptr && R.SeqAdSource[std::max(0, refPosition)] != nullptr &&
      int64_t(ref->LoadedPoints) * Factor(refPosition) > now) {
    ForceDisplayWrap();
    R.UpdatesInPage = ref->LoadedPoints / std::max(1, R.UpdatePoints);
  }
  R.DisplayWidth = SampleInterval() * now;
  if (ref != nullptr && DisplayPoints(ref) > 0) R.Page = TotPntsDone(ref) / DisplayPoints(ref) + 1;
  SetPage();
  Hook_Erase_Display(false, true);
  return true;
}

// TRUE: this update is skipped.
bool ChunkNotFull() {
  // The reference trace decides for all traces. A full page always draws. Otherwise u counts whole
  // update blocks loaded: with 1000 points per update and 2500 loaded, u is 2, and a chunk with
  // UpdatesInPage 1 draws. A jump of more than one block draws only when an update is 4 points or
  // fewer.
  const TraceRecord* ref = R.RefTrace;
  if (ref == nullptr) return true;
  const int32_t n = ref->LoadedPoints;
  R.PageFull = n == DisplayPoints(ref);
  if (R.PageFull) {
    R.UpdatesInPage = 0;
    return false;
  }
  const int32_t u = n / std::max(1, R.UpdatePoints);
  if (R.UpdatesInPage >= u && !RefFinished()) return true;
  bool draw;
  if (R.UpdatesInPage + 1 >= u)
    draw = u >= 1 || RefFinished();
  else
    draw = R.UpdatePoints <= 4;
  R.UpdatesInPage = u;
  return !draw;
}

// Repaints the last polyline of each non-delayed trace, dimmed when GrayBackTrace is set, so that
// overlaid pages keep the old page visible under the new one.
void DrawGreyVectors() {
  const ConfigurationRecord& c = Settings_Setup;
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    const TraceRecord* t = R.SeqTrace[p];
    if (IsDelayedTrace(t)) continue;
    const int32_t tc = t->DisplayIndex;
    const auto& colour = c.GrayBackTrace ? c.DimmedTraceRGB[tc] : c.TraceRGB[tc];
    Hook_Draw_GraphPoly(tc, colour.red, colour.green, colour.blue);
  }
}

// Nothing moves after the reference trace is finished. A new page erases the screen unless pages,
// sweeps or all are overlaid, and it always clears the lock-in chunks.
void AdvancePage() {
  if (RefFinished()) return;
  ++R.Page;
  SetPage();
  const ConfigurationRecord& c = Settings_Setup;
  if (!c.OverlayPages && !c.OverlayAll && !c.OverlaySweeps)
    Hook_Erase_Display(false, true);
  else
    DrawGreyVectors();
  Hook_ClearChunks_LockInCalc();
}

}  // namespace

// Chunk-wise pages are always a whole page width. A fixed X width uses |max - min| and moves min
// to 0. Otherwise the start-end fraction of the page width is used: 0.25 to 0.75 of a 4 s page
// gives 2 s, and a non-positive range is reset to the whole page.
void DisplayWidth_From_Icons() {
  ConfigurationRecord& c = Settings_Setup;
  if (R.ChunkWise) {
    R.DisplayWidth = PageWidth();
  } else if (c.FixedXWidth) {
    R.DisplayWidth = std::fabs(c.FixedXmax - c.FixedXmin);
    c.FixedXmin = 0.0;
  } else {
    double r = c.EndTime - c.StartTime;
    if (r <= 0.0) {
      r = 1.0;
      c.EndTime = 1.0;
    }
    R.DisplayWidth = PageWidth() * r;
    c.StartTime = 0.0;
  }
}

// The inverse of DisplayWidth_From_Icons: a 2 s width on a 4 s page sets EndTime to 0.5.
// Chunk-wise settings stay untouched.
void Icons_From_DisplayWidth() {
  if (R.ChunkWise) return;
  ConfigurationRecord& c = Settings_Setup;
  if (c.FixedXWidth) {
    c.FixedXmax = R.DisplayWidth;
    c.FixedXmin = 0.0;
  } else {
    const double width = PageWidth();
    if (width > 0.0) c.EndTime = R.DisplayWidth / width;
    c.StartTime = 0.0;
  }
}

// Skipped while a list selection is in progress, as is NewPageSize.
void SetPage() {
  if (ChoosingFromList()) return;
  State_StimBase.DisplayPage = R.Page;
  Icons_From_DisplayWidth();
  Hook_UpdatePageNumber_Display();
}

// Rounds s up to a whole SampleMultiple when paged or when the page is less than the whole width:
// 10050 with 100 gives 10100. Each trace count then gets s divided by its compression, so factor 4
// gives 2525. s is passed back rounded for the caller.
void SetDisplayLimits(int32_t& s) {
  const int32_t multiple = std::max(1, R.SampleMultiple);
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    if (R.Paged || Settings_Setup.EndTime < 1.0) s = (s + multiple - 1) / multiple * multiple;
    R.DisplayPoints[R.SeqTrace[p]->DisplayIndex] = s / Factor(p);
  }
}

// Cuts every trace buffer back to its last incomplete page. With 2500 points in the buffer and
// 1000 per page, 2000 full points are left behind and 500 remain. A pending wrap or a
// non-accumulating buffer moves those 500 to the buffer start; an accumulating one only moves
// FirstLoaded. The filter position follows the remaining points.
void ForceDisplayWrap() {
  if (RefFinished()) return;
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    TraceRecord* t = R.SeqTrace[p];
    const int32_t tc = t->DisplayIndex;
    float* buffer = t->SampleBuffer;
    if (buffer == nullptr) continue;
    int32_t& f = t->FirstLoaded;
    int32_t& points = t->LoadedPoints;
    // An accumulating buffer with no wrap pending keeps its points in place, so there is no
    // earlier point to save.
    if (!(R.Accumulating && !R.WrapPending)) KeepLastPoint(t, R.WrapPending ? f + points - 1 : points - 1);
    const int32_t total = PointsInBuffer(t);
    const int32_t d = DisplayPoints(t);
    if (d < 1) continue;
    const int32_t r = total % d;
    const int32_t full = total - r;
    const int32_t back = points - r;
    FilterState& filter = R.Filters[tc];
    const bool on = FilterOn(tc);
    if (r == 0) {
      if (on) filter.FilterPos %= d;
    } else if (R.WrapPending) {
      std::copy(buffer + full, buffer + full + r, buffer);
      f = full;
      points = r;
      if (on) filter.FilterPos -= back;
    } else if (R.Accumulating) {
      f = full;
      points = r;
      if (on) filter.FilterPos -= back;
    } else {
      std::copy(buffer + full, buffer + full + r, buffer);
      // Element 0 now holds sweep point f + full: the first point follows it.
      f += full;
      points = r;
      if (on) filter.FilterPos %= d;
    }
  }
  R.PageFull = true;
  R.UpdatesInPage = 0;
}

// Accumulation continues until the reference has FillPoints points; DisplayTraceChunk then does
// the wrap.
void TriggerTraceBuffWrap() {
  if (R.Accumulating && R.RefTrace != nullptr) R.WrapPending = TotPntsDone(R.RefTrace) >= R.FillPoints;
}

// Starts a new page in every trace that is neither delayed nor finished, by moving FirstLoaded
// past the loaded points.
void AdjustLoadedPoints() {
  TraceRecord* ref = R.RefTrace;
  const bool refPageFull =
      ref != nullptr && TotPntsDone(ref) != ref->DataPoints && ref->LoadedPoints >= DisplayPoints(ref);
  // Once every sample is read the reference's last page never fills: a
  // trace whose own page is full then moves on by itself, else the rest of
  // its samples would wait in the ring for ever.
  const bool allRead = R.RemainingSamples < 1;
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    TraceRecord* t = R.SeqTrace[p];
    if (IsDelayedTrace(t) || Finished(t)) continue;
    if (!refPageFull && !(allRead && t->LoadedPoints >= DisplayPoints(t))) continue;
    if (!R.Accumulating) KeepLastPoint(t, t->LoadedPoints - 1);
    t->FirstLoaded += t->LoadedPoints;
    t->LoadedPoints = 0;
  }
  R.WrapPending = false;
}

// The filter taps are kept: DelayFactor still holds their corner, so SetupFilters remakes them
// only when the corner changes.
void ResetFilters() {
  for (FilterState& f : R.Filters) {
    f.FilterPos = f.SavedDisplayCount = 0;
    f.PreviousCoefficients = 0;
  }
}

// An invalid trace count or a filter turned off gives FALSE. Turning off also clears DelayFactor,
// so turning on again always makes new taps. The corner is relative to the sample rate: 1000 Hz at
// 0.0001 s is 0.1. When the set-up gives back another corner than asked, it is written and stored
// back as the bandwidth.
bool SetupFilters(TraceRecord* trace) {
  if (trace == nullptr || trace->DisplayIndex < 1 || trace->DisplayIndex > 32) return false;
  const int32_t tc = trace->DisplayIndex;
  FilterState& f = R.Filters[tc];
  ConfigurationRecord& c = Settings_Setup;
  if (!FilterOn(tc)) {
    f.Params.CoefficientCount = 0;
    f.PreviousCoefficients = 0;
    f.Params.DelayFactor = 0.0;
    return false;
  }
  double fc = c.DigBandwidth[tc] * trace->XInterval;
  // DelayFactor holds the corner the taps were made for.
  if (fc != f.Params.DelayFactor) {
    f.PreviousCoefficients = f.Params.CoefficientCount;
    const double asked = fc;
    const int32_t taps = SetGaussFilterParam_Filter(f.Params, fc, 0.0, false);
    // On the first set-up there are no old taps, so the previous count equals the new one and the
    // count difference in FilterTraceChunk is zero.
    if (f.PreviousCoefficients == 0) f.PreviousCoefficients = taps;
    f.Params.DelayFactor = fc;
    if (fc != asked) {
      Beep_Alert();
      char line[80] = "Filter: lowest corner frequency = ";
      WriteString_TermIO(line);
      WriteReal_TermIO(fc, 12, 3);
      WriteLine_TermIO(" Hz");
      if (trace->XInterval > 0.0) c.DigBandwidth[tc] = fc / trace->XInterval;
      Hook_UpdateItem_OsciDialog(19);
    }
  }
  f.Params.ReadBeforeStart = true;
  f.Params.MirrorAtEnd = false;
  f.Params.SkipEnd = !R.StopReading;
  return true;
}

// Filters the points loaded since FilterPos in place and sets LoadedPoints to the filtered end, so
// that only filtered points are drawn; SavedDisplayCount keeps the real count. A count below zero
// means the page wrapped: with p 200, q 1100 and d 1000, q becomes 100 and count 100.
bool FilterTraceChunk(TraceRecord* trace) {
  const int32_t tc = trace->DisplayIndex;
  FilterState& f = R.Filters[tc];
  const int32_t nC = f.Params.CoefficientCount;
  const int32_t nP = f.PreviousCoefficients;
  f.PreviousCoefficients = nC;
  const int32_t p = trace->LoadedPoints;
  int32_t q = f.FilterPos;
  const int32_t d = DisplayPoints(trace);
  float* page = trace->SampleBuffer;
  const bool first = q == 0 && R.Page == 1;
  const bool last = R.StopReading;
  int32_t count = first ? p : p - q + (nC - nP);
  if (!first && count < 0) {
    q -= d;
    count = p - q + (nC - nP);
  }
  const bool full = p == d && !last;
  // Waits while no more than nC + nP points are pending, unless this is the last chunk or the page
  // is full.
  if (!(nC + nP < count || last || full) || p < 1) {
    f.SavedDisplayCount = p;
    trace->LoadedPoints = std::max(0, q);
    return false;
  }
  constexpr int32_t H = HistoryPoints_Continuous;
  if (count + 1 > 0 && int64_t(FilterArea.size()) < 2 * (int64_t(H) + count + nC + 1))
    FilterArea.resize(size_t(2 * (int64_t(H) + count + nC + 1)));
  float* history = FilterArea.data();
  if (first)
    std::fill(history, history + H, page[0]);
  else
    std::copy(f.History, f.History + H, history);
  // The work area already holds this page's history, so the page tail can be saved now as the
  // history of the next page.
  if (full) {
    const int32_t keep = std::min(p, H);
    std::copy(page + p - keep, page + p, f.History + (H - keep));
  }
  float* source = history + H;
  float* destination = page + q;
  // A start outside the current buffer restarts the filter at the page start, with the first point
  // as its history.
  if (destination < R.ChunkStart[tc] || q < 0) {
    std::fill(history, history + H, page[0]);
    count = p;
    destination = page;
    q = 0;
  }
  if (count < 1) {
    f.SavedDisplayCount = p;
    trace->LoadedPoints = q;
    return false;
  }
  std::copy(destination, destination + count, source);
  // The last chunk is filtered past its end over points that repeat the
  // last point, so its right edge is computed from the data's level.
  int32_t n = count + 1;
  // Usually one repeat point follows the chunk. The last chunk is padded with nC repeats so that
  // its edge is filtered. A full page filters exactly its points, with SkipEnd off.
  if (last) {
    n = nC + count;
    std::fill(source + count, source + n, source[count - 1]);
  } else if (full) {
    n = count;
    f.Params.SkipEnd = false;
  } else {
    source[count] = source[count - 1];
  }
  float* output = source + n;
  const bool ok = RealParam_Filter(f.Params, source, output, n);
  f.Params.SkipEnd = !R.StopReading;
  // The last nC outputs are not final yet, so the next history ends just before the first point
  // that is filtered again.
  if (!full && !last) std::copy(history + count - nC, history + count - nC + H, f.History);
  if (ok) {
    const int32_t made = (full || last) ? count : count - nC;
    if (made > 0) std::copy(output, output + made, destination);
    q += std::max(0, made);
  }
  f.FilterPos = q;
  f.SavedDisplayCount = p;
  trace->LoadedPoints = q;
  if (full) f.FilterPos = 0;
  return true;
}

// The traces are drawn from position 31 down to 0. SampleBuffer is moved to FirstLoaded during
// drawing while the buffer accumulates or wraps, and it is set back afterwards. A wrap done here
// ends accumulation and clears PageFull, so the page does not advance in the same update.
void DisplayTraceChunk() {
  const bool changed = NewPageSize();
  const bool skip = ChunkNotFull();
  if (!R.WrapPending && !changed && skip) return;
  for (int32_t p = 31; p >= 0; --p) {
    TraceRecord* t = R.SeqTrace[p];
    if (t == nullptr || IsDelayedTrace(t) || !Hook_IsVisible_Display(t) || !ZeroAvailable(t, Factor(p))) continue;
    const int32_t tc = t->DisplayIndex;
    SetupDisplay(t);
    float* buffer = t->SampleBuffer;
    R.ChunkStart[tc] = buffer;
    if (R.Accumulating || R.WrapPending) t->SampleBuffer = buffer + t->FirstLoaded;
    const bool on = SetupFilters(t);
    if (on) FilterTraceChunk(t);
    SelfCenter(p);
    Hook_DrawTrace_Display(R.Group, R.Series, R.Sweep, t);
    // Only the filtered part was drawn; the buffer holds all points.
    if (on) t->LoadedPoints = R.Filters[tc].SavedDisplayCount;
    t->SampleBuffer = buffer;
  }
  Hook_DrawEventMarkers_Display();
  Hook_Update_FastGraph();
  Hook_MarkForUpdate_Display();
  ++R.UpdateCount;
  if (R.WrapPending) {
    ForceDisplayWrap();
    R.Accumulating = false;
    R.PageFull = false;
  }
  if (R.PageFull) AdvancePage();
}

// An empty series range is looked up first. The range is then only widened by a trace's valid,
// non-zero YMin and YMax, and the screen is erased once if any range changed.
void CheckYScaling() {
  if (!Settings_Setup.AutoYScaling) return;
  bool redraw = false;
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    TraceRecord* t = R.SeqTrace[p];
    if (t->SeriesYMin == t->SeriesYMax) Hook_FindSeriesYrange_Display(R.Series, t);
    if (t->SeriesYMin == t->SeriesYMax) continue;
    if (IsValidNumber_LongMath(t->YMin) && t->YMin != 0.0 && t->YMin < t->SeriesYMin) t->SeriesYMin = t->YMin;
    if (IsValidNumber_LongMath(t->YMax) && t->YMax != 0.0 && t->YMax > t->SeriesYMax) t->SeriesYMax = t->YMax;
    if (Hook_NewSeriesYrange_Display(t)) redraw = true;
  }
  if (redraw) Hook_Erase_Display(false, true);
}

}  // namespace continuous

using namespace continuous;

// FALSE when the series is not continuous. An abort in the first pass shows nothing. Each trace's
// current page, at most MaxSamplePoints points, is copied into its display slot buffer. A delayed
// trace makes the result FALSE while the sweep is stored.
bool Displayed_Continuous() {
  if (!Running_Continuous) return false;
  ChunkContext& R = Run_Continuous;
  if (R.Aborted && R.FirstPass) return true;
  bool delayed = false;
  const int32_t count = std::min<int32_t>(Entries_Tree(R.Sweep), 32);
  for (int32_t i = 1; i <= count; ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(R.Sweep, i));
    if (IsDelayedTrace(t)) delayed = true;
    if (t->DisplayIndex < 1 || t->DisplayIndex >= DisplaySlotCount_StimBase) continue;
    float* slotBuffer = nullptr;
    if (!Hook_AllocateTempBuffer_Display(t->DisplayIndex, slotBuffer) || slotBuffer == nullptr) continue;
    DisplaySlot& slot = State_StimBase.Displays[t->DisplayIndex];
    slot.SlotTrace = reinterpret_cast<TreeNodeHeader*>(t);  // as the display keeps it
    slot.SlotFirst = t->FirstLoaded;
    const float* page = t->SampleBuffer + (R.Accumulating ? t->FirstLoaded : 0);
    const int32_t n = std::min(t->LoadedPoints, State_StimBase.MaxSamplePoints);
    if (t->SampleBuffer != nullptr && n > 0) std::copy(page, page + n, slotBuffer);
  }
  State_StimBase.Trees.LastValid = true;
  State_StimBase.Trees.LastSweepDrawn = true;
  if (!R.Store) return true;
  if (Settings_Setup.OverlayAll || Settings_Setup.OverlaySweeps) DrawGreyVectors();
  return !delayed;
}

// Centres each trace, or only the selected trace count, on the mean of its current page. Traces
// with fewer than 10 points are left alone. The result is TRUE whenever the series is continuous.
bool AutoCenter_Continuous(bool allTraces) {
  if (!Running_Continuous) return false;
  ChunkContext& R = Run_Continuous;
  const int32_t selected = Hook_SelectedTrace_OsciDialog();
  for (int32_t p = 0; p < 32 && R.SeqTrace[p] != nullptr; ++p) {
    TraceRecord* t = R.SeqTrace[p];
    if (!allTraces && t != Hook_TraceCountToTrace_Display(R.Sweep, selected)) continue;
    float* address = nullptr;
    int32_t n = 0;
    if (!TracePointsAvailable(t, address, n)) continue;
    Hook_SetTraceCenter_OsciProcs(t, Mean_VectorReal(address, n, true), t->DisplayIndex);
  }
  Hook_SetLastChangedItem_OsciDialog(23);
  Hook_UpdateItem_OsciDialog(21);
  Hook_UpdateItem_OsciDialog(23);
  Hook_Erase_Display(false, true);
  return true;
}

// Scales the selected trace to the min and max of its current page, only when they lie at
// different indices. The result is TRUE even when nothing changed.
bool AutoYScaleSweep_Continuous() {
  if (!Running_Continuous) return false;
  ChunkContext& R = Run_Continuous;
  auto* t = static_cast<TraceRecord*>(Hook_TraceCountToTrace_Display(R.Sweep, Hook_SelectedTrace_OsciDialog()));
  float* address = nullptr;
  int32_t n = 0;
  if (t != nullptr && PositionOf(t) >= 0 && TracePointsAvailable(t, address, n)) {
    double min = 0.0, max = 0.0;
    int32_t minIndex = -1, maxIndex = -1;
    Limits_VectorReal(address, n, min, max, minIndex, maxIndex, true);
    if (minIndex >= 0 && maxIndex >= 0 && minIndex != maxIndex) {
      Hook_SetTraceMinMax_OsciProcs(t, min, max);
      Hook_Erase_Display(false, true);
    }
  }
  return true;
}
