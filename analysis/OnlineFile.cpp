#include "analysis/OnlineFile.h"

#include <cmath>
#include <cstring>
#include <string>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/ParametricPlot.h"
#include "appenv/Alert.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "runtime/Bytes.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

int32_t FileSizes_OnlineFile[Levels_OnlineBase] = {RootFileSize_OnlineFile, MethodFileSize_OnlineFile,
                                                   FunctionFileSize_OnlineFile};
uint8_t LoadResult_OnlineFile = LoadFailed_OnlineFile;

namespace {

constexpr char TreeName[] = "Online";
constexpr int32_t GraphBlock = 152;
constexpr int32_t ScalingBlock = 40;
constexpr int32_t EntryBlock = 16;

int32_t RamSizes[Levels_OnlineBase] = {RootRamSize_OnlineBase, MethodRamSize_OnlineBase, FunctionRamSize_OnlineBase};
int32_t Counters[Levels_OnlineBase] = {};
// Of the file being read: its root's version and its number of real traces.
int32_t FileVersion = 0;
int32_t FileTraceLimit = MaxTraces_OnlineBase;
// The root of the tree being read: files before version 10 keep a graph's
// window in the graph's on switch, and the root's map takes it from there.
OnlineRootRecord* ReadingRoot = nullptr;
alignas(8) uint8_t Image[MethodFileSize_OnlineFile];
// The method being read, and for each of its stored graph entries that was
// active the number of functions it needs (0: none). Its functions follow it
// in the file: an entry is active again once they reach that number, so an
// entry that names a function the method does not have stays off.
MethodRecord* ReadingMethod = nullptr;
int16_t EntryNeeds[StoredGraphs_OnlineBase][EntryCount_OnlineBase] = {};

void IllegalLevel() { WriteAlertLine_TermIO("Fatal error: Illegal OnlineTree.Tree level!"); }

ConstStringRef Text(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

template <size_t N>
void TextField(uint32_t offset, char (&field)[N]) {
  ProcessPoly8_Bytes(offset, field, int32_t(N));
}

// ---- Kinds the file treats apart ----

bool HasSecondTrace(uint8_t kind) {
  return kind == 53 || kind == 66 || kind == 79 || kind == 103 || kind == 104;
}

// Kinds whose trace reference the file does not keep.
bool KeepsNoTrace(uint8_t kind) {
  return kind <= 3 || kind == 24 || (kind >= 27 && kind <= 38) || kind == 51 || kind == 52 ||
         (kind >= 60 && kind <= 65) || kind == 73 || kind == 74;
}

bool IsExtremumKind(uint8_t kind) {
  switch (kind) {
    case 7: case 8: case 9: case 14: case 53: case 75: case 76: case 103: case 104: return true;
    default: return false;
  }
}

// ---- Trace references ----

// The configuration's (kind, enumerator + 1) pair of a trace count; the trace
// buffers 33..36 are plain traces 32..35.
void TraceCountToEnumerator(int16_t traceCount, uint8_t& tcKind, int16_t& enumerator1) {
  if (traceCount >= 1 && traceCount <= MaxTraces_OnlineBase) {
    tcKind = Settings_Setup.TcKind[traceCount];
    enumerator1 = int16_t(Settings_Setup.TcEnumerator[traceCount] + 1);
  } else {
    tcKind = Plain_TcKind;
    enumerator1 = traceCount;
  }
}

// The trace count of a stored pair in the configuration's trace list; 0 when
// the list has no such trace.
int16_t TcKindToTraceCount(uint8_t tcKind, int16_t enumerator1) {
  if (enumerator1 < 1) return 0;
  const int32_t index = GetTraceIndex_DialogUt(tcKind, enumerator1 - 1, -1);
  return index >= 1 && index <= LastTraceBuffer_OnlineBase ? int16_t(index) : 0;
}

void AssignmentFailed(FunctionRecord& f, const char* operand) {
  FunctionName_OnlineFill(f);
  std::string line = " ## Error loading function \"";
  line.append(f.AutoName, size_t(Length_Strings(f.AutoName)));
  line += "\": ";
  line += operand;
  line += "\" assignment failed. ## ";
  WriteAlertLine_TermIO(Text(line));
}

// ---- Field conversion, either direction ----

void ProcessScalingRec(uint32_t at, ScalingRecord& s) {
  ProcessLReal_Bytes(at + 0, s.Min);
  ProcessLReal_Bytes(at + 8, s.Max);
  ProcessLReal_Bytes(at + 16, s.GridFactor);
  ProcessInt16_Bytes(at + 24, s.SpareInt);
  ProcessInt16_Bytes(at + 26, s.TicNr);
  ProcessByte_Bytes(at + 28, s.TicDir);
  ProcessByte_Bytes(at + 29, s.Level);
  ProcessByte_Bytes(at + 30, s.AxisType);
  ProcessByte_Bytes(at + 31, s.ScaleMode);
  ProcessBool_Bytes(at + 32, s.NoUnit);
  ProcessBool_Bytes(at + 34, s.ZeroLine);
  ProcessBool_Bytes(at + 35, s.Grid);
  ProcessBool_Bytes(at + 36, s.Nice);
  ProcessBool_Bytes(at + 37, s.Labels);
  ProcessBool_Bytes(at + 38, s.Centered);
  ProcessBool_Bytes(at + 39, s.IncludeZero);
}

void ProcessEntryRec(uint32_t at, EntryRecord& e) {
  ProcessInt16_Bytes(at + 0, e.XFunction);
  ProcessInt16_Bytes(at + 2, e.YFunction);
  ProcessInt16_Bytes(at + 4, e.MarkerSize);
  ProcessCard16_Bytes(at + 6, e.Color[0]);
  ProcessCard16_Bytes(at + 8, e.Color[1]);
  ProcessCard16_Bytes(at + 10, e.Color[2]);
  ProcessByte_Bytes(at + 12, e.MarkerKind);
  ProcessBool_Bytes(at + 13, e.Active);
  ProcessBool_Bytes(at + 14, e.Connect);
  ProcessBool_Bytes(at + 15, e.TraceColor);
}

void ProcessGraphRec(uint32_t at, GraphRecord& g) {
  ProcessBool_Bytes(at + 0, g.Active);
  ProcessBool_Bytes(at + 1, g.Overlay);
  ProcessByte_Bytes(at + 2, g.Wrap);
  ProcessBool_Bytes(at + 3, g.OverlaySweeps);
  ProcessByte_Bytes(at + 4, g.Normalize);
  ProcessBool_Bytes(at + 5, g.Sort);
  ProcessScalingRec(at + 8, g.XScaling);
  ProcessScalingRec(at + 48, g.YScaling);
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) ProcessEntryRec(at + 88 + uint32_t(EntryBlock * e), g.Entries[e]);
}

void ProcessRoot(OnlineRootRecord& r, uint8_t& maxTraces) {
  ProcessInt32_Bytes(0, r.Version);
  ProcessInt32_Bytes(4, r.TreeFlags);
  TextField(8, r.VersionText);
  ProcessByte_Bytes(41, maxTraces);
  ProcessBool_Bytes(42, r.GraphWindowSet);
  ProcessPoly8_Bytes(48, r.GraphWindow, StoredGraphs_OnlineBase);
}

void ProcessMethod(MethodRecord& m) {
  ProcessInt32_Bytes(0, m.TreeFlags);
  TextField(4, m.Name);
  ProcessBool_Bytes(36, m.SharedX[0]);
  ProcessBool_Bytes(37, m.SharedX[1]);
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g) {
    GraphRecord& graph = m.Graphs[g];
    ProcessGraphRec(uint32_t(40 + GraphBlock * g), graph);
    TextField(uint32_t(1872 + 32 * g), graph.Header);
    ProcessLReal_Bytes(uint32_t(2256 + 8 * g), graph.XScaling.FixedMin);
    ProcessLReal_Bytes(uint32_t(2352 + 8 * g), graph.XScaling.FixedMax);
    ProcessLReal_Bytes(uint32_t(2448 + 8 * g), graph.YScaling.FixedMin);
    ProcessLReal_Bytes(uint32_t(2544 + 8 * g), graph.YScaling.FixedMax);
  }
}

