#include "datafiles/Convert8to9.h"

int32_t RamSizes_PulsedV8[PulsedLevels_Convert8to9] = {};
int32_t FileSizes_PulsedFileV8[PulsedLevels_Convert8to9] = {};
int32_t RamSizes_StimV8[StimLevels_Convert8to9] = {};
int32_t FileSizes_StimFileV8[StimLevels_Convert8to9] = {};

// The old records are converted from their file images one by one, so in
// memory each takes the room of its file image.
void InitOldModules_Convert8to9() {
  constexpr int32_t pulsed[PulsedLevels_Convert8to9] = {438, 106, 440, 216};
  constexpr int32_t stim[StimLevels_Convert8to9] = {2, 408, 50};
  for (int32_t level = 0; level < PulsedLevels_Convert8to9; ++level)
    RamSizes_PulsedV8[level] = FileSizes_PulsedFileV8[level] = pulsed[level];
  for (int32_t level = 0; level < StimLevels_Convert8to9; ++level)
    RamSizes_StimV8[level] = FileSizes_StimFileV8[level] = stim[level];
}
