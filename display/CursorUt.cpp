/*
 * Interactive cursor handling for the oscilloscope display: two analysis bounds drawn as vertical
 * lines, a measuring cross, a scan marker on single data points, and a rubber-band zoom when none
 * of these modes is on. Each public entry that draws first calls GetTrace_CursorUt, which asks the
 * current cursor-properties procedure for the bound storage and callbacks and then picks and
 * checks the trace. HandleCursors steps and redraws the active mode's object, and DragCursors and
 * ChangeCoords follow the mouse in polling loops until the button is released. Bounds are
 * fractions of a span in points and are read and written through LeftBoundPtr, RightBoundPtr and
 * SegOffsetPtr. Hooks with do-nothing defaults let other modules supply wavelengths, function
 * spans and dialog updates.
 */
#include "display/CursorUt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/Continuous.h"
#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "appenv/FastGraph.h"
#include "appenv/Graphics.h"
#include "appenv/Mouse.h"
#include "dialogs/ModDialogLoop.h"
#include "display/OsciProcs.h"
#include "runtime/RealTime.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "datafiles/TreeProcs.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// Position of the measuring cross or scan marker in the slot's drawing coordinates; text adds the
// X correction, the stored value does not.
double MeasureXpos_CursorUt = 0.0;
double MeasureYpos_CursorUt = 0.0;
// Differences between the pointer and the drag's start point, set only while dragging in Measure
// mode.
double MeasuredX_CursorUt = 0.0;
double MeasuredY_CursorUt = 0.0;

namespace {

// Default for Hook_FunctionCursors_OnlineBase: returning false makes
// SetOnlineCursorProperties_CursorUt fall back to this module's own bounds and fail, so no trace
// gets selected.
bool NoFunction(bool, bool, double*&, double*&, int32_t*&, int32_t&, double&) { return false; }
void Nothing() {}

}  // namespace

void (*Hook_ToggleFixedYScale_MainMenus)() = Nothing;
namespace {
// NaN tells ScanText that there is no wavelength, so it goes on to try the stimulus amplitude.
double NoWavelength(TraceRecord*, int32_t, void*) { return std::nan(""); }
void NoTarget(TraceRecord*, double) {}
}  // namespace
double (*Hook_ImagingTraceWavelength_Photometry)(TraceRecord* trace, int32_t sweep, void* stimulation) = NoWavelength;
void (*Hook_ImagingTargetSelectedAt_Photometry)(TraceRecord* trace, double time) = NoTarget;
namespace {
// Default span: bounds are fractions of the whole loaded trace, so CursorSpan never consults the
// stimulus.
void WholeTrace(uint8_t& kind, bool& wholeTrace, bool& useYSegment) {
  kind = 0;
  wholeTrace = true;
  useYSegment = true;
}
}  // namespace
void (*Hook_FunctionSpan_OnlineBase)(uint8_t& kind, bool& wholeTrace, bool& useYSegment) = WholeTrace;
bool (*Hook_FunctionCursors_OnlineBase)(bool, bool, double*&, double*&, int32_t*&, int32_t&, double&) = NoFunction;
void (*Hook_UpdateBounds_OnlineDialog)() = Nothing;

