#include "appenv/GraphPoly.h"

#include <algorithm>
#include <cmath>

#include "appenv/FastGraph.h"
#include "appenv/ModWindow.h"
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

void DrawSlot(GraphicsWindow* w, const PolylineSlot& slot) {
  const int16_t* e = slot.Buffer;
  if (e == nullptr) return;
  if (slot.PointMode) {
    if (slot.Lines) {
      if (slot.Count < 1) return;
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
    int32_t x = slot.StartColumn;
    for (int32_t i = 0; i < slot.Count; ++i, x += dir) {
      int16_t vMin = e[2 * i], vMax = e[2 * i + 1];
      if (vMin == Gap_GraphPoly || vMax == Gap_GraphPoly) continue;
      MoveTo_Gfx(int16_t(x), vMin);
      LineTo_Gfx(int16_t(x + dx), vMax);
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
