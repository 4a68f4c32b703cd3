#include "display/OsciProcs.h"

#include <algorithm>

#include "acquisition/Continuous.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"

namespace {

ConfigurationRecord& C() { return Settings_Setup; }

// The display index a command changes: the trace count, or 0 for all traces
// while several viewports are shown.
int32_t IndexOf(int32_t count) {
  return C().MultiChannels < 2 ? std::clamp(count, 0, LastSlot_Display) : 0;
}

void RedrawScaleItems() {
  Hook_UpdateItem_OsciDialog(21);
  Hook_UpdateItem_OsciDialog(23);
}

}  // namespace


// The last displayed data are those the oscilloscope window shows; it is
// drawn again from what it holds.
void ReloadLast_OsciProcs() { Redraw_OsciDialog(); }
void DrawLast_OsciProcs() { Redraw_OsciDialog(); }

void SetTraceCenter_OsciProcs(TraceRecord* trace, double centre, int32_t count) {
  if (trace == nullptr) return;
  const int32_t i = IndexOf(count);
  if (C().AutoYScaling) {
    const double span = trace->SeriesYMax - trace->SeriesYMin;
    // A flat series has no span to take a fraction of: it stays centred.
    if (span != 0.0) C().AutoOffset[i] = ((trace->SeriesYMax + trace->SeriesYMin) / 2.0 - centre) * 0.5 / span;
  } else if (C().FixedYScale) {
    const double d = centre - (C().FixedYmax[i] + C().FixedYmin[i]) / 2.0;
    C().FixedYmax[i] += d;
    C().FixedYmin[i] += d;
  } else if (trace->YRange != 0.0) {
    const double o = -0.5 * centre / trace->YRange;
    C().DispOffset[i] = C().FreezeZeroLine ? C().DispGain[i] * o : o;
  }
  Hook_HandleMultiChannels_OsciDialog();
  RedrawScaleItems();
}