namespace {

// Shorthands for the shared configuration and program state used throughout.
ConfigurationRecord& C() { return Settings_Setup; }
ProgramState& S() { return State_StimBase; }

// Fallback storage for the bounds, 0..1 covering the whole span; the pointers below point here
// unless a properties procedure supplies other storage.
double LeftBound = 0.0;
double RightBound = 1.0;
int32_t SegOffset = 0;
// Redirected by the properties procedure; GetTrace_CursorUt commits new pointers only after the
// trace has been checked.
double* LeftBoundPtr = &LeftBound;
double* RightBoundPtr = &RightBound;
int32_t* SegOffsetPtr = &SegOffset;
// Procedure that hands out bound storage and callbacks; called on every GetTrace_CursorUt.
CursorPropertiesProc_CursorUt SetCursorProperties = SetOnlineCursorProperties_CursorUt;
void (*UpdateBounds)() = Nothing;
void (*UpdateMeasure)() = DefaultUpdateMeasure_CursorUt;
void (*Notification)() = DefaultNotification_CursorUt;
void (*IntToNotebook)() = DefaultToNotebook_CursorUt;
// Trace the cursors act on; set by GetTrace_CursorUt and null after a failed call, so callers must
// return on failure before using it.
TraceRecord* TracePtr = nullptr;
// Trace of the last mouse click; ShowCursors_CursorUt resets the marker when TracePtr differs from
// it.
TraceRecord* LastTrace = nullptr;
// Display slot whose scaling and colour are used; starts as a trace count and is replaced by the
// trace's scale index once a trace is found.
int32_t ScaleIndex = 0;
// Viewport the click started in, 1 being the top one.
int32_t StartViewport = 1;
int32_t ScanIndex = 0;
double CursorOffset = 0.0;
// Chooses the relevant X segment instead of the Y segment in CursorSpan when the span hook allows
// it.
bool CalledFromOnline = false;
// When set, the next Measure show centres the cross again.
bool ResetMeasurePos = true;
// Last Measure line, cut to 79 characters, which the default notebook action writes out.
char NotebookText[80] = "";

bool Cursors() { return S().CursorOnline; }
bool Measure() { return S().CursorActive; }
bool Scan() { return S().CursorScan; }

// The tree keeps its nodes untyped; the sweep record is read from the last sweep entry.
SweepRecord* LastSweep() { return reinterpret_cast<SweepRecord*>(S().Trees.LastSweep); }

GraphicsWindow* Window() { return GetOnScreenWindow_Display(); }

// The index is clamped, so an out-of-range index reads the first or last slot instead of past the
// array.
const DisplaySlot& Slot(int32_t i) { return S().Displays[std::clamp(i, 0, LastSlot_Display)]; }

// The Y range of the viewport the cursors live in: with several viewports in
// Cursors or Measure mode the band of the viewport the click started in,
// otherwise the whole range of ScaleIndex's slot. low <= high.
void ViewportY(double& low, double& high) {
  // Example: 3 viewports over a whole range of 0..3 give h = 1; with StartViewport's slot starting
  // at 0, viewport 1 gets 2..3 and viewport 3 gets 0..1, so viewport 1 is the top band.
  const int32_t n = C().MultiChannels;
  if (n > 1 && (S().CursorOnline || S().CursorActive)) {
    const DisplaySlot& all = Slot(n);
    const double h = std::fabs(all.Ymax - all.Ymin) / n;
    low = Slot(StartViewport).Ymin + (n - StartViewport) * h;
    high = low + h;
    return;
  }
  const DisplaySlot& s = Slot(ScaleIndex);
  low = std::min(s.Ymin, s.Ymax);
  high = std::max(s.Ymin, s.Ymax);
}

// A displayed Y value: held within that band while it is one.
double DisplayedY(double y) {
  // Outside multi-viewport Cursors or Measure mode the value passes unchanged.
  if (C().MultiChannels <= 1 || !(Cursors() || Measure())) return y;
  double low = 0.0, high = 0.0;
  ViewportY(low, high);
  return std::clamp(y, low, high);
}

// Every text these are appended to holds 256 characters.
void AppendText(char* text, const char* more) {
  char* end = text + std::strlen(text);
  // When the text already holds 255 characters nothing is appended; strncat writes its terminator
  // after at most that many, so the result fits 256 bytes.
  std::strncat(end, more, size_t(std::max(0, 255 - int32_t(end - text))));
}

// Engineering notation in a 7-character field.
void AppendNumber(char* text, double value) {
  char number[32] = "";
  Engineering_Decode(value, number, 7);
  AppendText(text, number);
}

void TraceName(int32_t count, char (&name)[80]) { TraceMenuIndex_to_Name_DialogUt(count, "", name); }

// The slot's world rectangle on the drawing area; one pixel's size.
bool SetCoords(double& resX, double& resY) {
  // FALSE only when there is no on-screen window; callers then skip drawing but still update
  // values.
  GraphicsWindow* w = Window();
  if (w == nullptr) return false;
  const DisplaySlot& s = Slot(ScaleIndex);
  SetScaling_Graphics(w, s.Xstart, s.Ymin, s.Xend, s.Ymax);
  Set3DCoords_Display(reinterpret_cast<SeriesRecord*>(S().Trees.LastSeries), LastSweep(), TracePtr, w);
  GetResolution_Graphics(w, resX, resY);
  return true;
}

int32_t LoadedPoints() { return TracePtr != nullptr ? TracePtr->LoadedPoints : 0; }

// The data point under an X position, and back.
int32_t XToIndex(double x) {
  // A zero interval counts as 1 so the division is defined; e.g. XStart 0, interval 0.001 and x
  // 0.0126 give 12.6, rounded to point 13.
  const double dx = TracePtr->XInterval != 0.0 ? TracePtr->XInterval : 1.0;
  return int32_t(std::lround((x - TracePtr->XStart) / dx));
}
double IndexToX(int32_t index) { return TracePtr->XStart + TracePtr->XInterval * index; }

// Keeps ScanIndex inside the slot's visible X range and then inside the loaded points; the second
// clamp wins when the two disagree.
void ClipScanIndex() {
  const DisplaySlot& s = Slot(ScaleIndex);
  const double dx = TracePtr->XInterval != 0.0 ? TracePtr->XInterval : 1.0;
  // In Scan mode the visible range is taken without the trace's X correction; in other modes the
  // correction shifts it.
  const double c = Scan() ? 0.0 : GetXcoordCorrection_Display(TracePtr);
  const int32_t low = int32_t(std::trunc((s.Xstart + c) / dx));
  const int32_t high = int32_t(std::lround((s.Xend + c) / dx));
  // Taking the larger of low and high keeps the clamp's range from being inverted when the slot's
  // X range is reversed; e.g. Xstart 0.1, Xend 0.2 and interval 0.001 give points 100..200.
  ScanIndex = std::clamp(ScanIndex, low, std::max(low, high));
  ScanIndex = std::clamp(ScanIndex, 0, std::max(0, LoadedPoints() - 1));
}

// The sample at a point index, when it is loaded.
bool Sample(int32_t index, double& value) {
  // Indexes are absolute, the buffer starts at FirstLoaded: with FirstLoaded 1000 and 500 loaded
  // points, index 1200 reads element 200 and index 900 gives FALSE.
  const int32_t i = index - TracePtr->FirstLoaded;
  if (TracePtr->SampleBuffer == nullptr || i < 0 || i >= TracePtr->LoadedPoints) return false;
  value = TracePtr->SampleBuffer[i];
  return true;
}

// The X position of a bound: on a parametric trace the X trace's datum at
// the bound's point, else the time of its point shifted by the linked
// function's crossing.
double BoundToX(double bound, double segStart, double span) {
  // Example off the parametric path: offset 0, interval 0.001, span 1000, segStart 200 and bound
  // 0.5 give 0.001 × 700 = 0.7.
  if (IsParametricYTrace_Display(TracePtr)) {
    int32_t points = 0;
    float* x = GetParametricXTraceData_Display(reinterpret_cast<SeriesRecord*>(S().Trees.LastSeries), LastSweep(),
                                               TracePtr, points);
    if (x == nullptr || points < 1) return 0.0;
    // The point is clamped to the X trace's length, so a bound past either end sits on the first
    // or last X datum.
    const int32_t index = std::clamp(int32_t(std::lround(bound * span + segStart)), 0, points - 1);
    return x[index] - GetXcoordCorrection_Display(TracePtr);
  }
  const double dx = TracePtr->XInterval != 0.0 ? TracePtr->XInterval : 1.0;
  return CursorOffset + dx * (bound * span + segStart);
}

// The bounds in order, written where they live, and drawn as two lines over
// the viewport's height.
void DrawBounds(double segStart, double span) {
  // The stored bounds are kept in order, so a drag that crosses them leaves left ≤ right;
  // UpdateBounds is then told of the new values.
  if (*LeftBoundPtr > *RightBoundPtr) std::swap(*LeftBoundPtr, *RightBoundPtr);
  LeftBound = *LeftBoundPtr;
  RightBound = *RightBoundPtr;
  UpdateBounds();
  GraphicsWindow* w = Window();
  if (w == nullptr || TracePtr == nullptr) return;
  const DisplaySlot& s = Slot(ScaleIndex);
  // Colour index clamped to 0..36, the range of TraceRGB used everywhere here.
  SetRGBForeColor_Graphics(w, C().TraceRGB[std::clamp(ScaleIndex, 0, 36)]);
  for (double b : {LeftBound, RightBound}) {
    const double x = BoundToX(b, segStart, span);
    Line_Graphics(w, x, s.Ymin, x, s.Ymax);
  }
}

// The text of the Scan marker; FALSE when the point is not loaded.
bool ScanText(char* text, bool withIndexLabel) {
  // The index is clipped before reading, so stepping past the view stops at its edge.
  ClipScanIndex();
  double y = 0.0;
  if (!Sample(ScanIndex, y)) {
    WriteAlertLine_TermIO("  ## error: data point not loaded! ## ");
    return false;
  }
  // A parametric Y trace is shown over its X trace: the time shown is the X
  // datum of the point, NaN outside the X trace.
  const bool parametric = IsParametricYTrace_Display(TracePtr);
  double xDatum = 0.0;
  if (parametric) {
    int32_t points = 0;
    float* x = GetParametricXTraceData_Display(reinterpret_cast<SeriesRecord*>(S().Trees.LastSeries), LastSweep(),
                                               TracePtr, points);
    xDatum = x != nullptr && ScanIndex >= 0 && ScanIndex < points ? double(x[ScanIndex]) : std::nan("");
  }
  // Off the parametric path the shown time is the point's X plus the trace's X correction.
  const double time = parametric ? xDatum : IndexToX(ScanIndex) + GetXcoordCorrection_Display(TracePtr);
  char number[16] = "";
  std::snprintf(number, sizeof number, "%d", int(ScanIndex));
  if (withIndexLabel) {
    char name[80] = "";
    TraceName(TracePtr->DisplayIndex, name);
    AppendText(text, name);
    AppendText(text, "[");
    AppendText(text, number);
    AppendText(text, "]:  ");
  } else {
    AppendText(text, number);
    AppendText(text, ":  ");
  }
  AppendNumber(text, time);
  AppendText(text, TracePtr->XUnit);
  AppendText(text, ",  ");
  AppendNumber(text, y);
  if (std::isfinite(y)) AppendText(text, TracePtr->YUnit);
  // The stored position stays in drawing coordinates, without the correction, so the marker is
  // drawn where the trace is.
  MeasureXpos_CursorUt = parametric ? xDatum - GetXcoordCorrection_Display(TracePtr) : IndexToX(ScanIndex);
  MeasureYpos_CursorUt = std::isfinite(y) ? y : 0.0;
  // The notebook line ends here; the marker's text goes on.
  if (withIndexLabel) return true;
  AppendText(text, "  ");
  // Where the stimulus is known, its amplitude at that point.
  auto* stimulation = reinterpret_cast<StimulationRecord*>(S().Trees.Stimulation);
  auto* sweep = reinterpret_cast<SweepRecord*>(S().Trees.Sweep);
  double amplitude = 0.0;
  char unit[16] = "";
  // A wavelength from the photometry hook takes precedence; only when it is NaN is the stimulus
  // amplitude looked up, and that only for traces timed in seconds that are not parametric.
  const double wavelength = Hook_ImagingTraceWavelength_Photometry(
      TracePtr, sweep != nullptr ? sweep->SweepCount : 1, S().Trees.Stimulation);
  if (!std::isnan(wavelength)) {
    AppendText(text, "(");
    AppendNumber(text, wavelength);
    AppendText(text, ")");
  } else if (std::strcmp(TracePtr->XUnit, "s") == 0 && !IsParametricTrace_Display(TracePtr) && stimulation != nullptr &&
      IndexToAmplitude_StimDecode(TracePtr, stimulation, sweep != nullptr ? sweep->SweepCount : 1, ScanIndex,
                                  amplitude, unit) &&
      std::isfinite(amplitude)) {
    AppendText(text, "(");
    AppendNumber(text, amplitude);
    AppendText(text, unit);
    AppendText(text, ")");
  }
  // The photometry hook learns the time the marker points at, correction included.
  Hook_ImagingTargetSelectedAt_Photometry(TracePtr, time);
  return true;
}

// Text of the measuring cross: X with the correction added, Y held within the viewport band.
void MeasureText(char* text) {
  const double time = MeasureXpos_CursorUt + GetXcoordCorrection_Display(TracePtr);
  AppendText(text, "   ");
  AppendNumber(text, time);
  AppendText(text, TracePtr->XUnit);
  AppendText(text, ",  ");
  AppendNumber(text, DisplayedY(MeasureYpos_CursorUt));
  AppendText(text, TracePtr->YUnit);
}

// The vertical line spans only the viewport band; the horizontal one spans the slot's full X
// range.
void DrawCross(GraphicsWindow* w, const RGBColor& colour) {
  const DisplaySlot& s = Slot(ScaleIndex);
  double low = 0.0, high = 0.0;
  ViewportY(low, high);
  SetRGBForeColor_Graphics(w, colour);
  Line_Graphics(w, MeasureXpos_CursorUt, low, MeasureXpos_CursorUt, high);
  Line_Graphics(w, s.Xstart, MeasureYpos_CursorUt, s.Xend, MeasureYpos_CursorUt);
}

// The span the bounds are fractions of, in points: the whole trace, or the
// relevant stimulus segment (plus the next one for the kinds that measure
// two). FALSE, with the line where one is due, when there is none.
bool CursorSpan(double& segStart, double& span) {
  // The hook decides the kind of function, whether the whole trace is used, and whether the Y
  // segment is used even when called from online analysis.
  uint8_t kind = 0;
  bool wholeTrace = true, useYSegment = true;
  Hook_FunctionSpan_OnlineBase(kind, wholeTrace, useYSegment);
  segStart = 0.0;
  // At least one point, so the later divisions by span stay defined for an empty trace.
  span = std::max(1, LoadedPoints());
  if (wholeTrace) return true;
  auto* stimulation = reinterpret_cast<StimulationRecord*>(S().Trees.Stimulation);
  StimChannelRecord* da = GetTraceDASource_StimDecode(TracePtr, stimulation);
  StimChannelRecord* ad = GetTraceADSource_StimDecode(TracePtr, stimulation);
  if (da == nullptr || ad == nullptr) return false;
  // Segments are numbered from 1; SegOffset shifts the chosen one, e.g. relevant segment 3 with
  // offset 1 uses segment 4.
  int32_t k = (CalledFromOnline && !useYSegment ? ad->RelevantXSegment : ad->RelevantYSegment) + *SegOffsetPtr;
  // Kind 84 steps one segment back.
  if (kind == 84) --k;
  // k must name an existing segment of the DA channel, else there is no span.
  if (k < 1 || k > Entries_Tree(da)) {
    WriteAlertLine_TermIO("  ## Relevant segment out of bounds. ## ");
    return false;
  }
  auto* sweep = reinterpret_cast<SweepRecord*>(S().Trees.Sweep);
  const int32_t n = sweep != nullptr ? sweep->SweepCount : 1;
  const double dx = TracePtr->XInterval != 0.0 ? TracePtr->XInterval : 1.0;
  int32_t start = 0;
  double seconds = 0.0;
  SegmentLength_StimDecode(n, stimulation, da, dx, k, start, seconds);
  // Kinds 85 to 95 span two segments, so the next segment's length is added.
  if (kind >= 85 && kind <= 95) {
    int32_t next = 0;
    double more = 0.0;
    SegmentLength_StimDecode(n, stimulation, da, dx, k + 1, next, more);
    seconds += more;
  }
  // A span of zero or less is refused, again keeping the division by span defined.
  if (seconds <= 0.0) return false;
  segStart = start;
  // Seconds become points: 0.05 s at an interval of 0.0001 s gives a span of 500 points.
  span = seconds / dx;
  return true;
}

// Places a text at (x, y) inside the viewport of ScaleIndex, with margins
// of 1 % of its width and 3 % of its height, so that it stays readable near
// the edges.
void PlaceText(GraphicsWindow* w, double x, double y, const char* text) {
  const DisplaySlot& s = Slot(ScaleIndex);
  const double left = std::min(s.Xstart, s.Xend), right = std::max(s.Xstart, s.Xend);
  double bottom = 0.0, top = 0.0;
  ViewportY(bottom, top);
  const double mx = 0.01 * (right - left);
  const double my = 0.03 * (top - bottom);
  const double tw = std::fabs(TextWidth_Graphics(w, ConstStringRef(text, int32_t(std::strlen(text)))));
  const double th = std::fabs(TextHeight_Graphics(w));
  double tx = 0.0;
  // Horizontally the text goes right of x when it fits, else left of it, and never left of the
  // margin.
  if (x - mx < left) tx = left + mx;
  else if (x + mx + tw <= right) tx = x + mx;
  else {
    tx = x - mx - tw;
    if (tx < left) tx = left + mx;
  }
  // It goes above y when 3.2 text heights still fit below the top, else below, and is then pushed
  // back inside the band.
  double ty = y + my + 3.2 * th <= top ? y + my : y - my - th;
  if (ty + th > top) ty = top - my - th;
  else if (ty < bottom) ty = bottom + my;
  Text_Graphics(w, tx, ty, ConstStringRef(text, int32_t(std::strlen(text))));
}

// The show path of the cursor handling: the active mode's object stepped
// and drawn again.
void HandleCursors(int32_t stepA, int32_t stepB, bool storedText) {
  // Without a trace nothing is drawn; TracePtr is used unchecked from here on.
  if (!GetTrace_CursorUt()) return;
  double resX = 0.0, resY = 0.0;
  // drawn is FALSE without a window; values are still stepped and measured.
  const bool drawn = SetCoords(resX, resY);
  UpdateWindow_OsciDialog();
  GraphicsWindow* w = Window();
  if (Cursors()) {
    double span = 0.0, segStart = 0.0;
    // Without a span the bounds stay where they are and nothing is redrawn.
    if (!CursorSpan(segStart, span)) return;
    const double dx = TracePtr->XInterval != 0.0 ? TracePtr->XInterval : 1.0;
    // Steps a bound by n pixels, or by n points of the X trace on a parametric trace, and converts
    // the result back to a fraction of the span.
    auto step = [&](double& bound, int32_t n) {
      if (IsParametricYTrace_Display(TracePtr)) {
        // On a parametric trace a step is one point of the X trace.
        int32_t points = 0;
        if (GetParametricXTraceData_Display(reinterpret_cast<SeriesRecord*>(S().Trees.LastSeries), LastSweep(),
                                            TracePtr, points) == nullptr || points < 1)
          return;
        const int32_t index =
            std::clamp(int32_t(std::lround(bound * span + segStart)) + n, 0, points - 1);
        bound = (index - segStart) / span;
        return;
      }
      // Example: one-pixel width 0.0001 s, interval 0.0001 s, span 1000 and n = 1 move x by
      // 0.00010001 s, so the bound grows by about 0.001.
      const double x = CursorOffset + dx * (bound * span + segStart) + n * 1.0001 * resX;
      bound = ((x - CursorOffset) / dx - segStart) / span;
    };
    // Stepping works on copies that are written back through the pointers, so storage supplied by
    // the properties procedure sees the change.
    LeftBound = *LeftBoundPtr;
    RightBound = *RightBoundPtr;
    if (stepA != 0) step(LeftBound, stepA);
    if (stepB != 0) step(RightBound, stepB);
    *LeftBoundPtr = LeftBound;
    *RightBoundPtr = RightBound;
    DrawBounds(segStart, span);
  } else if (Measure()) {
    const DisplaySlot& s = Slot(ScaleIndex);
    // Centres the cross on the slot's X range and the viewport band.
    if (ResetMeasurePos) {
      double low = 0.0, high = 0.0;
      ViewportY(low, high);
      MeasureXpos_CursorUt = (s.Xstart + s.Xend) / 2.0;
      MeasureYpos_CursorUt = (low + high) / 2.0;
      ResetMeasurePos = false;
    }
    // stepA moves horizontally and stepB vertically, each by whole pixels.
    MeasureXpos_CursorUt += stepA * resX;
    MeasureYpos_CursorUt += stepB * resY;
    // A stored text is kept so that a drag's line with differences survives a plain redraw.
    if (!storedText) {
      char text[256] = "";
      MeasureText(text);
      // Cut to the 80-character notebook buffer.
      CopyString_ModDialogUt(text, NotebookText, 256, 80);
    }
    if (drawn && w != nullptr) {
      DrawCross(w, C().TraceRGB[std::clamp(ScaleIndex, 0, 36)]);
      char text[256] = "";
      Assign_Strings(StringRef(text, 256), NotebookText);
      AppendText(text, "  ");
      PlaceText(w, 0.0, MeasureYpos_CursorUt, text);
    }
    UpdateMeasure();
  } else if (Scan()) {
    // Both steps move the point; the right-bound keys step 10 points in Scan mode.
    ScanIndex += stepA + stepB;
    char text[256] = "";
    if (ScanText(text, false) && drawn && w != nullptr) {
      // The marker cross uses a colour other than the trace's: index 2 for slots 0 and 1, index 1
      // otherwise.
      SetRGBForeColor_Graphics(w, C().TraceRGB[ScaleIndex <= 1 ? 2 : 1]);
      // A cross 4 pixels to each side of the point.
      Line_Graphics(w, MeasureXpos_CursorUt - 4 * resX, MeasureYpos_CursorUt, MeasureXpos_CursorUt + 4 * resX,
                    MeasureYpos_CursorUt);
      Line_Graphics(w, MeasureXpos_CursorUt, MeasureYpos_CursorUt - 4 * resY, MeasureXpos_CursorUt,
                    MeasureYpos_CursorUt + 4 * resY);
      SetRGBForeColor_Graphics(w, C().TraceRGB[std::clamp(ScaleIndex, 0, 36)]);
      AppendText(text, "  ");
      PlaceText(w, MeasureXpos_CursorUt, MeasureYpos_CursorUt, text);
    }
  }
  // Leaves the window in the slot's scaling and 3D coordinates again.
  if (drawn) SetCoords(resX, resY);
}

// ---------------------------------------------------------------------------
// Rubber-band zoom.

// Copies of the display settings, restored when a zoom is cancelled.
double OldStartTime = 0.0, OldEndTime = 1.0, OldFixedXmin = 0.0, OldFixedXmax = 1.0;
// One entry per display slot, all taken together by TakeCopies.
double OldFixedYmin[DisplaySlots_Setup], OldFixedYmax[DisplaySlots_Setup];
double OldDispGain[DisplaySlots_Setup], OldDispOffset[DisplaySlots_Setup];

// Called when a zoom starts; widening while the pointer is outside changes these settings, so
// RestoreCopies undoes that too.
void TakeCopies() {
  const ConfigurationRecord& c = C();
  OldStartTime = c.StartTime;
  OldEndTime = c.EndTime;
  OldFixedXmin = c.FixedXmin;
  OldFixedXmax = c.FixedXmax;
  for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
    OldFixedYmin[i] = c.FixedYmin[i];
    OldFixedYmax[i] = c.FixedYmax[i];
    OldDispGain[i] = c.DispGain[i];
    OldDispOffset[i] = c.DispOffset[i];
  }
}

