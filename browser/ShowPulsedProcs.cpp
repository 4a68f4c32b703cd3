/*
 * Formats the Parameters window's listing of data-tree records into the shared line buffer
 * Work_ExpBase and sends each finished line to the export file, a paste buffer or the terminal, as
 * chosen by the WriteToFile and WriteToClip switches. Each Decode procedure turns a value into
 * text and passes it to FillupAndConcat, which adds the field only when its byte in the active
 * flag group is set, pads or labels it, and flushes the line. PushState and PopState save and
 * restore the output switches, marked-only state and flag group around a listing. BeginClipOutput
 * and EndClipOutput bracket a copy to a paste buffer, and InitModule publishes these procedures
 * through hooks.
 */
#include "browser/ShowPulsedProcs.h"

#include <cstring>

#include "analysis/OnlineFit.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedFill.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Minimum field width set by PushState; FillupAndConcat pads shorter fields to it.
constexpr int32_t InfoColumnWidth = 3;
constexpr int32_t TextCapacity = 80;
// The source kinds of a trace and the channel numbers of the computed ones.
constexpr uint8_t AdcSource = 1, DigWordSource = 2, DigBitSource = 3, VirtualSource = 4;

// Every field is appended to this one shared buffer; an empty buffer means nothing is pending.
StringRef Line() { return StringRef(Work_ExpBase); }

// Item numbers index the active flag group; an index outside the group counts as unflagged rather
// than being read.
bool Flagged(int32_t byte) {
  return byte >= 0 && byte < FlagGroupBytes_ShowPulsedBase && FlagsPtr_ShowPulsedBase[byte] != 0;
}

void AppendBlanks(int32_t n) {
  for (int32_t i = 0; i < n; ++i) Concat_Strings(Line(), " ");
}

void ClearLine() { Work_ExpBase[0] = '\0'; }

// The single save slot shared by BeginClipOutput and EndClipOutput, so each Begin must be matched
// by an End before the next Begin.
OutputState_ShowPulsedProcs ClipSaved{};

// PushState switches to the info group's flags and width, so the window's own flags and width are
// taken back from the saved state afterwards. Marked-only filtering is turned off so the copy
// covers the whole target.
void BeginClipOutput(BufferDescriptor* buffer) {
  PushState_ShowPulsedProcs(ClipSaved);
  // The copy writes with the window's flags, not with the info group.
  FlagsPtr_ShowPulsedBase = ClipSaved.flags;
  MinStringLength_ShowPulsedBase = ClipSaved.minStringLength;
  PasteBuffer_ShowPulsedBase = buffer;
  WriteToClip_ShowPulsedBase = true;
  State_StimBase.MarkedOnly = false;
  State_StimBase.SweepMarksIgnored = false;
}

// Restores everything BeginClipOutput changed; the paste buffer is dropped so later clip writes go
// nowhere.
void EndClipOutput() {
  PopState_ShowPulsedProcs(ClipSaved);
  PasteBuffer_ShowPulsedBase = nullptr;
}

// Default naming hook: reporting no name makes SolutionToText fall back to the name stored in the
// trace.
bool NoSolutionName(int32_t, StringRef) { return false; }

// An item of the window that is defined and disabled.
bool Disabled(int32_t item) {
  const DialogRecord& d = Dialog_ShowPulsed;
  if (!d.isOpen || d.items == nullptr || item < 1 || item > d.lastItem || d.items[item] == nullptr) return false;
  return !d.items[item]->isEnabled;
}

void AppendNumber(StringRef text, int32_t n) { Integer_Decode(n, text, 0); }

}  // namespace

bool (*Hook_SolutionName_SolFile)(int32_t index, StringRef name) = NoSolutionName;

// Worked example: -42 has magnitude 42, giving 2 digits plus 1 for the sign, so d is 3. With
// NotebookDigits 8, 3 < 4 returns 4; a 6-digit value returns 8; a 9-digit value keeps 9. The int64
// magnitude keeps the negation of the most negative int32 from overflowing.
int32_t IntegerWidth_ShowPulsedProcs(int32_t value) {
  // The magnitude's digits, and one more for the sign: a negative number
  // never gets a column too narrow for it.
  const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  int32_t d = 1;
  if (magnitude > 999999999) {
    // Above nine digits a fixed width of 12 is used, which covers the ten digits of any int32 plus
    // a sign.
    d = 12;
  } else {
    for (int64_t limit = 9; magnitude > limit; limit = limit * 10 + 9) ++d;
  }
  if (value < 0) ++d;
  const int32_t digits = Settings_Setup.NotebookDigits;
  if (d < digits - 4) return digits - 4;
  if (d < digits) return digits;
  return d;
}

