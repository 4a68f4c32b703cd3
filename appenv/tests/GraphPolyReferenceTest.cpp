// Traces reduced and drawn as they were before the column kernel and the
// painting of a slot's strokes in one go: the same column extremes and
// points in the slot, and the same pixels, on random traces with NaNs,
// infinities and values far beyond the window, forward and backward, with
// the Y limits, wide and patterned pens, and windows partly off the port.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "appenv/GraphPoly.h"
#include "appenv/tests/GraphicsScene.h"
#include "runtime/LongMath.h"

namespace {

// ---- the reduction and drawing as they stood, kept as the reference ----

int16_t ClipQD(double v) {
  // Non-finite values become the gap marker; everything else is clamped to ±32766 and rounded, so
  // 40000.0 gives 32766.
  if (!std::isfinite(v)) return Gap_GraphPoly;
  if (v >= 32766.0) return 32766;
  if (v <= -32766.0) return -32766;
  return int16_t(Round_LongMath(v));
}

// Non-finite values become the gap marker. Values past LowerLimit clamp to it, values short of
// UpperLimit clamp to it, and values in between are rounded. With limits 120 and 20, 150 gives
// 120, 10 gives 20, and 57.4 gives 57.
int16_t ClipY(const PolylineSlot& slot, double v) {
  if (!std::isfinite(v)) return Gap_GraphPoly;
  if (v > slot.LowerLimit) return int16_t(slot.LowerLimit);
  if (v >= slot.UpperLimit) return int16_t(Round_LongMath(v));
  return int16_t(slot.UpperLimit);
}

// e holds pairs of rows, one pair per entry. drawn is set only once the reduction reaches the
// point of filling entries, and it decides whether ReferenceLines runs.
struct Reduced {
  PolylineSlot slot{};
  std::vector<int16_t> e;
  bool drawn = false;
};

// Makes each column's stroke meet its neighbour's. With a = {50, 40} and b = {30, 20}, the first
// branch sets b[0] to 39. With a = {20, 10} and b = {60, 50}, the second branch sets b[1] to 21.
// The change is written into b, so it carries forward to the following pair.
void Overlap(PolylineSlot& slot, int16_t* e) {
  for (int32_t i = 0; i + 1 < slot.Count; ++i) {
    int16_t* a = e + 2 * i;
    int16_t* b = a + 2;
    if (a[0] == Gap_GraphPoly || b[1] == Gap_GraphPoly) continue;
    if (a[0] >= b[1] && a[1] > b[0]) {
      b[0] = int16_t(a[1] - 1);
    } else if (a[0] < b[1]) {
      b[1] = int16_t(a[0] + 1);
    }
  }
}

template <typename T>
Reduced ReferenceTrace(const GraphicsWindow* w, const PolylineSlot& limits, double xStart, double xRange,
                       const T* samples, int32_t count, bool lines, bool markers, bool integerWorld) {
  Reduced r;
  PolylineSlot& slot = r.slot;
  slot.LowerLimit = limits.LowerLimit;
  slot.UpperLimit = limits.UpperLimit;
  const WindowScaling& s = integerWorld ? w->IntScaling : w->WorldScaling;
  const double yFactor = s.YFactor, yOffset = s.YOffset;
  // Rows come from the chosen scaling and pass through the slot's Y limits.
  auto row = [&](T value) { return ClipY(slot, yFactor * (double(value) + yOffset)); };
  int64_t n = count;
  const T* p = samples;
  double pps = s.XFactor * xRange / double(n);
  double xp = s.XFactor * (s.XOffset + xStart);
  slot.Count = 0;
  // A trace with about one pixel or more per sample is joined point to point, not reduced column
  // by column.
  slot.PointMode = std::fabs(pps) > 0.99997;
  slot.Forward = pps >= 0.0;
  slot.Lines = lines;
  slot.Markers = markers;
  // A non-finite step or start returns with Count 0 and drawn false.
  if (!std::isfinite(pps) || !std::isfinite(xp)) return r;
  int64_t x0 = Trunc64_LongMath(xp);
  int64_t spp = Trunc64_LongMath(1.0 / std::fabs(pps));
  const int32_t dir = slot.Forward ? 1 : -1;
  if (slot.Forward) {
    if (x0 > w->Right) return r;
    if (x0 < w->Left) {
      // Samples left of the window are skipped. With Left 10, x0 0 and pps 0.5, k is 20 samples
      // and xp moves on to 10.
      int64_t k = Round64_LongMath(double(w->Left - x0) / pps);
      if (k >= n) return r;
      xp += double(k) * pps;
      n -= k;
      p += k;
    }
  } else {
    if (x0 < w->Left) return r;
    if (x0 > w->Right) {
      int64_t k = Round64_LongMath(double(w->Right - x0) / pps);
      if (k >= n) return r;
      xp += double(k) * pps;
      n -= k;
      p += k;
    }
  }
  slot.StartColumn = int32_t(Trunc64_LongMath(xp));
  double boundary = 0.0;
  if (slot.PointMode) {
    // When the trace would run past Right, it is cut to the samples up to the edge plus two. With
    // xp 10, Right 110 and pps 2, that is 52 samples.
    if (xp + pps * double(n) > w->Right) n = std::min<int64_t>(n, Round64_LongMath((w->Right - xp) / pps) + 2);
  } else {
    // In column mode xp moves back one column and boundary becomes the first column edge. A
    // forward xp of 10.3 becomes 9.3, with boundary 10.
    xp -= dir;
    boundary = double(Trunc64_LongMath(xp) + dir);
  }
  // Lines need two samples; markers can do with one.
  if (n < (markers ? 1 : 2)) return r;
  // There is one entry per window column, both ends included, so 10..310 gives 301. The buffer
  // holds one entry more for point mode's last point.
  const int32_t maxEntries = w->Right - w->Left + 1;
  if (maxEntries < 1) return r;
  r.e.assign(size_t(maxEntries + 1) * 2, 0);
  int16_t* e = r.e.data();
  r.drawn = true;
  // A single sample becomes a lone point without a line. A Count of 0 here still means one entry.
  if (n == 1) {
    slot.Count = 0;
    slot.PointMode = true;
    slot.Lines = false;
    e[0] = ClipQD(double(slot.StartColumn));
    e[1] = row(p[0]);
    return r;
  }
  // In point mode Count counts segments, so there are Count+1 entries. The walk stops at the entry
  // cap.
  if (slot.PointMode) {
    e[0] = ClipQD(double(slot.StartColumn));
    e[1] = row(p[0]);
    while (n >= 2) {
      if (slot.Count >= maxEntries) break;
      xp += pps;
      ++p;
      --n;
      ++slot.Count;
      e[2 * slot.Count] = ClipQD(xp);
      e[2 * slot.Count + 1] = row(*p);
    }
    return r;
  }
  // With more than 511 samples per pixel, each column simply takes the next spp samples and
  // boundaries are not tracked.
  if (spp > 511) {
    for (;;) {
      int64_t c = std::min(spp, n);
      T mn = p[0], mx = p[0];
      for (int64_t i = 1; i < c; ++i) {
        T v = p[i];
        if (v <= mn) {
          mn = v;
        } else if (v > mx) {
          mx = v;
        }
      }
      p += c;
      e[2 * slot.Count] = row(mn);
      e[2 * slot.Count + 1] = row(mx);
      ++slot.Count;
      n -= c;
      if (slot.Count >= maxEntries || n <= 0) break;
    }
  } else {
    // A column closes when xp crosses boundary. The sample that crosses then starts the next
    // column's min and max.
    T mn = *p, mx = *p;
    for (;;) {
      xp += pps;
      bool crossed = slot.Forward ? xp >= boundary : boundary >= xp;
      if (crossed) {
        e[2 * slot.Count] = row(mn);
        e[2 * slot.Count + 1] = row(mx);
        boundary += dir;
        ++slot.Count;
        if (slot.Count >= maxEntries) break;
      }
      ++p;
      --n;
      if (n == 0) break;
      T v = *p;
      if (crossed) {
        mn = mx = v;
      } else if (v <= mn) {
        mn = v;
      } else if (v > mx) {
        mx = v;
      }
      // Setting xp to boundary before the last sample makes the next step cross, so the final
      // column is always emitted even when its sample shares a column.
      if (n == 1) xp = boundary;
    }
  }
  Overlap(slot, e);
  return r;
}

// The lines of a slot, stroke by stroke.
void ReferenceLines(const GraphicsWindow* w, const PolylineSlot& slot, const int16_t* e) {
  // In point mode a gap lifts the pen, and the next finite point starts a new stroke with a move.
  if (slot.PointMode) {
    if (!slot.Lines || slot.Count < 1) return;
    bool lifted = true;
    for (int32_t i = 0; i <= slot.Count; ++i) {
      int16_t h = e[2 * i], v = e[2 * i + 1];
      if (h == Gap_GraphPoly || v == Gap_GraphPoly) {
        lifted = true;
      } else if (lifted) {
        MoveTo_Gfx(h, v);
        lifted = false;
      } else {
        LineTo_Gfx(h, v);
      }
    }
    return;
  }
  if (slot.Count <= 0 || !slot.Lines) return;
  int32_t dir = slot.Forward ? 1 : -1;
  // On the screen each column is a vertical stroke. On other devices it slants one column in the
  // trace's direction, from vMin at x to vMax at x+1 when going forward.
  int32_t dx = w->OutputDevice == Screen_Graphics ? 0 : dir;
  int32_t x = slot.StartColumn;
  for (int32_t i = 0; i < slot.Count; ++i, x += dir) {
    int16_t vMin = e[2 * i], vMax = e[2 * i + 1];
    if (vMin == Gap_GraphPoly || vMax == Gap_GraphPoly) continue;
    MoveTo_Gfx(int16_t(x), vMin);
    LineTo_Gfx(int16_t(x + dx), vMax);
  }
}

// ---- the comparison ----

constexpr int16_t Width = 320, Height = 160;

// A Case describes one trace and the window it is drawn into.
struct Case {
  const char* Name;
  int32_t Count;
  double XStart, XRange;
  int32_t Left, Right;  // the window's columns, partly off the port where outside 0..Width
  bool Limits;          // Y limits inside the window
  int32_t PenSize;
  int16_t LineType;     // 0 solid, else a dashed pattern
  double NaNShare;
  bool Wild;            // values far beyond the window, and infinities
  bool Xor = false;     // the pen inverts: where two strokes meet, a pixel turns back
};

// The surface is flushed first so that pending drawing is in the data. The copy covers stride
// times height bytes.
std::vector<uint8_t> Pixels(GraphicsScene& scene) {
  cairo_surface_t* surface = scene.port->surface;
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * size_t(cairo_image_surface_get_height(surface));
  return std::vector<uint8_t>(data, data + bytes);
}

// Builds a bounded random walk with noise. Wild cases add rare 50-fold values, float traces add
// NaNs and infinities, and 2-byte traces are clamped to their range.
template <typename T>
std::vector<T> RandomTrace(const Case& c, uint32_t seed, double amplitude) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<T> s(size_t(c.Count));
  double level = 0.0;
  for (T& v : s) {
    level += (unit(random) - 0.5) * 0.05;
    level = std::clamp(level, -1.0, 1.0);
    double x = level + (unit(random) - 0.5) * 0.2;
    if (c.Wild && unit(random) < 0.002) x *= 50.0;
    if constexpr (std::is_floating_point_v<T>) {
      if (unit(random) < c.NaNShare) {
        v = std::numeric_limits<T>::quiet_NaN();
        continue;
      }
      if (c.Wild && unit(random) < 0.0005) {
        v = unit(random) < 0.5 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
        continue;
      }
      v = T(x * amplitude);
    } else {
      v = T(std::clamp(x * amplitude, -32768.0, 32767.0));
    }
  }
  if constexpr (std::is_floating_point_v<T>) {
    // Some columns begin with a NaN: the whole column is a gap then.
    if (c.NaNShare > 0.0)
      for (size_t i = 0; i < s.size(); i += s.size() / 7 + 1) s[i] = std::numeric_limits<T>::quiet_NaN();
  }
  return s;
}