void RestoreCopies() {
  ConfigurationRecord& c = C();
  c.StartTime = OldStartTime;
  c.EndTime = OldEndTime;
  c.FixedXmin = OldFixedXmin;
  c.FixedXmax = OldFixedXmax;
  for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
    c.FixedYmin[i] = OldFixedYmin[i];
    c.FixedYmax[i] = OldFixedYmax[i];
    c.DispGain[i] = OldDispGain[i];
    c.DispOffset[i] = OldDispOffset[i];
  }
}

// Y zoom of display index i to a band from yb to yt (fractions of the area).
void ComputeDispGainAndOffset(int32_t i, double yb, double yt) {
  // Example with a fixed scale from -1 to 1 and band 0.25..0.75: d = 2, FixedYmax becomes 0.5 and
  // FixedYmin -0.5; FixedYmax goes first because both use the old FixedYmin.
  ConfigurationRecord& c = C();
  if (c.FixedYScale) {
    const double d = c.FixedYmax[i] - c.FixedYmin[i];
    c.FixedYmax[i] = c.FixedYmin[i] + yt * d;
    c.FixedYmin[i] = c.FixedYmin[i] + yb * d;
  } else if (!c.AutoYScaling) {
    double h = yt - yb;
    double centre = (yt + yb) / 2.0 - 0.5;
    // With several viewports the band covers only a fraction of one viewport: band 0.1..0.3 over 2
    // viewports gives h = 0.4 and centre -0.15, so the gain grows 2.5 times.
    if (c.MultiChannels > 1) {
      h *= c.MultiChannels;
      centre /= c.MultiChannels;
    }
    const double g = c.DispGain[i];
    const double o = c.DispOffset[i];
    // A band without height or a zero gain has no scale to derive.
    if (h > 0.0 && g != 0.0) {
      c.DispGain[i] = g / h;
      // With a frozen zero line the offset is rescaled with the gain; otherwise the centre's shift
      // in data units is subtracted.
      c.DispOffset[i] = c.FreezeZeroLine ? (o - centre) / g * c.DispGain[i] : o - centre / g;
    }
  }
  HandleMultiChannels_OsciDialog();
}

