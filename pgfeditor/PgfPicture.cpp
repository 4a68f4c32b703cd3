/*
 * Draws the stimulus of a sequence's channels into a graphics window. The public functions clear
 * the window and call DoDrawChannel for each channel with a DA output. DoDrawChannel lets GetRange
 * set the world scaling from the channel's levels and length, then paints the out-of-range bands
 * and the frame. It then hands each sweep to DrawSweep, which turns the segments into pen moves
 * collected by a LineBatch. LineBatch keys each line by the pixel end points it gets from the
 * scaling current when the line is added, so every line must be added after GetRange for the same
 * channel.
 */
#include "pgfeditor/PgfPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "appenv/Graphics.h"
#include "display/Display.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"

using namespace pgfeditor;

namespace {

// The value of C().PgfGridMode for which the frame is a dashed zero line, plus the current-clamp
// ticks, instead of labels.
constexpr uint8_t NoLabels = 3;

// World extents of one channel's picture, filled by GetRange; top, bottom, right and left are the
// window's scaling.
struct Range {
  double dataStart;  // x0: end of the region not stored at the start
  double after;      // the level after the sequence
  // The lowest and highest level, widened to take in the level after the sequence, the
  // current-clamp ticks and a span of at least 0.001.
  double maximum;
  double minimum;
  double length;     // L
  double top, bottom, right, left;
};

// Accepts null; any DacMode other than off counts as a DA output.
bool HasDA(const StimChannelRecord* c) { return c != nullptr && c->DacMode != ModeOff_Stim; }
// Unlike HasDA, needs a non-null channel.
bool HasStimScale(const StimChannelRecord* c) { return (c->StimToDac & UseStimScale_Stim) != 0; }
// A negative sweep count counts as zero, so the loops over sweeps then run no times.
int32_t Sweeps(const StimulationRecord* s) { return std::max(s->NumberSweeps, int32_t(0)); }

// The current-clamp scale flag: the labels of a current-clamp stimulus in pA
// are left out, ticks at +-50 pA mark its range.
bool CurrentClampScale(const StimChannelRecord* c) {
  const bool patchClamp =
      ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
  // The null test has to come before HasStimScale, which reads the channel.
  return patchClamp && C().PgfGridMode == NoLabels && c != nullptr && HasStimScale(c) && HasDA(c);
}

void NoOutput(GraphicsWindow* window) {
  // Unit scaling puts the text at the left middle, whatever scaling the window held before.
  SetScaling_Graphics(window, 0.0, 0.0, 1.0, 1.0);
  SetRGBForeColor_Graphics(window, Black_Graphics);
  Text_Graphics(window, 0.1, 0.5, "No D/A-output");
}

const RGBColor& Colour(const RGBColor* table, int32_t index) {
  // An index outside the table picks its first or last entry instead of reading past it, for
  // example the n + 1 that DrawStimulation passes for many channels.
  return table[std::clamp(index, 0, DisplaySlots_Setup - 1)];
}

// Returns false, leaving the scaling untouched, when the channel has no segments; otherwise fills
// r and sets the window's scaling to it.
bool GetRange(StimulationRecord* s, StimChannelRecord* c, GraphicsWindow* window, bool ccScale, bool firstOnly,
              bool last, Range& r) {
  const int32_t segments = Segments(c);
  if (segments == 0) return false;
  // The sweep whose timing sets the data start and the length: the last sweep when last is set,
  // else sweep 1.
  const int32_t d = last ? Sweeps(s) : 1;
  // The sweep whose holding level is the level after the drawn ones; with 5 sweeps: last gives d =
  // 5, a = 6; firstOnly gives d = 1, a = 2; otherwise d = 1, a = 6.
  const int32_t a = last ? d + 1 : firstOnly ? 2 : Sweeps(s) + 1;
  double notStoredBefore = 0.0;
  r.dataStart = DataDelay_StimDecode(d, s, notStoredBefore) - notStoredBefore;
  // When the data start segment is not stored, the start becomes DataStartTime plus the delay
  // minus that segment's duration, never below zero.
  if (StimSegmentRecord* start = Segment_Stim(c, s->DataStartSegment); start != nullptr && start->StoreKind == NotStored_Stim)
    r.dataStart = std::max(0.0, s->DataStartTime + (r.dataStart - SegmentDuration_StimDecode(d, s, c, start)));
  r.length = PGF_CartoonLength_StimDecode(s);
  // A zero, negative or NaN cartoon length falls back to one sample interval, so the scaling keeps
  // a width.
  if (!(r.length > 0.0)) r.length = s->SampleInterval;
  StimSegmentRecord* lastSegment = Segment_Stim(c, segments);
  // A continuous last segment adds its duration, capped at a tenth of the length: with length 1 s
  // and a 5 s segment, 0.1 s is added.
  if (lastSegment->SegmentClass == Continuous_Stim)
    r.length += std::min(SegmentDuration_StimDecode(d, s, c, lastSegment), 0.1 * r.length);
  r.after = GetHolding_PgfPicture(a, s, c);
  GetVoltRange_StimDecode(s, c, r.after, r.minimum, r.maximum);
  // Digital ports span 0 to at least 1, and digital bits a fixed -1 to 1, whatever
  // GetVoltRange_StimDecode returned.
  if (c->DacMode == ModeDigitalPort_Stim) {
    r.maximum = std::max(r.maximum, 1.0);
    r.minimum = 0.0;
  } else if (c->DacMode == ModeDigitalBit_Stim) {
    r.maximum = 1.0;
    r.minimum = -1.0;
  } else if (c->DacMode == ModeAnalog_Stim) {
    if (r.after < r.minimum)
      r.minimum = r.after;
    else if (r.after > r.maximum)
      r.maximum = r.after;
    // Keeps +-0.05 in range, so the ticks DoDrawChannel draws there fit.
    if (ccScale) {
      r.minimum = std::min(r.minimum, -0.05);
      r.maximum = std::max(r.maximum, 0.05);
    }
  }
  // A flat stimulus still gets a height: minimum = maximum = -0.07 gives maximum -0.069.
  if (r.maximum - r.minimum < 0.001) r.maximum = r.minimum + 0.001;
  // A 3% margin on each side: minimum -0.1 and maximum 0.05 give m = 0.0045, top 0.0545 and bottom
  // -0.1045.
  const double m = 0.03 * (r.maximum - r.minimum);
  r.top = r.maximum + m;
  r.bottom = r.minimum - m;
  r.right = 1.03 * r.length;
  r.left = -0.03 * r.length;
  SetScaling_Graphics(window, r.left, r.bottom, r.right, r.top);
  return true;
}

// The lines of a channel's sweeps, kept in drawing order until all are
// there. Many sweeps put many lines on the same pixels: a line whose pixels a
// later line of the batch paints again would be covered anyway, so it is left
// out, and the picture is the same with far fewer lines drawn.
class LineBatch {
 public:
  explicit LineBatch(GraphicsWindow* window) : window_(window), colour_(Black_Graphics) {}
  // Not copyable, as a copy's destructor would draw the same lines again.
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;
  // Draws whatever is still queued; after an explicit Draw nothing is left, so nothing is drawn
  // twice.
  ~LineBatch() { Draw(); }

