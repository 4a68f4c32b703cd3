#pragma once
#include <cstdint>

#include "runtime/Strings.h"

struct OnlineRootRecord;
struct MethodRecord;
struct FunctionRecord;

// The analysis pool: new records with their defaults, and the analysis file
// loaded into the master pool and saved from it.

// New records of the analysis tree. A method takes its parent's count for its
// name ("Def-" n, or "unnamed" under the control mode "Auto Stim Control:
// Assigned"); a function gets the defaults of its kind.
void FillDefaultRoot_OnlineProcs(OnlineRootRecord* root);
void FillDefaultMethod_OnlineProcs(MethodRecord* method);
void FillDefaultFunction_OnlineProcs(FunctionRecord* function, uint8_t kind = 7);

// Loads the analysis file into the master pool, which becomes the working
// pool with its first method current; FALSE (the old pool kept) when the file
// cannot be read.
bool Load_OnlineProcs(ConstStringRef fileName);
// Makes method offset + index (index from 1) of the working pool current
// with its first function; FALSE (nothing changed) when there is no such method.
bool SelectMethod_OnlineProcs(int32_t index, int32_t scrollOffset);
// Saves the analysis pool to a file; TRUE when nothing is left unsaved.
bool Save_OnlineProcs();
// Installs the defaults where the data files make analysis trees.
void InitModule_OnlineProcs();
