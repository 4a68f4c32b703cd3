/*
 * Converts each record of the five-level data tree between its in-memory struct and its ".pul"
 * file image, in either byte order. Both directions go through TempBuffer: InitProcs_Bytes binds
 * the Process*_Bytes converters to it, and one field list per level (Root, Group, Series, Sweep,
 * Trace) serves reading and writing alike. Series records also carry lock-in, amplifier-state and
 * scan blocks, which go through replaceable hooks, and the sweep and trace records of older files
 * yield markers. Each converted record ends with Check over its image. InitModule_PulsedFile fills
 * the size tables that the other calls read.
 */
#include "datafiles/PulsedFile.h"

#include <cstdio>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "datafiles/TreeTools.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/Tree.h"

// File image size per level, filled by InitModule_PulsedFile and handed to Define_Tree; the reader
// always copies this many bytes.
int32_t FileSizes_PulsedFile[Levels_Pulsed] = {};
// Starts as failed; only FileToRam_PulsedFile moves it to a loaded value.
uint8_t LoadResult_PulsedFile = LoadFailed_PulsedFile;
// Appended to by KeepMarker in load order; only the first OldMarkerCount_PulsedFile entries are
// meaningful.
OldMarker_PulsedFile OldMarkers_PulsedFile[MaxOldMarkers_PulsedFile];
int32_t OldMarkerCount_PulsedFile = 0;

namespace {

void CopyIn(void* block, uint8_t* file, int32_t size) { std::memcpy(block, file, size_t(size)); }

// The amplifier layer lays its two state records out field by field.
static_assert(2 * sizeof(ZentoState) <= size_t(AmplifierStateRamSize_Pulsed));
// The series record reserves AmplifierStateSize_Pulsed bytes for the block the amplifier layer
// writes, and the bound test in FileToRam_PulsedFile relies on both sizes agreeing.
static_assert(StateBlockSize_Amplifier == AmplifierStateSize_Pulsed);
void FileToState(void* block, uint8_t* file, bool swapped) {
  FileToState_Amplifier(file, static_cast<ZentoState*>(block), swapped);
}
// The byte-order flag is ignored here; RamToFile_PulsedFile always passes false.
void StateToFile(void* block, uint8_t* file, bool) {
  StateToFile_Amplifier(static_cast<const ZentoState*>(block), file);
}
// The scan block is copied raw, so on a byte-swapped file its bytes arrive unswapped.
void FileToScan(void* block, uint8_t* file, bool) { CopyIn(block, file, ScanParamsSize_Pulsed); }
void ScanToFile(void* block, uint8_t* file, bool) { std::memcpy(file, block, ScanParamsSize_Pulsed); }
// Without the lock-in layer its block goes as bytes.
void LockInBytes(void* block, uint32_t fileOffset) { ProcessPoly8_Bytes(fileOffset, block, LockInParamsSize_Pulsed); }

// Default marker hook: it appends until MaxOldMarkers_PulsedFile (4096) are held, refuses the
// 4097th with a message, and leaves the count unchanged on refusal.
bool KeepMarker(int32_t kind, int32_t trace, double time, ConstStringRef text, char (&message)[256]) {
  if (OldMarkerCount_PulsedFile >= MaxOldMarkers_PulsedFile) {
    std::snprintf(message, sizeof message, "Too many markers!");
    return false;
  }
  OldMarker_PulsedFile& m = OldMarkers_PulsedFile[OldMarkerCount_PulsedFile++];
  m.kind = kind;
  m.trace = trace;
  m.time = time;
  Assign_Strings(m.text, text);
  return true;
}

// Records read per level since the last record one level up. FileToRam_PulsedFile clears the
// deeper entries and increments its own, and Check hands the array to the CRC routine.
int32_t Levels[Levels_Pulsed] = {};
// In-memory size per level: RamSizes_Pulsed where positive, else the file size. The record is
// cleared to this size before conversion writes into it.
int32_t MemSizes[Levels_Pulsed] = {};
// One file-record image, as large as the largest file record.
alignas(8) uint8_t TempBuffer[SeriesFileSize_PulsedFile];
// Name passed to the CRC routine; InitModule_PulsedFile restores it.
char TextDescriptor[32] = "Pulsed";

void IllegalLevel() { WriteAlertLine_TermIO("Fatal error: Illegal Pulsed.Tree level!"); }

// A text of the file fills at most its field; one that fills it has no NUL,
// which the string operations bound by the field.
template <size_t N>
void Text(uint32_t offset, char (&field)[N]) {
  ProcessPoly8_Bytes(offset, field, int32_t(N));
}

// Each descriptor takes 40 bytes, a 32-byte name followed by its unit at +32. The four descriptors
// from 152 end at 311, so Method starts at 312.
void Descr(uint32_t offset, ParamDescr* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    Text(offset + uint32_t(40 * i), d[i].Name);
    Text(offset + uint32_t(40 * i + 32), d[i].Unit);
  }
}

