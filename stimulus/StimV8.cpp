/*
 * Fills the byte size of each stimulus tree level's record at module start.
 */
#include "stimulus/StimV8.h"

int32_t RamSizes_StimV8[Levels_StimV8] = {};

void InitModule_StimV8() {
  RamSizes_StimV8[0] = int32_t(sizeof(StimRootRecordV8));
  RamSizes_StimV8[1] = int32_t(sizeof(StimulationRecordV8));
  RamSizes_StimV8[2] = int32_t(sizeof(StimSegmentRecordV8));
}
