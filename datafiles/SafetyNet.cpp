#include "datafiles/SafetyNet.h"

#include "runtime/Strings.h"

char SafetyPath_SafetyNet[256] = {};

void InitModule_SafetyNet() { Clear_Strings(SafetyPath_SafetyNet); }