// Offsets are byte positions in the file image. The check field at 532 lies between MaxSamples and
// RootFlags and is left to Check.
void Root(DataRootRecord& r) {
  ProcessInt32_Bytes(0, r.Version);
  ProcessInt32_Bytes(4, r.Mark);
  Text(8, r.VersionName);
  Text(40, r.AuxText);
  Text(120, r.RootText);
  ProcessLReal_Bytes(520, r.StartTime);
  ProcessInt32_Bytes(528, r.MaxSamples);
  ProcessSet16_Bytes(536, r.RootFlags);
  ProcessPoly16_Bytes(544, r.TcEnumerator, TcEntries_Pulsed - 1);
  ProcessPoly8_Bytes(608, r.TcKind, TcEntries_Pulsed - 1);
}

void Group(GroupRecord& r) {
  ProcessInt32_Bytes(0, r.Mark);
  Text(4, r.Label);
  Text(36, r.Text);
  ProcessInt32_Bytes(116, r.ExperimentNumber);
  ProcessInt32_Bytes(120, r.GroupCount);
  ProcessLReal_Bytes(128, r.MatrixWidth);
  ProcessLReal_Bytes(136, r.MatrixHeight);
}

// The fixed fields; the three blocks are the caller's.
void Series(SeriesRecord& r) {
  ProcessInt32_Bytes(0, r.Mark);
  Text(4, r.Label);
  Text(36, r.Comment);
  ProcessInt32_Bytes(116, r.SeriesCount);
  ProcessInt32_Bytes(120, r.NumberSweeps);
  ProcessInt32_Bytes(124, r.AmplStateOffset);
  ProcessInt32_Bytes(128, r.AmplStateSeries);
  ProcessInt32_Bytes(132, r.MethodTag);
  ProcessLReal_Bytes(136, r.Time);
  ProcessLReal_Bytes(144, r.PageWidth);
  Descr(152, r.UserParamDescr, 4);
  Text(312, r.Method);
  ProcessPoly64_Bytes(344, r.AuxParams, 4);
  Text(872, r.UserName);
  Descr(952, r.AuxParamDescr, 4);
  ProcessPoly64_Bytes(1120, r.AuxParams + 4, 4);
  Descr(1152, r.AuxParamDescr + 4, 4);
}

// Bytes 120..151 hold the four old sweep markers, which OldMarkers reads instead of this function;
// the check field is at 156.
void Sweep(SweepRecord& r) {
  ProcessInt32_Bytes(0, r.Mark);
  Text(4, r.Label);
  ProcessInt32_Bytes(36, r.SweepAuxInt);
  ProcessInt32_Bytes(40, r.StimCount);
  ProcessInt32_Bytes(44, r.SweepCount);
  ProcessLReal_Bytes(48, r.Time);
  ProcessLReal_Bytes(56, r.Timer);
  ProcessLReal_Bytes(64, r.User1);
  ProcessLReal_Bytes(72, r.User2);
  ProcessLReal_Bytes(80, r.PipettePressure);
  ProcessLReal_Bytes(88, r.RmsNoise);
  ProcessLReal_Bytes(96, r.Temperature);
  ProcessInt32_Bytes(104, r.OldInternalSolution);
  ProcessInt32_Bytes(108, r.OldExternalSolution);
  ProcessSet16_Bytes(112, r.DigitalIn);
  ProcessSet16_Bytes(114, r.SweepFlags);
  ProcessSet16_Bytes(116, r.DigitalOut);
  ProcessPoly64_Bytes(160, r.DAHolding, 16);
}

