/*
 * Lays out and draws two-axis graphs and scale bars. Create_Graph makes two children of the parent
 * window: Plot, scaled to the data range, and Frame, which covers the parent's whole area in the
 * same data units so axes, ticks, labels and titles can be drawn outside the plot.
 * RescaleGraphWindow_Graph recomputes both scalings, the fonts and every axis and title position,
 * so it must run after any change to the range or to Plot's rectangle and before DrawGraph_Graph.
 * NiceValue_Graph and NiceValues_Graph round values and ranges to 1, 2 and 5 steps.
 * NiceValues_Graph also chooses how many ticks an axis gets. Delete_Graph removes both windows.
 */
#include "appenv/Graph.h"

#include <cmath>
#include <cstring>

#include "appenv/GraphicsUt.h"
#include "appenv/MacEnv.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/RealTime.h"

namespace {

// The nice value with its two-digit mantissa q and grid unit u (modes 3, 4).
double Nice(double v, int32_t mode, int32_t& q, int32_t& u) {
  // With zero or NaN, q and u stay 0 and 1 and the result is 0.
  q = 0;
  u = 1;
  if (v == 0.0 || std::isnan(v)) return 0.0;
  double a = std::fabs(v);
  bool negative = v < 0.0;
  // Swapping modes 3 and 4 for negative values makes mode 3 always round up in value and mode 4
  // always round down, because the rounding below works on the magnitude.
  if (negative) {
    if (mode == 3) {
      mode = 4;
    } else if (mode == 4) {
      mode = 3;
    }
  }
  // p is the power of ten that brings the mantissa m to about 1..10. For 347, p = 100 and m =
  // 3.47. For 0.03, log10 truncates to -1, giving p = 0.1, then 0.01, so m = 3.
  double p = std::pow(10.0, double(Trunc_LongMath(std::log10(a))));
  if (a < 1.0) p *= 0.1;
  double m = a / p;
  double result;
  // Mode 0 takes the nearest of 1, 2, 5 or 10. Mode 1 takes the smallest not below m, and mode 2
  // the largest not above m, with small tolerances at the limits. For example, 347 gives 500 in
  // mode 0 and 200 in mode 2.
  if (mode >= 0 && mode <= 2) {
    double d;
    if (mode == 0) {
      d = m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0;
    } else if (mode == 1) {
      d = m > 5.0000001 ? 10.0 : m > 2.0 ? 5.0 : m > 1.0000001 ? 2.0 : 1.0;
    } else {
      d = m < 2.0 ? 1.0 : m < 5.0 ? 2.0 : m < 9.999999 ? 5.0 : 10.0;
    }
    result = d * p;
  } else if (mode == 4) {
    // Rounds down to a multiple of u in tenths of p. For 347: q = 34, u = 5, so q = 30 and the
    // result is 300.
    q = Trunc_LongMath(10.0 * m);
    u = q < 11 ? 1 : q < 21 ? 2 : q < 51 ? 5 : 10;
    q = (q / u) * u;
    result = q * p / 10.0;
  } else {
    // Rounds up. For 347: q = trunc(34.7 + 0.999) = 35, u = 5, so q = 35 and the result is 350.
    // For 103: q = 11, u = 2, so q = 12 and the result is 120.
    q = Trunc_LongMath(10.0 * m + 0.999);
    if (q < 11) {
      u = 1;
    } else {
      u = q < 21 ? 2 : q < 51 ? 5 : 10;
      q = ((q + u - 1) / u) * u;
    }
    result = q * p / 10.0;
  }
  // The sign is restored on both the value and the mantissa, so a negative q marks a negative end.
  if (negative) {
    result = -result;
    q = -q;
  }
  return result;
}

// Takes the interval counts below and above zero. While their sum exceeds wanted, they are divided
// by a common factor 2 or 5. The sum is then doubled until it reaches wanted, and the result is
// returned as ticks, that is, intervals plus one. For (10, 0, 5): 5 intervals, 6 ticks. For (7, 3,
// 5): no common factor, so 10 intervals and 11 ticks.
int32_t TickCount(int32_t nA, int32_t nB, int32_t wanted) {
  while (nA + nB > wanted && nA + nB > 0) {
    if (nA % 2 == 0 && nB % 2 == 0) {
      nA /= 2;
      nB /= 2;
    } else if (nA % 5 == 0 && nB % 5 == 0) {
      nA /= 5;
      nB /= 5;
    } else {
      break;
    }
  }
  int32_t s = nA + nB;
  // With no interval at all, 4 intervals are assumed.
  if (s < 1) s = 4;
  while (s < wanted) s *= 2;
  return s + 1;
}

void TrimBlanks(StringRef s) {
  TrimLeading_Strings(s, ' ');
  TrimTrailing_Strings(s, ' ');
}

// Joins a unit to an engineering number, which ends with its SI letter or,
// without one, with a blank. A unit that begins with a blank keeps the blank
// between number and letter: "1.000m" and " V" give "1.000 mV".
void JoinUnit(StringRef text, ConstStringRef unit, bool trim) {
  int32_t n = Length_Strings(text);
  int32_t un = Length_Strings(unit);
  if (un > 0 && unit.Chars[0] == ' ') {
    // A number that ends with a blank has no SI letter. That blank is replaced by the unit, which
    // brings its own blank.
    if (n > 0 && text.Chars[n - 1] == ' ') {
      text.Chars[n - 1] = '\0';
      Concat_Strings(text, unit);
    } else if (n > 0 && !(text.Chars[n - 1] >= '0' && text.Chars[n - 1] <= '9')) {
      char letter[2] = {text.Chars[n - 1], '\0'};
      text.Chars[n - 1] = '\0';
      Concat_Strings(text, " ");
      Concat_Strings(text, letter);
      Concat_Strings(text, ConstStringRef(unit.Chars + 1, un - 2));
    } else {
      Concat_Strings(text, unit);
    }
  } else {
    // When the unit has no leading blank, the number's trailing blank is dropped so the unit
    // follows directly.
    if (n > 0 && text.Chars[n - 1] == ' ') text.Chars[n - 1] = '\0';
    Concat_Strings(text, unit);
  }
  if (trim) TrimBlanks(text);
}

// Applies only to label values. 1 gives ten to the power v (2 labels as 100), 2 the reciprocal, 3
// the square and 4 the square root. Any other value is left as it is.
double Transform(uint8_t transform, double v) {
  switch (transform) {
    case 1: return std::pow(10.0, v);
    case 2: return 1.0 / v;
    case 3: return v * v;
    case 4: return std::sqrt(v);
    default: return v;
  }
}

// Start of a title of width w centred in the longer of the two parts into
// which b divides [a, c].
double IdealStart(double w, double a, double b, double c) {
  if (c - b >= b - a) return 0.5 * (b + c - w);
  return 0.5 * (a + b - w);
}

void SetColor(GraphicsWindow* w, const RGBColor& color) { SetRGBForeColor_Graphics(w, color); }

void DrawText(GraphicsWindow* w, const GraphText& t) {
  if (Length_Strings(t.Text) == 0) return;
  SetColor(w, t.Color);
  Text_Graphics(w, t.X, t.Y, t.Text);
}

void DrawAxisLine(GraphicsWindow* frame, const GraphAxis& axis) {
  SetColor(frame, axis.AxisColor);
  double a, b;
  if (axis.Vertical) {
    Line_Graphics(frame, axis.Position, axis.Start, axis.Position, axis.End);
    // TickStyle 0 puts ticks on one side, 1 on the other and any other value on both. For a
    // vertical axis, style 0 points toward smaller x; for a horizontal axis, it points toward
    // larger y.
    if (axis.TickStyle == 0) {
      a = axis.Position - axis.TickLength;
      b = axis.Position;
    } else if (axis.TickStyle == 1) {
      a = axis.Position;
      b = axis.Position + axis.TickLength;
    } else {
      a = axis.Position - axis.TickLength;
      b = axis.Position + axis.TickLength;
    }
  } else {
    Line_Graphics(frame, axis.Start, axis.Position, axis.End, axis.Position);
    if (axis.TickStyle == 0) {
      a = axis.Position + axis.TickLength;
      b = axis.Position;
    } else if (axis.TickStyle == 1) {
      a = axis.Position;
      b = axis.Position - axis.TickLength;
    } else {
      a = axis.Position + axis.TickLength;
      b = axis.Position - axis.TickLength;
    }
  }
  if (axis.TickCount < 1) return;
  // Ticks are evenly spaced from Start to End. A single tick sits at Start.
  double step = axis.TickCount > 1 ? (axis.End - axis.Start) / (axis.TickCount - 1) : 0.0;
  for (int32_t i = 0; i < axis.TickCount; ++i) {
    double v = axis.Start + i * step;
    if (axis.Vertical) {
      Line_Graphics(frame, a, v, b, v);
    } else {
      Line_Graphics(frame, v, a, v, b);
    }
  }
}

void DrawGrid(GraphicsWindow* frame, const GraphAxis& axis, double from, double to) {
  if (axis.TickCount < 2) return;
  double r = axis.GridRatio;
  int32_t lines;
  double step;
  // A ratio below 1 gives k = round(1/r) grid lines per tick interval. A ratio of 1 or more gives
  // one line every k ticks. With 6 ticks, r = 0.5 gives 11 lines, 1/10 of the span apart, and r =
  // 2 gives 3 lines, 2/5 of the span apart.
  if (r < 1.0) {
    int32_t k = Round_LongMath(1.0 / r);
    if (k < 1) return;
    lines = (axis.TickCount - 1) * k + 1;
    step = (axis.End - axis.Start) / (double(k) * (axis.TickCount - 1));
  } else {
    int32_t k = Round_LongMath(r);
    if (k < 1) return;
    lines = (axis.TickCount - 1) / k + 1;
    step = (axis.End - axis.Start) * k / (axis.TickCount - 1);
  }
  // Grid lines use line type 2, and line type 0 is restored afterwards.
  SetLineType_Graphics(frame, 2);
  SetColor(frame, axis.GridColor);
  for (int32_t i = 0; i < lines; ++i) {
    double v = axis.Start + i * step;
    if (axis.Vertical) {
      Line_Graphics(frame, from, v, to, v);
    } else {
      Line_Graphics(frame, v, from, v, to);
    }
  }
  SetLineType_Graphics(frame, 0);
}

void DrawTitle(GraphicsWindow* frame, const GraphAxis& axis) {
  const GraphText& t = axis.Title;
  int32_t n = Length_Strings(t.Text);
  if (n == 0) return;
  SetColor(frame, t.Color);
  if (!axis.Vertical) {
    Text_Graphics(frame, t.X, t.Y, t.Text);
    return;
  }
  // A vertical title is written one character per line downward from X, which serves as the top. Y
  // is the horizontal position, and each character is centred within the width of an "X".
  double h = TextHeight_Graphics(frame);
  double wx = TextWidth_Graphics(frame, "X");
  for (int32_t k = 0; k < n; ++k) {
    char c[2] = {t.Text[k], '\0'};
    double wc = TextWidth_Graphics(frame, c);
    Text_Graphics(frame, t.Y + 0.5 * (wx - wc), t.X - k * h, c);
  }
}

void InitAxis(GraphAxis& axis, bool vertical, int32_t transform) {
  // Zeroing first leaves the unit, title text, position and range empty or 0 until
  // RescaleGraphWindow_Graph sets them.
  std::memset(&axis, 0, sizeof(axis));
  axis.Vertical = vertical;
  axis.LabelTransform = uint8_t(transform);
  // The defaults are 5 ticks on both sides of the line and engineering labels with 6 digits.
  // Labels go on side 1 for the horizontal axis and side 0 for the vertical one.
  axis.TickCount = 5;
  axis.TickStyle = 2;
  axis.AxisColor = Black_Graphics;
  axis.GridColor = Black_Graphics;
  axis.LabelColor = Black_Graphics;
  axis.AxisParam1 = 0.0005;
  axis.Grid = false;
  axis.GridRatio = 1.0;
  axis.AxisParam2 = vertical ? 0.0001 : 0.0002;
  axis.Title.Color = Black_Graphics;
  axis.LabelFormat = 4;
  axis.LabelDigits = 6;
  axis.LabelSide = vertical ? 0 : 1;
}

void ScaleBar(GraphicsWindow* w, bool vertical, int32_t kind, double fx, double fy, double fraction,
              ConstStringRef unit, int32_t digits) {
  if (w == nullptr) return;
  const WindowScaling& s = w->WorldScaling;
  // The bar's length is the nearest 1, 2 or 5 step (mode 0) of the given fraction of the world's
  // width or height. For a width of 200 and a fraction of 0.3, 60 gives 50. fx and fy are
  // fractions of the world that place the bar's starting point.
  double len = NiceValue_Graph((vertical ? (s.Y2 - s.Y1) : (s.X2 - s.X1)) * fraction, 0);
  double px = s.X1 + (s.X2 - s.X1) * fx;
  double py = s.Y1 + (s.Y2 - s.Y1) * fy;
  char label[40] = "";
  Engineering_Decode(std::fabs(len), label, digits);
  JoinUnit(label, unit, true);
  // The gap is 0.6% of the world's width, and t is 0.3 text heights. Kinds 2 and above use 1.6
  // times both and start the bar shifted away from the point.
  double gap = 0.006 * (s.X2 - s.X1);
  double t = 0.3 * TextHeight_Graphics(w);
  double g = gap, tt = t;
  if (kind >= 2) {
    g = 1.6 * gap;
    tt = 1.6 * t;
  }
  // Kinds 1, 3 and 5 run the bar toward smaller coordinates, and the others toward larger ones.
  // The label sits on the side the code chooses for each direction.
  bool backward = kind == 1 || kind == 3 || kind == 5;
  bool shifted = kind >= 2;
  double ax, ay;  // label anchor point
  int32_t anchor;
  double e1x, e1y, e2x, e2y;  // the bar's two ends
  if (!vertical) {
    double start = backward ? px - (shifted ? g : 0.0) : px + (shifted ? g : 0.0);
    double end = backward ? start - len : start + len;
    e1x = start;
    e2x = end;
    e1y = e2y = py;
    ax = backward ? start - len / 2 : start + len / 2;
    ay = backward ? py + (shifted ? tt : t) : py - (shifted ? tt : t);
    anchor = backward ? 7 : 1;
  } else {
    double base = backward ? py - (shifted ? tt : 0.0) : py + (shifted ? tt : 0.0);
    double far = backward ? base - len : base + len;
    e1x = e2x = px;
    e1y = far;
    e2y = base;
    ay = backward ? base - len / 2 : base + len / 2;
    ax = backward ? px + (shifted ? g : gap) : px - (shifted ? g : gap);
    anchor = backward ? 3 : 5;
  }
  Line_Graphics(w, e1x, e1y, e2x, e2y);
  // Kinds 4 and 5 add end marks across both ends of the bar.
  if (kind == 4 || kind == 5) {
    if (!vertical) {
      Line_Graphics(w, e1x, py + t, e1x, py - t);
      Line_Graphics(w, e2x, py + t, e2x, py - t);
    } else {
      Line_Graphics(w, px - gap, e1y, px + gap, e1y);
      Line_Graphics(w, px - gap, e2y, px + gap, e2y);
    }
  }
  double tx, ty;
  GetTextPos_GraphicsUt(w, ax, ay, label, anchor, tx, ty);
  Text_Graphics(w, tx, ty, label);
}

}  // namespace

