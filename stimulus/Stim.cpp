#include "stimulus/Stim.h"

#include "dialogs/DialogUt.h"
#include "stimulus/StimDecode.h"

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

// Root, sequence, channel and segment records. In memory the root, sequence
// and segment keep the room of their ".pgf" images; a channel carries its
// generator's values besides and is larger than its image.
void InitModule_Stim() {
  constexpr int32_t sizes[Levels_Stim] = {584, 248, int32_t(sizeof(StimChannelRecord)), 80};
  for (int32_t level = 0; level < Levels_Stim; ++level) RamSizes_Stim[level] = sizes[level];
  Hook_GetTraceADSource_StimDecode = ChannelSource;
}
