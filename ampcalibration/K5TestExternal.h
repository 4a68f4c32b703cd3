#pragma once

// The tests of the external inputs of the Kova board; in this program the
// module takes part only in the tester's initialisation.

extern bool Initialized_K5TestExternal;

void InitModule_K5TestExternal();