double NiceValue_Graph(double value, int32_t mode) {
  int32_t q, u;
  return Nice(value, mode, q, u);
}

void NiceValues_Graph(double& min, double& max, int32_t wanted, int32_t& count) {
  int32_t qLo, uLo, qHi, uHi;
  // The minimum is rounded down and the maximum rounded up. Their mantissas q and units u decide
  // the step.
  double lo = Nice(min, 4, qLo, uLo);
  double hi = Nice(max, 3, qHi, uHi);
  double step = 0.0;
  int32_t nA = 0, nB = 0;
  // When both ends are negative, the step comes from the minimum. The maximum is truncated to a
  // multiple of that step.
  if (qHi < 0) {
    if (qLo / uLo != 0) {
      step = lo / (qLo / uLo);
      hi = Trunc_LongMath(hi / step) * step;
      nA = std::abs(Round_LongMath((hi - lo) / step));
    }
  } else if (qLo < 0) {
    if (hi >= -lo && qHi / uHi != 0) {
      step = hi / (qHi / uHi);
      lo = std::floor(lo / step) * step;
    } else if (hi < -lo) {
      step = lo / (qLo / uLo);
      hi = std::ceil(hi / step) * step;
    }
    if (step != 0.0) {
      nA = Round_LongMath(hi / step);
      nB = std::abs(Round_LongMath(lo / step));
    }
  } else if (qHi / uHi != 0) {
    // A maximum of exactly 0 with no negative minimum has no tick unit; such
    // a range is left as it is, like one without intervals.
    step = hi / (qHi / uHi);
    lo = Trunc_LongMath(lo / step) * step;
    nA = Round_LongMath((hi - lo) / step);
  }
  // If no usable step was found, min and max stay untouched and count is simply wanted.
  if (step == 0.0 || !std::isfinite(step) || nA + nB < 1) {
    count = wanted;
    return;
  }
  min = lo;
  max = hi;
  count = TickCount(nA, nB, wanted);
}

