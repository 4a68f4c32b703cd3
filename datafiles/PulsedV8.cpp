/*
 * Fills each level's memory record size for the generation-8 tree and derives a series' holding
 * level from its recording mode.
 */
#include "datafiles/PulsedV8.h"

int32_t RamSizes_PulsedV8[Levels_PulsedV8] = {};

void InitModule_PulsedV8() {
  RamSizes_PulsedV8[0] = int32_t(sizeof(DataRootRecordV8));
  RamSizes_PulsedV8[1] = int32_t(sizeof(GroupRecordV8));
  RamSizes_PulsedV8[2] = int32_t(sizeof(SeriesRecordV8));
  RamSizes_PulsedV8[3] = int32_t(sizeof(SweepRecordV8));
}

// Example: mode 1 with CellPotential 0.05 and Holding 0.02 gives 0.03. A null series gives 0.0.
double SeriesHolding_StimDecodeV8(const SeriesRecordV8* series) {
  if (series == nullptr) return 0.0;
  switch (series->RecordingMode) {
    case 0: return -series->Holding;
    case 1: return series->CellPotential - series->Holding;
    case 5: return series->CellPotential;
    default: return series->Holding;
  }
}
