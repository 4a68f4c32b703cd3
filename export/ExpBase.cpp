/*
 * Holds the state every export shares and the helpers around it: error reporting, the start time
 * of traces, the whole-file save of the export file, and the check that a chosen path is not a
 * file of the open data set. OpenTarget_ExpBase and CloseTarget_ExpBase share TempPath and
 * TargetPath, so each export opens before writing through IOHandle_ExpBase and closes once at its
 * end. InitModule_ExpBase puts every value back to its initial state.
 */
#include "export/ExpBase.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "appenv/Alert.h"
#include "datafiles/Pulsed.h"
#include "export/Export.h"
#include "platform/sys/SysFiles.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

char Work_ExpBase[WorkLength_ExpBase] = {};
bool WritingOK_ExpBase = true;
char FileName_ExpBase[256] = {};
ByteFile IOHandle_ExpBase{-1, nullptr, 0, false};
char FileBody_ExpBase[FileBodyCapacity_ExpBase] = {};
int32_t FileBodyLength_ExpBase = 0;
char Username_ExpBase[80] = {};
int32_t NotebookCount_ExpBase = 0;
int32_t WindowCounter_ExpBase = 0;
char Error_ExpBase[1024] = {};
bool AutoOverwrite_ExpBase = false;
bool Exporting_ExpBase = false;
int32_t TargetLevel_ExpBase = 0;
char IgorPath_ExpBase[32] = {};
bool UseGBLoad_ExpBase = false;
bool NewSeries_ExpBase = true;
bool OldAsyncUpdates_ExpBase = true;
double StartTime_ExpBase = 0.0;
int32_t LeftOutCount_ExpBase = 0;
char LeftOut_ExpBase[256] = {};

namespace {

// The temporary file of the export being written, and the name it takes.
char TempPath[1024] = {};
char TargetPath[256] = {};

// The floor keeps the result in [0, 86400) even for negative times: 90000 gives 3600, and -100
// gives 86300.
double SecondsSinceMidnight(double t) { return t - std::floor(t / 86400.0) * 86400.0; }

// Links are resolved on the disk, whose names are UTF-8: a program path
// taken as it stands would miss every folder named beyond ASCII, and a link
// there to a file of the set would pass for another file. The result is in
// the system's form, for comparing only.
std::string Canonical(const std::string& path) {
  const std::string os = OSPath_SysFiles(path.c_str());
  std::error_code error;
  const std::filesystem::path p = std::filesystem::weakly_canonical(os, error);
  // When resolving fails, the system path is compared as it stands, so the check still runs.
  return error ? os : p.string();
}

}  // namespace

void ErrorMessage_ExpBase(ConstStringRef message, bool withFileError, bool withAlert) {
  Assign_Strings(Error_ExpBase, message);
  if (withFileError) {
    char text[81];
    text[0] = '\0';
    Message_IOFiles(GetError_IOFiles(), text);
    Concat_Strings(Error_ExpBase, ": ");
    Concat_Strings(Error_ExpBase, text);
  }
  WriteAlertLine_TermIO(Error_ExpBase);
  // The notebook line is always written; the alert is added only when dialogs are allowed.
  if (withAlert && DialogsAllowed_ExpBase()) OK_Alert(Error_ExpBase);
}

bool DialogsAllowed_ExpBase() { return State_StimBase.Interactive && FileQuestion_Export; }

bool HasMarkedChildren_ExpBase(void* record) {
  if (record == nullptr) return false;
  // A marked record answers at once, without visiting its children; children are numbered 1 to
  // Entries_Tree.
  if (GetMark_Tree(record)) return true;
  for (int32_t n = 1; n <= Entries_Tree(record); ++n)
    if (HasMarkedChildren_ExpBase(Get_Tree(record, n))) return true;
  return false;
}

double TraceTime_ExpBase(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (series == nullptr || sweep == nullptr || trace == nullptr) return 0.0;
  double time = 0.0;
  // With case 1, a sweep at 10:00:05 in a series begun at 10:00:00 gives 5 s. Case 3 measures from
  // the first sweep exported: StartTime_ExpBase is 0 after init, so the first call sets it. Other
  // settings give 0, with no XStart added.
  switch (Settings_Setup.ExportTime) {
    case 1:
      time = SecondsSinceMidnight(sweep->Time) - SecondsSinceMidnight(series->Time);
      break;
    case 2:
      time = SecondsSinceMidnight(sweep->Timer);
      break;
    case 3:
      if (!(StartTime_ExpBase > 0.0)) StartTime_ExpBase = sweep->Time;
      time = SecondsSinceMidnight(sweep->Time) - SecondsSinceMidnight(StartTime_ExpBase);
      break;
    default:
      return 0.0;
  }
  // XStart is added only when XStartUsed is false.
  if (!trace->XStartUsed) time += trace->XStart;
  return time;
}

