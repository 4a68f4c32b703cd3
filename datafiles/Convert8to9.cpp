#include "datafiles/Convert8to9.h"

#include "stimulus/StimFileV8.h"
#include "stimulus/StimV8.h"

int32_t RamSizes_PulsedV8[PulsedLevels_Convert8to9] = {};
int32_t FileSizes_PulsedFileV8[PulsedLevels_Convert8to9] = {};

// The old data records are converted from their file images one by one, so
// in memory each takes the room of its file image.
void InitOldModules_Convert8to9() {
  constexpr int32_t pulsed[PulsedLevels_Convert8to9] = {438, 106, 440, 216};
  for (int32_t level = 0; level < PulsedLevels_Convert8to9; ++level)
    RamSizes_PulsedV8[level] = FileSizes_PulsedFileV8[level] = pulsed[level];
  InitModule_StimV8();
  InitModule_StimFileV8();
}