// Bytes 304..383 hold the ten old trace markers. The aux reals lie in the file in index order 0,
// 1, 3, 2, with the checksum between 3 and 2.
void Trace(TraceRecord& r) {
  ProcessInt32_Bytes(0, r.Mark);
  Text(4, r.Label);
  ProcessInt32_Bytes(36, r.TraceCount);
  ProcessInt32_Bytes(40, r.FileOffset);
  ProcessInt32_Bytes(44, r.DataPoints);
  ProcessInt32_Bytes(48, r.InternalSolution);
  ProcessInt32_Bytes(52, r.AverageCount);
  ProcessInt32_Bytes(56, r.LeakCount);
  ProcessInt32_Bytes(60, r.LeakTraces);
  ProcessSet16_Bytes(64, r.DataKind);
  ProcessBool_Bytes(66, r.XStartUsed);
  ProcessByte_Bytes(67, r.TcKind);
  ProcessByte_Bytes(68, r.RecordingMode);
  ProcessChar_Bytes(69, r.AmplIndex);
  ProcessByte_Bytes(70, r.DataFormat);
  ProcessByte_Bytes(71, r.TraceAuxByte);
  ProcessLReal_Bytes(72, r.DataScaler);
  ProcessLReal_Bytes(80, r.TimeOffset);
  ProcessLReal_Bytes(88, r.ZeroOffset);
  Text(96, r.YUnit);
  ProcessLReal_Bytes(104, r.XInterval);
  ProcessLReal_Bytes(112, r.XStart);
  Text(120, r.XUnit);
  ProcessLReal_Bytes(128, r.YRange);
  ProcessLReal_Bytes(136, r.YOffset);
  ProcessLReal_Bytes(144, r.Bandwidth);
  ProcessLReal_Bytes(152, r.PipetteResistance);
  ProcessLReal_Bytes(160, r.CellPotential);
  ProcessLReal_Bytes(168, r.SealResistance);
  ProcessLReal_Bytes(176, r.CSlow);
  ProcessLReal_Bytes(184, r.GSeries);
  ProcessLReal_Bytes(192, r.RsValue);
  ProcessLReal_Bytes(200, r.GLeak);
  ProcessLReal_Bytes(208, r.MConductance);
  ProcessInt32_Bytes(216, r.DAChannel);
  ProcessBool_Bytes(220, r.YRangeValid);
  ProcessByte_Bytes(221, r.SourceKind);
  ProcessInt16_Bytes(222, r.SourceNumber);
  ProcessLReal_Bytes(224, r.YMin);
  ProcessLReal_Bytes(232, r.YMax);
  ProcessInt32_Bytes(240, r.ADChannel);
  ProcessInt32_Bytes(244, r.ExternalSolution);
  ProcessLReal_Bytes(248, r.TraceAuxReals[0]);
  ProcessLReal_Bytes(256, r.TraceAuxReals[1]);
  ProcessLReal_Bytes(264, r.TraceAuxReals[3]);
  ProcessCard32_Bytes(272, r.DataChecksum);
  ProcessLReal_Bytes(280, r.TraceAuxReals[2]);
  ProcessInt32_Bytes(288, r.TraceAuxInt2);
  ProcessInt32_Bytes(292, r.InterleaveSize);
  ProcessInt32_Bytes(296, r.InterleaveSkip);
  ProcessInt32_Bytes(300, r.TraceAuxInt3);
  ProcessLReal_Bytes(384, r.XPosition);
  ProcessLReal_Bytes(392, r.YPosition);
  ProcessLReal_Bytes(400, r.ZPosition);
  ProcessLReal_Bytes(408, r.Holding);
  ProcessInt32_Bytes(416, r.TcEnumerator);
  ProcessInt32_Bytes(420, r.TraceAuxInt);
  ProcessLReal_Bytes(424, r.InternalSolutionValue);
  ProcessLReal_Bytes(432, r.ExternalSolutionValue);
  Text(440, r.InternalSolutionName);
  Text(472, r.ExternalSolutionName);
  ProcessLReal_Bytes(504, r.RawOffset);
}

// The version question for a root that reached the hook with another version.
bool AcceptVersion(int32_t version) {
  if (version == Version_Pulsed) return true;
  const bool older = version >= 1 && version <= 8;
  return LoadOtherVersion_Alert(older ? ConstStringRef("an older") : ConstStringRef("an unknown"), "pul", version, older);
}

// Markers older files kept in the record at offset, count LONGREALs; those
// above 0 go to the tree being loaded.
template <size_t P>
void OldMarkers(uint32_t offset, int32_t count, const char (&prefix)[P], bool perTrace) {
  // n counts from 1, so marker names and the trace field start at 1. Entry n lies at
  // offset+8*(n-1); for example, trace marker 10 sits at 304+72=376.
  for (int32_t n = 1; n <= count; ++n) {
    double time = 0.0;
    ProcessLReal_Bytes(offset + uint32_t(8 * (n - 1)), time);
    // Zero, negative and NaN times are all skipped, because the test is written as "not greater
    // than zero".
    if (!(time > 0.0)) continue;
    char text[32];
    Assign_Strings(text, ConstStringRef(prefix));
    Integer_Decode(n, text, 0);
    char message[256] = {};
    // A refused marker only prints its message; the remaining markers and the load go on.
    if (!Hook_AddMarker_MarkerProcs(0, perTrace ? n : 0, time, ConstStringRef(text), message))
      WriteAlertLine_TermIO(message);
  }
}

