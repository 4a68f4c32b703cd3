// The 3D and colour-coded display: overlaid sweeps stacked obliquely, every
// sample coloured by its value, and the image mode in which each sweep is
// one band of coloured cells.
#include <algorithm>
#include <cmath>
#include <limits>

#include "acquisition/TraceBuffer.h"
#include "display/Display.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

ConfigurationRecord& C() { return Settings_Setup; }

// TRUE only with Graph3D bit 0 and sweeps overlaid, all together or by series; otherwise
// Set3DCoords_Display changes nothing.
bool Stacked() { return (C().Graph3D & 1u) != 0 && (C().OverlayAll || C().OverlaySweeps); }

// Counts the shown trace-buffer slots from 33 up to count; a count below 33 gives 0. For example,
// count 35 with buffers 33 and 35 shown gives 2.
int32_t ShownBuffersUpTo(int32_t count) {
  int32_t n = 0;
  for (int32_t c = 33; c <= std::min(count, LastSlot_Display); ++c)
    if ((C().DrawKind[c] & Show_Display) != 0) ++n;
  return n;
}

// The series' planned sweeps: bands keep their place while it is acquired.
int32_t SweepsIn(SeriesRecord* series) {
  // Without a series there is one place, so the number of places is never below 1.
  if (series == nullptr) return 1;
  return series->NumberSweeps > 0 ? series->NumberSweeps : Entries_Tree(series);
}

// Clamps to 0..65535 and truncates; for example, 70000 gives 65535 and -5 gives 0.
uint16_t Component(double v) { return uint16_t(std::clamp(v, 0.0, 65535.0)); }

}  // namespace

int32_t PositionOffset_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (series == nullptr || sweep == nullptr || trace == nullptr) return 0;
  // A sweep's own trace takes sweep count - 1, so sweep 1 stays unshifted.
  if (trace->DisplayIndex <= LastTraceID_Display) return sweep->SweepCount - 1;
  // Trace buffers stack above the last sweep.
  return SweepsIn(series) - 1 + ShownBuffersUpTo(trace->DisplayIndex);
}

void Set3DCoords_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, GraphicsWindow* window) {
  if (window == nullptr || !Stacked()) return;
  const int32_t k = PositionOffset_Display(series, sweep, trace);
  // Place 0 keeps the window's coordinates.
  if (k == 0) return;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  // Moving the world window down by dy draws the trace higher; for example, a Y span of 2, GraphdY
  // 0.1 and place 3 give 0.6.
  const double dy = (y1 - y0) * C().GraphdY * k;
  // x1 - x0 already holds the widening for the whole stack.
  const double dx = C().GraphdX * k * (x1 - x0) / (1.0 + State_StimBase.Offset3DX);
  SetScaling_Graphics(window, x0 - dx, y0 - dy, x1 - dx, y1 - dy);
}

double ColourScale_Display(double yMin, double yMax) {
  const double span = std::fabs(yMax - yMin);
  // A range of no height: everything above it is above Ymax.
  return span > 0.0 ? 327675.0 / span : std::numeric_limits<double>::infinity();
}

RGBColor CurrentToColor_Display(double value, double yMin, double scale) {
  const double above = value - yMin;
  // The negated test also sends NaN to black.
  if (!(above > 0.0)) return RGBColor{0, 0, 0};
  const double v = above * scale;
  // Five bands of 65535 steps each. For example, v = 100000 is in the second band and gives green
  // 34465 with full blue.
  if (v < 65535.0) return RGBColor{0, 0, Component(v)};
  if (v < 2.0 * 65535.0) return RGBColor{0, Component(v - 65535.0), 65535};
  if (v < 196605.0) return RGBColor{0, 65535, Component(196605.0 - v)};
  if (v < 4.0 * 65535.0) return RGBColor{Component(v - 196605.0), 65535, 0};
  if (v < 327675.0) return RGBColor{65535, Component(327675.0 - v), 0};
  return RGBColor{65535, 0, 0};
}

void Draw3dColor_Display(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t count,
                         GraphicsWindow* window, bool line, bool markers) {
  if (window == nullptr || trace == nullptr || count < 0 || count > LastSlot_Display) return;
  const float* data = GetTraceData_Display(series, sweep, trace, false);
  const int32_t n = trace->LoadedPoints;
  if (data == nullptr || n < 1) return;
  const DisplaySlot& slot = State_StimBase.Displays[count];
  // Every sweep and every shown buffer gets an equal band of the slot. For example, Y 0..12 with
  // 10 sweeps and 2 buffers gives bands of 1, and sweep 4 starts at 3.
  const int32_t positions = std::max<int32_t>(1, SweepsIn(series) + ShownBuffersUpTo(LastSlot_Display));
  const double band = (slot.Ymax - slot.Ymin) / positions;
  const double lo = slot.Ymin + PositionOffset_Display(series, sweep, trace) * band;
  // Image mode is bit 1 without bit 0; cells take no markers.
  const bool image = (C().Graph3D & 1u) == 0;
  if (image) markers = false;
  // Colours span the whole slot range, not the band.
  const double scale = ColourScale_Display(slot.Ymin, slot.Ymax);
  double low = slot.Ymin, high = slot.Ymax;
  const bool multi = C().MultiChannels > 1;
  if (multi) GetViewportRange_Display(count, low, high);
  // With stacked channels, lines and markers are held inside the count's viewport.
  auto held = [&](double y) { return multi ? std::clamp(y, std::min(low, high), std::max(low, high)) : y; };
  double pixelWidth = 0.0, pixelHeight = 0.0;
  GetResolution_Graphics(window, pixelWidth, pixelHeight);
  pixelWidth = std::fabs(pixelWidth);
  const double dx = trace->XInterval;
  // The X of the first loaded sample; each step then adds XInterval.
  double x = trace->FirstLoaded * dx + trace->TimeOffset;
  // The loop stops once x is more than a step past the slot's end.
  for (int32_t i = 0; i < n && x <= slot.Xend + dx; ++i) {
    const double y = data[i];
    const double next = x + dx;
    // A sample is drawn only when its step reaches Xstart and its value is finite.
    if (next >= slot.Xstart && std::isfinite(y)) {
      SetRGBForeColor_Graphics(window, CurrentToColor_Display(y, slot.Ymin, scale));
      if (image) {
        // The one-pixel widening makes neighbouring cells meet.
        FilledRectangle_Graphics(window, x, lo, next + pixelWidth, lo + band);
      } else {
        // The line to the next sample is drawn only when that sample exists and is finite.
        if (line && i + 1 < n && std::isfinite(data[i + 1])) Line_Graphics(window, x, held(y), next, held(data[i + 1]));
        if (markers) Marker_Graphics(window, x, held(y));
      }
    }
    x = next;
  }
}
