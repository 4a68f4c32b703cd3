/*
 * Fills the record size of each solution tree level (root, solution, chemical), indexed by level
 * number.
 */
#include "tools/Solution.h"

int32_t RamSizes_Solution[Levels_Solution] = {};

void InitModule_Solution() {
  RamSizes_Solution[RootLevel_Solution] = int32_t(sizeof(SolutionRootRecord));
  RamSizes_Solution[SolutionLevel_Solution] = int32_t(sizeof(SolutionRecord));
  RamSizes_Solution[ChemicalLevel_Solution] = int32_t(sizeof(ChemicalRecord));
}
