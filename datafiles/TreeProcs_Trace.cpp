// The Replay menu's import and export of the selected trace: ASCII text,
// raw 4-byte reals and Igor binary waves in both directions, and the
// stimulus template file out. An import that does not give every sample
// stores nothing; an export replaces its file only once it is complete.
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TempBuffer.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/VectorUt.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/IgorBinary.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// The last chosen import path, kept between calls; DefaultName fills it only while it is empty.
char ImportFileName_TreeProcs[256] = "";
// The same for exports, shared by all four export kinds.
char ExportFileName_TreeProcs[256] = "";

namespace {

using Path = char[256];

// The longest line read from an ASCII import; longer text is cut at this length.
constexpr int32_t LineLength = 225;
// A current monitor trace is written in the units the pulse generator's
// file template expects.
constexpr double TemplateFactor = 999999999.9999996;

// Interactive calls show a modal alert; others write a line to the terminal.
void Report(ConstStringRef text, bool interactive) {
  if (interactive)
    OK_Alert(text);
  else
    WriteAlertLine_TermIO(text);
}

// Default for Hook_LastTrace_Display, which does nothing.
void NoRedraw() {}

void ForgetSlot(int32_t displayIndex) {
  // Indexes outside the slot array are ignored; otherwise the slot forgets its cached trace and
  // its first point is set to -1.
  if (displayIndex < 0 || displayIndex >= DisplaySlotCount_StimBase) return;
  State_StimBase.Displays[displayIndex].SlotTrace = nullptr;
  State_StimBase.Displays[displayIndex].SlotFirst = -1;
}

// Without a display there are no time limits: the whole trace.
bool WholeTrace(void*, void* sweep, TraceRecord* trace, float*& data, int32_t& first, int32_t& count) {
  first = 0;
  count = 0;
  data = nullptr;
  // A display index outside the slot array falls back to slot 0.
  const int32_t slot = trace->DisplayIndex >= 0 && trace->DisplayIndex < DisplaySlotCount_StimBase ? trace->DisplayIndex : 0;
  // A trace without points, or one that fails to load, gives no data; otherwise the whole trace is
  // loaded from point 0, so first stays 0.
  if (trace->DataPoints < 1 || !LoadTempTrace_DataFile(sweep, trace, slot, data, trace->DataPoints, 0, true, true))
    return false;
  // count is the number of points actually loaded, which may be below DataPoints.
  count = trace->LoadedPoints;
  return count > 0;
}

// The trace's new samples in temporary area 1.
bool TempArea(TraceRecord* trace, float*& area) {
  void* block = nullptr;
  int32_t bytes = 0;
  bool hadIt = false;
  if (!Get_TempBuffer(trace, 0, block, bytes, hadIt)) return false;
  // Each sample takes 4 bytes, and the product is formed in 64 bits so a large count cannot
  // overflow. Example: 100000 points need 400000 bytes.
  if (int64_t(trace->DataPoints) * 4 > bytes) {
    WriteAlertLine_TermIO("Number of data cannot be > Max. Sample Points!");
    return false;
  }
  area = static_cast<float*>(block);
  return true;
}

bool OpenForReading(ConstStringRef path, ByteFile& file, bool interactive) {
  // The open starts from an empty record with reference -1.
  file = ByteFile{};
  file.reference = -1;
  if (Open_IOBytes(path, nullptr, ModeRead_IOBase | ModeShared_IOBase, file)) return true;
  IOError_DataFile("Error opening file", interactive);
  return false;
}

// The samples become the trace's as a new copy in the raw data file. A
// store that fails leaves the record as it was: it names the old samples.
bool StoreImportedTrace(TraceRecord* trace, float* samples) {
  // A full copy of the record allows a rollback.
  const TraceRecord before = *trace;
  trace->SampleBuffer = samples;
  trace->SampleHeap = nullptr;
  // For the store, the record names all the imported samples, with no heap and an unknown Y range.
  trace->BufferBytes = trace->DataPoints * 4;
  trace->LoadedPoints = trace->DataPoints;
  trace->FirstLoaded = 0;
  trace->YRangeValid = false;
  // Stored values are scaled by the amplifier's factor, as a load reads them.
  Hook_GetDataFactor_Amplifier(trace);
  // The Y range is computed again from the new samples before the store.
  GetTraceYrange_DataFile(trace, samples, trace->DataPoints);
  const bool stored = StoreTrace_DataFile(trace, 0, true, true);
  if (!stored) {
    *trace = before;
  } else {
    // The trace's own buffer still holds the old samples.
    trace->SampleBuffer = before.SampleBuffer;
    trace->SampleHeap = before.SampleHeap;
    trace->BufferBytes = before.BufferBytes;
    trace->FirstLoaded = before.FirstLoaded;
    // LoadedPoints of 0 means nothing in the old buffer counts as loaded.
    trace->LoadedPoints = 0;
  }
  // The display slot is flushed after both success and failure.
  Hook_FlushTrace_Display(trace->DisplayIndex);
  return stored;
}

void DefaultName(StringRef name, ConstStringRef base) {
  // A name already set is kept.
  if (name.Chars[0] != '\0') return;
  const TreeHandle& h = State_StimBase.Trees;
  // The base goes into the data file's folder unless that path is hidden; then the name is the
  // base alone.
  if (!IsHidden_FileIO(h.FilePath, true)) ExtractPath_IOBase(h.FilePath, name);
  Concat_Strings(name, base);
}

// Writes the bytes as the whole new content of the file.
bool SaveWhole(ConstStringRef path, const void* bytes, int32_t count) {
  // written goes in as the count and comes back as the bytes written; a short write counts as a
  // failure.
  int32_t written = count;
  if (SaveFile_IOBytes(path, nullptr, written, bytes) && written == count) return true;
  const int32_t code = GetError_IOFiles();
  // A missing file or folder is reported as an open error, anything else as a write error.
  IOError_Alert(code == FileNotFound_IOBase || code == NotAFolder_IOBase ? ConstStringRef("Error opening file")
                                                                         : ConstStringRef("Error writing file"));
  return false;
}

bool ExportASCII(ConstStringRef path, const float* data, int32_t count) {
  char lineEnd[4] = "";
  int32_t endLength = 0;
  // The line end follows the line-end setting.
  LineEndMode_To_LineEndChars_IOBase(lineEnd, endLength);
  std::string text;
  text.reserve(size_t(count) * 16);
  for (int32_t i = 0; i < count; ++i) {
    char field[32] = "";
    // One sample per line, in scientific notation.
    Scientific_Decode(data[i], field, 14);
    text += field;
    text.append(lineEnd, size_t(endLength));
  }
  return SaveWhole(path, text.data(), int32_t(text.size()));
}

bool ExportReals(ConstStringRef path, const float* data, int32_t count, double factor) {
  // A factor of 1 writes the samples unchanged. Any other factor scales them into the shared
  // scratch vector first, which must hold count * 4 bytes.
  if (factor != 1.0) {
    if (State_StimBase.ScratchVector == nullptr || int64_t(count) * 4 > State_StimBase.ScratchSize) {
      WriteAlertLine_TermIO("Error: Trace too long for scratch vector.");
      return false;
    }
    if (!ConvertFormat_VectorUt(Real32_VectorUt, Real32_VectorUt, data, State_StimBase.ScratchVector, count, factor,
                                0.0, true))
      return false;
    data = static_cast<const float*>(State_StimBase.ScratchVector);
  }
  // The reals are written as they lie in memory, with no header.
  return SaveWhole(path, data, count * 4);
}

bool ChooseFile(StringRef name, ConstStringRef prompt, ConstStringRef extension, bool existing) {
  Path chosen = "";
  // The dialog works on a copy, so name changes only when a file is confirmed.
  Assign_Strings(chosen, name);
  // existing asks for a file that exists (import) rather than a new one (export).
  if (!SelectFile_FileIO(chosen, prompt, extension, existing ? 1 : 0, 0)) return false;
  Assign_Strings(name, chosen);
  return true;
}

}  // namespace

