#include "appenv/GraphPoly.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "appenv/FastGraph.h"
#include "appenv/ModWindow.h"
#include "platform/gfx/GfxLineRuns.h"
#include "runtime/Buffer.h"
#include "runtime/LongMath.h"

namespace {

int16_t ClipQD(double v) {
  if (!std::isfinite(v)) return Gap_GraphPoly;
  if (v >= 32766.0) return 32766;
  if (v <= -32766.0) return -32766;
  return int16_t(Round_LongMath(v));
}

int16_t ClipY(const PolylineSlot& slot, double v) {
  if (!std::isfinite(v)) return Gap_GraphPoly;
  if (v > slot.LowerLimit) return int16_t(slot.LowerLimit);
  if (v >= slot.UpperLimit) return int16_t(Round_LongMath(v));
  return int16_t(slot.UpperLimit);
}

bool IsPicture(const GraphicsWindow* w) {
  return w->OutputDevice == PictFile_Graphics || w->OutputDevice == ClipboardPicture_Graphics;
}

// The bracket of a drawing operation: port, picture group comments, and the
// copy of an off-screen twin to the screen when asked.
struct DrawBracket {
  GraphicsWindow* w;
  SavedPort saved{nullptr};
  bool ok;
  bool update;
  DrawBracket(GraphicsWindow* window, bool upd) : w(window), ok(SetPort_Graphics(window, saved)), update(upd) {
    if (ok && IsPicture(w)) PicComment_GfxPict(GroupBegin_GraphPoly, 0, nullptr);
  }
  ~DrawBracket() {
    if (!ok) return;
    if (IsPicture(w)) PicComment_GfxPict(GroupEnd_GraphPoly, 0, nullptr);
    EndPort_Graphics(w, saved);
    if (w->Offscreen && update) Update_FastGraph(w);
  }
};

// A slot's strokes gathered into one region of the pen's runs and painted in
// one go, where that paints the very pixels the strokes one by one would: a
// pen that paints (copy, or, bic; under XOR a pixel two strokes share would
// turn back) into a screen or off-screen port that records no picture or
// polygon. A stroke wholly
// outside what the port can show is left out; it would paint nothing. The pen
// ends where the last stroke would leave it.
class StrokeBatch {
 public:
  explicit StrokeBatch(const GraphicsWindow* w) : port_(GetPort_Gfx()) {
    // Printed pages and pictures keep their strokes one by one.
    if (w->OutputDevice != Screen_Graphics || port_ == nullptr || port_->context == nullptr || port_->polySave != nullptr || port_->picSave != nullptr ||
        port_->pictProcs != nullptr || port_->pnSize.h <= 0 || port_->pnSize.v <= 0) {
      return;
    }
    const int16_t mode = port_->pnMode >= 0 && port_->pnMode < 16 ? port_->pnMode : PatCopy_Gfx;
    if ((mode & 3) == 2) return;
    pw_ = port_->pnSize.h;
    ph_ = port_->pnSize.v;
    shown_ = SectRect_Gfx(port_->portRect, port_->clipRgn.rgnBBox, visible_);
    on_ = true;
  }
  ~StrokeBatch() { Finish(); }

  // The pen lifted and put down at (h, v).
  void Move(int16_t h, int16_t v) {
    if (!on_) {
      MoveTo_Gfx(h, v);
      return;
    }
    moved_ = true;
    lastH_ = h;
    lastV_ = v;
  }

  void Line(int16_t h0, int16_t v0, int16_t h1, int16_t v1) {
    if (!on_) {
      MoveTo_Gfx(h0, v0);
      LineTo_Gfx(h1, v1);
      return;
    }
    moved_ = true;
    lastH_ = h1;
    lastV_ = v1;
    // Most strokes of a long trace in a wide window lie beside the port.
    const int32_t left = std::min(h0, h1), right = std::max(h0, h1) + pw_;
    if (!shown_ || right <= visible_.left || left >= visible_.right) return;
    Keep(h0, v0, h1, v1);
  }

  void Finish() {
    if (!region_.rects.empty()) PaintRgn_Gfx(region_);
    region_.rects.clear();
    if (moved_) MoveTo_Gfx(lastH_, lastV_);
    moved_ = false;
  }

