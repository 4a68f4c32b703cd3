#include "datafiles/Pulsed.h"

int32_t RamSizes_Pulsed[Levels_Pulsed] = {};

// Root, group, series, sweep and trace records.
void InitModule_Pulsed() {
  constexpr int32_t sizes[Levels_Pulsed] = {640, 144, 1408, 288, 512};
  for (int32_t level = 0; level < Levels_Pulsed; ++level) RamSizes_Pulsed[level] = sizes[level];
}