  GraphicsWindow* Window() const { return window_; }
  // Applies to the lines added after it.
  void Colour(const RGBColor& colour) { colour_ = colour; }
  // Converts both ends with the window's current scaling, so the scaling must not change between
  // Add and Draw. Clamping keeps each coordinate within the 16 bits it gets in the key.
  void Add(double x1, double y1, double x2, double y2) {
    int32_t h1 = 0, v1 = 0, h2 = 0, v2 = 0;
    WorldToPixel_Graphics(window_->WorldScaling, x1, y1, h1, v1);
    WorldToPixel_Graphics(window_->WorldScaling, x2, y2, h2, v2);
    h1 = Pixel(h1);
    v1 = Pixel(v1);
    h2 = Pixel(h2);
    v2 = Pixel(v2);
    // A horizontal or vertical line covers the same pixels either way round.
    if ((h1 == h2 && v1 > v2) || (v1 == v2 && h1 > h2)) {
      std::swap(h1, h2);
      std::swap(v1, v2);
    }
    // Two lines share a key only when all four pixel end points are equal after that reordering.
    const uint64_t key = uint64_t(uint16_t(h1)) | uint64_t(uint16_t(v1)) << 16 | uint64_t(uint16_t(h2)) << 32 |
                         uint64_t(uint16_t(v2)) << 48;
    // The world coordinates are what get drawn; the key only decides which lines are left out.
    lines_.push_back(Entry{x1, y1, x2, y2, key, colour_});
  }
  // Draws the lines not painted over later in the batch, in their order.
  void Draw() {
    if (lines_.empty()) return;
    std::vector<bool> drawn(lines_.size(), false);
    std::unordered_set<uint64_t> later;
    later.reserve(lines_.size());
    for (size_t i = lines_.size(); i-- > 0;) drawn[i] = later.insert(lines_[i].key).second;
    bool coloured = false;
    RGBColor pen{};
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (!drawn[i]) continue;
      const Entry& e = lines_[i];
      // The pen colour is set only when it changes; coloured forces the first set, because pen
      // starts as a meaningless value.
      if (!coloured || !Same(pen, e.colour)) {
        SetRGBForeColor_Graphics(window_, e.colour);
        pen = e.colour;
        coloured = true;
      }
      Line_Graphics(window_, e.x1, e.y1, e.x2, e.y2);
    }
    // Emptied, so the destructor or a later Draw repeats nothing.
    lines_.clear();
  }