template <typename T>
void Compare(const Case& c, uint32_t seed) {
  // Draws the same trace in two identical scenes, once through the library and once through the
  // reference. It then compares the slot header, the entries, every pixel and where the pen ends.
  const bool integer = !std::is_floating_point_v<T>;
  const std::string where = std::string(c.Name) + (integer ? " (2-byte samples)" : "") + " seed " + std::to_string(seed);
  const std::vector<T> s = RandomTrace<T>(c, seed, integer ? 20000.0 : 1.0);

  GraphicsScene now(Width, Height), before(Width, Height);
  auto make = [&](GraphicsScene& scene) {
    // The pen size is set on the root before the window is made, so the window inherits it.
    scene.root->PenSize = c.PenSize;  // a new window takes its parent's pen
    GraphicsWindow* w = CreateWindowInt_Graphics(scene.root, c.Left, 10, c.Right, Height - 10);
    SetScaling_Graphics(w, 0.0, -1.2, 1.0, 1.2);
    // The 2-byte traces, scaled by 20000, go through this ±25000 integer scaling; the float traces
    // go through the ±1.2 world scaling.
    SetScalingInt_Graphics(w, 0.0, -25000.0, 1.0, 25000.0);
    SetLineType_Graphics(w, c.LineType);
    if (c.Limits) SetPolylineYLimits_GraphPoly(w, 0, -0.6, 0.8);
    if (c.Xor) {
      SavedPort saved{nullptr};
      if (SetPort_Graphics(w, saved)) {
        PenMode_Gfx(PatXor_Gfx);
        EndPort_Graphics(w, saved);
      }
    }
    return w;
  };
  GraphicsWindow* a = make(now);
  GraphicsWindow* b = make(before);

  if constexpr (std::is_floating_point_v<T>) {
    PolylineReal_GraphPoly(a, 0, c.XStart, c.XRange, s.data(), c.Count, true, false, false);
  } else {
    PolylineInt16_GraphPoly(a, 0, c.XStart, c.XRange, s.data(), c.Count, true, false, false);
  }
  // b's slot 0 supplies the Y limits that SetPolylineYLimits_GraphPoly set on b.
  const Reduced r = ReferenceTrace(b, b->Polylines[0], c.XStart, c.XRange, s.data(), c.Count, true, false, integer);
  if (r.drawn) {
    SavedPort saved{nullptr};
    ASSERT_TRUE(SetPort_Graphics(b, saved));
    ReferenceLines(b, r.slot, r.e.data());
    EndPort_Graphics(b, saved);
  }

  SetPort_Gfx(now.port);
  GfxPoint pen{};
  GfxPenState state{};
  GetPenState_Gfx(state);
  pen = state.pnSize;
  EXPECT_EQ(pen.h, c.PenSize) << where;
  const PolylineSlot& got = a->Polylines[0];
  EXPECT_EQ(got.PointMode, r.slot.PointMode) << where;
  EXPECT_EQ(got.Forward, r.slot.Forward) << where;
  ASSERT_EQ(got.Count, r.slot.Count) << where;
  if (r.drawn) {
    EXPECT_EQ(got.StartColumn, r.slot.StartColumn) << where;
    // Point mode stores Count+1 entries and column mode stores Count.
    const int32_t entries = got.PointMode ? got.Count + 1 : got.Count;
    ASSERT_NE(got.Buffer, nullptr) << where;
    for (int32_t i = 0; i < 2 * entries; ++i) ASSERT_EQ(got.Buffer[i], r.e[size_t(i)]) << where << " entry " << i;
  }
  // The two surfaces must match byte for byte.
  EXPECT_TRUE(Pixels(now) == Pixels(before)) << where << ": the pixels differ";
  GfxPoint penNow{}, penBefore{};
  SetPort_Gfx(now.port);
  GetPen_Gfx(penNow);
  SetPort_Gfx(before.port);
  GetPen_Gfx(penBefore);
  // The library must leave the pen where the reference's last stroke leaves it.
  EXPECT_EQ(penNow.h, penBefore.h) << where;
  EXPECT_EQ(penNow.v, penBefore.v) << where;
}

