#include "datafiles/PulsedFile.h"

int32_t FileSizes_PulsedFile[Levels_Pulsed] = {};

// The ".pul" records have the sizes of the memory records.
void InitModule_PulsedFile() {
  constexpr int32_t sizes[Levels_Pulsed] = {640, 144, 1408, 288, 512};
  for (int32_t level = 0; level < Levels_Pulsed; ++level) FileSizes_PulsedFile[level] = sizes[level];
}