// The trace pairs travel apart from the record: they are the configuration's,
// not the function's.
struct TraceRefs {
  int16_t Enumerator1 = 0;
  uint8_t Kind = 0;
  uint8_t SecondKind = 0;
  bool NameValid = true;
};

void ProcessFunction(FunctionRecord& f, TraceRefs& refs) {
  ProcessInt32_Bytes(0, f.TreeFlags);
  TextField(4, f.Name);
  TextField(36, f.Unit);
  ProcessInt16_Bytes(44, f.LeftOperand);
  ProcessInt16_Bytes(46, f.RightOperand);
  ProcessLReal_Bytes(48, f.LeftBound);
  ProcessLReal_Bytes(56, f.RightBound);
  ProcessLReal_Bytes(64, f.Constant);
  ProcessInt32_Bytes(72, f.XSegmentOffset);
  ProcessInt32_Bytes(76, f.YSegmentOffset);
  ProcessInt16_Bytes(80, refs.Enumerator1);
  ProcessByte_Bytes(82, f.Kind);
  ProcessBool_Bytes(83, f.Notebook);
  ProcessBool_Bytes(84, f.NoFit);
  ProcessBool_Bytes(85, refs.NameValid);
  ProcessInt16_Bytes(86, f.TargetValue);
  ProcessByte_Bytes(88, f.CursorSource);
  ProcessByte_Bytes(89, refs.Kind);
  ProcessByte_Bytes(90, refs.SecondKind);
  ProcessByte_Bytes(91, f.CursorCopy);
  TextField(96, f.Equation);
  ProcessByte_Bytes(160, f.Baseline);
  ProcessByte_Bytes(161, f.SearchDir);
  ProcessInt16_Bytes(162, f.SourceValue);
  ProcessInt16_Bytes(164, f.CursorAnchor);
}