// Each hook starts with a plain default; display and export code can replace them.
void (*Hook_LastTrace_Display)() = NoRedraw;
void (*Hook_FlushTrace_Display)(int32_t displayIndex) = ForgetSlot;
bool (*Hook_GetDataOffsets_ExpASCII)(void* series, void* sweep, TraceRecord* trace, float*& data, int32_t& first,
                                     int32_t& count) = WholeTrace;

bool ImportTraceFromASCIIFile_TreeProcs(ConstStringRef path, TraceRecord* trace, bool interactive) {
  float* area = nullptr;
  ByteFile file{};
  // Checks in order: a trace given, a temporary area large enough, the file opened. Each can fail
  // before anything is read.
  if (trace == nullptr || !TempArea(trace, area) || !OpenForReading(path, file, interactive)) return false;
  bool ok = true;
  // One line per sample; lines after the trace's DataPoints are not read.
  for (int32_t i = 0; ok && i < trace->DataPoints; ++i) {
    char line[LineLength + 1] = "";
    int32_t count = LineLength;
    // count goes in as the buffer length and comes back as the length read.
    if (!ReadLine_IOBytes(file, count, line)) {
      // End of file before every sample is read is reported as too short; other errors as read
      // errors.
      if (GetError_IOFiles() == EndOfFile_IOBase)
        Report("File has fewer points than Trace", interactive);
      else
        IOError_DataFile("Error reading file", interactive);
      ok = false;
      break;
    }
    // The read length is clamped to 0 to LineLength before the line is terminated.
    line[count < 0 ? 0 : (count > LineLength ? LineLength : count)] = '\0';
    double value = 0.0;
    // A result of zero or more is taken as a failed conversion; the reported line numbers count
    // from 1.
    if (Engineering_Encode(ConstStringRef(line), value) >= 0) {
      char text[64] = "Conversion error in line ";
      Integer_Decode(i + 1, text, 0);
      Report(text, interactive);
      ok = false;
      break;
    }
    area[i] = float(value);
  }
  // Closed on every path after a successful open, before any store.
  Close_IOBytes(file);
  return ok && StoreImportedTrace(trace, area);
}

