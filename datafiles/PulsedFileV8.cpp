/*
 * Reads the older ".pul" tree of versions 5 to 8 (root, group, series, sweep) into its in-memory
 * records, and writes records back in the version 8 layout. The root's version, kept in
 * FileVersion, decides for each later record whether the short layout of versions 5 and 6 or the
 * full layout of 7 and 8 applies, so the root must be read before its children. As in PulsedFile,
 * the byte converters work on one shared buffer, Image. The single stored amplifier state passes
 * through two replaceable hooks into the first of two in-memory state records. No check field is
 * computed here.
 */
#include "datafiles/PulsedFileV8.h"

#include <cstring>

#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "datafiles/PulsedFile.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"

// Filled by InitModule_PulsedFileV8 and handed to Define_Tree.
int32_t FileSizes_PulsedFileV8[Levels_PulsedV8] = {};
// 0 until a load; FileToRam_PulsedFileV8 sets 1 for native order, 2 for byte-swapped and 3 for a
// refused or illegal record.
uint8_t LoadResult_PulsedFileV8 = 0;

namespace {

// One file-record image, as large as the largest file record.
alignas(8) uint8_t Image[SeriesFileSize_PulsedFileV8];
// The version of the file being read; the records after the root follow it.
int16_t FileVersion = 0;

// Versions 5 and 6 use the short series and sweep layouts.
bool ShortLayout() { return FileVersion == 5 || FileVersion == 6; }

void IllegalLevel() { WriteAlertLine_TermIO("Fatal error: Illegal PulsedV8.Tree level!"); }

// The older generation keeps one state record; the second stays cleared.
void StateFromFile(void* block, uint8_t* file, int32_t fileBytes, bool swapped) {
  auto* states = static_cast<ZentoState*>(block);
  FileV8ToStateV9_Amplifier(file, fileBytes, states[0], swapped);
  std::memset(static_cast<void*>(&states[1]), 0, sizeof(ZentoState));
}
// Only the first state record is written, and the byte-order flag is ignored.
void StateIntoFile(void* block, uint8_t* file, int32_t fileBytes, bool) {
  StateV9ToFileV8_Amplifier(*static_cast<const ZentoState*>(block), file, fileBytes);
}

// fileBytes lets a field be shorter in the file than in memory; for example, the trace units take
// 2 bytes.
template <size_t N>
void Text(uint32_t offset, char (&field)[N], int32_t fileBytes = int32_t(N)) {
  ProcessPoly8_Bytes(offset, field, fileBytes);
}

// The version here is 16-bit, unlike the 32-bit field of the newer root.
void Root(DataRootRecordV8& r) {
  ProcessInt16_Bytes(0, r.Version);
  Text(2, r.VersionName);
  Text(16, r.AuxText);
  Text(30, r.RootText);
  ProcessLReal_Bytes(430, r.StartTime);
}

void Group(GroupRecordV8& r) {
  Text(0, r.Label);
  Text(14, r.Text);
  ProcessInt32_Bytes(94, r.ExperimentNumber);
  ProcessLReal_Bytes(98, r.CarriedGroupReal);
}

// Full layout of versions 7 and 8; writing always uses it.
void Series(SeriesRecordV8& r) {
  ProcessLReal_Bytes(0, r.Time);
  ProcessLReal_Bytes(8, r.Bandwidth);
  ProcessLReal_Bytes(16, r.Holding);
  ProcessLReal_Bytes(24, r.CellPotential);
  ProcessLReal_Bytes(32, r.PipetteResistance);
  ProcessLReal_Bytes(40, r.SealResistance);
  ProcessLReal_Bytes(48, r.BackgroundNoise);
  ProcessLReal_Bytes(56, r.Temperature);
  ProcessLReal_Bytes(64, r.PipettePressure);
  ProcessLReal_Bytes(72, r.UserParam1Value);
  Text(80, r.UserParam1Name);
  Text(94, r.UserParam1Unit);
  ProcessLReal_Bytes(96, r.UserParam2Value);
  Text(104, r.UserParam2Name);
  Text(118, r.UserParam2Unit);
  ProcessByte_Bytes(120, r.RecordingMode);
  ProcessByte_Bytes(121, r.CarriedSeriesByte);
  Text(122, r.Comment);
  ProcessInt32_Bytes(306, r.InternalSolution);
  ProcessInt32_Bytes(310, r.ExternalSolution);
  Text(314, r.Trace1Unit, 2);
  Text(316, r.Trace2Unit, 2);
  Text(318, r.ExtraUnit1);
  Text(322, r.ExtraUnit2);
  ProcessPoly64_Bytes(326, r.CarriedSeriesReals, 3);
  ProcessLReal_Bytes(350, r.SweepCarryReal);
  ProcessLReal_Bytes(358, r.CarriedSeriesReal);
  ProcessPoly64_Bytes(366, r.CarriedSeriesQuad, 4);
  ProcessPoly64_Bytes(398, r.LockInReals, 5);
  ProcessPoly8_Bytes(438, r.LockInFlags, 2);
}

// Same fields at other offsets. The solutions are 16-bit in the file and are widened into the
// 32-bit fields.
void ShortSeries(SeriesRecordV8& r) {
  ProcessLReal_Bytes(0, r.Time);
  ProcessLReal_Bytes(8, r.Bandwidth);
  ProcessLReal_Bytes(32, r.Holding);
  ProcessLReal_Bytes(40, r.CellPotential);
  ProcessLReal_Bytes(56, r.PipetteResistance);
  ProcessLReal_Bytes(64, r.SealResistance);
  ProcessLReal_Bytes(72, r.BackgroundNoise);
  ProcessByte_Bytes(80, r.RecordingMode);
  ProcessLReal_Bytes(82, r.Temperature);
  ProcessLReal_Bytes(90, r.PipettePressure);
  Text(98, r.Comment);
  int16_t solution = 0;
  ProcessInt16_Bytes(282, solution);
  r.InternalSolution = solution;
  solution = 0;
  ProcessInt16_Bytes(284, solution);
  r.ExternalSolution = solution;
  // These units are fixed, because this layout stores none; each 2-byte copy includes the NUL.
  std::memcpy(r.Trace1Unit, "A", 2);
  std::memcpy(r.Trace2Unit, "V", 2);
}

// Time .. ZeroOffset, the same in every version.
void SweepHead(SweepRecordV8& r) {
  ProcessLReal_Bytes(0, r.Time);
  ProcessInt32_Bytes(8, r.StimCount);
  ProcessInt32_Bytes(12, r.SweepCount);
  ProcessInt32_Bytes(16, r.AverageCount);
  ProcessBool_Bytes(20, r.HasLeak);
  ProcessBool_Bytes(21, r.HasSecondTrace);
  Text(22, r.Label);
  ProcessInt32_Bytes(36, r.OldDataPoints);
  ProcessInt32_Bytes(40, r.FileOffset);
  ProcessLReal_Bytes(48, r.DataFactor1);
  ProcessLReal_Bytes(56, r.DataFactor2);
  ProcessLReal_Bytes(64, r.CSlow);
  ProcessLReal_Bytes(72, r.GSeries);
  ProcessLReal_Bytes(80, r.RsValue);
  ProcessLReal_Bytes(88, r.MConductance);
  ProcessLReal_Bytes(96, r.ZeroOffset);
}

// Present only in the full layout; short records take these values from the head instead.
void SweepTail(SweepRecordV8& r) {
  ProcessPoly64_Bytes(104, r.CarriedSweepReals, 2);
  ProcessInt32_Bytes(120, r.DataPoints);
  ProcessInt32_Bytes(124, r.CarriedSweepInt1);
  ProcessSet16_Bytes(128, r.SweepFlags);
  ProcessInt32_Bytes(130, r.PhotoPoints);
  ProcessInt32_Bytes(134, r.CarriedSweepInt2);
  ProcessPoly64_Bytes(142, r.CarriedSweepQuad, 4);
  ProcessByte_Bytes(174, r.DataFormatCode);
  ProcessByte_Bytes(175, r.CarriedSweepByte);
  ProcessLReal_Bytes(176, r.Timer);
  ProcessInt32_Bytes(184, r.CarriedSweepInt3);
  ProcessLReal_Bytes(188, r.CarriedSweepReal);
  Text(196, r.CarriedSweepText);
  ProcessLReal_Bytes(200, r.User1);
  ProcessLReal_Bytes(208, r.User2);
}

// The question for a version other than 7 and 8; FALSE refuses the file.
bool AcceptVersion(int16_t version) {
  if (version == 7 || version == 8) return true;
  const bool older = version == 5 || version == 6;
  const ConstStringRef age = version < 1 || version > 8 ? ConstStringRef("an unknown")
                             : older                    ? ConstStringRef("an older")
                                                        : ConstStringRef("a too old");
  return LoadOtherVersion_Alert(age, "pul", version, older);
}

}  // namespace