void LabelText_Graph(const GraphAxis& axis, double value, StringRef text) {
  double v = Transform(axis.LabelTransform, value);
  Clear_Strings(text);
  // A horizontal label is padded with a blank on each side. A vertical label is trimmed on the
  // left.
  if (!axis.Vertical) Assign_Strings(text, " ");
  char number[80];
  Clear_Strings(number);
  // Format 0 truncates, 1 rounds, 2 writes fixed point, 3 scientific, 4 engineering with the unit
  // joined by JoinUnit, and 6 a time. Any other format leaves the number empty.
  switch (axis.LabelFormat) {
    case 0: Integer_Decode(Trunc_LongMath(v), number, 78); break;
    case 1: Integer_Decode(Round_LongMath(v), number, 78); break;
    case 2: Fixed_Decode(v, number, 78, axis.LabelDigits); break;
    case 3: Scientific_Decode(v, number, axis.LabelDigits); break;
    case 4:
      // Without a transform, a value within 1/10000 of the axis span reads as 0, so a tick left a
      // rounding error away from zero is labelled "0".
      if (axis.LabelTransform == 0 && std::fabs(v) < 0.0001 * std::fabs(axis.Start - axis.End)) v = 0.0;
      Engineering_Decode(v, number, axis.LabelDigits);
      JoinUnit(number, axis.Unit, false);
      break;
    case 6: ToTime_RealTime(v, number, axis.LabelDigits >= 1); break;
    default: break;
  }
  Concat_Strings(text, number);
  if (axis.Vertical) TrimLeading_Strings(text, ' ');
  TrimTrailing_Strings(text, ' ');
  // Format 4 has already joined its unit, so the other formats append it here.
  if (axis.LabelFormat != 4) Concat_Strings(text, axis.Unit);
  if (!axis.Vertical) Concat_Strings(text, " ");
}