 private:
  struct Entry {
    double x1, y1, x2, y2;
    uint64_t key;  // the pixel end points
    RGBColor colour;
  };
  static int32_t Pixel(int32_t p) { return std::clamp(p, int32_t(-32768), int32_t(32767)); }
  static bool Same(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
  // Not owned; it must outlive the batch, which draws into it on destruction.
  GraphicsWindow* window_;
  RGBColor colour_;
  std::vector<Entry> lines_;
};

// Draws the lines of a pen path in world coordinates.
struct Pen {
  LineBatch* lines;
  // The pen's current position in world coordinates.
  double x, y;
  // Moves without adding a line.
  void MoveTo(double nx, double ny) {
    x = nx;
    y = ny;
  }
  void LineTo(double nx, double ny) {
    lines->Add(x, y, nx, ny);
    x = nx;
    y = ny;
  }
};

// A wave whose cycles are narrower than a pixel shows as its envelope: one
// vertical line per pixel column between the lowest and highest level, with
// the levels moving linearly from the first cycle's to the last one's.
void Envelope(LineBatch& lines, double x0, double x1, double low0, double high0, double low1, double high1) {
  double dx = 0.0;
  double dy = 0.0;
  GetResolution_Graphics(lines.Window(), dx, dy);
  // A zero or NaN pixel width, or an empty or reversed span, draws nothing.
  if (!(dx > 0.0) || !(x1 > x0)) return;
  const double columns = std::min((x1 - x0) / dx, 65536.0);
  // n + 1 lines from x0 to x1 inclusive: x0 = 0, x1 = 0.01 and a pixel width of 0.001 give n = 10
  // and lines at 0, 0.001, ... 0.01.
  const int32_t n = std::max(int32_t(std::ceil(columns)), 1);
  for (int32_t i = 0; i <= n; ++i) {
    const double f = double(i) / n;
    const double x = x0 + f * (x1 - x0);
    lines.Add(x, low0 + f * (low1 - low0), x, high0 + f * (high1 - high0));
  }
}

double PixelWidth(GraphicsWindow* window) {
  double dx = 0.0;
  double dy = 0.0;
  GetResolution_Graphics(window, dx, dy);
  return dx;
}

// The sine of a segment from level v: three lines per cycle when the
// picture holds more than 20 cycles, else seven; narrower than a pixel, its
// envelope. Drawing stops one sample interval before the segment's end.
void DrawSine(GraphicsWindow* window, Pen& pen, StimChannelRecord* c, double x, double t, double v, double length,
              double interval) {
  // A zero, negative or NaN cycle duration draws nothing and leaves the pen where it was.
  const double cycle = Hook_GetSineCycleDuration_LockIn(c, t);
  const double a = Hook_GetSineAmplitude_LockIn(c);
  if (!(cycle > 0.0)) return;
  const double stop = x + t - interval;
  if (cycle < PixelWidth(window)) {
    const double amplitude = std::fabs(a);
    // The band is ±|a| around v along the whole span, with the same start and end levels, and the
    // pen is left at the base level at stop.
    Envelope(*pen.lines, x, stop, v - amplitude, v + amplitude, v - amplitude, v + amplitude);
    pen.MoveTo(stop, v);
    return;
  }
  struct Step {
    double width;  // fraction of the cycle
    double level;  // fraction of the amplitude
  };
  // Each table's widths add up to one cycle; both end a cycle back at the base level.
  static const Step three[] = {{0.25, 1.0}, {0.5, -1.0}, {0.25, 0.0}};
  static const Step seven[] = {{0.125, 0.707}, {0.125, 1.0},    {0.125, 0.707}, {0.25, -0.707},
                               {0.125, -1.0},  {0.125, -0.707}, {0.125, 0.0}};
  // length is the whole picture's length, not the segment's, so the choice depends on how many
  // cycles would fit across the picture.
  const bool coarse = length / cycle > 20.0;
  const Step* steps = coarse ? three : seven;
  const int32_t count = coarse ? 3 : 7;
  double at = x;
  while (at < stop) {
    for (int32_t i = 0; i < count && at < stop; ++i) {
      double next = at + steps[i].width * cycle;
      double level = v + steps[i].level * a;
      if (next > stop) {
        // The last line ends where the segment's drawing stops.
        const double f = (stop - at) / (next - at);
        // Interpolates from the pen's level: at = 0, next = 0.25 and stop = 0.1 give f = 0.4 and a
        // level 40% of the way to the target.
        level = pen.y + f * (level - pen.y);
        next = stop;
      }
      pen.LineTo(next, level);
      at = next;
    }
  }
}

// The square wave of a segment: each cycle a step to the positive level and
// its plateau, then to the negative level; the levels and the base move by
// the step after each cycle.
void DrawSquare(GraphicsWindow* window, Pen& pen, int32_t n, StimulationRecord* s, StimChannelRecord* c,
                StimSegmentRecord* g, double x, double t, double v, double interval) {
  const double cycle = Hook_GetSquareCycleDuration_LockIn(c, t);
  const double stop = x + t - interval;
  if (cycle > 0.0) {
    // A cycle of 10 ms with a factor of 0.3 has a positive phase of 3 ms and a negative one of 7
    // ms.
    const double positive = cycle * Hook_GetDurationFactor_LockIn(c);
    const double negative = cycle - positive;
    const double sign = SegmentBaseSign_StimDecode(n, s, g);
    const double step = sign * c->SquareBaseIncrement;
    double pos = v + sign * Hook_GetSquarePosAmplitude_LockIn(c);
    double neg = v + sign * Hook_GetSquareNegAmplitude_LockIn(c);
    if (cycle < PixelWidth(window)) {
      const double cycles = std::floor((stop - x) / cycle);
      // The band's end levels are those of the last whole cycle, step × (cycles − 1) from the
      // first; a negative phase shorter than a sample interval leaves the band between the
      // positive level and the base.
      const double drift = step * std::max(cycles - 1.0, 0.0);
      const bool both = negative >= interval;
      Envelope(*pen.lines, x, stop, std::min(pos, both ? neg : v), std::max(pos, both ? neg : v),
               std::min(pos, both ? neg : v) + drift, std::max(pos, both ? neg : v) + drift);
      // The base moves by one step per whole cycle, so the closing line ends at the drifted base.
      v += step * std::max(cycles, 0.0);
    } else {
      double at = x;
      while (at < stop) {
        pen.LineTo(at, pos);
        const double end = std::min(at + positive, stop);
        pen.LineTo(end, pos);
        at = end;
        if (at >= stop) break;
        // A negative phase shorter than a sample interval only advances time; the pen stays at the
        // positive level.
        if (negative >= interval) {
          pen.LineTo(at, neg);
          const double negativeEnd = std::min(at + negative, stop);
          pen.LineTo(negativeEnd, neg);
          at = negativeEnd;
        } else {
          at = std::min(at + negative, stop);
        }
        pos += step;
        neg += step;
        v += step;
      }
    }
  }
  // Closes the segment with a vertical line at stop from the pen's level to the base; without a
  // valid cycle the base is v unchanged.
  pen.MoveTo(stop, pen.y);
  pen.LineTo(stop, v);
}

void DrawChirp(Pen& pen, StimChannelRecord* c, double x, double t, double v) {
  pen.LineTo(x, v);
  pen.LineTo(x + t, v);
  const double a = Hook_GetAmplitude_Chirp(c);
  if (a == 0.0) return;
  // The widths add up to 10.15625, so the five lines exactly span t; a falling chirp, starting
  // above its end frequency, puts the narrow half cycles first.
  static const double falling[] = {0.5, 1.5, 2.25, 3.375, 2.53125};
  static const double rising[] = {2.53125, 3.375, 2.25, 1.5, 0.5};
  const double* widths = c->ChirpStartFreq > c->ChirpEndFreq ? falling : rising;
  const double levels[] = {v + a, v - a, v + a, v - a, v};
  // The zigzag starts again at the segment's start, over the flat line just drawn.
  pen.MoveTo(x, v);
  double at = x;
  for (int32_t i = 0; i < 5; ++i) {
    at += t * widths[i] / 10.15625;
    pen.LineTo(at, levels[i]);
  }
}

// What all sweeps of one channel share while it is drawn.
struct SweepPicture {
  StimulationRecord* s;
  StimChannelRecord* c;
  GraphicsWindow* window;
  double length;
  double bottom;
  double top;
  double after;
  // The segment number drawn in table entry 2; DrawStimulation passes 0 for the other channels.
  int32_t selected;
  int32_t colourIndex;
};

void DrawSweep(const SweepPicture& p, LineBatch& lines, int32_t n, bool emphasized) {
  StimulationRecord* s = p.s;
  StimChannelRecord* c = p.c;
  GraphicsWindow* w = p.window;
  const RGBColor* table = emphasized ? C().TraceRGB : C().DimmedTraceRGB;
  // Entry 2 of the tables belongs to the selected segment.
  const int32_t entry = p.colourIndex >= 2 && p.colourIndex <= 31 ? p.colourIndex + 1 : p.colourIndex;
  const double interval = s->SampleInterval;
  const double holding = GetHolding_PgfPicture(n, s, c);
  // The pen starts at time zero at sweep n's holding level.
  Pen pen{&lines, 0.0, holding};
  double x = 0.0;
  const int32_t segments = Segments(c);
  for (int32_t i = 1; i <= segments; ++i) {
    StimSegmentRecord* g = Segment_Stim(c, i);
    // Segments stored only in the first or last sweep are green, unless they are the selected one.
    if (i == p.selected)
      lines.Colour(Colour(table, 2));
    else if (g->StoreKind == FirstSweepOnly_Stim || g->StoreKind == LastSweepOnly_Stim)
      lines.Colour(Green_Graphics);
    else
      lines.Colour(Colour(table, entry));
    const double t = SegmentDuration_StimDecode(n, s, c, g);
    const double v = SegmentVoltage_StimDecode(n, s, c, g, holding);
    if (g->StoreKind == NotStored_Stim) {
      // Not stored: no room on the time axis; its place is marked in sweep 1.
      if (n == 1 && x > 0.0 && x < 0.999 * p.length) {
        lines.Colour(Red_Graphics);
        lines.Add(x, p.bottom, x, p.top);
      }
      pen.MoveTo(x, v);
      continue;
    }
    // A segment shorter than half a sample interval is skipped, neither moving the pen nor
    // advancing x, unless it is the last or is followed by a ramp or continuous segment, which
    // draw from the pen's level.
    if (t < 0.5 * interval && i < segments) {
      const uint8_t next = Segment_Stim(c, i + 1)->SegmentClass;
      if (next != Ramp_Stim && next != Continuous_Stim) continue;
    }
    // A segment not in the template still advances x and moves the pen, but adds no lines.
    const bool drawn = SegmentInTemplate_StimDecode(n, s, g);
    pen.MoveTo(x, pen.y);
    switch (g->SegmentClass) {
      case Constant_Stim:
        if (drawn) {
          pen.LineTo(x, v);
          pen.LineTo(x + t, v);
        }
        pen.MoveTo(x + t, v);
        x += t;
        break;
      case Ramp_Stim:
        if (drawn) pen.LineTo(x + t, v);
        pen.MoveTo(x + t, v);
        x += t;
        break;
      // A continuous segment runs to the end of the picture, so segments after it start at the
      // right edge.
      case Continuous_Stim:
        if (drawn) {
          lines.Colour(Magenta_Graphics);
          pen.LineTo(x, v);
          pen.LineTo(p.length, v);
        }
        pen.MoveTo(p.length, v);
        x = p.length;
        break;
      case Sine_Stim:
        if (drawn) {
          pen.LineTo(x, v);
          DrawSine(w, pen, c, x, t, v, p.length, interval);
        } else {
          pen.MoveTo(x + t, v);
        }
        pen.MoveTo(x + t, pen.y);
        x += t;
        break;
      case Square_Stim:
        if (drawn)
          DrawSquare(w, pen, n, s, c, g, x, t, v, interval);
        pen.MoveTo(x + t, v);
        x += t;
        break;
      case Chirp_Stim:
        if (drawn) DrawChirp(pen, c, x, t, v);
        pen.MoveTo(x + t, v);
        x += t;
        break;
      // An unknown class adds nothing and leaves x where it was.
      default: break;
    }
  }
  // Only the last sweep shows the change to the level after the sequence, in yellow, up to the
  // picture's end.
  if (n == Sweeps(s)) {
    lines.Colour(Yellow_Graphics);
    lines.Add(x, pen.y, x, p.after);
    lines.Add(x, p.after, p.length, p.after);
  }
}

// The limit of the DA output in the channel's stimulus unit.
double OutputLimit(const StimChannelRecord* c) {
  double scale = 1.0;
  // The factor is used only for a valid channel number with a nonzero factor: MaxOutVolts = 10 and
  // a factor of -0.5 give a limit of 20.
  if (c->DacChannel >= 0 && c->DacChannel < DacChannels_Setup && C().DacTheo[c->DacChannel].factor != 0.0)
    scale = std::fabs(C().DacTheo[c->DacChannel].factor);
  double limit = S().MaxOutVolts / scale;
  // In amplifier mode 2 with stimulus scaling, a nonzero current-clamp multiplier divides the
  // limit again.
  if (c->AmplMode == 2 && HasStimScale(c)) {
    const double multiplier = Hook_GetCCMultiplier_Kova5n(c->DacChannel);
    if (multiplier != 0.0) limit /= multiplier;
  }
  return limit;
}

// The order sets the layering: bands, then the frame, then the sweeps, then the tick for the level
// after.
void DoDrawChannel(StimulationRecord* s, StimChannelRecord* c, int32_t selected, int32_t colourIndex, bool firstOnly,
                   bool last, bool drawSweeps, bool drawFrame, GraphicsWindow* w, bool ccScale) {
  Range r{};
  if (!GetRange(s, c, w, ccScale, firstOnly, last, r)) return;
  // Bands are left out in replay mode and for channels scaled by wavelength or DA scaling.
  if (!S().ReplayMode && c->DacMode == ModeAnalog_Stim && (c->StimToDac & (Wavelength_Stim | DacScaling_Stim)) == 0) {
    const double limit = OutputLimit(c);
    SetRGBForeColor_Graphics(w, Red_Graphics);
    // A band reaches from the limit to the picture's edge on each side the range crosses.
    if (r.maximum > limit || r.minimum > limit) FilledRectangle_Graphics(w, r.left, limit, r.right, r.top);
    if (r.maximum < -limit || r.minimum < -limit) FilledRectangle_Graphics(w, r.left, r.bottom, r.right, -limit);
  }
  if (drawFrame) {
    if (r.dataStart > 0.0) {
      SetRGBForeColor_Graphics(w, Yellow_Graphics);
      FilledRectangle_Graphics(w, 0.0, r.bottom, r.dataStart, r.top);
    }
    const uint8_t grid = C().PgfGridMode;
    if (grid == NoLabels) {
      SetRGBForeColor_Graphics(w, C().GridRGB);
      SetLineType_Graphics(w, 2);
      Line_Graphics(w, r.left, 0.0, r.right, 0.0);
      SetLineType_Graphics(w, 0);
      // Ticks at ±0.05 just left of time zero, within the range GetRange widened for them.
      if (ccScale) {
        Line_Graphics(w, -0.02 * r.length, 0.05, -0.01 * r.length, 0.05);
        Line_Graphics(w, -0.02 * r.length, -0.05, -0.01 * r.length, -0.05);
      }
    } else {
      const bool picoAmperes =
          (ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase) &&
          c->AmplMode == 2 && HasStimScale(c);
      // The labels are drawn against the range times 1e-9, and the scaling is set back right
      // after, because the margins and the lines that follow are placed with the current scaling.
      if (picoAmperes) SetScaling_Graphics(w, r.left, r.bottom * 1e-9, r.right, r.top * 1e-9);
      DrawLabels_Display(nullptr, w, "s", ConstStringRef(c->DacUnit), 1, true, grid, C().GridRGB, Black_Graphics,
                         C().GridRGB, false, false);
      SetScaling_Graphics(w, r.left, r.bottom, r.right, r.top);
      const double pixel = PixelWidth(w);
      SetRGBForeColor_Graphics(w, White_Graphics);
      // Paints the margins white, from the left edge to one pixel before time zero and from one
      // pixel past the length to the right edge.
      FilledRectangle_Graphics(w, r.left, r.bottom, -pixel, r.top);
      FilledRectangle_Graphics(w, r.length + pixel, r.bottom, r.right, r.top);
    }
  }
  const int32_t sweeps = Sweeps(s);
  const SweepPicture p{s, c, w, r.length, r.bottom, r.top, r.after, selected, colourIndex};
  if (drawSweeps && sweeps >= 1) {
    LineBatch lines(w);
    // The dimmed sweeps 2 to N go first and the emphasized sweep last, so the batch leaves out
    // dimmed lines it repaints on the same pixels.
    if (!firstOnly && !c->DrawFirstOnly)
      for (int32_t n = 2; n <= sweeps; ++n) DrawSweep(p, lines, n, false);
    DrawSweep(p, lines, last ? sweeps : 1, true);
    // Drawn here, not at the batch's destruction, so the tick below lies on top of the sweeps.
    lines.Draw();
  }
  // The tick marks the level after the sequence only where it differs from the channel's Holding
  // value.
  if (c->Holding != r.after) {
    SetRGBForeColor_Graphics(w, Colour(C().TraceRGB, colourIndex));
    Line_Graphics(w, r.length, r.after, 1.01 * r.length, r.after);
  }
}

}  // namespace

