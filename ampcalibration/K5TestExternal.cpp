/*
 * Marks the module as initialised; that flag is its only state.
 */
#include "ampcalibration/K5TestExternal.h"

bool Initialized_K5TestExternal = false;

void InitModule_K5TestExternal() { Initialized_K5TestExternal = true; }
