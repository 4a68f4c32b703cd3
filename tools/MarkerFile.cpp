#include "tools/MarkerFile.h"

int32_t FileSizes_MarkerFile[Levels_MarkerBase] = {};
int32_t RamSizes_MarkerFile[Levels_MarkerBase] = {};
int32_t LevelCounter_MarkerFile[Levels_MarkerBase] = {};

void InitModule_MarkerFile() {
  FileSizes_MarkerFile[0] = 8;
  FileSizes_MarkerFile[1] = 104;
  for (int32_t level = 0; level < Levels_MarkerBase; ++level) RamSizes_MarkerFile[level] = RamSizes_MarkerBase[level];
  LevelCounter_MarkerFile[0] = 0;
}
