#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The temporary data file ".tmp": samples of traces computed while the set is
// open read-only (InTempFile). No header; each trace starts at the file's
// length. Deleted when the set closes.

// useTemp := whether new traces go into the temporary file (a read-only
// set); FALSE when it was needed and could not be opened.
bool UseIt_DataTempFile(bool& useTemp);
// Creates (empties) the temporary file for the data file at dataPath: under
// the configuration's TempPath when set, else beside the data. Where this
// user may not write that folder (no permission, a locked or read-only
// volume), in the first that takes it of CommonPath and the user's data
// folder; the notebook then says which folder refused and why.
bool Open_DataTempFile(ConstStringRef dataPath);
// The temporary file's length; -1 when it cannot be read.
int32_t GetWritePos_DataTempFile();
void CloseAndDelete_DataTempFile();