 private:
  [[gnu::noinline]] void Keep(int16_t h0, int16_t v0, int16_t h1, int16_t v1) {
    const int32_t left = std::min(h0, h1), top = std::min(v0, v1);
    const int32_t right = std::max(h0, h1) + pw_, bottom = std::max(v0, v1) + ph_;
    if (right > 32767 || bottom > 32767) {
      // Runs a region cannot hold: this stroke alone, the long way.
      Finish();
      MoveTo_Gfx(h0, v0);
      LineTo_Gfx(h1, v1);
      return;
    }
    if (bottom <= visible_.top || top >= visible_.bottom) return;
    const GfxRect box{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    if (region_.rects.empty()) {
      region_.rgnBBox = box;
    } else {
      UnionRect_Gfx(region_.rgnBBox, box, region_.rgnBBox);
    }
    Runs(h0, v0, h1, v1);
  }

  // The pen's rectangle at every pixel of the line from one end to the
  // other, gathered into runs along a row or a column: the rectangles a
  // stroke of the pen covers.
  void Runs(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ForEachLineRun_Gfx(x0, y0, x1, y1, [&](int32_t l, int32_t t, int32_t r, int32_t b) {
      region_.rects.push_back(GfxRect{int16_t(t), int16_t(l), int16_t(b + ph_), int16_t(r + pw_)});
    });
  }

  GfxPort* port_;
  bool on_ = false;
  bool shown_ = false;  // any pixel of the port can be painted
  bool moved_ = false;
  int32_t pw_ = 1, ph_ = 1;
  int16_t lastH_ = 0, lastV_ = 0;
  GfxRect visible_{};
  GfxRegion region_{};
};

void DrawSlot(GraphicsWindow* w, const PolylineSlot& slot) {
  const int16_t* e = slot.Buffer;
  if (e == nullptr) return;
  if (slot.PointMode) {
    if (slot.Lines) {
      if (slot.Count < 1) return;
      StrokeBatch strokes(w);
      bool lifted = true;
      int16_t ph = 0, pv = 0;
      for (int32_t i = 0; i <= slot.Count; ++i) {
        int16_t h = e[2 * i], v = e[2 * i + 1];
        if (h == Gap_GraphPoly || v == Gap_GraphPoly) {
          lifted = true;
          continue;
        }
        if (lifted) {
          strokes.Move(h, v);
          lifted = false;
        } else {
          strokes.Line(ph, pv, h, v);
        }
        ph = h;
        pv = v;
      }
    }
    if (slot.Markers && slot.Count >= 0) {
      for (int32_t i = 0; i <= slot.Count; ++i) {
        int16_t h = e[2 * i], v = e[2 * i + 1];
        if (h != Gap_GraphPoly && v != Gap_GraphPoly) DrawMarker_Graphics(w, h, v);
      }
    }
    return;
  }
  if (slot.Count <= 0) return;
  int32_t dir = slot.Forward ? 1 : -1;
  int32_t dx = w->OutputDevice == Screen_Graphics ? 0 : dir;
  if (slot.Lines) {
    StrokeBatch strokes(w);
    int32_t x = slot.StartColumn;
    for (int32_t i = 0; i < slot.Count; ++i, x += dir) {
      int16_t vMin = e[2 * i], vMax = e[2 * i + 1];
      if (vMin == Gap_GraphPoly || vMax == Gap_GraphPoly) continue;
      strokes.Line(int16_t(x), vMin, int16_t(x + dx), vMax);
    }
  }
  if (slot.Markers && w->MarkerInterval > 0) {
    for (int32_t i = 0; i < slot.Count; i += w->MarkerInterval) {
      int16_t vMin = e[2 * i], vMax = e[2 * i + 1];
      if (vMin == Gap_GraphPoly || vMax == Gap_GraphPoly) continue;
      DrawMarker_Graphics(w, slot.StartColumn + i * dir, (int32_t(vMin) + int32_t(vMax)) / 2);
    }
  }
}

// Column segments are stretched to meet their neighbours, so a steep edge of
// the trace stays one continuous stroke.
void Overlap(PolylineSlot& slot) {
  int16_t* e = slot.Buffer;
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

// The slot's buffer holds one entry per pixel column plus one, for the point
// just beyond the right edge that point mode keeps.
bool EnsureBuffer(GraphicsWindow* w, PolylineSlot& slot, int32_t maxEntries) {
  int32_t needed = (maxEntries + 1) * 4;
  if (slot.Buffer != nullptr && slot.BufferSize >= needed) return true;
  BufferDescriptor* heap = w->Owner != nullptr ? w->Owner->heap : nullptr;
  if (slot.Buffer != nullptr) {
    void* old = slot.Buffer;
    Deallocate_Buffer(heap, slot.BufferSize, old);
    slot.Buffer = nullptr;
    slot.BufferSize = 0;
  }
  void* address = nullptr;
  Allocate_Buffer(heap, needed, address);
  if (address == nullptr) return false;
  slot.Buffer = static_cast<int16_t*>(address);
  slot.BufferSize = needed;
  return true;
}

// The lowest and the highest of a column's samples, as the scan "at or below
// the lowest is the new lowest, else above the highest the new highest" finds
// them from the first sample on: a NaN first sample stays both (the column is
// a gap), any later NaN is passed over. "v < m ? v : m" is exactly the
// processor's vector minimum, so the vector kernels below keep independent
// lanes, each started with the first sample, and let them meet at the end:
// the same two values (a zero's sign aside, which no pixel shows).
template <typename T>
void ScalarExtremes(const T* p, int64_t from, int64_t count, T& lowest, T& highest) {
  T a = lowest, b = highest;
  for (int64_t i = from; i < count; ++i) {
    const T v = p[i];
    a = v < a ? v : a;
    b = v > b ? v : b;
  }
  lowest = a;
  highest = b;
}

#if defined(__SSE2__)
template <typename T>
void LaneExtremes(const T* lanes, int32_t n, T& lowest, T& highest) {
  for (int32_t j = 0; j < n; ++j) lowest = lanes[j] < lowest ? lanes[j] : lowest;
  for (int32_t j = n; j < 2 * n; ++j) highest = lanes[j] > highest ? lanes[j] : highest;
}

void ColumnExtremes(const float* p, int64_t count, float& lowest, float& highest) {
  const __m128 first = _mm_set1_ps(p[0]);
  __m128 lo0 = first, lo1 = first, lo2 = first, lo3 = first;
  __m128 hi0 = first, hi1 = first, hi2 = first, hi3 = first;
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128 a = _mm_loadu_ps(p + i), b = _mm_loadu_ps(p + i + 4);
    const __m128 c = _mm_loadu_ps(p + i + 8), d = _mm_loadu_ps(p + i + 12);
    lo0 = _mm_min_ps(a, lo0);
    lo1 = _mm_min_ps(b, lo1);
    lo2 = _mm_min_ps(c, lo2);
    lo3 = _mm_min_ps(d, lo3);
    hi0 = _mm_max_ps(a, hi0);
    hi1 = _mm_max_ps(b, hi1);
    hi2 = _mm_max_ps(c, hi2);
    hi3 = _mm_max_ps(d, hi3);
  }
  alignas(16) float lanes[8];
  _mm_store_ps(lanes, _mm_min_ps(_mm_min_ps(lo1, lo0), _mm_min_ps(lo3, lo2)));
  _mm_store_ps(lanes + 4, _mm_max_ps(_mm_max_ps(hi1, hi0), _mm_max_ps(hi3, hi2)));
  lowest = highest = p[0];
  LaneExtremes(lanes, 4, lowest, highest);
  ScalarExtremes(p, i, count, lowest, highest);
}

void ColumnExtremes(const int16_t* p, int64_t count, int16_t& lowest, int16_t& highest) {
  const __m128i first = _mm_set1_epi16(p[0]);
  __m128i lo0 = first, lo1 = first, lo2 = first, lo3 = first;
  __m128i hi0 = first, hi1 = first, hi2 = first, hi3 = first;
  int64_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m128i* q = reinterpret_cast<const __m128i*>(p + i);
    const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1);
    const __m128i c = _mm_loadu_si128(q + 2), d = _mm_loadu_si128(q + 3);
    lo0 = _mm_min_epi16(a, lo0);
    lo1 = _mm_min_epi16(b, lo1);
    lo2 = _mm_min_epi16(c, lo2);
    lo3 = _mm_min_epi16(d, lo3);
    hi0 = _mm_max_epi16(a, hi0);
    hi1 = _mm_max_epi16(b, hi1);
    hi2 = _mm_max_epi16(c, hi2);
    hi3 = _mm_max_epi16(d, hi3);
  }
  alignas(16) int16_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                  _mm_min_epi16(_mm_min_epi16(lo1, lo0), _mm_min_epi16(lo3, lo2)));
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8),
                  _mm_max_epi16(_mm_max_epi16(hi1, hi0), _mm_max_epi16(hi3, hi2)));
  lowest = highest = p[0];
  LaneExtremes(lanes, 8, lowest, highest);
  ScalarExtremes(p, i, count, lowest, highest);
}
#else
template <typename T>
void ColumnExtremes(const T* p, int64_t count, T& lowest, T& highest) {
  lowest = highest = p[0];
  ScalarExtremes(p, 1, count, lowest, highest);
}
#endif