void AutoYScalingAlert() {
  const int32_t answer = Choice_Alert(
      "You cannot change the Y-scale while \"Auto Y-scale\" is active. Would you like to switch to \"Fixed "
      "Y-scale\" and try again?",
      "Yes", "No", "", 1);
  // An answer of 1 switches to a fixed Y scale through the main-menu hook.
  if (answer == 1) Hook_ToggleFixedYScale_MainMenus();
}

// One widening step while the pointer is held outside the drawing area.
void Widen(double x1, double y1, double& x0, bool yOnly, bool allTraces) {
  ConfigurationRecord& c = C();
  // Positions are fractions of the drawing area; below 0.005 or above 1.005 counts as outside
  // vertically, and the Y range widens by 10 % per side, or the gain drops by 10 %.
  if (y1 < 0.005 || y1 > 1.005) {
    const int32_t from = allTraces ? 1 : ScaleIndex;
    const int32_t to = allTraces ? 36 : ScaleIndex;
    for (int32_t i = from; i <= to; ++i) {
      if (c.FixedYScale) {
        const double d = std::fabs(c.FixedYmax[i] - c.FixedYmin[i]);
        c.FixedYmin[i] -= 0.1 * d;
        c.FixedYmax[i] += 0.1 * d;
      } else {
        c.DispGain[i] *= 0.9;
      }
    }
    if (!allTraces) HandleMultiChannels_OsciDialog();
  }
  // The X range widens only when Y is not locked and the pointer is outside horizontally.
  if (yOnly || !(x1 < 0.005 || x1 > 1.005)) return;
  double& page = S().DisplayPage;
  if (c.FixedXWidth) {
    const double d = 0.1 * (c.FixedXmax - c.FixedXmin);
    if (x1 > 1.0) c.FixedXmax += d;
    else c.FixedXmin -= d;
    // A start below zero moves into earlier pages; on page 1 it is simply held at 0 and FixedXmax
    // is left unchanged.
    if (c.FixedXmin < 0.0) {
      const double w = c.FixedXmax - c.FixedXmin;
      if (w > 0.0) {
        c.FixedXmin = std::max(c.FixedXmin, (1.0 - page) * w);
        page += c.FixedXmin / w;
      }
      c.FixedXmax += c.FixedXmin;
      c.FixedXmin = 0.0;
    }
  } else {
    const double d = 0.1 * (c.EndTime - c.StartTime);
    // Right of the area: the anchor x0 moves left as the view widens and, once under 0.05, the
    // start widens too and x0 sits at 0; left of it, x0 moves toward 1 the same way.
    if (x1 > 1.005) {
      x0 /= 1.1;
      if (x0 < 0.05) {
        c.StartTime -= d;
        x0 = 0.0;
      }
      c.EndTime += d;
    } else {
      x0 += 0.1 * (1.0 - x0);
      if (x0 > 0.95) {
        c.EndTime += d;
        x0 = 1.0;
      }
      x0 = std::min(x0, 1.0);
      c.StartTime -= d;
    }
    // Example on page 3 with StartTime -0.4: the page becomes 2.6, EndTime drops by 0.4 and
    // StartTime is 0; on page 1 the start is held at 0 and the page stays.
    if (c.StartTime < 0.0) {
      c.StartTime = std::max(c.StartTime, 1.0 - page);
      page += c.StartTime;
      c.EndTime += c.StartTime;
      c.StartTime = 0.0;
    }
  }
}