bool ImportTraceFromBinaryFile_TreeProcs(ConstStringRef path, TraceRecord* trace, bool interactive) {
  float* area = nullptr;
  ByteFile file{};
  if (trace == nullptr || !TempArea(trace, area) || !OpenForReading(path, file, interactive)) return false;
  // Exactly DataPoints 4-byte reals are read straight into the area.
  const int32_t want = trace->DataPoints * 4;
  int32_t count = want;
  bool ok = true;
  // End of file is no error by itself, since the short count then reports too few points; a trace
  // of zero points reads nothing.
  if (want > 0 && !Read_IOBytes(file, count, area) && GetError_IOFiles() != EndOfFile_IOBase) {
    IOError_DataFile("Error reading file", interactive);
    ok = false;
  } else if (count < want) {
    Report("File has fewer points than Trace", interactive);
    ok = false;
  }
  Close_IOBytes(file);
  return ok && StoreImportedTrace(trace, area);
}

bool ImportTraceFromWave_TreeProcs(ConstStringRef path, TraceRecord* trace, bool interactive) {
  float* area = nullptr;
  ByteFile file{};
  if (trace == nullptr || !TempArea(trace, area) || !OpenForReading(path, file, interactive)) return false;
  int32_t points = 0;
  // The reader is asked for at most DataPoints 4-byte reals; points receives how many it gave.
  const int32_t result = ReadIgorData_IgorBinary(file, area, Real32Kind_IgorBinary, trace->DataPoints, points);
  Close_IOBytes(file);
  // 0 is success, -1 to -4 name format and parameter problems, and any other result is a read
  // error; every failure stores nothing.
  switch (result) {
    case 0:
      if (points < trace->DataPoints) {
        Report("Wave has fewer points than Trace", interactive);
        return false;
      }
      return StoreImportedTrace(trace, area);
    case -1: OK_Alert("This IGOR-wave has an unknown format"); return false;
    case -2: OK_Alert("This IGOR-wave has an unknown data format"); return false;
    case -3: {
      char text[80] = "This IGOR-wave is not of type ";
      Concat_Strings(text, "4-byte real (float)");
      Report(text, interactive);
      return false;
    }
    case -4: OK_Alert("Parameter error reading IGOR-wave"); return false;
    default: IOError_DataFile("Error reading wave", interactive); return false;
  }
}

void ImportTrace_TreeProcs(int32_t kind) {
  TreeHandle& h = State_StimBase.Trees;
  if (!h.DataFile.open) {
    OK_Alert("No open data file!");
    return;
  }
  // Import needs a writable file; export does not.
  if (!h.ReadWrite) {
    OK_Alert("File is read-only!");
    return;
  }
  auto* trace = reinterpret_cast<TraceRecord*>(h.Trace);
  if (h.Level != 4 || trace == nullptr) {
    OK_Alert("The selection in the Replay window is not a Trace!");
    return;
  }
  // Traces longer than the maximum sample points are refused before any file dialog.
  if (trace->DataPoints > State_StimBase.MaxSamplePoints) {
    OK_Alert("Number of data cannot be > Max. Sample Points!");
    return;
  }
  if (kind < 1 || kind > 3) {
    WriteAlertLine_TermIO("unknown import format");
    return;
  }
  // The last import name is offered, or "trace" in the data file's folder.
  DefaultName(ImportFileName_TreeProcs, "trace");
  Path name = "";
  Assign_Strings(name, ImportFileName_TreeProcs);
  switch (kind) {
    case 1:
      if (!ChooseFile(name, "ASCII-Trace file", ".asc", true)) return;
      break;
    case 2:
      if (!ChooseFile(name, "binary Trace file", ".bin", true)) return;
      break;
    default: {
      char extension[8] = "";
      AppendWaveExtension_IgorBinary(extension, false);
      if (!ChooseFile(name, "IGOR-wave", extension, true)) return;
      break;
    }
  }
  // Remembered only once a file is chosen; a cancelled dialog leaves it unchanged.
  Assign_Strings(ImportFileName_TreeProcs, name);
  switch (kind) {
    // The result is not checked here, because each import reports its own failures.
    case 1: ImportTraceFromASCIIFile_TreeProcs(name, trace, true); break;
    case 2: ImportTraceFromBinaryFile_TreeProcs(name, trace, true); break;
    default: ImportTraceFromWave_TreeProcs(name, trace, true); break;
  }
  // With file flushing set, the trace is rewritten to the file after the import attempt, whatever
  // its result.
  if (Settings_Setup.FileFlush != 0) ReplaceTrace_FileIO(trace);
  Hook_Erase_Display(true, true);
  Hook_LastTrace_Display();
}