StateV8Proc_PulsedFileV8 Hook_FileV8ToStateV9_Amplifier = StateFromFile;
StateV8Proc_PulsedFileV8 Hook_StateV9ToFileV8_Amplifier = StateIntoFile;

void InitModule_PulsedFileV8() {
  FileSizes_PulsedFileV8[0] = RootFileSize_PulsedFileV8;
  FileSizes_PulsedFileV8[1] = GroupFileSize_PulsedFileV8;
  FileSizes_PulsedFileV8[2] = SeriesFileSize_PulsedFileV8;
  FileSizes_PulsedFileV8[3] = SweepFileSize_PulsedFileV8;
  FileVersion = 0;
  LoadResult_PulsedFileV8 = 0;
}

// On entry the record buffer holds up to byteCount bytes of the file image, which is converted in
// place.
bool FileToRam_PulsedFileV8(void* record, int32_t level, int32_t byteCount, bool swapped) {
  if (level < 0 || level >= Levels_PulsedV8) {
    LoadResult_PulsedFileV8 = 3;
    IllegalLevel();
    return false;
  }
  // The record holds what the file gave, never more than this level's image:
  // a shorter record (versions 5 and 6) leaves the rest of the image zero.
  int32_t bytes = FileSizes_PulsedFileV8[level];
  // Example: byteCount 100 against a larger image copies 100 bytes; a negative byteCount takes the
  // full image size.
  if (byteCount >= 0 && byteCount < bytes) bytes = byteCount;
  std::memset(Image, 0, sizeof Image);
  std::memcpy(Image, record, size_t(bytes));
  std::memset(record, 0, size_t(RamSizes_PulsedV8[level]));
  LoadResult_PulsedFileV8 = swapped ? 2 : 1;
  InitProcs_Bytes(Image, swapped ? 1 : 0);
  switch (level) {
    case 0: {
      auto& root = *static_cast<DataRootRecordV8*>(record);
      // Reading overwrites this from the file. FileVersion takes the stored version, which then
      // steers every later group, series and sweep.
      root.Version = 8;
      Root(root);
      FileVersion = root.Version;
      if (!AcceptVersion(FileVersion)) {
        LoadResult_PulsedFileV8 = 3;
        return false;
      }
      break;
    }
    case 1: {
      auto& group = *static_cast<GroupRecordV8*>(record);
      Group(group);
      // The short layout gets fixed values instead of what the image holds at these offsets.
      if (ShortLayout()) {
        group.ExperimentNumber = 1;
        group.CarriedGroupReal = 0.0;
      }
      break;
    }
    case 2: {
      auto& series = *static_cast<SeriesRecordV8*>(record);
      // The state block lies at a different offset in the short layout, but its size is the same.
      const int32_t block = ShortLayout() ? OldAmplBlockOffset_PulsedFileV8 : AmplBlockOffset_PulsedFileV8;
      if (ShortLayout())
        ShortSeries(series);
      else
        Series(series);
      Hook_FileV8ToStateV9_Amplifier(series.AmplifierState, Image + block, AmplBlockSize_PulsedFileV8, swapped);
      break;
    }
    default: {
      auto& sweep = *static_cast<SweepRecordV8*>(record);
      SweepHead(sweep);
      if (ShortLayout()) {
        // The short layout's point count and factors fill the fields that the full layout reads in
        // SweepTail.
        sweep.DataPoints = sweep.OldDataPoints;
        sweep.CarriedSweepQuad[2] = sweep.DataFactor1;
        sweep.CarriedSweepQuad[3] = sweep.DataFactor2;
        if (FileVersion == 5) sweep.HasSecondTrace = false;
      } else {
        SweepTail(sweep);
      }
      break;
    }
  }
  return true;
}

