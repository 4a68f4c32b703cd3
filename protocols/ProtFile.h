#pragma once
#include <cstdint>

#include "protocols/ProtTree.h"

// The tree hooks of the protocol pool. The pool is only ever stored as text,
// so the tree-file conversions refuse with an alert.

extern int32_t FileSizes_ProtFile[Levels_ProtTree];

// Sets the file record sizes 10/48/304 (they serve only the tree definition).
void InitModule_ProtFile();
bool FileToRam_ProtFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_ProtFile(void* record, int32_t level, void*& image);
// Nothing: new records are zero-filled by the tree.
void RecordInit_ProtFile(void* record, int32_t level);
