#include "stimulus/Stim.h"

int32_t RamSizes_Stim[Levels_Stim] = {};

// Root, sequence, channel and segment records; in memory each keeps the room
// of its ".pgf" image.
void InitModule_Stim() {
  constexpr int32_t sizes[Levels_Stim] = {584, 248, 400, 80};
  for (int32_t level = 0; level < Levels_Stim; ++level) RamSizes_Stim[level] = sizes[level];
}