bool RamToFile_PulsedFileV8(void* record, int32_t level, void*& fileImage) {
  // From here on ShortLayout() is false until a root is read again.
  FileVersion = 8;
  fileImage = Image;
  if (level < 0 || level >= Levels_PulsedV8) {
    IllegalLevel();
    return false;
  }
  std::memset(Image, 0, sizeof Image);
  InitProcs_Bytes(Image, 2);
  switch (level) {
    case 0: {
      auto& root = *static_cast<DataRootRecordV8*>(record);
      root.Version = 8;
      Root(root);
      break;
    }
    case 1: Group(*static_cast<GroupRecordV8*>(record)); break;
    case 2: {
      auto& series = *static_cast<SeriesRecordV8*>(record);
      Series(series);
      Hook_StateV9ToFileV8_Amplifier(series.AmplifierState, Image + AmplBlockOffset_PulsedFileV8,
                                     AmplBlockSize_PulsedFileV8, false);
      break;
    }
    default: {
      auto& sweep = *static_cast<SweepRecordV8*>(record);
      // These flags are set in the record itself, not only in the image.
      sweep.SweepFlags |= WrittenFlags_PulsedV8;
      SweepHead(sweep);
      SweepTail(sweep);
      break;
    }
  }
  return true;
}

// Same registration as the newer tree, reusing its empty record initialiser.
TreeDescriptor* Define_PulsedFileV8(ConstStringRef bufferName) {
  return Define_Tree(bufferName, Levels_PulsedV8, RamSizes_PulsedV8, FileSizes_PulsedFileV8, FileToRam_PulsedFileV8,
                     RamToFile_PulsedFileV8, RecordInit_PulsedFile);
}