template <typename T>
void Trace(GraphicsWindow* w, int32_t slotIndex, double xStart, double xRange, const T* samples, int32_t count,
           bool lines, bool markers, bool update, bool integerWorld) {
  if (w == nullptr || samples == nullptr || count < 1) return;
  if (slotIndex < 0 || slotIndex >= PolylineSlots_Graphics) return;
  DrawBracket bracket(w, update);
  if (!bracket.ok) return;
  PolylineSlot& slot = w->Polylines[slotIndex];
  const WindowScaling& s = integerWorld ? w->IntScaling : w->WorldScaling;
  const double yFactor = s.YFactor, yOffset = s.YOffset;
  auto row = [&](T value) { return ClipY(slot, yFactor * (double(value) + yOffset)); };

  int64_t n = count;
  const T* p = samples;
  double pps = s.XFactor * xRange / double(n);
  double xp = s.XFactor * (s.XOffset + xStart);
  slot.Count = 0;
  slot.PointMode = std::fabs(pps) > 0.99997;
  slot.Forward = pps >= 0.0;
  slot.Lines = lines;
  slot.Markers = markers;
  if (!std::isfinite(pps) || !std::isfinite(xp)) return;
  int64_t x0 = Trunc64_LongMath(xp);
  int64_t spp = Trunc64_LongMath(1.0 / std::fabs(pps));
  const int32_t dir = slot.Forward ? 1 : -1;

  if (slot.Forward) {
    if (x0 > w->Right) return;
    if (x0 < w->Left) {
      int64_t k = Round64_LongMath(double(w->Left - x0) / pps);
      if (k >= n) return;
      xp += double(k) * pps;
      n -= k;
      p += k;
    }
  } else {
    if (x0 < w->Left) return;
    if (x0 > w->Right) {
      int64_t k = Round64_LongMath(double(w->Right - x0) / pps);
      if (k >= n) return;
      xp += double(k) * pps;
      n -= k;
      p += k;
    }
  }
  slot.StartColumn = int32_t(Trunc64_LongMath(xp));
  double boundary = 0.0;
  if (slot.PointMode) {
    if (xp + pps * double(n) > w->Right) n = std::min<int64_t>(n, Round64_LongMath((w->Right - xp) / pps) + 2);
  } else {
    xp -= dir;
    boundary = double(Trunc64_LongMath(xp) + dir);
  }
  if (n < (markers ? 1 : 2)) return;
  const int32_t maxEntries = w->Right - w->Left + 1;
  if (maxEntries < 1 || !EnsureBuffer(w, slot, maxEntries)) return;
  int16_t* e = slot.Buffer;

  if (n == 1) {
    bool draw = integerWorld ? markers : (markers && !lines);
    if (!draw) return;
    slot.Lines = false;
    slot.PointMode = true;
    slot.Count = 0;
    e[0] = ClipQD(double(slot.StartColumn));
    e[1] = row(p[0]);
    DrawSlot(w, slot);
    return;
  }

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
    DrawSlot(w, slot);
    return;
  }

  if (spp > 511) {
    for (;;) {
      int64_t c = std::min(spp, n);
      T mn, mx;
      ColumnExtremes(p, c, mn, mx);
      p += c;
      e[2 * slot.Count] = row(mn);
      e[2 * slot.Count + 1] = row(mx);
      ++slot.Count;
      n -= c;
      if (slot.Count >= maxEntries || n <= 0) break;
    }
  } else {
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
      if (n == 1) {
        // The last sample is in its column now (alone, or with the samples
        // before it); the next step closes that column.
        xp = boundary;
      }
    }
  }
  Overlap(slot);
  DrawSlot(w, slot);
}

