#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The MATLAB export: every exported trace becomes one named matrix of a
// level-5 MAT-file ".mat", written through MatFile.

// Exports the browser's target; TRUE when the file was written whole.
bool DoExport_ExpMatLab();
// A legal MATLAB name from text (a letter first, then letters, digits and
// "_", at most 31 characters), different from every name given since the
// file was opened.
void LegalName_ExpMatLab(ConstStringRef text, StringRef name);
// Forgets the names given: the next file starts afresh.
void InitModule_ExpMatLab();
