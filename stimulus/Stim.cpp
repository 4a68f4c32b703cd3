#include "stimulus/Stim.h"

#include "dialogs/DialogUt.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"
#include "storage/SetupProcs.h"
#include "storage/Tree.h"

int32_t RamSizes_Stim[Levels_Stim] = {};

namespace {

// What the trace classification of the dialogs needs of a trace's channel.
bool ChannelSource(void* trace, void* stimulation, TcChannelSource_DialogUt& source) {
  const StimChannelRecord* channel = GetTraceADSource_StimDecode(trace, static_cast<StimulationRecord*>(stimulation));
  if (channel == nullptr) return false;
  source.photoKind = channel->PhotoKind;
  source.digitalBit = channel->AdcChannel;
  return true;
}

}  // namespace

StimulationRecord* Sequence_Stim(void* root, int32_t n) {
  return static_cast<StimulationRecord*>(Get_Tree(root, n));
}

StimChannelRecord* Channel_Stim(StimulationRecord* sequence, int32_t n) {
  return static_cast<StimChannelRecord*>(Get_Tree(sequence, n));
}

StimSegmentRecord* Segment_Stim(StimChannelRecord* channel, int32_t n) {
  return static_cast<StimSegmentRecord*>(Get_Tree(channel, n));
}

// Root, sequence, channel and segment records. The tree gives each level the
// larger of its memory and file size, so a record also holds its ".pgf" image
// while the file module converts it in place.
void InitModule_Stim() {
  constexpr int32_t sizes[Levels_Stim] = {int32_t(sizeof(StimRootRecord)), int32_t(sizeof(StimulationRecord)),
                                          int32_t(sizeof(StimChannelRecord)), int32_t(sizeof(StimSegmentRecord))};
  for (int32_t level = 0; level < Levels_Stim; ++level) RamSizes_Stim[level] = sizes[level];
  Hook_GetTraceADSource_StimDecode = ChannelSource;
  InitModule_StimDecode();
  Hook_LoadDefPool_PgfPool = LoadDefPool_PgfPool;
}