// ---- Bounds of what a file may hold ----

template <typename T>
void Bound(T& value, T last, T fallback) {
  if (value > last) value = fallback;
}

void BoundScaling(ScalingRecord& s) {
  Bound<uint8_t>(s.Level, AtMax_OnlineBase, AtMin_OnlineBase);
  Bound<uint8_t>(s.AxisType, Square_OnlineBase, Linear_OnlineBase);
  if (s.ScaleMode == 3 || s.ScaleMode > FixedLast_OnlineBase) s.ScaleMode = AutoSeries_OnlineBase;
}

void BoundMethod(MethodRecord& m) {
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g) {
    GraphRecord& graph = m.Graphs[g];
    Bound<uint8_t>(graph.Wrap, WrapNoWipe_OnlineBase, NoWrap_OnlineBase);
    Bound<uint8_t>(graph.Normalize, NormalizeMinMax_OnlineBase, NormalizeNone_OnlineBase);
    BoundScaling(graph.XScaling);
    BoundScaling(graph.YScaling);
    for (EntryRecord& e : graph.Entries) Bound<uint8_t>(e.MarkerKind, MarkerSquare_OnlineBase, MarkerDiamond_OnlineBase);
  }
}

bool InTraceRange(int32_t count) { return count >= 1 && count <= LastTraceBuffer_OnlineBase; }

void BoundFunction(FunctionRecord& f) {
  Bound<uint8_t>(f.Kind, 105, 7);
  Bound<uint8_t>(f.CursorSource, CursorsOfTrace_OnlineBase, CursorsOfSegment_OnlineBase);
  Bound<uint8_t>(f.Baseline, AutoBounds_OnlineBase, BaselineZero_OnlineBase);
  Bound<uint8_t>(f.SearchDir, NegativeCrossing_OnlineBase, BothCrossings_OnlineBase);
  if (f.TargetValue < 0 || f.TargetValue > 32) f.TargetValue = 0;
  if (f.SourceValue < 0 || f.SourceValue > 32) f.SourceValue = 0;
  if (!std::isfinite(f.LeftBound)) f.LeftBound = 0.0;
  if (!std::isfinite(f.RightBound)) f.RightBound = 1.0;
}

// ---- Reading ----

