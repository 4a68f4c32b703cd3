#include "stimulus/StimDecode.h"

#include "storage/Tree.h"

int32_t (*Hook_TraceADChannel_Pulsed)(void*) = [](void*) { return int32_t(0); };

StimChannelRecord* GetTraceADSource_StimDecode(void* trace, StimulationRecord* stimulation) {
  if (trace == nullptr || stimulation == nullptr) return nullptr;
  return static_cast<StimChannelRecord*>(Get_Tree(stimulation, Hook_TraceADChannel_Pulsed(trace)));
}