// The band as released: X zoom unless only Y may change, then Y zoom.
void ApplyBand(double x0, double y0, double x1, double y1, bool yOnly, bool allTraces) {
  ConfigurationRecord& c = C();
  double& page = S().DisplayPage;
  // X zoom only when the band lies within the area horizontally.
  if (!yOnly && x0 >= 0.0 && x1 <= 1.0) {
    if (c.FixedXWidth) {
      const double w = c.FixedXmax - c.FixedXmin;
      c.FixedXmax = c.FixedXmin + x1 * w;
      c.FixedXmin = std::max(0.0, c.FixedXmin + x0 * w);
    } else {
      const double w = c.EndTime - c.StartTime;
      const double w2 = (x1 - x0) * w;
      c.StartTime += x0 * w;
      if (page > 1.0) {
        c.StartTime += (page - 1.0) * w;
        // Example: StartTime 0, EndTime 1, page 3 and band 0.25..0.5 give an absolute start of
        // 2.25, which becomes page 10 with StartTime 0 and EndTime 0.25.
        if (c.StartTime >= w2 && w2 > 0.0) {
          page = 1.0 + c.StartTime / w2;
          c.StartTime = 0.0;
        }
      }
      c.StartTime = std::max(0.0, c.StartTime);
      c.EndTime = c.StartTime + w2;
    }
    // The program state follows the configuration's new times.
    S().StartTime = c.StartTime;
    S().EndTime = c.EndTime;
  }
  // The Y band applies to slots 1..36 at once, or to ScaleIndex alone.
  if (allTraces) {
    for (int32_t i = 1; i <= 36; ++i) ComputeDispGainAndOffset(i, y0, y1);
  } else {
    ComputeDispGainAndOffset(ScaleIndex, y0, y1);
  }
}

// The band in red with line type 2; line type 0 and the trace colour are set back afterwards.
void DrawBand(GraphicsWindow* w, double x0, double y0, double x1, double y1, double resX, double resY) {
  SetRGBForeColor_Graphics(w, Red_Graphics);
  SetLineType_Graphics(w, 2);
  Rectangle_Graphics(w, x0, y0, x1 + resX, y1 - resY);
  SetLineType_Graphics(w, 0);
  SetRGBForeColor_Graphics(w, C().TraceRGB[std::clamp(ScaleIndex, 0, 36)]);
}