bool VersionCheck(int32_t version) {
  if (version >= 9 && version <= Version_OnlineBase) return true;
  if (version >= 1 && version <= 8) {
    // Files before version 9 laid their functions out in ways nothing here
    // converts; reading them as version 11 would give wrong functions.
    std::string text = "This is an older \"online\"-file version (v" + std::to_string(version) + ").";
    text += LF_Alert;
    text += "It cannot be loaded.";
    OK_Alert(Text(text));
    return false;
  }
  return LoadOtherVersion_Alert("an unknown", "online", version, false);
}

// A function of a layout before version 11.
void Version2x73_to_Version2x74(FunctionRecord& f) {
  const uint8_t kind = f.Kind;
  if (IsExtremumKind(kind)) {
    f.Baseline = f.LeftOperand <= 1 ? BaselineZero_OnlineBase : f.LeftOperand == 3 ? AutoBounds_OnlineBase
                                                                                   : BaselineCursors_OnlineBase;
  } else {
    f.Baseline = f.RightOperand > 0 ? BaselineCursors_OnlineBase : BaselineZero_OnlineBase;
  }
  if (kind == 13 || kind == 102 || kind == 105) f.RightOperand = 0;
  if (kind == 28 || kind == 77 || kind == 79 || kind == 98 || kind == 99) {
    f.SourceValue = f.TargetValue;
    f.TargetValue = 0;
  } else {
    f.SourceValue = 0;
  }
  if (IsExportable_ParametricPlot(&f)) {
    f.LeftBound = 0.0;
    f.RightBound = 1.0;
    f.CursorSource = kind == 50 || kind == 51 ? CursorsOfSegment_OnlineBase : CursorsOfTrace_OnlineBase;
  }
}

// The count a stored real carries (histogram bins, reversal averaging); a
// value no int16 holds leaves the count as it was.
void ConstantToCount(FunctionRecord& f) {
  if (f.Constant == 0.0) return;
  const double rounded = std::round(f.Constant);
  if (std::isfinite(rounded) && rounded >= -32768.0 && rounded <= 32767.0) f.LeftOperand = int16_t(rounded);
  f.Constant = 0.0;
}

void RepairFunction(FunctionRecord& f, const TraceRefs& refs) {
  BoundFunction(f);
  // The analysed trace.
  if (KeepsNoTrace(f.Kind)) {
    f.TraceCount = 1;
  } else {
    f.TraceCount = TcKindToTraceCount(refs.Kind, refs.Enumerator1);
    if (f.TraceCount == 0) {
      f.TraceCount = InTraceRange(refs.Enumerator1) ? refs.Enumerator1 : int16_t(1);
      AssignmentFailed(f, "Trace");
    }
  }
  // The second trace.
  if (HasSecondTrace(f.Kind) && f.RightOperand > 0) {
    const int16_t stored = f.RightOperand;
    f.RightOperand = TcKindToTraceCount(refs.SecondKind, stored);
    if (f.RightOperand == 0) {
      f.RightOperand = InTraceRange(stored) ? stored : int16_t(0);
      AssignmentFailed(f, "RightOperand");
    }
  }
  // Trace buffers keep their place after the real traces of a smaller list.
  if (FileTraceLimit != MaxTraces_OnlineBase && f.TraceCount > FileTraceLimit)
    f.TraceCount = int16_t(f.TraceCount - FileTraceLimit + MaxTraces_OnlineBase);
  if (!InTraceRange(f.TraceCount)) f.TraceCount = 1;
  // A user name the writer did not vouch for.
  if (!refs.NameValid) Clear_Strings(f.Name);
  // Kind 69 is no longer offered.
  if (f.Kind == 69) {
    f.Kind = 10;
    f.CursorSource = CursorsOfTrace_OnlineBase;
    f.XSegmentOffset = 0;
    f.YSegmentOffset = 0;
  }
  // A count once stored as a real.
  if (f.Kind == 51 || f.Kind == 66) ConstantToCount(f);
  if (FileVersion < Version_OnlineBase) Version2x73_to_Version2x74(f);
  FunctionName_OnlineFill(f);
}

