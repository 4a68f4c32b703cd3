#pragma once

#include "storage/StimBase.h"

// The open file set record (TreeHandle) every module of the recorded
// experiment reaches it through; it lives in the program state
// (State_StimBase.Trees), declared below the data files because storage holds
// it by value. This module only brings up the record modules of the set.

// The data tree's records, their ".pul" form and the raw data file.
void InitModule_TreeDefs();
