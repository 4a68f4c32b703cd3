#include "datafiles/AmplTreeFile.h"

int32_t FileSizes_AmplTreeFile[Levels_AmplTree] = {};

void InitModule_AmplTreeFile() {
  constexpr int32_t sizes[Levels_AmplTree] = {80, 16, 560};
  for (int32_t level = 0; level < Levels_AmplTree; ++level) FileSizes_AmplTreeFile[level] = sizes[level];
}