// A file up to version 9: the on switch of a graph held its window (0 none,
// 1 or 2); a graph that the root's map puts in no window takes that one.
void TakeOldWindows(const MethodRecord& m) {
  if (ReadingRoot == nullptr) return;
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g) {
    uint8_t window = 0;
    ProcessByte_Bytes(uint32_t(40 + GraphBlock * g), window);
    if (ReadingRoot->GraphWindow[g] == NoWindow_OnlineBase && (window == Window1_OnlineBase || window == Window2_OnlineBase))
      ReadingRoot->GraphWindow[g] = window;
  }
  (void)m;
}

// An entry needs the higher of its two functions; a number below 1 stands
// for the first.
int16_t FunctionsNeeded(const EntryRecord& e) {
  int16_t need = 1;
  if (e.XFunction > need) need = e.XFunction;
  if (e.YFunction > need) need = e.YFunction;
  return need;
}

void HoldEntries(MethodRecord& m) {
  ReadingMethod = &m;
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g)
    for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
      EntryRecord& entry = m.Graphs[g].Entries[e];
      EntryNeeds[g][e] = entry.Active ? FunctionsNeeded(entry) : int16_t(0);
      entry.Active = false;
    }
}

// The method being read has its count-th function now.
void ReleaseEntries(int32_t count) {
  if (ReadingMethod == nullptr) return;
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g)
    for (int32_t e = 0; e < EntryCount_OnlineBase; ++e)
      if (EntryNeeds[g][e] == count) ReadingMethod->Graphs[g].Entries[e].Active = true;
}

void ReadRoot(OnlineRootRecord& r) {
  uint8_t maxTraces = 0;
  ProcessRoot(r, maxTraces);
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g) Bound<uint8_t>(r.GraphWindow[g], Window2_OnlineBase, NoWindow_OnlineBase);
  FileVersion = r.Version;
  FileTraceLimit = maxTraces == 0 ? 16 : maxTraces > MaxTraces_OnlineBase ? MaxTraces_OnlineBase : maxTraces;
}

// ---- Writing ----

// Graphs 12..15 have no place in the file; storing one that is in use says so.
void WarnUnstoredGraphs(const MethodRecord& m) {
  const auto* root = static_cast<const OnlineRootRecord*>(GetParent_Tree(const_cast<MethodRecord*>(&m)));
  std::string graphs;
  for (int32_t g = StoredGraphs_OnlineBase; g < GraphCount_OnlineBase; ++g) {
    const bool mapped = root != nullptr && root->GraphWindow[g] != NoWindow_OnlineBase;
    if (!m.Graphs[g].Active && !mapped) continue;
    if (!graphs.empty()) graphs += ", ";
    graphs += std::to_string(g);
  }
  if (graphs.empty()) return;
  std::string line = " ## Method \"";
  line.append(m.Name, size_t(Length_Strings(m.Name)));
  line += "\": graph";
  line += graphs.find(',') == std::string::npos ? " " : "s ";
  line += graphs + " not stored in the \".onl\"-file ## ";
  WriteAlertLine_TermIO(Text(line));
}

}  // namespace

void InitModule_OnlineFile() {
  FileSizes_OnlineFile[0] = RootFileSize_OnlineFile;
  FileSizes_OnlineFile[1] = MethodFileSize_OnlineFile;
  FileSizes_OnlineFile[2] = FunctionFileSize_OnlineFile;
  RamSizes[0] = RootRamSize_OnlineBase;
  RamSizes[1] = MethodRamSize_OnlineBase;
  RamSizes[2] = FunctionRamSize_OnlineBase;
  for (int32_t& c : Counters) c = 0;
  FileTraceLimit = MaxTraces_OnlineBase;
  FileVersion = 0;
  ReadingRoot = nullptr;
  ReadingMethod = nullptr;
}