void DrawTicLabels_Graph(GraphicsWindow* frame, const GraphAxis& axis) {
  // Format 5 draws no labels at all.
  if (frame == nullptr || axis.LabelFormat == 5 || axis.TickCount < 1) return;
  SetColor(frame, axis.LabelColor);
  double h = TextHeight_Graphics(frame);
  double step = axis.TickCount > 1 ? (axis.End - axis.Start) / (axis.TickCount - 1) : 0.0;
  for (int32_t i = 0; i < axis.TickCount; ++i) {
    double v = axis.Start + i * step;
    char label[80];
    LabelText_Graph(axis, v, label);
    double w = TextWidth_Graphics(frame, label);
    if (!axis.Vertical) {
      // Horizontal labels are centred on their tick. Side 1 puts them 1.55 text heights below
      // Position and other sides 0.55 above. Vertical labels go on the right for side 1; otherwise
      // they end half a tick length left of the axis.
      double y = axis.LabelSide == 1 ? axis.Position - 1.55 * h : axis.Position + 0.55 * h;
      Text_Graphics(frame, v - 0.5 * w, y, label);
    } else {
      double x = axis.LabelSide == 1 ? axis.Position + 1.5 * axis.TickLength
                                     : axis.Position - 0.5 * axis.TickLength - w;
      Text_Graphics(frame, x, v - 0.5 * h, label);
    }
  }
}