void ExportTrace_TreeProcs(int32_t kind) {
  TreeHandle& h = State_StimBase.Trees;
  if (!h.DataFile.open) {
    OK_Alert("No open data file!");
    return;
  }
  auto* trace = reinterpret_cast<TraceRecord*>(h.Trace);
  if (h.Level != 4 || trace == nullptr) {
    OK_Alert("The selection in the Replay window is not a Trace!");
    return;
  }
  float* data = nullptr;
  int32_t first = 0;
  int32_t count = 0;
  // The hook gives the samples and the window, first up to first + count, to export; the default
  // is the whole trace from 0.
  if (!Hook_GetDataOffsets_ExpASCII(h.Series, h.Sweep, trace, data, first, count) || data == nullptr || count < 1) {
    OK_Alert("There are no data to export");
    return;
  }
  const float* part = data + first;
  // Kinds 1 to 4 are ASCII, raw reals, Igor wave and template; the kind is checked after the data
  // are fetched.
  if (kind < 1 || kind > 4) {
    WriteAlertLine_TermIO("unknown export format");
    return;
  }
  Path name = "";
  switch (kind) {
    case 1:
      DefaultName(ExportFileName_TreeProcs, "trace");
      Assign_Strings(name, ExportFileName_TreeProcs);
      if (!ChooseFile(name, "ASCII Trace file", ".asc", false)) return;
      Assign_Strings(ExportFileName_TreeProcs, name);
      ExportASCII(name, part, count);
      break;
    case 2:
      DefaultName(ExportFileName_TreeProcs, "trace");
      Assign_Strings(name, ExportFileName_TreeProcs);
      if (!ChooseFile(name, "binary Trace file", ".bin", false)) return;
      Assign_Strings(ExportFileName_TreeProcs, name);
      ExportReals(name, part, count, 1.0);
      break;
    case 3: {
      // Wave exports default to "wave" rather than "trace".
      DefaultName(ExportFileName_TreeProcs, "wave");
      Assign_Strings(name, ExportFileName_TreeProcs);
      char extension[8] = "";
      AppendWaveExtension_IgorBinary(extension, false);
      if (!ChooseFile(name, "IGOR-wave", extension, false)) return;
      Assign_Strings(ExportFileName_TreeProcs, name);
      Path waveName = "";
      // The wave inside the file is named after the file.
      ExtractNameFromPath_IOBase(name, waveName);
      CheckWaveName_IgorBinary(waveName);
      // The wave carries the trace's X interval and its X and Y units.
      if (!WriteWave_IgorBinary(part, count, Real32Kind_IgorBinary, Real32Kind_IgorBinary, false, false,
                                trace->XInterval, trace->XUnit, trace->YUnit, waveName, name, false))
        IOError_Alert("Error writing file");
      break;
    }
    default: {
      DefaultName(ExportFileName_TreeProcs, "trace");
      Assign_Strings(name, ExportFileName_TreeProcs);
      if (!ChooseFile(name, "Template file", ".tpl", false)) return;
      Assign_Strings(ExportFileName_TreeProcs, name);
      // Only a current-monitor trace, in the patch-clamp or analysis program kinds, is scaled by
      // TemplateFactor; all others are written as plain reals, as in kind 2.
      const bool scaled = (ProgramKind_StimBase == KindPatchClamp_StimBase ||
                           ProgramKind_StimBase == KindAnalysis_StimBase) &&
                          (trace->DataKind & CurrentMonitor_Pulsed) != 0;
      ExportReals(name, part, count, scaled ? TemplateFactor : 1.0);
      break;
    }
  }
}
