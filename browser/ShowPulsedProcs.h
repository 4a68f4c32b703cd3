#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// The text output of the parameter listings: one parameter appended to the
// output line as a column (notebook and file) or as a "Title:<tab>value"
// record (clipboard), lines written to where the output goes, the formats of
// the values, and the saved output state around an info output or a
// clipboard copy. The amplifier-state page writes through it as well.

struct TraceRecord;

// The output state PushState saves and PopState restores, in this order.
struct OutputState_ShowPulsedProcs {
  uint8_t* flags;
  int32_t minStringLength;
  bool writeToFile;
  bool writeToClip;
  bool markedOnly;
  bool markedDescend;
};

// The solution names of the open file set's solution tree, owned by the
// solution base: FALSE when it has no solution of that index. Without the
// solution base no name is known.
extern bool (*Hook_SolutionName_SolFile)(int32_t index, StringRef name);

// Saves the output state, then: notebook output, column width 3, the info
// flag group active (byte 7 of group 1: 0..3 -> groups 1..4). The marked
// switches are saved, not changed.
void PushState_ShowPulsedProcs(OutputState_ShowPulsedProcs& saved);
void PopState_ShowPulsedProcs(const OutputState_ShowPulsedProcs& saved);
// An empty line on the current output.
void WriteLn_ShowPulsedProcs();
// Writes the output line when it is not empty (the line stays); FALSE only
// when writing the file failed.
bool WriteToOutput_ShowPulsedProcs();
// Nothing unless the item is flagged. Notebook and file: the separator (not
// before the first column), blanks that right-align the value in the column
// width (2 fewer when quoted), the value (quoted when asked). Clipboard: the
// item's title, ":", a tab and the value. The line is written and cleared
// after an item whose line-feed flag is set, and always on the clipboard.
void FillupAndConcat_ShowPulsedProcs(int32_t item, ConstStringRef text, bool quote);
// The title line of a level: nothing with clipboard output or write FALSE;
// else the titles of the flagged items of the title list within first..last,
// quoted, in the columns and lines of their values, then the line is written.
void WriteTitles_ShowPulsedProcs(int32_t first, int32_t last, bool write);

// Flagged items only: the value formatted into text and appended as a column.
// Integers take the width their sign and digits and "NotebookDigits" give.
void DecodeInt_ShowPulsedProcs(int32_t item, int32_t value, StringRef text);
void DecodeReal_ShowPulsedProcs(int32_t item, double value, StringRef text);
// The number of children of a record.
void DecodeEntries_ShowPulsedProcs(int32_t item, void* record, StringRef text);
void DecodeSolValue_ShowPulsedProcs(int32_t item, TraceRecord* trace, bool internal, StringRef text);
// The solution's name quoted, or its index when it has none; only while the
// item is enabled.
void DecodeSolution_ShowPulsedProcs(int32_t item, TraceRecord* trace, bool internal, StringRef text);
// clock: the clock time with milliseconds; else the seconds since midnight.
void DecodeTime_ShowPulsedProcs(int32_t item, double time, StringRef text, bool clock);
void DecodeDate_ShowPulsedProcs(int32_t item, double time, StringRef text);
// The offset with "-temp" when the samples lie in the temporary file; the
// caller looks at the flag.
void DecodeFileOffset_ShowPulsedProcs(int32_t item, int32_t offset, bool inTemporaryFile, StringRef text);

// Formatting only.
// A real in the configuration's notation ("ScientUnits": scientific, else
// engineering) with "NotebookDigits" digits.
void DecodeUnformattedReal_ShowPulsedProcs(double value, StringRef text);
// "dd-Mon-yyyy".
void TimeToDate_ShowPulsedProcs(double time, StringRef text);
// The solution's name in the file set's solution tree, else the one the trace keeps.
void SolutionToText_ShowPulsedProcs(TraceRecord* trace, bool internal, StringRef text);
// The source and kind of a trace ("Adc3-Imon", "Leak_Swap", a lock-in name ...).
void DecodeDataKind_ShowPulsedProcs(TraceRecord* trace, StringRef text);
void DecodeYesNo_ShowPulsedProcs(bool value, StringRef text);
// The title of an item's parameter (the text of its title box, item + 1).
void ItemTitle_ShowPulsedProcs(int32_t item, StringRef text);
// The width GetDigits gives an integer: its sign and digits against "NotebookDigits".
int32_t IntegerWidth_ShowPulsedProcs(int32_t value);

// Installs the output where the amplifier-state page writes through it.
void InitModule_ShowPulsedProcs();