double GetHolding_PgfPicture(int32_t n, StimulationRecord* s, StimChannelRecord* c) {
  // Channels that are null or not analog have a holding level of 0; the wavelength flag takes the
  // photometry resting level instead of the channel's.
  if (c == nullptr || c->DacMode != ModeAnalog_Stim) return 0.0;
  if ((c->StimToDac & Wavelength_Stim) != 0) return Hook_GetResting_Photometry();
  return ChannelHolding_StimDecode(n, s, c, c->Holding);
}

void DrawChannel_PgfPicture(StimulationRecord* s, StimChannelRecord* c, GraphicsWindow* window, bool firstOnly,
                            bool last) {
  if (window == nullptr) return;
  ClearWindow_Graphics(window);
  if (s == nullptr || !HasDA(c)) {
    NoOutput(window);
    return;
  }
  // The single channel gets colour index 1, its selected segment, a frame and its sweeps.
  DoDrawChannel(s, c, c->RelevantYSegment, 1, firstOnly, last, true, true, window, CurrentClampScale(c));
}

void DrawStimulation_PgfPicture(StimulationRecord* s, StimChannelRecord* active, GraphicsWindow* window,
                                bool firstOnly, bool last) {
  if (window == nullptr) return;
  ClearWindow_Graphics(window);
  if (s == nullptr) {
    NoOutput(window);
    return;
  }
  // The current-clamp range and ticks follow the active channel for every channel drawn.
  const bool ccScale = CurrentClampScale(active);
  bool framed = false;
  // The first pass draws the active channel's frame only; its sweeps follow in the last pass, on
  // top of the other channels.
  if (HasDA(active)) {
    DoDrawChannel(s, active, active->RelevantYSegment, 1, firstOnly, last, false, true, window, ccScale);
    framed = true;
  }
  for (int32_t n = 1; n <= Channels(s); ++n) {
    StimChannelRecord* c = Channel_Stim(s, n);
    if (c == active || !HasDA(c)) continue;
    // Other channels take colour n + 1 and no selected segment; only the first one drawn gets a
    // frame, and only when the active channel had none.
    DoDrawChannel(s, c, 0, n + 1, firstOnly, last, true, !framed, window, ccScale);
    framed = true;
  }
  if (HasDA(active)) {
    DoDrawChannel(s, active, active->RelevantYSegment, 1, firstOnly, last, true, false, window, ccScale);
  } else if (!framed) {
    NoOutput(window);
  }
}