// After saving the six values, output is reset to the terminal with the narrow info column width.
void PushState_ShowPulsedProcs(OutputState_ShowPulsedProcs& saved) {
  saved.flags = FlagsPtr_ShowPulsedBase;
  saved.minStringLength = MinStringLength_ShowPulsedBase;
  saved.writeToFile = WriteToFile_ShowPulsedBase;
  saved.writeToClip = WriteToClip_ShowPulsedBase;
  saved.markedOnly = State_StimBase.MarkedOnly;
  saved.markedDescend = State_StimBase.SweepMarksIgnored;
  WriteToFile_ShowPulsedBase = false;
  WriteToClip_ShowPulsedBase = false;
  MinStringLength_ShowPulsedBase = InfoColumnWidth;
  // The info group's byte holds the index of the selected flag group; group 2, for example, starts
  // at offset 2 * FlagGroupBytes.
  const uint8_t group = WriteFlags_ShowPulsedBase[InfoGroup_ShowPulsedBase];
  // A stored group beyond the four selects the first.
  FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsedBase + FlagGroupBytes_ShowPulsedBase * (group <= 3 ? group : 0);
}

void PopState_ShowPulsedProcs(const OutputState_ShowPulsedProcs& saved) {
  FlagsPtr_ShowPulsedBase = saved.flags;
  MinStringLength_ShowPulsedBase = saved.minStringLength;
  WriteToFile_ShowPulsedBase = saved.writeToFile;
  WriteToClip_ShowPulsedBase = saved.writeToClip;
  State_StimBase.MarkedOnly = saved.markedOnly;
  State_StimBase.SweepMarksIgnored = saved.markedDescend;
}

// File output takes precedence over clip output; clip output with no paste buffer drops the empty
// line.
void WriteLn_ShowPulsedProcs() {
  if (WriteToFile_ShowPulsedBase) {
    AddEmptyLine_ExpASCII();
  } else if (WriteToClip_ShowPulsedBase) {
    if (PasteBuffer_ShowPulsedBase != nullptr) Append_BufferText(PasteBuffer_ShowPulsedBase, "");
  } else {
    WriteLn_TermIO();
  }
}

// An empty line is not written and counts as success. The buffer is not cleared here, so callers
// clear it after flushing. Only file output can report failure.
bool WriteToOutput_ShowPulsedProcs() {
  if (Work_ExpBase[0] == '\0') return true;
  if (WriteToFile_ShowPulsedBase) {
    AddWork_ExpASCII();
    return WritingOK_ExpBase;
  }
  if (WriteToClip_ShowPulsedBase) {
    if (PasteBuffer_ShowPulsedBase != nullptr) Append_BufferText(PasteBuffer_ShowPulsedBase, Work_ExpBase);
    return true;
  }
  WriteLine_TermIO(Work_ExpBase);
  return true;
}

// A parameter's title box is the item after its value item, so the window's text of item+1 is the
// title while the window holds that item.
void ItemTitle_ShowPulsedProcs(int32_t item, StringRef text) {
  Clear_Strings(text);
  const DialogRecord& d = Dialog_ShowPulsed;
  if (d.isOpen && d.items != nullptr && item + 1 <= d.lastItem && d.items[item + 1] != nullptr) {
    Assign_Strings(text, d.items[item + 1]->text);
    return;
  }
  // The window does not hold the item: its title is the one the layout gives.
  ParamTitle_ShowPulsedFill(item, text);
}

// Clip output writes "title:<tab>value" and flushes after every field. Other output separates
// fields with the setup's separator and right-aligns each one to MinStringLength, counting the
// quotes. For example, with width 3, "7" gets two blanks, while the quoted "ab" gets none because
// 3-2-2 is negative.
void FillupAndConcat_ShowPulsedProcs(int32_t item, ConstStringRef text, bool quote) {
  if (!Flagged(item)) return;
  if (WriteToClip_ShowPulsedBase) {
    char title[TextCapacity];
    ItemTitle_ShowPulsedProcs(item, title);
    Concat_Strings(Line(), title);
    Concat_Strings(Line(), ":\t");
  } else {
    if (Work_ExpBase[0] != '\0')
      Concat_Strings(Line(), ConstStringRef(Settings_Setup.ASCIISeparator,
                                            int32_t(sizeof Settings_Setup.ASCIISeparator) - 1));
    AppendBlanks(MinStringLength_ShowPulsedBase - Length_Strings(text) - (quote ? 2 : 0));
  }
  if (quote) Concat_Strings(Line(), "\"");
  Concat_Strings(Line(), text);
  if (quote) Concat_Strings(Line(), "\"");
  // A set flag byte at item+1 ends the line after this field.
  if (Flagged(item + 1) || WriteToClip_ShowPulsedBase) {
    WriteToOutput_ShowPulsedProcs();
    ClearLine();
  }
}