bool FileToRam_OnlineFile(void* record, int32_t level, int32_t /*storedSize*/, bool swapped) {
  if (level < 0 || level >= Levels_OnlineBase) {
    LoadResult_OnlineFile = LoadFailed_OnlineFile;
    IllegalLevel();
    return false;
  }
  const int32_t fileSize = FileSizes_OnlineFile[level];
  std::memset(Image, 0, sizeof Image);
  std::memcpy(Image, record, size_t(fileSize));
  std::memset(record, 0, size_t(RamSizes[level]));
  LoadResult_OnlineFile = swapped ? LoadedSwapped_OnlineFile : LoadedNative_OnlineFile;
  InitProcs_Bytes(Image, swapped ? 1 : 0);
  for (int32_t deeper = level + 1; deeper < Levels_OnlineBase; ++deeper) Counters[deeper] = 0;
  ++Counters[level];
  switch (level) {
    case RootLevel_OnlineBase: {
      int32_t version = 0;
      ProcessInt32_Bytes(0, version);
      if (!VersionCheck(version)) {
        LoadResult_OnlineFile = LoadFailed_OnlineFile;
        return false;
      }
      // The question may have run other conversions.
      InitProcs_Bytes(Image, swapped ? 1 : 0);
      ReadRoot(*static_cast<OnlineRootRecord*>(record));
      ReadingRoot = static_cast<OnlineRootRecord*>(record);
      ReadingMethod = nullptr;
      break;
    }
    case MethodLevel_OnlineBase: {
      auto& m = *static_cast<MethodRecord*>(record);
      ProcessMethod(m);
      BoundMethod(m);
      if (FileVersion <= 9) TakeOldWindows(m);
      m.Expanded = false;
      // The file has no graphs 12..15: their windows start from the empty records.
      for (int32_t g = StoredGraphs_OnlineBase; g < GraphCount_OnlineBase; ++g) InitGraphProperties_OnlineGraphs(&m, g);
      HoldEntries(m);
      break;
    }
    default: {
      auto& f = *static_cast<FunctionRecord*>(record);
      TraceRefs refs;
      ProcessFunction(f, refs);
      RepairFunction(f, refs);
      ReleaseEntries(Counters[level]);
      break;
    }
  }
  // A file before the current version was converted (unless it was swapped,
  // which the result says first).
  if (FileVersion < Version_OnlineBase && !swapped) LoadResult_OnlineFile = LoadedConverted_OnlineFile;
  if (!ProcessCRC_TreeTools(ConstStringRef(TreeName), Counters, level, CheckOffsets_OnlineFile[level], fileSize,
                            Image, false, swapped)) {
    WriteAlertLine_TermIO("Loading Analysis Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_OnlineFile(void* record, int32_t level, void*& image) {
  if (level < 0 || level >= Levels_OnlineBase) {
    IllegalLevel();
    return false;
  }
  const int32_t fileSize = FileSizes_OnlineFile[level];
  std::memset(Image, 0, sizeof Image);
  image = Image;
  InitProcs_Bytes(Image, 2);
  for (int32_t deeper = level + 1; deeper < Levels_OnlineBase; ++deeper) Counters[deeper] = 0;
  ++Counters[level];
  switch (level) {
    case RootLevel_OnlineBase: {
      auto& r = *static_cast<OnlineRootRecord*>(record);
      r.Version = Version_OnlineBase;
      Assign_Strings(r.VersionText, ConstStringRef(TextVersion_StimBase));
      uint8_t maxTraces = MaxTraces_OnlineBase;
      ProcessRoot(r, maxTraces);
      break;
    }
    case MethodLevel_OnlineBase: {
      auto& m = *static_cast<MethodRecord*>(record);
      WarnUnstoredGraphs(m);
      ProcessMethod(m);
      break;
    }
    default: {
      auto& f = *static_cast<FunctionRecord*>(record);
      TraceRefs refs;
      TraceCountToEnumerator(f.TraceCount, refs.Kind, refs.Enumerator1);
      const int16_t rightOperand = f.RightOperand;
      if (HasSecondTrace(f.Kind) && f.RightOperand > 0) {
        int16_t second = 0;
        TraceCountToEnumerator(f.RightOperand, refs.SecondKind, second);
        f.RightOperand = second;
      }
      ProcessFunction(f, refs);
      f.RightOperand = rightOperand;
      break;
    }
  }
  return ProcessCRC_TreeTools(ConstStringRef(TreeName), Counters, level, CheckOffsets_OnlineFile[level], fileSize,
                              Image, true, false);
}

void RecordInit_OnlineFile(void*, int32_t) {}

void ReportSwapped_OnlineFile() { WriteLine_TermIO(" \".onl\"-file swapped. "); }

void ReportConverted_OnlineFile() { WriteLine_TermIO(" \".onl\"-file converted. "); }
