#pragma once
#include "runtime/Strings.h"

// The export in the older file generation 8: the target's sweeps as a file
// set ".dat", ".pul" and ".pgf" (int16 samples, at most two traces per sweep
// and the leak of the first), through Convert9to8 and DataFileV8.

// Exports the browser's target; TRUE when all three files were written.
bool DoExport_ExpVexaV8();
// The export's message with its prefix ("VEXA v8.6 Export: ", in the
// potentiostat kind "PotVexa v8.6 Export: "), at most 80 characters, as the
// export's error (ErrorMessage_ExpBase).
void ErrorMessage_ExpVexaV8(ConstStringRef message, bool withFileError, bool withAlert);
