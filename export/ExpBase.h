#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// What every export shares: the line being built, the export file and
// whether writing to it still succeeds, the running export's target, the
// time base of trace times, and the whole-file save of the export file.

struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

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
// Replace an existing file without asking when no dialog may be shown.
extern bool AutoOverwrite_ExpBase;
// An export runs; a second one is refused meanwhile.
extern bool Exporting_ExpBase;
// Level of the exported target: 0 root .. 4 trace.
extern int32_t TargetLevel_ExpBase;
// The Igor symbolic path and whether the Igor export loads raw data.
extern char IgorPath_ExpBase[32];
extern bool UseGBLoad_ExpBase;
// The next sweep written starts a new series block.
extern bool NewSeries_ExpBase;
// The dialogs' asynchronous-update switch before the export.
extern bool OldAsyncUpdates_ExpBase;
// Time of the first sweep exported, for "Relative Trace Time".
extern double StartTime_ExpBase;
// The sweeps a root, group or series target left out of the export, since a
// data file cut short holds none of their samples: how many, and their names
// ("1_1_3") with ", " between them, the first ten and how many more. Cleared
// when an export starts.
constexpr int32_t LeftOutShown_ExpBase = 10;
extern int32_t LeftOutCount_ExpBase;
extern char LeftOut_ExpBase[256];

// Error_ExpBase := message, with withFileError ": " and the file system's text
// of its last error; written to the notebook as an alert line, and with
// withAlert (and dialogs allowed) also shown in an OK alert.
void ErrorMessage_ExpBase(ConstStringRef message, bool withFileError, bool withAlert);
// Questions, file dialogs and alerts may be shown: the program is interactive
// and the caller (a protocol, the batch link) did not switch them off.
bool DialogsAllowed_ExpBase();
// The record or any below it is marked; FALSE for NIL.
bool HasMarkedChildren_ExpBase(void* record);
// The start of the trace's times on the "ExportTime" base.
double TraceTime_ExpBase(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);

// The export file is saved whole: it is written under a temporary name in
// the target's folder and takes the target's name only when the export
// succeeded, so a failed or broken export leaves the old file, or none.
// Opens IOHandle_ExpBase on a new temporary file for path.
bool OpenTarget_ExpBase(ConstStringRef path);
// Closes IOHandle_ExpBase; with keep (and every write done) the file replaces
// the target, else it is removed and the notebook says that the target was
// left as it was. TRUE when the target was replaced.
bool CloseTarget_ExpBase(bool keep);
// The file a path names is one of the open data set's own files.
bool BelongsToDataSet_ExpBase(ConstStringRef path);

void InitModule_ExpBase();
