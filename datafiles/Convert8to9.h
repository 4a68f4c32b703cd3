#pragma once
#include <cstdint>

#include "runtime/Strings.h"

struct TreeDescriptor;

// File sets of the older generation 8: the version question before one is
// converted, and the conversion of its ".pgf" stimulus tree alone (a pool) or
// with its ".pul" data tree (a data file set) into trees of the current
// generation, optionally storing them in place of the old files, which are
// kept under a "_v8." name. The samples are not touched: the converted traces
// point into the same raw data file.

// Fills the record-size tables of the generation-8 trees; once at start-up.
void InitOldModules_Convert8to9();

// May a file of this version (other than 9) be converted? Version 8 yes;
// 1 to 7 yes when silentForOlder, else after a question, as every other
// version: "Convert" or "Skip" (the default).
bool IsOldPgfVersion_Convert8to9(int32_t version, ConstStringRef treeName, bool silentForOlder);
bool IsOldPulVersion_Convert8to9(int32_t version, ConstStringRef treeName, bool silentForOlder);

// Converts a generation-8 ".pgf" file into a new stimulus tree in the buffer
// bufferName ("NewPoolBuf.VN"). The new tree is returned even on failure; the
// caller disposes of it. renameAndStore: the old file becomes "<name>_v8.pgf"
// and the converted tree is stored under its former name.
bool Pgf_Convert8to9(ConstStringRef pgfName, ConstStringRef bufferName, TreeDescriptor*& stimTree, void*& stimRoot,
                     bool renameAndStore);
// Converts the pair into a new stimulus tree ("NewStimBuf.VN") and a new data
// tree ("NewPulsedBuf.VN"); as above.
bool PulAndPgf_Convert8to9(ConstStringRef pgfName, ConstStringRef pulName, TreeDescriptor*& stimTree,
                           void*& stimRoot, TreeDescriptor*& dataTree, void*& dataRoot, bool renameAndStore);