bool OpenTarget_ExpBase(ConstStringRef path) {
  Assign_Strings(TargetPath, path);
  int16_t reference = -1;
  // One character of TempPath is kept back for the terminator; an empty TempPath means there is no
  // temporary to rename or delete.
  Result_IOBase = CreateTemporary_SysFiles(TargetPath, TempPath, int32_t(sizeof TempPath) - 1, reference);
  if (Result_IOBase != NoErr_SysFiles) {
    TempPath[0] = '\0';
    return false;
  }
  IOHandle_ExpBase = ByteFile{reference, nullptr, uint16_t(ModeRead_IOBase | ModeWrite_IOBase), true};
  return true;
}

bool CloseTarget_ExpBase(bool keep) {
  if (!IOHandle_ExpBase.open) return false;
  // The file is flushed only when it may be kept; otherwise the result starts as no error.
  int16_t result = keep && WritingOK_ExpBase ? Flush_SysFiles(IOHandle_ExpBase.reference) : int16_t(NoErr_SysFiles);
  // A close failure is recorded only when there was no earlier error, so the first error is the
  // one kept.
  if (!Close_IOBytes(IOHandle_ExpBase) && result == NoErr_SysFiles) result = Result_IOBase;
  bool replaced = false;
  // The temporary replaces the target only when it is kept, every write succeeded, flush and close
  // succeeded, and a temporary exists.
  if (keep && WritingOK_ExpBase && result == NoErr_SysFiles && TempPath[0] != '\0') {
    result = ReplaceFile_SysFiles(TempPath, TargetPath);
    replaced = result == NoErr_SysFiles;
    Result_IOBase = result;
  }
  if (!replaced) {
    if (TempPath[0] != '\0') Delete_SysFiles(TempPath);
    WriteString_TermIO("Export file not written, left as it was: ");
    WriteString_TermIO(TargetPath);
    WriteLn_TermIO();
  }
  // Cleared so that a later close cannot rename or delete this temporary again.
  TempPath[0] = '\0';
  return replaced;
}

bool BelongsToDataSet_ExpBase(ConstStringRef path) {
  const TreeHandle& h = State_StimBase.Trees;
  // Without an open data file, no path counts as one of its files.
  if (!h.DataFile.open || h.FilePath[0] == '\0') return false;
  const std::string target = Canonical(std::string(path.Chars, size_t(Length_Strings(path))));
  const std::string data = Canonical(h.FilePath);
  if (target == data) return true;
  if (h.TempFilePath[0] != '\0' && target == Canonical(h.TempFilePath)) return true;
  // Siblings with the data file's stem count as its files: for data "/x/a.dat" the stem is "/x/a",
  // so "/x/a.pul" matches.
  const std::filesystem::path stem = std::filesystem::path(data).replace_extension();
  for (const char* extension : {".dat", ".pul", ".pgf", ".amp", ".sol", ".onl", ".mrk", ".mth"})
    if (target == stem.string() + extension) return true;
  return false;
}

void InitModule_ExpBase() {
  Work_ExpBase[0] = '\0';
  WritingOK_ExpBase = true;
  FileName_ExpBase[0] = '\0';
  IOHandle_ExpBase = ByteFile{-1, nullptr, 0, false};
  FileBody_ExpBase[0] = '\0';
  FileBodyLength_ExpBase = 0;
  Username_ExpBase[0] = '\0';
  NotebookCount_ExpBase = 0;
  WindowCounter_ExpBase = 0;
  Error_ExpBase[0] = '\0';
  AutoOverwrite_ExpBase = false;
  Exporting_ExpBase = false;
  TargetLevel_ExpBase = 0;
  IgorPath_ExpBase[0] = '\0';
  UseGBLoad_ExpBase = false;
  NewSeries_ExpBase = true;
  OldAsyncUpdates_ExpBase = true;
  StartTime_ExpBase = 0.0;
  LeftOutCount_ExpBase = 0;
  LeftOut_ExpBase[0] = '\0';
  TempPath[0] = '\0';
  TargetPath[0] = '\0';
}
