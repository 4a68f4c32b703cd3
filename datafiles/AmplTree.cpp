#include "datafiles/AmplTree.h"

int32_t RamSizes_AmplTree[Levels_AmplTree] = {};

void InitModule_AmplTree() {
  constexpr int32_t sizes[Levels_AmplTree] = {80, 16, 560};
  for (int32_t level = 0; level < Levels_AmplTree; ++level) RamSizes_AmplTree[level] = sizes[level];
}
