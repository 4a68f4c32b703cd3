#pragma once

// The spectrum module of the tester family; in this program it takes part
// only in the tester's initialisation.

extern bool Initialized_SpectrumReal;

void InitModule_SpectrumReal();
