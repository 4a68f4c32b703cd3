#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The ASCII export, and what every exporter shares: choosing the export file,
// text lines and their column pieces, the part of a trace the display shows,
// the paging of full sweeps, and the walk over the browser's target.

struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// Writes the line Work_ExpBase as one line of the export file, ending in the
// configured line end, while WritingOK_ExpBase holds; a failed write clears
// it, and later lines are not written.
void AddWork_ExpASCII();
// When fewer than room characters are free in Work_ExpBase, writes it without
// a line end and empties it: a line longer than the buffer goes out whole, in
// pieces, and AddWork_ExpASCII ends it.
void ContinueWork_ExpASCII(int32_t room);
// Empties Work_ExpBase and writes it: one empty line.
void AddEmptyLine_ExpASCII();
// Appends text to line right-aligned in a field of width characters (blanks
// first); quoted, the text goes in double quotes that count in the width. A
// longer text is appended whole.
void ConcatNDigits_ExpASCII(StringRef line, ConstStringRef text, int32_t width, bool quoted);
// Counts one more analysis line written to the notebook.
void CountWriteToNotebook_ExpASCII();

// Chooses FileName_ExpBase (the data file's name by default) with the given
// extension (empty for a folder); with dialogs allowed the file dialog asks,
// without them an existing file is replaced only with AutoOverwrite_ExpBase.
// A file of the open data set is never a target. TRUE when it may be written.
bool SelectFile_ExpASCII(ConstStringRef prompt, ConstStringRef extension);
// The shown part of the trace's loaded samples: data := its sample buffer
// (loaded when needed), first := the index in it of the first shown sample,
// count := the shown samples from there. FALSE without samples in memory or
// when the shown window starts beyond them.
bool GetDataOffsets_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, float*& data,
                             int32_t& first, int32_t& count);
// The display shows the trace and its samples are in memory.
bool ShowTrace_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
// Full sweeps shown from a later page: that page becomes the first.
void SetStartPage_ExpASCII();
// Full sweeps only: the trace (NIL: any shown trace of the sweep) has samples
// beyond the display's window.
bool NextPageAvailable_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
// Moves the display one page on when NextPageAvailable_ExpASCII allows it;
// FALSE when there is no further page. The caller draws the page.
bool SetNextPage_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);

// What an exporter writes on each level of the walk; a NIL entry is not called.
struct ExportWalk_ExpASCII {
  // A series inside a root, group or series target.
  bool (*Series)(void* group, void* series);
  // The target sweep and the target trace.
  bool (*Sweep)(void* group, void* series, void* sweep);
  bool (*Trace)(void* group, void* series, void* sweep, void* trace);
  // The analysis of the whole target after a root, group or series target.
  bool WithAnalysis;
  // Written to the notebook for an unknown level.
  const char* LevelError;
};
// The control window runs with word while the walk visits the browser's
// target (TargetLevel_ExpBase) in tree order; each group and series is
// selected before it is entered. TRUE when every step succeeded.
bool WalkTarget_ExpASCII(const ExportWalk_ExpASCII& walk, ConstStringRef word);
// Within a root, group or series target: TRUE for a sweep whose samples
// lie beyond the end of a data file cut short, which the exporter passes
// over; it is counted and named in LeftOut_ExpBase, the walk's end names it
// in the notebook, and a target whose every sweep was passed over fails. A
// sweep or trace target is never passed over: it fails as a sweep the
// display cannot load does.
bool LeftOut_ExpASCII(void* group, void* series, void* sweep);
// The end of the walk: on success the browser's selection goes back to the
// target's level; the control window stops running.
void EndWalk_ExpASCII(bool success);

// Exports the target as ".asc" columns.
bool DoExport_ExpASCII();