bool Create_Graph(GraphLayout& layout, GraphicsWindow* parent, double& x1, double& y1, double& x2, double& y2,
                  double xMin, double yMin, double xMax, double yMax, int32_t xTransform, int32_t yTransform,
                  int32_t textFont, int32_t textSize, int32_t axisFont, int32_t axisSize) {
  layout.Plot = nullptr;
  layout.Frame = nullptr;
  if (parent == nullptr) return false;
  // Plot takes the given rectangle in the parent's coordinates. Frame takes the parent's whole
  // world range.
  layout.Plot = CreateWindow_Graphics(parent, x1, y1, x2, y2);
  if (layout.Plot == nullptr) return false;
  const WindowScaling& s = parent->WorldScaling;
  layout.Frame = CreateWindow_Graphics(parent, s.X1, s.Y1, s.X2, s.Y2);
  // If Frame cannot be made, Plot is removed again, so a layout is either complete or has both
  // windows nullptr.
  if (layout.Frame == nullptr) {
    RemoveWindow_Graphics(layout.Plot);
    return false;
  }
  layout.Parent = parent;
  layout.TextFont = int16_t(textFont);
  layout.TextSize = int16_t(textSize);
  layout.AxisFont = int16_t(axisFont);
  layout.AxisSize = int16_t(axisSize);
  InitLayout_Graph(layout, x1, y1, x2, y2, xMin, yMin, xMax, yMax, xTransform, yTransform);
  return true;
}

