/*
 * Fills the memory record sizes of the marker tree's two levels.
 */
#include "tools/MarkerBase.h"

int32_t RamSizes_MarkerBase[Levels_MarkerBase] = {};

void InitModule_MarkerBase() {
  RamSizes_MarkerBase[0] = 4;
  RamSizes_MarkerBase[1] = 94;
}
