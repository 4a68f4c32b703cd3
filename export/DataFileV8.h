#pragma once
#include "runtime/Strings.h"

struct SweepRecord;
struct SweepRecordV8;

// The samples file ".dat" of a generation-8 export: no header, per sweep the
// first trace, its leak trace and the second trace, 16-bit integers in this
// machine's byte order, one block after another. It is IOHandle_ExpBase,
// written under a temporary name until the export completes.

// Opens a new, empty file for name; FALSE after "error opening file".
bool Open_DataFileV8(ConstStringRef name);
// Writes the sweep's blocks at the file's end and fills in where they lie.
// secondAllowed: the series' conversion kept the second trace.
bool StoreSweepData_DataFileV8(SweepRecord* sweep, SweepRecordV8* newSweep, bool secondAllowed);
// Closes the file; with keep it takes its name, else it is removed.
bool Close_DataFileV8(bool keep);