// Rubber-band zoom: the band follows the pointer in area fractions 0..1 until release, widening
// the view while the pointer stays outside, and is applied, dropped or undone by click length and
// size.
void ChangeCoords() {
  if (!GetTrace_CursorUt()) return;
  // While reading a function's bounds the arrow is shown and the function returns after the first
  // read, changing nothing.
  SetCursorShape_Mouse(S().CursorReading ? Arrow_Mouse : Cross_Mouse);
  LastSweep_Display();
  double t0 = GetTime_RealTime();
  TakeCopies();
  GraphicsWindow* w = GetOnScreenWindow_Display();
  GraphicsWindow* off = GetOffScreenWindow_Display();
  if (w == nullptr) return;
  // Unit scaling, so every position below is a fraction of the drawing area.
  SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
  Set3DCoords_Display(reinterpret_cast<SeriesRecord*>(S().Trees.LastSeries), LastSweep(), TracePtr, w);
  double resX = 0.0, resY = 0.0;
  GetResolution_Graphics(w, resX, resY);
  resX = std::fabs(resX);
  resY = std::fabs(resY);
  double x0 = 0.0, y0 = 0.0;
  int32_t modifiers = 0;
  if (!ReadEvent_Mouse(w, w, x0, y0, modifiers) || S().CursorReading) return;
  // Widening starts 0.333 s after the click.
  double tNext = GetTime_RealTime() + 0.333;
  double x1 = x0, y1 = y0, lastX = x0, lastY = y0;
  bool changed = false, cancel = false, yOnly = false, allTraces = false;
  double lastCross = t0;
  int32_t crossIndex = 0;
  for (;;) {
    ForceUpdate_ModDialog(&Dialog_OsciDialog);
    Poll_ModDialogLoop();
    if (S().ControlStatus > 4) return;
    // Outside the area the position still counts (widening); the button
    // state is in the modifiers.
    modifiers = 0;
    Read_Mouse(w, w, x1, y1, modifiers);
    const bool down = modifiers != 0;
    const bool inside = x1 >= 0.0 && x1 <= 1.0 && y1 >= 0.0 && y1 <= 1.0;
    // The dialog's abort flag or the Option or Command key cancels; releasing the button ends the
    // zoom.
    cancel = AbortAction_ModDialog || (modifiers & (Option_Mouse | Command_Mouse)) != 0;
    if (cancel || !down) break;
    // Only Y may change while Caps Lock is on or acquisition runs continuously.
    yOnly = (modifiers & CapsLock_Mouse) != 0 || Running_Continuous;
    // Shift zooms every slot, but only with a single viewport.
    allTraces = (modifiers & Shift_Mouse) != 0 && C().MultiChannels < 2;
    const double now = GetTime_RealTime();
    // Holding Control cycles the cross cursor at most every 0.5 s and restarts the click timer.
    if ((modifiers & Control_Mouse) != 0 && now - lastCross >= 0.5) {
      SelectCrossCursor_Mouse(++crossIndex, true);
      lastCross = t0 = now;
    }
    if (x1 != lastX || y1 != lastY) {
      // A move with automatic Y scaling offers to switch and then ends the zoom.
      if (C().AutoYScaling) {
        AutoYScalingAlert();
        return;
      }
      // The picture under the band is restored from the off-screen copy, or redrawn, before the
      // band is drawn again.
      if (off != nullptr && off != w) Update_FastGraph(off);
      else LastSweep_Display();
      DrawBand(w, x0, y0, x1, y1, resX, resY);
      lastX = x1;
      lastY = y1;
      changed = true;
    }
    // While outside the area the view widens every 0.2 s, and the page number and dialog items 21
    // and 23 follow.
    if (!inside && now >= tNext && !C().AutoYScaling) {
      Widen(x1, y1, x0, yOnly, allTraces);
      LastSweep_Display();
      DrawBand(w, x0, y0, x1, y1, resX, resY);
      tNext = now + 0.2;
      UpdatePageNumber_Display();
      Hook_UpdateItem_OsciDialog(21);
      Hook_UpdateItem_OsciDialog(23);
      changed = true;
    } else {
      // Not a busy loop: the pointer is looked at every 20 ms.
      Wait_RealTime(0.02);
    }
  }
  if (C().AutoYScaling) return;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // A click shorter than 0.5 s, or a cancel, restores the settings taken at the start, widening
  // included.
  if (cancel || GetTime_RealTime() - t0 < 0.5) {
    RestoreCopies();
  } else if (x1 - x0 > 3.0 * resX && y1 - y0 > 3.0 * resY) {
    changed = true;
    ApplyBand(x0, y0, x1, y1, yOnly, allTraces);
  }
  if (changed) {
    UpdatePageNumber_Display();
    Hook_UpdateItem_OsciDialog(21);
    Hook_UpdateItem_OsciDialog(23);
    DrawLast_OsciProcs();
  }
}

// The viewport under a Y position when several are shown (1 = top); 0 when
// none.
int32_t ViewportOf(double y) {
  // Bands are counted from the bottom: 2 viewports over 0..2 give y 0.5 viewport 2 and y 1.5
  // viewport 1; above the top gives 0, below the bottom n.
  const int32_t n = C().MultiChannels;
  const DisplaySlot& all = Slot(n);
  const double h = (all.Ymax - all.Ymin) / n;
  double y0 = all.Ymin;
  for (int32_t v = n; v >= 1; --v) {
    if (y0 + h >= y) return v;
    y0 += h;
  }
  return 0;
}

