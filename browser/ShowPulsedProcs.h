#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The text output of the parameter listings: one parameter appended to the
// output line as a column (notebook and file) or as a "Title:<tab>value"
// record (clipboard), lines written to where the output goes, and the saved
// output state around an info output or a clipboard copy.

// The output state PushState saves and PopState restores, in this order.
struct OutputState_ShowPulsedProcs {
  uint8_t* flags;
  int32_t minStringLength;
  bool writeToFile;
  bool writeToClip;
  bool markedOnly;
};

// Saves the output state, then: notebook output, column width 3, the info
// flag group active (byte 7 of group 1: 0..3 -> groups 1..4).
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
// Flagged items only: the integer (right-aligned in the width its digits and
// "NotebookDigits" give) or the real appended as a column.
void DecodeInt_ShowPulsedProcs(int32_t item, int32_t value, StringRef text);
void DecodeReal_ShowPulsedProcs(int32_t item, double value, StringRef text);
// A real in the configuration's notation ("ScientUnits": scientific, else
// engineering) with "NotebookDigits" digits.
void DecodeUnformattedReal_ShowPulsedProcs(double value, StringRef text);
void DecodeYesNo_ShowPulsedProcs(bool value, StringRef text);
// The title of an item's parameter (the text of the title box item + 1).
void ItemTitle_ShowPulsedProcs(int32_t item, StringRef text);

// Installs the output where the amplifier-state page writes through it.
void InitModule_ShowPulsedProcs();