// Level 4 and anything above it go to Trace; both callers reject levels outside 0..Levels_Pulsed-1
// first.
void Convert(void* record, int32_t level) {
  switch (level) {
    case 0: Root(*static_cast<DataRootRecord*>(record)); break;
    case 1: Group(*static_cast<GroupRecord*>(record)); break;
    case 2: Series(*static_cast<SeriesRecord*>(record)); break;
    case 3: Sweep(*static_cast<SweepRecord*>(record)); break;
    default: Trace(*static_cast<TraceRecord*>(record)); break;
  }
}

// Works on this level's image in TempBuffer, with the check field at
// CheckOffsets_PulsedFile[level], so it must run after all conversions of the record.
bool Check(int32_t level, bool writing, bool swapped) {
  return ProcessCRC_TreeTools(ConstStringRef(TextDescriptor), Levels, level, CheckOffsets_PulsedFile[level],
                              FileSizes_PulsedFile[level], TempBuffer, writing, swapped);
}

}  // namespace

// Default hooks; other subsystems may replace them before a load or save.
BlockProc_PulsedFile Hook_FileToState_Amplifier = FileToState;
BlockProc_PulsedFile Hook_StateToFile_Amplifier = StateToFile;
BlockProc_PulsedFile Hook_FileToScan_SECMFiles = FileToScan;
BlockProc_PulsedFile Hook_ScanToFile_SECMFiles = ScanToFile;
LockInProc_PulsedFile Hook_ProcessParams_LockIn = LockInBytes;
AddMarkerProc_PulsedFile Hook_AddMarker_MarkerProcs = KeepMarker;

// Must run before Define_PulsedFile, which passes FileSizes_PulsedFile to the tree.
void InitModule_PulsedFile() {
  constexpr int32_t sizes[Levels_Pulsed] = {RootFileSize_PulsedFile, GroupFileSize_PulsedFile,
                                            SeriesFileSize_PulsedFile, SweepFileSize_PulsedFile,
                                            TraceFileSize_PulsedFile};
  for (int32_t level = 0; level < Levels_Pulsed; ++level) {
    FileSizes_PulsedFile[level] = sizes[level];
    // A level whose RamSizes_Pulsed entry is 0 uses its file size, e.g. 144 bytes for a group.
    MemSizes[level] = RamSizes_Pulsed[level] > 0 ? RamSizes_Pulsed[level] : sizes[level];
  }
  Assign_Strings(TextDescriptor, "Pulsed");
  // Only the root counter is reset; the deeper counters are cleared when the next root is read.
  Levels[0] = 0;
  LoadResult_PulsedFile = LoadFailed_PulsedFile;
  OldMarkerCount_PulsedFile = 0;
}