// Titles go through FillupAndConcat, so the heading skips the same unflagged items and breaks at
// the same flags as the value rows. The list ends at its first entry below 1. Clip output writes
// no heading because each of its fields carries its own title.
void WriteTitles_ShowPulsedProcs(int32_t first, int32_t last, bool write) {
  ClearLine();
  if (!write || WriteToClip_ShowPulsedBase) return;
  for (int32_t i = 0; i < TitleItems_ShowPulsedBase && TitleItemsList_ShowPulsedBase[i] >= 1; ++i) {
    const int32_t item = TitleItemsList_ShowPulsedBase[i];
    if (item < first || item > last) continue;
    char title[TextCapacity];
    ItemTitle_ShowPulsedProcs(item, title);
    FillupAndConcat_ShowPulsedProcs(item, title, true);
  }
  WriteToOutput_ShowPulsedProcs();
  ClearLine();
}

// Leading blanks are trimmed so that padding comes only from FillupAndConcat.
void DecodeUnformattedReal_ShowPulsedProcs(double value, StringRef text) {
  Clear_Strings(text);
  const int32_t digits = Settings_Setup.NotebookDigits;
  if (Settings_Setup.ScientUnits)
    Scientific_Decode(value, text, digits);
  else
    Engineering_Decode(value, text, digits);
  TrimLeading_Strings(text, ' ');
}

void DecodeYesNo_ShowPulsedProcs(bool value, StringRef text) { Assign_Strings(text, value ? ConstStringRef("Yes") : ConstStringRef("No")); }

void TimeToDate_ShowPulsedProcs(double time, StringRef text) {
  char date[TextCapacity] = "";
  ToAltDate_RealTime(time, date, false, false);
  // Keeps only the first 11 characters of the date text.
  date[11] = '\0';
  Assign_Strings(text, date);
}