// The cases cover column mode from thousands of samples per column down to a few, backward traces,
// clipping and points. Left and right run past the port on some rows.
const Case Cases[] = {
    // name                         count   xStart xRange  left right limits pen type NaN   wild
    {"many samples per column",     2000000, 0.0,  1.0,    10,  310,  false, 1,  0,   0.01, true},
    {"a few hundred per column",    100000,  0.0,  1.0,    10,  310,  false, 1,  0,   0.02, true},
    {"a few per column",            3000,    0.0,  1.0,    10,  310,  true,  1,  0,   0.05, true},
    {"backward",                    400000,  1.0,  -1.0,   10,  310,  false, 1,  0,   0.01, true},
    {"starting left of the window", 700000,  -0.4, 1.0,    10,  310,  false, 1,  0,   0.01, false},
    {"Y limits, wide pen",          900000,  0.0,  1.0,    10,  310,  true,  2,  0,   0.01, true},
    {"dashed pen",                  600000,  0.0,  1.0,    10,  310,  false, 1,  2,   0.0,  false},
    {"window partly off the port",  800000,  0.0,  1.0,    -90, 420,  false, 1,  0,   0.01, true},
    {"points",                      200,     0.0,  1.0,    10,  310,  false, 1,  0,   0.05, true},
    {"points off the port",         3000,    0.0,  1.0,    -1000, 2400, false, 2, 0,  0.02, true},
    {"points, dashed, limited",     150,     0.1,  0.8,    10,  310,  true,  1,  3,   0.0,  true},
    {"inverting pen",               500000,  0.0,  1.0,    10,  310,  false, 2,  0,   0.01, true, true},
    {"inverting pen, points",       250,     0.0,  1.0,    10,  310,  false, 2,  0,   0.0,  true, true},
};

TEST(GraphPolyReference, RealTracesGiveTheSameColumnsAndPixels) {
  for (const Case& c : Cases)
    for (uint32_t seed : {1u, 2u, 3u}) Compare<float>(c, seed);
}

// The 2-byte traces use their own seeds, and their reference uses the integer scaling.
TEST(GraphPolyReference, TwoByteTracesGiveTheSameColumnsAndPixels) {
  for (const Case& c : Cases)
    for (uint32_t seed : {4u, 5u}) Compare<int16_t>(c, seed);
}

}  // namespace
