#include "browser/ShowPulsedProcs.h"

#include <cstring>

#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

constexpr int32_t InfoColumnWidth = 3;
constexpr int32_t InfoGroupByte = 7;

StringRef Line() { return StringRef(Work_ExpBase); }

bool Flagged(int32_t byte) {
  return byte >= 0 && byte < FlagGroupBytes_ShowPulsed && FlagsPtr_ShowPulsedBase[byte] != 0;
}

void AppendBlanks(int32_t n) {
  for (int32_t i = 0; i < n; ++i) Concat_Strings(Line(), " ");
}

// The width an integer takes: its digits against "NotebookDigits".
int32_t GetDigits(int32_t n) {
  int32_t d = 1;
  if (n > 999999999) {
    d = 12;
  } else {
    for (int32_t limit = 9; n > limit && d < 9; limit = limit * 10 + 9) ++d;
  }
  const int32_t digits = Settings_Setup.NotebookDigits;
  if (d < digits - 4) return digits - 4;
  if (d < digits) return digits;
  return d;
}

OutputState_ShowPulsedProcs ClipSaved{};

void BeginClipOutput(BufferDescriptor* buffer) {
  PushState_ShowPulsedProcs(ClipSaved);
  // The copy writes with the window's flags, not with the info group.
  FlagsPtr_ShowPulsedBase = ClipSaved.flags;
  MinStringLength_ShowPulsedBase = ClipSaved.minStringLength;
  PasteBuffer_ShowPulsedBase = buffer;
  WriteToClip_ShowPulsedBase = true;
  State_StimBase.MarkedOnly = false;
}

void EndClipOutput() {
  PopState_ShowPulsedProcs(ClipSaved);
  PasteBuffer_ShowPulsedBase = nullptr;
}

}  // namespace

void PushState_ShowPulsedProcs(OutputState_ShowPulsedProcs& saved) {
  saved.flags = FlagsPtr_ShowPulsedBase;
  saved.minStringLength = MinStringLength_ShowPulsedBase;
  saved.writeToFile = WriteToFile_ShowPulsedBase;
  saved.writeToClip = WriteToClip_ShowPulsedBase;
  saved.markedOnly = State_StimBase.MarkedOnly;
  WriteToFile_ShowPulsedBase = false;
  WriteToClip_ShowPulsedBase = false;
  MinStringLength_ShowPulsedBase = InfoColumnWidth;
  const uint8_t group = WriteFlags_ShowPulsed[InfoGroupByte];
  FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsed + FlagGroupBytes_ShowPulsed * (group <= 3 ? group : 0);
}

void PopState_ShowPulsedProcs(const OutputState_ShowPulsedProcs& saved) {
  FlagsPtr_ShowPulsedBase = saved.flags;
  MinStringLength_ShowPulsedBase = saved.minStringLength;
  WriteToFile_ShowPulsedBase = saved.writeToFile;
  WriteToClip_ShowPulsedBase = saved.writeToClip;
  State_StimBase.MarkedOnly = saved.markedOnly;
}

void WriteLn_ShowPulsedProcs() {
  if (WriteToFile_ShowPulsedBase) {
    Work_ExpBase[0] = '\0';
    if (!WritingOK_ExpBase) return;
    int32_t count = 0;
    if (!WriteLine_IOBytes(IOHandle_ExpBase, count, Work_ExpBase)) WritingOK_ExpBase = false;
  } else if (WriteToClip_ShowPulsedBase) {
    if (PasteBuffer_ShowPulsedBase != nullptr) Append_BufferText(PasteBuffer_ShowPulsedBase, "");
  } else {
    WriteLn_TermIO();
  }
}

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

void ItemTitle_ShowPulsedProcs(int32_t item, StringRef text) {
  Clear_Strings(text);
  const DialogRecord& d = Dialog_ShowPulsed;
  if (d.isOpen && d.items != nullptr && item + 1 <= d.lastItem && d.items[item + 1] != nullptr) {
    Assign_Strings(text, d.items[item + 1]->text);
    return;
  }
  // The window does not hold the page's items: the page names its fields.
  FieldTitle_ShowAmplifier(item, text);
}

void FillupAndConcat_ShowPulsedProcs(int32_t item, ConstStringRef text, bool quote) {
  if (!Flagged(item)) return;
  if (WriteToClip_ShowPulsedBase) {
    char title[80];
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
  if (Flagged(item + 1) || WriteToClip_ShowPulsedBase) {
    WriteToOutput_ShowPulsedProcs();
    Work_ExpBase[0] = '\0';
  }
}

void WriteTitles_ShowPulsedProcs(int32_t first, int32_t last, bool write) {
  Work_ExpBase[0] = '\0';
  if (!write || WriteToClip_ShowPulsedBase) return;
  for (int32_t i = 0; i < TitleItems_ShowPulsedBase && TitleItemsList_ShowPulsedBase[i] >= 1; ++i) {
    const int32_t item = TitleItemsList_ShowPulsedBase[i];
    if (item < first || item > last) continue;
    char title[80];
    ItemTitle_ShowPulsedProcs(item, title);
    FillupAndConcat_ShowPulsedProcs(item, title, true);
  }
  WriteToOutput_ShowPulsedProcs();
  Work_ExpBase[0] = '\0';
}

void DecodeUnformattedReal_ShowPulsedProcs(double value, StringRef text) {
  Clear_Strings(text);
  const int32_t digits = Settings_Setup.NotebookDigits;
  if (Settings_Setup.ScientUnits)
    Scientific_Decode(value, text, digits);
  else
    Engineering_Decode(value, text, digits);
  TrimLeading_Strings(text, ' ');
}

void DecodeYesNo_ShowPulsedProcs(bool value, StringRef text) {
  if (value)
    Assign_Strings(text, "Yes");
  else
    Assign_Strings(text, "No");
}

void DecodeInt_ShowPulsedProcs(int32_t item, int32_t value, StringRef text) {
  if (!Flagged(item)) return;
  Clear_Strings(text);
  Integer_Decode(value, text, GetDigits(value));
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

void DecodeReal_ShowPulsedProcs(int32_t item, double value, StringRef text) {
  if (!Flagged(item)) return;
  DecodeUnformattedReal_ShowPulsedProcs(value, text);
  FillupAndConcat_ShowPulsedProcs(item, text, false);
}

void InitModule_ShowPulsedProcs() {
  Work_ExpBase[0] = '\0';
  Hook_FillupAndConcat_ShowPulsedProcs = FillupAndConcat_ShowPulsedProcs;
  Hook_WriteToOutput_ShowPulsedProcs = WriteToOutput_ShowPulsedProcs;
  Hook_WriteLn_ShowPulsedProcs = WriteLn_ShowPulsedProcs;
  Hook_ClearLine_ShowPulsedProcs = [] { Work_ExpBase[0] = '\0'; };
  Hook_DecodeUnformattedReal_ShowPulsedProcs = DecodeUnformattedReal_ShowPulsedProcs;
  Hook_Flagged_ShowPulsedProcs = Flagged;
  Hook_WriteToClip_ShowPulsedProcs = [] { return WriteToClip_ShowPulsedBase; };
  Hook_BeginClipOutput_ShowPulsedProcs = BeginClipOutput;
  Hook_EndClipOutput_ShowPulsedProcs = EndClipOutput;
  Hook_Dialog_ShowPulsed = &Dialog_ShowPulsed;
}
