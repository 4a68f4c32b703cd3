#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// What every text export shares: the line being built, the export file and
// whether writing to it still succeeds.

constexpr int32_t WorkLength_ExpBase = 1024;

// The line being built; every append to it is cut at its capacity.
extern char Work_ExpBase[WorkLength_ExpBase];
// TRUE until a write to the export file failed.
extern bool WritingOK_ExpBase;
extern char FileName_ExpBase[256];
extern ByteFile IOHandle_ExpBase;
// The export file's name without folder and extension, and its length.
constexpr int32_t FileBodyCapacity_ExpBase = 32;
extern char FileBody_ExpBase[FileBodyCapacity_ExpBase];
extern int32_t FileBodyLength_ExpBase;
// The user name of the series being exported (the layout text shows it in GLP mode).
extern char Username_ExpBase[80];
// Lines the analysis wrote to the notebook since the series began.
extern int32_t NotebookCount_ExpBase;
// Igor windows placed so far in this export.
extern int32_t WindowCounter_ExpBase;
// Text of the last export error; cleared when an export starts.
extern char Error_ExpBase[1024];

// Error_ExpBase := message, with withFileError ": " and the file system's text
// of its last error; written to the notebook as an alert line, and with
// withAlert also shown in an OK alert.
void ErrorMessage_ExpBase(ConstStringRef message, bool withFileError, bool withAlert);

void InitModule_ExpBase();
