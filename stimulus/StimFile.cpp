#include "stimulus/StimFile.h"

int32_t FileSizes_StimFile[Levels_Stim] = {};

void InitModule_StimFile() {
  constexpr int32_t sizes[Levels_Stim] = {584, 248, 400, 80};
  for (int32_t level = 0; level < Levels_Stim; ++level) FileSizes_StimFile[level] = sizes[level];
}