// The drag path: the active mode's object follows the pointer until the
// button is released.
void DragCursors() {
  // Cursor drag: the active mode's object follows the pointer while the button is held; positions
  // are in the slot's coordinates.
  if (!GetTrace_CursorUt()) return;
  double resX = 0.0, resY = 0.0;
  if (!SetCoords(resX, resY)) return;
  resX = std::fabs(resX);
  resY = std::fabs(resY);
  GraphicsWindow* w = Window();
  SetCursorShape_Mouse(Cross_Mouse);
  double rx = 0.0, ry = 0.0;
  int32_t modifiers = 0;
  // The press position, read from the pending event or the current state, is the reference for
  // Measure differences.
  if (!ReadEvent_Mouse(w, w, rx, ry, modifiers)) Read_Mouse(w, w, rx, ry, modifiers);
  const double dx = TracePtr->XInterval != 0.0 ? TracePtr->XInterval : 1.0;
  double span = 0.0, segStart = 0.0;
  if (Cursors() && !CursorSpan(segStart, span)) return;
  double lastX = rx, lastY = ry;
  bool first = true;
  for (;;) {
    if (AbortAction_ModDialog) break;
    ForceUpdate_ModDialog(&Dialog_OsciDialog);
    Poll_ModDialogLoop();
    double x = 0.0, y = 0.0;
    modifiers = 0;
    Read_Mouse(w, w, x, y, modifiers);
    const bool down = modifiers != 0;
    // While reading a function's bounds they may not be moved, and the drag ends at once.
    if (S().CursorReading) {
      WriteAlertLine_TermIO("Bounds of this analysis function cannot be changed.");
      break;
    }
    if (!down || S().ControlStatus > 4) break;
    const DisplaySlot& s = Slot(ScaleIndex);
    const bool inside = x >= std::min(s.Xstart, s.Xend) && x <= std::max(s.Xstart, s.Xend) &&
                        y >= std::min(s.Ymin, s.Ymax) && y <= std::max(s.Ymin, s.Ymax);
    // Positions outside the slot, or less than a pixel from the last one, are skipped with a 20 ms
    // pause; the first inside position is always taken.
    if (!inside || (!first && std::fabs(x - lastX) < resX && std::fabs(y - lastY) < resY)) {
      Wait_RealTime(0.02);
      continue;
    }
    first = false;
    lastX = x;
    lastY = y;
    UpdateWindow_OsciDialog();
    // ScanIndex and the cross follow the pointer in every mode, so switching modes starts from the
    // last drag position.
    ScanIndex = XToIndex(x);
    ClipScanIndex();
    MeasureXpos_CursorUt = x;
    MeasureYpos_CursorUt = y;
    char text[256] = "   ";
    if (Cursors()) {
      // Example: bounds 0.2 and 0.6 have midpoint 0.4, so b = 0.5 moves the right bound and b =
      // 0.3 the left one.
      const double b = ((x - CursorOffset) / dx - segStart) / span;
      LeftBound = *LeftBoundPtr;
      RightBound = *RightBoundPtr;
      // The nearer side of the midpoint moves.
      if (2.0 * b > LeftBound + RightBound) *RightBoundPtr = b;
      else *LeftBoundPtr = b;
      // The text shows the position relative to the span's start and as a percentage of the span.
      AppendNumber(text, x - (TracePtr->XStart + segStart * dx));
      AppendText(text, TracePtr->XUnit);
      AppendText(text, "  =  ");
      char percent[32] = "";
      std::snprintf(percent, sizeof percent, "%6.1f", 100.0 * b);
      AppendText(text, percent);
      AppendText(text, "%  ");
      DrawBounds(segStart, span);
      if (w != nullptr) PlaceText(w, x, y, text);
    } else if (Measure()) {
      // Both the pointer and the press position are held within the viewport band before the
      // difference is taken.
      const double yc = DisplayedY(y);
      const double yr = DisplayedY(ry);
      AppendNumber(text, x + GetXcoordCorrection_Display(TracePtr));
      AppendText(text, TracePtr->XUnit);
      AppendText(text, ",  ");
      AppendNumber(text, yc);
      AppendText(text, TracePtr->YUnit);
      AppendText(text, ",     diff: ");
      AppendNumber(text, x - rx);
      AppendText(text, TracePtr->XUnit);
      AppendText(text, ",  ");
      AppendNumber(text, yc - yr);
      AppendText(text, TracePtr->YUnit);
      CopyString_ModDialogUt(text, NotebookText, 256, 80);
      if (w != nullptr) {
        // The press point's cross is drawn dimmed, the current one in the trace colour.
        SetRGBForeColor_Graphics(w, C().DimmedTraceRGB[std::clamp(ScaleIndex, 0, 36)]);
        double low = 0.0, high = 0.0;
        ViewportY(low, high);
        Line_Graphics(w, rx, low, rx, high);
        Line_Graphics(w, s.Xstart, ry, s.Xend, ry);
        DrawCross(w, C().TraceRGB[std::clamp(ScaleIndex, 0, 36)]);
        AppendText(text, "  ");
        PlaceText(w, 0.0, y, text);
      }
      MeasuredX_CursorUt = x - rx;
      MeasuredY_CursorUt = yc - yr;
      UpdateMeasure();
    } else if (Scan()) {
      char scan[256] = "";
      if (ScanText(scan, false) && w != nullptr) {
        SetRGBForeColor_Graphics(w, C().TraceRGB[std::clamp(ScaleIndex, 0, 36)]);
        PlaceText(w, MeasureXpos_CursorUt, MeasureYpos_CursorUt, scan);
      }
    }
  }
  // The slot's scaling is set again for the redraws that follow.
  SetCoords(resX, resY);
}

}  // namespace

// Resets all module state; the bound pointers go back to local storage and UpdateBounds takes the
// online-dialog hook's current value.
void InitModule_CursorUt() {
  MeasureXpos_CursorUt = MeasureYpos_CursorUt = 0.0;
  MeasuredX_CursorUt = MeasuredY_CursorUt = 0.0;
  LeftBound = 0.0;
  RightBound = 1.0;
  SegOffset = 0;
  LeftBoundPtr = &LeftBound;
  RightBoundPtr = &RightBound;
  SegOffsetPtr = &SegOffset;
  UpdateBounds = Hook_UpdateBounds_OnlineDialog;
  UpdateMeasure = DefaultUpdateMeasure_CursorUt;
  Notification = DefaultNotification_CursorUt;
  IntToNotebook = DefaultToNotebook_CursorUt;
  TracePtr = LastTrace = nullptr;
  ScaleIndex = 0;
  StartViewport = 1;
  ScanIndex = 0;
  CursorOffset = 0.0;
  CalledFromOnline = false;
  ResetMeasurePos = true;
  NotebookText[0] = '\0';
  // Also notifies through the default notification and clears the bound-reading flag.
  ResetCursorPropertiesProc_CursorUt();
}

// Default properties procedure: hands out the default callbacks and asks the function-cursor hook
// for bound storage; while that hook is left at its default this always returns FALSE.
bool SetOnlineCursorProperties_CursorUt(double*& leftBound, double*& rightBound, int32_t*& segOffset,
                                        void (*&updateBounds)(), void (*&updateMeasure)(), void (*&notification)(),
                                        void (*&toNotebook)(), char (&buttonText)[80], int32_t& traceCount,
                                        double& cursorOffset) {
  Assign_Strings(buttonText, "To Notebook");
  updateBounds = Hook_UpdateBounds_OnlineDialog;
  updateMeasure = DefaultUpdateMeasure_CursorUt;
  notification = DefaultNotification_CursorUt;
  toNotebook = DefaultToNotebook_CursorUt;
  if (Hook_FunctionCursors_OnlineBase(Cursors(), CalledFromOnline, leftBound, rightBound, segOffset, traceCount,
                                      cursorOffset)) {
    // Outside Cursors mode the trace is the one selected in the dialog, or, below count 33, the
    // current trace when the tree is at level 4.
    if (!Cursors()) {
      traceCount = SelectedTrace_OsciDialog;
      auto* current = reinterpret_cast<TraceRecord*>(S().Trees.Trace);
      if (traceCount < 33 && S().Trees.Level == 4 && current != nullptr) traceCount = current->DisplayIndex;
    }
    return true;
  }
  // On failure the local bounds are reset to 0..1 and handed out, with trace count and offset
  // zeroed.
  LeftBound = 0.0;
  RightBound = 1.0;
  SegOffset = 0;
  leftBound = &LeftBound;
  rightBound = &RightBound;
  segOffset = &SegOffset;
  traceCount = 0;
  cursorOffset = 0.0;
  return false;
}

void SetCursorPropertiesProc_CursorUt(CursorPropertiesProc_CursorUt proc) {
  // A null procedure restores the default one.
  SetCursorProperties = proc != nullptr ? proc : SetOnlineCursorProperties_CursorUt;
}

void ResetCursorPropertiesProc_CursorUt() {
  // The notification callback last handed out is called before the procedure is replaced.
  Notification();
  SetCursorProperties = SetOnlineCursorProperties_CursorUt;
  S().CursorReading = false;
}

void DefaultUpdateMeasure_CursorUt() {}
void DefaultNotification_CursorUt() {}

// Measure writes the stored line; Scan builds a line labelled with trace name and index; Cursors
// writes nothing.
void DefaultToNotebook_CursorUt() {
  if (!GetTrace_CursorUt()) return;
  if (Measure()) {
    WriteLine_TermIO(NotebookText);
  } else if (Scan()) {
    char text[256] = "";
    if (ScanText(text, true)) WriteLine_TermIO(text);
  }
}

