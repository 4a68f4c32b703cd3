#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"
#include "storage/IOBase.h"

// What the sources of DataFile share.

// The end of a trace's samples (interleaved: of its last block), bounded by
// the largest file position.
int64_t TraceEnd_DataFile(const TraceRecord& trace);
// The trace's samples lie inside the file.
bool InsideFile_DataFile(const TraceRecord* trace, ByteFile& file);
// Reads n samples (as if contiguous from position), de-interleaving, swapped
// when swap, with the check value tested for a whole trace in GLP mode.
bool ReadSamples_DataFile(const TraceRecord* trace, ByteFile& file, int64_t position, uint8_t* destination,
                          int32_t n, int32_t bytes, bool swap, bool showErrors);