template <typename T>
void Vector(GraphicsWindow* w, const T* x, const T* y, int32_t count, bool update) {
  if (w == nullptr || x == nullptr || y == nullptr || count < 1) return;
  DrawBracket bracket(w, update);
  if (!bracket.ok) return;
  const WindowScaling& s = w->WorldScaling;
  bool lifted = true;
  for (int32_t i = 0; i < count; ++i) {
    double xi = double(x[i]), yi = double(y[i]);
    if (!std::isfinite(xi) || !std::isfinite(yi)) {
      lifted = true;
      continue;
    }
    int16_t h = ClipQD(s.XFactor * (xi + s.XOffset));
    int16_t v = ClipQD(s.YFactor * (yi + s.YOffset));
    if (lifted) {
      MoveTo_Gfx(h, v);
      lifted = false;
    } else {
      LineTo_Gfx(h, v);
    }
  }
}

}  // namespace

void PolylineReal_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xRange, const float* samples,
                            int32_t count, bool lines, bool markers, bool update) {
  Trace(w, slot, xStart, xRange, samples, count, lines, markers, update, false);
}

void PolylineInt16_GraphPoly(GraphicsWindow* w, int32_t slot, double xStart, double xRange,
                             const int16_t* samples, int32_t count, bool lines, bool markers, bool update) {
  Trace(w, slot, xStart, xRange, samples, count, lines, markers, update, true);
}