// When the item is unflagged, text is left untouched.
void DecodeInt_ShowPulsedProcs(int32_t item, int32_t value, StringRef text) {
  if (!Flagged(item)) return;
  Clear_Strings(text);
  Integer_Decode(value, text, IntegerWidth_ShowPulsedProcs(value));
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

void DecodeReal_ShowPulsedProcs(int32_t item, double value, StringRef text) {
  if (!Flagged(item)) return;
  DecodeUnformattedReal_ShowPulsedProcs(value, text);
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

void DecodeEntries_ShowPulsedProcs(int32_t item, void* record, StringRef text) {
  DecodeInt_ShowPulsedProcs(item, Entries_Tree(record), text);
}

// With clock set the value is shown as a time of day; otherwise as a fixed number with 3 decimals,
// trimmed.
void DecodeTime_ShowPulsedProcs(int32_t item, double time, StringRef text, bool clock) {
  if (!Flagged(item)) return;
  Clear_Strings(text);
  if (clock) {
    ToTime_RealTime(time, text, true);
  } else {
    Fixed_Decode(time, text, 12, 3);
    TrimLeading_Strings(text, ' ');
  }
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

void DecodeDate_ShowPulsedProcs(int32_t item, double time, StringRef text) {
  if (!Flagged(item)) return;
  TimeToDate_ShowPulsedProcs(time, text);
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

// There is no flag check before decoding here; FillupAndConcat still drops the field when the item
// is unflagged.
void DecodeFileOffset_ShowPulsedProcs(int32_t item, int32_t offset, bool inTemporaryFile, StringRef text) {
  Clear_Strings(text);
  Integer_Decode(offset, text, IntegerWidth_ShowPulsedProcs(offset));
  if (inTemporaryFile) Concat_Strings(text, "-temp");
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

// The installed hook is asked first for a name; only when it returns false is the trace's stored
// name used, limited to the array's size minus one.
void SolutionToText_ShowPulsedProcs(TraceRecord* trace, bool internal, StringRef text) {
  Clear_Strings(text);
  if (trace == nullptr) return;
  const int32_t index = internal ? trace->InternalSolution : trace->ExternalSolution;
  if (Hook_SolutionName_SolFile(index, text)) return;
  const char* stored = internal ? trace->InternalSolutionName : trace->ExternalSolutionName;
  Assign_Strings(text, ConstStringRef(stored, int32_t(sizeof trace->InternalSolutionName) - 1));
}

// Fields of disabled items are skipped. A solution without a name is written as its number
// instead.
void DecodeSolution_ShowPulsedProcs(int32_t item, TraceRecord* trace, bool internal, StringRef text) {
  if (!Flagged(item) || Disabled(item) || trace == nullptr) return;
  SolutionToText_ShowPulsedProcs(trace, internal, text);
  if (Length_Strings(text) > 0) {
    FillupAndConcat_ShowPulsedProcs(item, text, QuoteString_ShowPulsedBase);
    return;
  }
  DecodeInt_ShowPulsedProcs(item, internal ? trace->InternalSolution : trace->ExternalSolution, text);
}

void DecodeSolValue_ShowPulsedProcs(int32_t item, TraceRecord* trace, bool internal, StringRef text) {
  if (trace == nullptr) return;
  DecodeReal_ShowPulsedProcs(item, SolutionToValue_OnlineFit(trace, internal), text);
}

// Recorded traces are named by source kind, with monitor suffixes (-Emon instead of -Vmon in the
// potentiostat program kind) and Param-X/Y suffixes. Computed traces are named by TcKind or by the
// channel ranges of virtual sources; a virtual channel 22 whose TcKind matches neither lock-in nor
// chirp still falls into the chirp branch. The swap suffix is added in every case.
void DecodeDataKind_ShowPulsedProcs(TraceRecord* trace, StringRef text) {
  Clear_Strings(text);
  if (trace == nullptr) return;
  const uint16_t kind = trace->DataKind;
  const int32_t channel = trace->SourceNumber;
  if ((kind & ComputedTrace_Pulsed) == 0) {
    if ((kind & LeakTrace_Pulsed) == 0) {
      switch (trace->SourceKind) {
        case AdcSource:
          Assign_Strings(text, "Adc");
          AppendNumber(text, channel);
          break;
        case DigWordSource: Assign_Strings(text, "DigWord"); break;
        case DigBitSource:
          Assign_Strings(text, "Dig");
          AppendNumber(text, channel);
          break;
        case VirtualSource:
          Assign_Strings(text, "Virtual");
          if (channel != 0) AppendNumber(text, channel);
          break;
        default: Assign_Strings(text, "???"); break;
      }
      if ((kind & CurrentMonitor_Pulsed) != 0) Concat_Strings(text, "-Imon");
      if ((kind & VoltageMonitor_Pulsed) != 0)
        Concat_Strings(text, ProgramKind_StimBase == KindPotentiostat_StimBase ? "-Emon" : "-Vmon");
    } else {
      Assign_Strings(text, "Leak");
    }
    if (IsParametricXTrace_Display(trace))
      Concat_Strings(text, "_Param-X");
    else if (IsParametricYTrace_Display(trace))
      Concat_Strings(text, "_Param-Y");
  } else {
    const bool computed = trace->SourceKind == VirtualSource;
    if (trace->TcKind == LockIn_TcKind || (computed && channel >= 1 && channel <= 14)) {
      Hook_GetName_LockIn(channel, text);
    } else if (trace->TcKind == Chirp_TcKind || (computed && channel >= 21 && channel <= 28)) {
      Hook_GetName_Chirp(channel, text);
    } else if (trace->TcKind == Imaging_TcKind) {
      // Imaging traces pass their channel offset by 20 to the photometry naming hook.
      Hook_GetName_Photometry(channel - 20, text);
    } else if (trace->TcKind == ScanningProbe_TcKind) {
      Assign_Strings(text, "SECM");
    } else if (IsParametricXTrace_Display(trace)) {
      Assign_Strings(text, "Parametric-X");
    } else if (IsParametricYTrace_Display(trace)) {
      Assign_Strings(text, "Parametric-Y");
    } else {
      Assign_Strings(text, "Virtual");
    }
  }
  if (SwapTrace_DataFile(trace)) Concat_Strings(text, "_Swap");
}

// Clears the pending line and installs this module's procedures and the window record into the
// hooks used by the other listing sources.
void InitModule_ShowPulsedProcs() {
  ClearLine();
  Hook_FillupAndConcat_ShowPulsedProcs = FillupAndConcat_ShowPulsedProcs;
  Hook_WriteToOutput_ShowPulsedProcs = WriteToOutput_ShowPulsedProcs;
  Hook_WriteLn_ShowPulsedProcs = WriteLn_ShowPulsedProcs;
  Hook_ClearLine_ShowPulsedProcs = ClearLine;
  Hook_DecodeUnformattedReal_ShowPulsedProcs = DecodeUnformattedReal_ShowPulsedProcs;
  Hook_Flagged_ShowPulsedProcs = Flagged;
  Hook_WriteToClip_ShowPulsedProcs = [] { return WriteToClip_ShowPulsedBase; };
  Hook_BeginClipOutput_ShowPulsedProcs = BeginClipOutput;
  Hook_EndClipOutput_ShowPulsedProcs = EndClipOutput;
  Hook_Dialog_ShowPulsed = &Dialog_ShowPulsed;
}