void InitLayout_Graph(GraphLayout& layout, double& x1, double& y1, double& x2, double& y2, double xMin, double yMin,
                      double xMax, double yMax, int32_t xTransform, int32_t yTransform) {
  (void)x1;
  (void)y1;
  (void)x2;
  (void)y2;
  // The axes cross at (xMin, yMin) to begin with, because the rescale below passes those as the
  // crossing point.
  layout.CrossingAxes = true;
  for (GraphText& t : layout.Texts) {
    Clear_Strings(t.Text);
    t.Color = Black_Graphics;
  }
  InitAxis(layout.XAxis, false, xTransform);
  InitAxis(layout.YAxis, true, yTransform);
  RescaleGraphWindow_Graph(layout, xMin, yMin, xMax, yMax, xMin, yMin);
}

void RescaleGraphWindow_Graph(GraphLayout& layout, double xMin, double yMin, double xMax, double yMax,
                              double yAxisX, double xAxisY) {
  if (layout.Parent == nullptr || layout.Frame == nullptr || layout.Plot == nullptr) return;
  double px1, py1, px2, py2;
  GetScaling_Graphics(layout.Parent, px1, py1, px2, py2);
  double l = 0.0, b = 0.0, r = 0.0, t = 0.0;
  GetWindow_Graphics(layout.Plot, layout.Parent, l, b, r, t);
  SetScaling_Graphics(layout.Plot, xMin, yMin, xMax, yMax);
  // The Frame's range extends Plot's data units across the whole parent, so coordinates agree in
  // both windows. With the parent at 0..1, Plot at 0.2..0.9 and data 0..350, sx = 500 and Frame
  // spans -100..400.
  double sx = (xMax - xMin) / (r - l);
  double sy = (yMax - yMin) / (t - b);
  SetScaling_Graphics(layout.Frame, xMin - (l - px1) * sx, yMin - (b - py1) * sy, xMax + (px2 - r) * sx,
                      yMax + (py2 - t) * sy);
  int32_t textSize = Round_LongMath(FontFactor_MacEnv * layout.TextSize);
  int32_t axisSize = Round_LongMath(FontFactor_MacEnv * layout.AxisSize);
  SetFont_Graphics(layout.Plot, layout.TextFont, textSize, 0);
  SetFont_Graphics(layout.Parent, layout.TextFont, textSize, 0);
  SetFont_Graphics(layout.Frame, layout.AxisFont, axisSize, 0);
  // The text height of the axis font sets the tick lengths and title offsets below.
  double h = TextHeight_Graphics(layout.Frame);

  GraphAxis& xa = layout.XAxis;
  GraphAxis& ya = layout.YAxis;
  if (layout.CrossingAxes) {
    xa.Position = xAxisY;
    ya.Position = yAxisX;
  } else {
    xa.Position = yMin;
    xa.TickStyle = 0;
    ya.Position = xMin;
    ya.TickStyle = 1;
  }
  xa.Start = xMin;
  xa.End = xMax;
  xa.TickLength = 0.3 * h;
  // The x title is centred in the longer part into which the y axis divides the x range, 2.88 text
  // heights below the x axis.
  xa.Title.X = IdealStart(TextWidth_Graphics(layout.Frame, xa.Title.Text), xMin, ya.Position, xMax);
  xa.Title.Y = xa.Position - 2.88 * h;

  ya.Start = yMin;
  ya.End = yMax;
  ya.TickLength = 0.01 * (xMax - xMin);
  int32_t n = Length_Strings(ya.Title.Text);
  // The y title's X is its top character: the start of a column n heights tall centred beside the
  // x axis, plus (n-1) heights.
  ya.Title.X = (n - 1) * h + IdealStart(n * h, yMin, xa.Position, yMax);
  char top[80];
  LabelText_Graph(ya, yMax, top);
  // The y title is placed left of the y axis by three tick lengths, the width of the top label and
  // one "H".
  ya.Title.Y = ya.Position - (3.0 * ya.TickLength + TextWidth_Graphics(layout.Frame, top) +
                              TextWidth_Graphics(layout.Frame, "H"));

  // Only the first text is repositioned: it is centred on 0.5 and set 1.1 text heights below 1.0
  // in the parent's coordinates. The second text keeps its position.
  GraphText& first = layout.Texts[0];
  first.X = 0.5 - 0.5 * TextWidth_Graphics(layout.Parent, first.Text);
  first.Y = 1.0 - 1.1 * TextHeight_Graphics(layout.Parent);
}