bool GetTrace_CursorUt() {
  // Cleared first, so any failure below leaves no trace selected.
  TracePtr = nullptr;
  double* left = LeftBoundPtr;
  double* right = RightBoundPtr;
  int32_t* seg = SegOffsetPtr;
  char buttonText[80] = "";
  int32_t count = 0;
  double offset = 0.0;
  // The callbacks are written directly into the module, but the bound pointers only into locals
  // committed at the end.
  if (!SetCursorProperties(left, right, seg, UpdateBounds, UpdateMeasure, Notification, IntToNotebook, buttonText,
                           count, offset)) {
    WriteAlertLine_TermIO("  ## Cannot select: no analysis function selected. ## ");
    return false;
  }
  CursorOffset = offset;
  SweepRecord* sweep = LastSweep();
  const int32_t n = C().MultiChannels;
  const bool anyMode = Cursors() || Measure() || Scan();
  // With several viewports, Scan and Measure use the viewport clicked and no mode uses 1; a count
  // with no trace in the sweep falls back to the first trace found.
  if (n > 1) {
    if (Scan() || Measure()) count = StartViewport;
    else if (!anyMode) count = 1;
    TraceRecord* t = nullptr;
    if (sweep != nullptr && !TraceCountToTrace_Display(sweep, count, t)) {
      int32_t walk = 0;
      if (NextTraceByTraceCount_Display(sweep, walk, t) && t != nullptr) count = t->DisplayIndex;
    }
  }
  ScaleIndex = count;
  TraceRecord* trace = nullptr;
  char name[80] = "";
  TraceName(count, name);
  auto undefined = [&] {
    char line[256] = "  ## Cannot select: ";
    AppendText(line, name);
    AppendText(line, " is undefined. ## ");
    WriteAlertLine_TermIO(line);
    return false;
  };
  // Counts 1..LastTraceID_Display name traces of the sweep, 33..36 the trace buffers; any other
  // count, or no valid tree, ends with FALSE and no message.
  if (S().Trees.LastValid) {
    if (count >= 1 && count <= LastTraceID_Display) {
      if (sweep == nullptr || !TraceCountToTrace_Display(sweep, count, trace)) return undefined();
      // An X trace of a parametric pair is replaced by its Y trace, which must itself be present
      // in the sweep.
      if (IsParametricXTrace_Display(trace)) {
        TraceRecord* y = GetParametricYTrace_Display(sweep, trace);
        if (y == nullptr) return false;
        TraceRecord* check = nullptr;
        if (!TraceCountToTrace_Display(sweep, y->DisplayIndex, check)) {
          char line[256] = "  ## Parametric X-trace \"";
          AppendText(line, name);
          AppendText(line, "\" is missing matching Y-trace. ## ");
          WriteAlertLine_TermIO(line);
          return false;
        }
        trace = y;
      }
      ScaleIndex = GetScaleIndex_Display(trace);
    } else if (count >= 33 && count <= 36) {
      trace = Trace_TraceBuffer(count - 33);
      if (trace == nullptr) return undefined();
    }
  }
  if (trace == nullptr) return false;
  if (!CanBeVisible_Display(trace)) {
    char line[256] = "  ## Cannot select: ";
    AppendText(line, name);
    if ((trace->DataKind & LeakTrace_Pulsed) != 0) AppendText(line, " (leak)");
    AppendText(line, " not visible. ## ");
    WriteAlertLine_TermIO(line);
    return false;
  }
  if (trace->SampleBuffer == nullptr) {
    char line[256] = "  ## Cannot select: data of ";
    AppendText(line, name);
    AppendText(line, " not allocated. ## ");
    WriteAlertLine_TermIO(line);
    return false;
  }
  // With several viewports and no mode, slot 0 supplies the scaling.
  if (n > 1 && !anyMode) ScaleIndex = 0;
  LeftBoundPtr = left;
  RightBoundPtr = right;
  SegOffsetPtr = seg;
  TracePtr = trace;
  return true;
}

// A trace other than the one of the last click restarts the marker at zero.
void ShowCursors_CursorUt(bool fromAnalysis) {
  CalledFromOnline = fromAnalysis;
  if (TracePtr != LastTrace) {
    MeasureXpos_CursorUt = MeasureYpos_CursorUt = 0.0;
    ScanIndex = 0;
  }
  HandleCursors(0, 0, false);
}

// Redraw that keeps the stored notebook text.
void UpdateCursors_CursorUt() { HandleCursors(0, 0, true); }

void ResetMeasure_CursorUt() { ResetMeasurePos = true; }

void MoveLeftBoundLeft_CursorUt() { HandleCursors(-1, 0, false); }
void MoveLeftBoundRight_CursorUt() { HandleCursors(1, 0, false); }
// In Scan mode these keys step 10 points instead of one.
void MoveRightBoundLeft_CursorUt() { HandleCursors(0, Scan() ? -10 : -1, false); }
void MoveRightBoundRight_CursorUt() { HandleCursors(0, Scan() ? 10 : 1, false); }

void ToNotebook_CursorUt() { IntToNotebook(); }

// A click zooms when no mode is on and drags the active mode's object otherwise; the cursor shape
// is restored afterwards.
void HandleMouseClick_CursorUt() {
  if (AmplOnly_StimBase) return;
  if (S().Acquiring || S().ProtocolRunning) {
    WriteAlertLine_TermIO("Dragging not allowed while acquiring. ");
    return;
  }
  const uint8_t shape = GetCursorShape_Mouse();
  if (!Cursors() && !Measure() && !Scan()) {
    int32_t index = 1;
    if (C().MultiChannels < 2) {
      index = SelectedTrace_OsciDialog;
      // A trace buffer with a non-zero buffer scale is not zoomed.
      if (index >= 33 && index <= 36 && C().TBufScale[index - 33] != 0) return;
    }
    StartViewport = index;
    {
      static const char lasso[] = "lasso-ing";
      // The control dialog shows a running action while the zoom loop runs.
      Hook_StartRunning_ControlDialog(ConstStringRef(lasso, int32_t(sizeof lasso) - 1));
    }
    ChangeCoords();
    Hook_StopRunning_ControlDialog();
  } else {
    StartViewport = 1;
    if (C().MultiChannels >= 2) {
      GraphicsWindow* w = Window();
      double x = 0.0, y = 0.0;
      int32_t modifiers = 0;
      if (w != nullptr) {
        const DisplaySlot& all = Slot(C().MultiChannels);
        // The click's Y is read in the whole area's scaling to find the viewport; outside all
        // bands viewport 1 is used.
        SetScaling_Graphics(w, all.Xstart, all.Ymin, all.Xend, all.Ymax);
        if (ReadEvent_Mouse(w, w, x, y, modifiers) || Read_Mouse(w, w, x, y, modifiers))
          StartViewport = std::max(1, ViewportOf(y));
      }
    }
    ScaleIndex = StartViewport;
    DragCursors();
  }
  // Remembered so the next show can tell whether the trace changed.
  LastTrace = TracePtr;
  ForceUpdate_ModDialog(&Dialog_OsciDialog);
  SetCursorShape_Mouse(shape);
}
