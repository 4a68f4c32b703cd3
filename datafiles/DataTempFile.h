#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The temporary data file ".tmp": samples of traces computed while the set is
// open read-only (InTempFile). No header; each trace starts at the file's
// length. Deleted when the set closes. It is named after the set and the
// program, "<set>.<host>.<pid>.<start>.tmp", and made new: two programs
// viewing sets of one name each have their own, and one a crash left
// behind is known as such and removed.

// useTemp := whether new traces go into the temporary file (a read-only
// set); FALSE when it was needed and could not be opened.
bool UseIt_DataTempFile(bool& useTemp);
// Makes the temporary file for the data file at dataPath: under the
// configuration's TempPath when set, else beside the data. Where this user
// may not write that folder (no permission, a locked or read-only volume),
// in the first that takes it of CommonPath and the user's data folder; the
// notebook then says which folder refused and why. The files of the set's
// name that programs no longer running left in that folder go first.
bool Open_DataTempFile(ConstStringRef dataPath);
// The temporary file's length; -1 when it cannot be read.
int32_t GetWritePos_DataTempFile();
void CloseAndDelete_DataTempFile();
// Removes the temporary data files that programs of this machine and user
// which no longer run left in the temporary, the common and the user's data
// folder and in that of the configured data file; those of running programs
// and every other file stay.
void RemoveStale_DataTempFile();