void DrawGraph_Graph(GraphLayout& layout) {
  if (layout.Parent == nullptr || layout.Frame == nullptr) return;
  GraphicsWindow* frame = layout.Frame;
  // The grids are drawn first, so axes, labels and titles are drawn over them.
  if (layout.XAxis.Grid) DrawGrid(frame, layout.XAxis, layout.YAxis.Start, layout.YAxis.End);
  if (layout.YAxis.Grid) DrawGrid(frame, layout.YAxis, layout.XAxis.Start, layout.XAxis.End);
  DrawText(layout.Parent, layout.Texts[0]);
  DrawText(layout.Parent, layout.Texts[1]);
  for (const GraphAxis* axis : {&layout.XAxis, &layout.YAxis}) {
    DrawAxisLine(frame, *axis);
    DrawTicLabels_Graph(frame, *axis);
    DrawTitle(frame, *axis);
  }
  // Without crossing axes, copies of the axis lines at the top and right close a box, with ticks
  // pointing inward and no labels.
  if (!layout.CrossingAxes) {
    GraphAxis top = layout.XAxis;
    top.Position = layout.YAxis.End;
    top.TickStyle = 1;
    DrawAxisLine(frame, top);
    GraphAxis right = layout.YAxis;
    right.Position = layout.XAxis.End;
    right.TickStyle = 0;
    DrawAxisLine(frame, right);
  }
}

void Delete_Graph(GraphLayout& layout) {
  RemoveWindow_Graphics(layout.Frame);
  RemoveWindow_Graphics(layout.Plot);
}

void DrawXScaleBar_Graph(GraphicsWindow* w, int32_t kind, double fx, double fy, double fraction,
                         ConstStringRef unit, int32_t digits) {
  // ScaleBar does all the work; this is its horizontal form.
  ScaleBar(w, false, kind, fx, fy, fraction, unit, digits);
}

void DrawYScaleBar_Graph(GraphicsWindow* w, int32_t kind, double fx, double fy, double fraction,
                         ConstStringRef unit, int32_t digits) {
  // ScaleBar does all the work; this is its vertical form.
  ScaleBar(w, true, kind, fx, fy, fraction, unit, digits);
}