void SetPolylineYLimits_GraphPoly(GraphicsWindow* w, int32_t slot, double low, double high) {
  if (w == nullptr || slot < 0 || slot >= PolylineSlots_Graphics) return;
  PolylineSlot& s = w->Polylines[slot];
  if (low == 0.0 && high == 0.0) {
    s.LowerLimit = 32766.0;
    s.UpperLimit = -32766.0;
    return;
  }
  const WindowScaling& ws = w->WorldScaling;
  s.LowerLimit = ClipQD(ws.YFactor * (ws.YOffset + std::max(low, ws.Y1)));
  s.UpperLimit = ClipQD(ws.YFactor * (ws.YOffset + std::min(high, ws.Y2)));
}

void Clear_GraphPoly(GraphicsWindow* w, int32_t slot) {
  if (w == nullptr || slot < 0 || slot >= PolylineSlots_Graphics) return;
  w->Polylines[slot].Count = 0;
}

void Draw_GraphPoly(GraphicsWindow* w, int32_t slot) {
  if (w == nullptr || slot < 0 || slot >= PolylineSlots_Graphics) return;
  SavedPort saved{nullptr};
  if (!SetPort_Graphics(w, saved)) return;
  if (w->OutputDevice != Printer_Graphics) DrawSlot(w, w->Polylines[slot]);
  EndPort_Graphics(w, saved);
}

void PolyvectorReal_GraphPoly(GraphicsWindow* w, const float* x, const float* y, int32_t count, bool update) {
  Vector(w, x, y, count, update);
}

void PolyvectorLongReal_GraphPoly(GraphicsWindow* w, const double* x, const double* y, int32_t count,
                                  bool update) {
  Vector(w, x, y, count, update);
}

void MarkerListReal_GraphPoly(GraphicsWindow* w, const float* x, const float* y, int32_t count, bool update) {
  if (w == nullptr || x == nullptr || y == nullptr || count < 1) return;
  DrawBracket bracket(w, update);
  if (!bracket.ok) return;
  const WindowScaling& s = w->WorldScaling;
  for (int32_t i = 0; i < count; ++i) {
    double xi = double(x[i]), yi = double(y[i]);
    if (!std::isfinite(xi) || !std::isfinite(yi)) continue;
    DrawMarker_Graphics(w, ClipQD(s.XFactor * (xi + s.XOffset)), ClipQD(s.YFactor * (yi + s.YOffset)));
  }
}