// On entry the record buffer holds the file image, and it is converted in place into the struct.
// storedSize is not consulted: fileSize bytes are always taken.
bool FileToRam_PulsedFile(void* record, int32_t level, int32_t /*storedSize*/, bool swapped) {
  if (level < 0 || level >= Levels_Pulsed) {
    LoadResult_PulsedFile = LoadFailed_PulsedFile;
    IllegalLevel();
    return false;
  }
  const int32_t fileSize = FileSizes_PulsedFile[level];
  // The image is copied out first because the record is then cleared to its memory size, and the
  // conversion writes every field into it from TempBuffer.
  std::memset(TempBuffer, 0, sizeof TempBuffer);
  std::memcpy(TempBuffer, record, size_t(fileSize));
  std::memset(record, 0, size_t(MemSizes[level] > 0 ? MemSizes[level] : RamSizes_Pulsed[level]));
  InitProcs_Bytes(TempBuffer, swapped ? 1 : 0);
  // This is set before the version question so that a refused root can reset it to failed.
  LoadResult_PulsedFile = swapped ? LoadedSwapped_PulsedFile : LoadedNative_PulsedFile;
  // Example: a sweep read after three traces zeroes the trace counter and raises the sweep counter
  // by one.
  for (int32_t deeper = level + 1; deeper < Levels_Pulsed; ++deeper) Levels[deeper] = 0;
  ++Levels[level];
  if (level == 0) {
    int32_t version = 0;
    ProcessInt32_Bytes(0, version);
    if (!AcceptVersion(version)) {
      LoadResult_PulsedFile = LoadFailed_PulsedFile;
      return false;
    }
    // The question may have run other conversions.
    InitProcs_Bytes(TempBuffer, swapped ? 1 : 0);
  }
  Convert(record, level);
  if (level == 2) {
    auto& series = *static_cast<SeriesRecord*>(record);
    // The lock-in block is always read at 376. The amplifier state and the scan block are read
    // only when the stored offset is positive; otherwise they stay as cleared.
    Hook_ProcessParams_LockIn(series.LockInParams, LockInFileOffset_PulsedFile);
    if (series.AmplStateOffset > 0) {
      // The block always lies where it was written; an offset that would put
      // it past the record is not followed.
      if (series.AmplStateOffset + AmplifierStateSize_Pulsed <= SeriesFileSize_PulsedFile)
        Hook_FileToState_Amplifier(series.AmplifierState, TempBuffer + series.AmplStateOffset, swapped);
      Hook_FileToScan_SECMFiles(series.ScanParams, TempBuffer + ScanFileOffset_PulsedFile, swapped);
    }
    // As after the version question, the hooks may have rebound the converter, so it is set back
    // on this image.
    InitProcs_Bytes(TempBuffer, swapped ? 1 : 0);
  } else if (level == 3) {
    // Sweep markers go out with trace field 0.
    OldMarkers(120, 4, "SweepMarker-", false);
    InitProcs_Bytes(TempBuffer, swapped ? 1 : 0);
  } else if (level == 4) {
    OldMarkers(304, 10, "TraceMarker-", true);
    InitProcs_Bytes(TempBuffer, swapped ? 1 : 0);
    auto& trace = *static_cast<TraceRecord*>(record);
    // DataFactor exists only in memory and is taken from DataScaler; DataOffset and DisplayIndex
    // start at zero.
    trace.DataFactor = trace.DataScaler;
    trace.DataOffset = 0.0;
    trace.DisplayIndex = 0;
  }
  if (!Check(level, false, swapped)) {
    WriteAlertLine_TermIO("Loading Pulsed Tree: CRC error !");
    return false;
  }
  return true;
}

// image points at TempBuffer even before the level test. Its contents stay valid only until the
// next conversion, since every record shares the buffer.
bool RamToFile_PulsedFile(void* record, int32_t level, void*& image) {
  image = TempBuffer;
  if (level < 0 || level >= Levels_Pulsed) {
    IllegalLevel();
    return false;
  }
  // Only this level's image size is cleared, which covers every byte that Convert, the hooks and
  // Check touch.
  std::memset(TempBuffer, 0, size_t(FileSizes_PulsedFile[level]));
  InitProcs_Bytes(TempBuffer, 2);
  if (level == 0) {
    auto& root = *static_cast<DataRootRecord*>(record);
    root.Version = Version_Pulsed;
    int32_t shown = Settings_Setup.ShownTraces;
    // Example: ShownTraces 0 copies one entry; a value above TcEntries_Pulsed copies
    // TcEntries_Pulsed entries.
    if (shown < 1) shown = 1;
    if (shown > TcEntries_Pulsed) shown = TcEntries_Pulsed;
    for (int32_t i = 0; i < shown; ++i) {
      root.TcEnumerator[i] = Settings_Setup.TcEnumerator[i];
      root.TcKind[i] = Settings_Setup.TcKind[i];
    }
  } else if (level == 2) {
    // The fixed offset is stored in the record, so a later read follows it to where the state
    // block is written below.
    static_cast<SeriesRecord*>(record)->AmplStateOffset = AmplStateFileOffset_PulsedFile;
  }
  Convert(record, level);
  if (level == 2) {
    auto& series = *static_cast<SeriesRecord*>(record);
    Hook_ProcessParams_LockIn(series.LockInParams, LockInFileOffset_PulsedFile);
    Hook_StateToFile_Amplifier(series.AmplifierState, TempBuffer + AmplStateFileOffset_PulsedFile, false);
    Hook_ScanToFile_SECMFiles(series.ScanParams, TempBuffer + ScanFileOffset_PulsedFile, false);
  }
  // Runs last so that it sees the finished image, including the three series blocks.
  return Check(level, true, false);
}

// Records need no initialisation; the V8 tree reuses this.
void RecordInit_PulsedFile(void*, int32_t) {}

// Registers the tree with both size tables and this file's converters.
TreeDescriptor* Define_PulsedFile(ConstStringRef bufferName) {
  return Define_Tree(bufferName, Levels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile, FileToRam_PulsedFile,
                     RamToFile_PulsedFile, RecordInit_PulsedFile);
}

void ReportSwapped_PulsedFile() { WriteLine_TermIO(" \".pul\"-file swapped. "); }
