#pragma once
#include <cstdint>

#include "runtime/Strings.h"

struct BufferDescriptor;
struct ByteFile;
struct DataFileHeader;

// Merging another experiment's file set into the open one: its groups after
// the open groups, its samples at the end of the open raw data file, its
// sequences after the open sequences, its analysis, solution, marker and
// method records to the open set's trees. The merged set may be a bundle or
// separate files, of this generation or of generation 8 (converted on the
// fly, its files left as they are).

// Merges the set whose raw data file is name into the open set; afterwards
// the user may delete the merged raw data file. On return name ends in
// ".dat". FALSE on any failure; a failure after the open raw data file was
// copied closes the open set unstored, its former raw data file kept under
// ".old".
bool Merge_FileMerge(StringRef name);

// What the merge needs of the method store, owned by the methods module:
// the number of its entries, and the merged set's method texts read into it
// (bundle slot 8 or the ".mth" file), FALSE with a message. The defaults know
// no methods: 0 entries, nothing read.
extern int32_t (*Hook_GetEntries_MethodProcs)(BufferDescriptor* store);
extern bool (*Hook_LoadFromFile_MethodProcs)(BufferDescriptor* store, ConstStringRef name, ByteFile& file,
                                             const DataFileHeader& header, bool bundle, StringRef message);
// The time of a marker record and the load result of the last marker file
// read (2 swapped, 4 converted), owned by the marker module. Defaults: 0.0
// and 0.
extern double (*Hook_MarkerTime_MarkerProcs)(void* marker);
extern uint8_t (*Hook_LoadResult_MarkerFile)();
