/*
 * Draws the axis furniture of a trace display: grid lines with step-size or tick labels, scale
 * bars, a zero line, separators between stacked channel viewports, and stamped event markers.
 * SetScaleAndDrawLabels_Display picks the colours and any X shift, then calls DrawLabels_Display.
 * That function chooses between scale bars, a full grid and a labels-only pass, depending on the
 * grid mode and whether the trace is the first one drawn. The full grid stores its geometry in
 * Grid_Display and sets XLabelIncr_Display and RightLabels. Later traces reuse that stored state,
 * so the first trace must be drawn before the others.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "appenv/Graph.h"
#include "display/Display.h"
#include "runtime/Decode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

GridDescr Grid_Display = {};
double XLabelIncr_Display = 0.0;

namespace {

// Default marker hooks always report no marker, so DrawEventMarkers_Display draws nothing until
// the hook pointers are replaced.
bool NoMarker(double, double, bool, int32_t&) { return false; }
bool NoMarkerInfo(int32_t, double&, int32_t&, int32_t&, char (&)[81]) { return false; }

ConfigurationRecord& C() { return Settings_Setup; }

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }
std::string Text(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

// Keeps the digit setting between 5 and 27 before it reaches the number formatter and sizes the
// label-width string.
int32_t Digits(int16_t digits) { return std::clamp<int32_t>(digits, 5, 27); }

// Set by the full grid for the values of the traces labelled after it.
bool RightLabels = false;

struct Corners {
  double x0, y0, x1, y1;
};

Corners ScalingOf(GraphicsWindow* w) {
  Corners c{};
  GetScaling_Graphics(w, c.x0, c.y0, c.x1, c.y1);
  return c;
}

// The magnitude letter of an engineering number gets a blank in front of it,
// then the unit follows.
std::string AppendUnit(std::string text, const std::string& unit) {
  // The last character is moved behind a blank, so "2.0m" with unit "V" becomes "2.0 mV". A text
  // that already ends in a blank just gets the unit appended.
  if (!text.empty() && text.back() != ' ') {
    const char letter = text.back();
    text.back() = ' ';
    text += letter;
  }
  return text + unit;
}

std::string Engineering(double value, int32_t digits) {
  char number[32] = {};
  Engineering_Decode(value, number, digits);
  return Text(number);
}

void DoPlotLabel(GraphicsWindow* w, double value, double yShift, bool isX, const char* label,
                 const std::string& unit, double position, const Corners& c) {
  // position is a fraction of the window width. The label sits 3% of the height above the bottom
  // edge, moved by the viewport shift, and it is dropped if it would start at or beyond the right
  // or top edge.
  const double px = c.x0 + (c.x1 - c.x0) * position;
  const double py = c.y0 + 0.03 * (c.y1 - c.y0) + yShift;
  if (!(px < c.x1 && py < c.y1)) return;
  const int32_t digits = Digits(isX ? C().GridXdigits : C().GridYdigits);
  const std::string text = AppendUnit(std::string(label) + Engineering(value, digits), unit) + "  ";
  Text_Graphics(w, px, py, Ref(text));
}

// Gives the label slot index. A count below 1 gives slot 0, and a null sweep gives base + count -
// 1. In single-channel mode, when count maps to a trace, the index is base plus the number of
// visible traces with a lower display index. Every other case gives slot 1.
int32_t IndexToPos(SweepRecord* sweep, int32_t count, int32_t base, bool multi) {
  int32_t index = 0;
  if (count < 1) {
    index = 0;
  } else if (sweep == nullptr) {
    index = base + count - 1;
  } else {
    TraceRecord* own = nullptr;
    if (!multi && TraceCountToTrace_Display(sweep, count, own)) {
      index = base;
      for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
        auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
        if (t->DisplayIndex < count && IsVisible_Display(t)) ++index;
      }
    } else {
      index = 1;
    }
  }
  return index;
}
double Position(SweepRecord* sweep, int32_t count, int32_t base, bool multi) {
  // Each slot is XLabelIncr_Display wide after a 5% margin, so slot 2 with an increment of 0.15
  // starts at 0.35 of the width.
  return 0.05 + IndexToPos(sweep, count, base, multi) * XLabelIncr_Display;
}

// Grid lines of one axis across the corners; fills range, step, first
// labelled tick and lines.
void DrawGridLines(GraphicsWindow* w, const Corners& c, double yShift, int32_t maxDivisions, bool isX,
                   double& range, double& step, double& first, int32_t& lines) {
  range = isX ? c.x1 - c.x0 : c.y1 - c.y0;
  GridStep_Display(range, maxDivisions, step, lines);
  first = 0.0;
  if (step == 0.0) return;  // an empty span has no grid
  // trunc rounds the start coordinate toward zero to a multiple of step, so for y0 = -2.3 and step
  // 1 the lines start at -2 and the first labelled tick is -1. lines + 1 lines are drawn from
  // there.
  double t = std::trunc((isX ? c.x0 : c.y0) / step) * step;
  first = t + step;
  for (int32_t i = 0; i <= lines; ++i, t += step) {
    if (isX) Line_Graphics(w, t, c.y0 + yShift, t, c.y1 + yShift);
    else Line_Graphics(w, c.x0, t + yShift, c.x1, t + yShift);
  }
}

void DrawGridLabels(GraphicsWindow* w, double yShift, const std::string& unit, bool isX, double step,
                    int32_t lines, double firstTick, int32_t maxLabels, double limit, bool rightAlign,
                    const Corners& c) {
  if (step == 0.0) return;
  // Values within a tenth of a step of zero are printed as a plain zero, which avoids rounding
  // noise like 1e-17.
  const double eps = std::fabs(0.1 * step);
  int32_t k = 1;
  while (lines / k > maxLabels) ++k;
  int32_t n = lines / k;
  const double valueStep = k * step;
  double x = c.x0, y = 0.0, offset = 0.0;
  if (isX) {
    // X labels are shifted left by the width of a short number so they roughly centre on their
    // grid line, and they get one extra label. Y labels are lowered by half a text height so they
    // centre vertically on their line.
    offset = -TextWidth_Graphics(w, "1.23");
    y = c.y0 + 0.03 * (c.y1 - c.y0);
    ++n;
  } else {
    // Right-aligned Y labels leave room at the right edge for the widest expected label text.
    if (rightAlign) x = c.x1 - TextWidth_Graphics(w, "-0.00 mW  ");
    offset = -0.5 * TextHeight_Graphics(w);
  }
  const int32_t digits = Digits(isX ? C().GridXdigits : C().GridYdigits);
  double v = firstTick;
  // Labelling stops after n labels or once the value passes limit, whichever comes first.
  for (int32_t i = 1; i <= n && v <= limit; ++i, v += valueStep) {
    const std::string text =
        AppendUnit(std::fabs(v) < eps ? std::string("   0.0 ") : " " + Engineering(v, digits), unit);
    if (isX) Text_Graphics(w, v + offset, y + yShift, Ref(text));
    else Text_Graphics(w, x, v + offset + yShift, Ref(text));
  }
}

bool AnyOverlay() { return C().OverlayTraces || C().OverlaySweeps || C().OverlayAll; }

void DrawGrid(SweepRecord* sweep, GraphicsWindow* w, int32_t maxDivisions, const std::string& xUnit,
              const std::string& yUnit, int32_t count, bool labelsOnly, uint8_t gridMode, bool multi,
              const RGBColor& xLabelColour, const RGBColor& labelColour) {
  GridDescr& g = Grid_Display;
  // Labels-only mode rescales the Y grid stored by an earlier full pass into the current window's
  // scaling. It returns early if no full grid has been stored yet.
  if (labelsOnly) {
    if (g.GridYrange == 0.0) return;
    const Corners c = ScalingOf(w);
    // ratio maps stored grid units to current units. For example, a stored range of 10 and a
    // current height of 2 give 0.2, so a stored step of 1 becomes 0.2.
    const double ratio = (c.y1 - c.y0) / g.GridYrange;
    SetRGBForeColor_Graphics(w, labelColour);
    DrawGridLabels(w, 0.0, yUnit, false, g.GridYstep * ratio, g.GridYlines,
                   (g.GridYfirst - g.GridYmin) * ratio + c.y0, 10, g.GridYmax * ratio, RightLabels,
                   Corners{g.GridXmin, c.y0, g.GridXmax, c.y1});
    return;
  }
  SetRGBForeColor_Graphics(w, C().GridRGB);
  // Values of later overlaid traces are labelled at the right edge so they do not cover the first
  // trace's labels.
  RightLabels = AnyOverlay() && !multi && count > State_StimBase.GridCounter;
  const Corners window = ScalingOf(w);
  g.GridXmin = window.x0;
  g.GridYmin = window.y0;
  g.GridXmax = window.x1;
  g.GridYmax = window.y1;
  int32_t yDivisions = 10;
  // In multi-channel mode the grid covers only this channel's band, with 4 Y divisions instead of
  // 10.
  if (multi) {
    GetViewportRange_Display(count, g.GridYmin, g.GridYmax);
    yDivisions = 4;
  }
  const double h = g.GridYmax - g.GridYmin;
  const int32_t viewports = std::max<int32_t>(1, C().MultiChannels);
  const Corners c{g.GridXmin, g.GridYmin, g.GridXmax, g.GridYmax};
  for (int32_t v = 1; v <= (multi ? viewports : 1); ++v) {
    // Repeats the grid for every viewport, stacking the copies by band height relative to channel
    // count. For example, with 3 viewports and count 3, the shifts are 0, h and 2h.
    const double yShift = multi ? (count - viewports + v - 1) * h : 0.0;
    SetLineType_Graphics(w, 2);
    DrawGridLines(w, c, yShift, yDivisions, false, g.GridYrange, g.GridYstep, g.GridYfirst, g.GridYlines);
    DrawGridLines(w, c, yShift, maxDivisions, true, g.GridXrange, g.GridXstep, g.GridXfirst, g.GridXlines);
    // GridYfraction keeps the Y step as a share of the range, so later traces can convert it into
    // their own scaling.
    g.GridYfraction = g.GridYrange != 0.0 ? g.GridYstep / g.GridYrange : 0.0;
    SetLineType_Graphics(w, 0);
    SetRGBForeColor_Graphics(w, labelColour);
    // Mode 1 prints only the step sizes, once, in the first viewport. Mode 2 labels Y ticks in
    // every viewport but X ticks only in the first.
    if (gridMode == 1 && v == 1) {
      DoPlotLabel(w, std::fabs(g.GridYstep), yShift, false, " Y: ", yUnit, Position(sweep, count, 1, multi), c);
      SetRGBForeColor_Graphics(w, xLabelColour);
      DoPlotLabel(w, std::fabs(g.GridXstep), yShift, true, " X: ", xUnit, Position(sweep, 0, 0, multi), c);
    } else if (gridMode == 2) {
      DrawGridLabels(w, yShift, yUnit, false, g.GridYstep, g.GridYlines, g.GridYfirst, 10, g.GridYmax,
                     RightLabels, c);
      if (v == 1) {
        SetRGBForeColor_Graphics(w, C().GridRGB);
        DrawGridLabels(w, yShift, xUnit, true, g.GridXstep, g.GridXlines, g.GridXfirst, 7, g.GridXmax, false, c);
      }
    }
  }
}

void DrawScaleBar(GraphicsWindow* w, double position, bool first, const std::string& xUnit,
                  const std::string& yUnit) {
  const Corners c = ScalingOf(w);
  if (c.y0 == c.y1) return;
  // The bar height is 1.8 text heights, given as a fraction of the window height. A window with
  // zero height returns earlier, which avoids dividing by zero.
  const double h = 1.8 * TextHeight_Graphics(w) / std::fabs(c.y0 - c.y1);
  if (first) DrawXScaleBar_Graph(w, 2, position + 0.1, h, 0.1, Ref(xUnit), Digits(C().GridXdigits));
  DrawYScaleBar_Graph(w, 2, position + 0.1, h, 0.1, Ref(yUnit), Digits(C().GridYdigits));
}

void DrawSeparators(GraphicsWindow* w) {
  const Corners entry = ScalingOf(w);
  SetRGBForeColor_Graphics(w, Black_Graphics);
  // Draws a line at the top of each channel band from the second one on. Each band needs its own
  // slot scaling, and the caller's scaling is restored after the loop.
  for (int32_t count = 2; count <= C().MultiChannels && count <= LastSlot_Display; ++count) {
    const DisplaySlot& slot = State_StimBase.Displays[count];
    SetScaling_Graphics(w, slot.Xstart, slot.Ymin, slot.Xend, slot.Ymax);
    double low = 0.0, high = 0.0;
    GetViewportRange_Display(count, low, high);
    Line_Graphics(w, slot.Xstart, high, slot.Xend, high);
  }
  SetScaling_Graphics(w, entry.x0, entry.y0, entry.x1, entry.y1);
}

}  // namespace

bool (*Hook_GetMarkerByTime_MarkerProcs)(double, double, bool, int32_t&) = NoMarker;
bool (*Hook_GetMarkerInfo_MarkerProcs)(int32_t, double&, int32_t&, int32_t&, char (&)[81]) = NoMarkerInfo;

void GridStep_Display(double span, int32_t maxDivisions, double& step, int32_t& lines) {
  step = 0.0;
  lines = 0;
  if (span == 0.0 || maxDivisions < 1 || !std::isfinite(span)) return;
  step = NiceValue_Graph(span / maxDivisions, 0);
  if (step == 0.0) return;
  lines = int32_t(std::trunc(span / step));
  if (lines > maxDivisions) {
    lines /= 2;
    step *= 2.0;
  }
}

void GetViewportRange_Display(int32_t count, double& low, double& high) {
  const int32_t n = std::max<int32_t>(1, C().MultiChannels);
  // Only the slot index is clamped. count itself still places the band, and bands run top-down:
  // with 4 channels, count 1 gets the top quarter of the slot's Y range.
  const DisplaySlot& slot = State_StimBase.Displays[std::clamp(count, 0, LastSlot_Display)];
  const double h = (slot.Ymax - slot.Ymin) / n;
  low = slot.Ymin + (n - count) * h;
  high = low + h;
}

void DrawLabels_Display(SweepRecord* sweep, GraphicsWindow* window, ConstStringRef xUnitRef, ConstStringRef yUnitRef,
                        int32_t count, bool first, uint8_t gridMode, const RGBColor& xLabelColour,
                        const RGBColor& labelColour, const RGBColor& gridColour, bool zeroLine, bool multi) {
  if (window == nullptr) return;
  const std::string xUnit = Text(xUnitRef), yUnit = Text(yUnitRef);
  const Corners c = ScalingOf(window);
  if (gridMode != 3) {
    // XLabelIncr_Display is measured once per redraw, on the first trace: it is the width of a
    // maximal number plus the label text, as a fraction of the window width.
    if (first && c.x1 != c.x0) {
      const std::string eights(size_t(Digits(C().GridXdigits)), '8');
      XLabelIncr_Display = TextWidth_Graphics(window, Ref(eights + " X: " + " WW")) / (c.x1 - c.x0);
    }
    SetRGBForeColor_Graphics(window, labelColour);
    // Mode 0 draws scale bars, mode 3 draws neither grid nor labels, and the other modes draw a
    // full grid for the first trace. Later single-channel traces only add their own Y labels on
    // top of the stored grid.
    if (gridMode == 0) {
      if (!multi) DrawScaleBar(window, Position(sweep, count, 0, multi), first, xUnit, yUnit);
      else if (first) DrawScaleBar(window, 0.05, true, xUnit, yUnit);
    } else if (first) {
      DrawGrid(sweep, window, 10, xUnit, yUnit, count, false, gridMode, multi, xLabelColour, labelColour);
    } else if (!multi) {
      if (gridMode == 1)
        DoPlotLabel(window, Grid_Display.GridYfraction * (c.y1 - c.y0), 0.0, false, " Y: ", yUnit,
                    Position(sweep, count, 1, multi), c);
      else DrawGrid(sweep, window, 10, xUnit, yUnit, count, true, gridMode, multi, xLabelColour, labelColour);
    }
  }
  if (zeroLine) {
    SetRGBForeColor_Graphics(window, gridColour);
    Line_Graphics(window, c.x0, 0.0, c.x1, 0.0);
  }
  // Separators and event markers belong to the whole display, so they are drawn only with the
  // first trace.
  if (first && multi) DrawSeparators(window);
  if (first) DrawEventMarkers_Display(sweep, window, Blue_Graphics);
}

void DrawEventMarkers_Display(SweepRecord* sweep, GraphicsWindow* window, const RGBColor& colour) {
  if (sweep == nullptr || window == nullptr) return;
  const DisplaySlot& s = State_StimBase.Displays[1];
  const double t0 = sweep->Time;
  // The hooks update this shared marker index in place, and each call asks for the next marker
  // after it.
  int32_t& index = State_StimBase.MarkerIndex;
  double gap = 0.0, lineHeight = 0.0;
  bool next = false;
  // The loop ends only when a hook reports no further marker or no info for it. Row j stacks each
  // label one line lower from the top of the display.
  for (int32_t j = 1;; ++j) {
    if (!Hook_GetMarkerByTime_MarkerProcs(s.Xstart + t0, s.Xend + t0, next, index)) return;
    double time = 0.0;
    int32_t trace = 0, kind = 0;
    char info[81] = {};
    if (!Hook_GetMarkerInfo_MarkerProcs(index, time, trace, kind, info)) return;
    // Colour, pixel gap and line spacing are set up once, on the first marker found.
    if (!next) {
      SetRGBForeColor_Graphics(window, colour);
      double dy = 0.0;
      GetResolution_Graphics(window, gap, dy);
      lineHeight = 1.6 * TextHeight_Graphics(window);
    }
    next = true;
    std::string text = "[" + std::to_string(index + 1) + "] ";
    if (trace > 0) text += std::to_string(trace) + ": ";
    text += Text(info);
    const double x = time - t0;
    // Markers outside the visible time span still get a text label but no vertical line.
    if (s.Xstart <= x && x <= s.Xend) Line_Graphics(window, x, s.Ymax, x, s.Ymin);
    const double y = s.Ymax - j * lineHeight;
    const double w = TextWidth_Graphics(window, Ref(text));
    double xt = 0.0;
    // Text goes to the right of the marker line when it fits inside the span, otherwise to its
    // left. It is clamped so it never starts before the left edge.
    if (x - gap < s.Xstart) xt = s.Xstart + gap;
    else if (x + gap + w <= s.Xend) xt = x + gap;
    else {
      xt = x - gap - w;
      if (xt - gap < s.Xstart) xt = s.Xstart + gap;
    }
    Text_Graphics(window, xt, y, Ref(text));
  }
}

double GetXcoordCorrection_Display(TraceRecord* trace) {
  // The program state's LONGREAL at 2880 holds the X correction.
  if (trace != nullptr && trace->XStartUsed && !C().FixedXWidth) return State_StimBase.FixedXWidth;
  return 0.0;
}

void SetScaleAndDrawLabels_Display(SweepRecord* sweep, TraceRecord* trace, int32_t count, bool first,
                                   GraphicsWindow* window) {
  if (trace == nullptr || window == nullptr) return;
  const int32_t i = std::clamp(count, 0, LastSlot_Display);
  const bool multi = C().MultiChannels > 1;
  // Label colours default to the trace colour. Multi-channel displays use the grid colour instead,
  // and mode 2 uses the dimmed trace colours.
  RGBColor xLabel = C().TraceRGB[1], label = C().TraceRGB[i];
  if (multi) {
    xLabel = label = C().GridRGB;
  } else if (C().GridMode == 2) {
    xLabel = C().DimmedTraceRGB[1];
    label = C().DimmedTraceRGB[i];
  }
  Corners c = ScalingOf(window);
  // For a trace with its own X start, the scaling is shifted while labels are drawn, so the axis
  // shows shifted times. The offset is stored for GetXcoordCorrection_Display, and the original
  // scaling is restored afterwards.
  const bool shifted = trace->XStartUsed && !C().FixedXWidth;
  State_StimBase.FixedXWidth = shifted ? trace->XStart : 0.0;
  if (shifted) SetScaling_Graphics(window, c.x0 + trace->XStart, c.y0, c.x1 + trace->XStart, c.y1);
  DrawLabels_Display(sweep, window, trace->XUnit, trace->YUnit, count, first, C().GridMode, xLabel, label,
                     C().GridRGB, C().ZeroLine, multi);
  if (shifted) SetScaling_Graphics(window, c.x0, c.y0, c.x1, c.y1);
}
