/*
 * Keeps one flag, which the module's initialisation sets to true.
 */
#include "ampcalibration/SpectrumReal.h"

bool Initialized_SpectrumReal = false;

void InitModule_SpectrumReal() { Initialized_SpectrumReal = true; }
