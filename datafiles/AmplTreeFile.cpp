/*
 * Converts amplifier tree records between their RAM structs and the ".amp" file layout, one tree
 * level at a time. Each direction works through the single static Image buffer, and the Bytes
 * process calls map fields to fixed file offsets in native or swapped order. On load, the root's
 * version is checked first and the level counters are advanced. The lock-in and amplifier state
 * blocks of a state record go through their hooks. ProcessCRC_TreeTools then checks the record's
 * check value at the level's offset, or writes it when saving. The order of records through
 * FileToRam matters, because the counters given to the check depend on it.
 */
#include "datafiles/AmplTreeFile.h"

#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeTools.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"

int32_t FileSizes_AmplTreeFile[Levels_AmplTree] = {};
// Starts as 3 (refused or failed) until a record is read.
uint8_t LoadResult_AmplTreeFile = 3;

namespace {

// Records read per level. Reading a record clears all deeper levels, so a read of root, series,
// state, state, series gives [1,1,2] and then [1,2,0].
int32_t Counters[Levels_AmplTree] = {};
// Sized for the largest file record, the 560-byte state.
alignas(8) uint8_t Image[560];
constexpr char TreeName[] = "Amplifier";

// Passes the field's full array size, so the whole char array is converted.
template <size_t N>
void Text(uint32_t offset, char (&field)[N]) {
  ProcessPoly8_Bytes(offset, field, int32_t(N));
}

// In the file the root's Version comes before its Mark, the reverse of the RAM struct. A state
// record's solutions sit at file offsets 512 and 516.
void Convert(void* record, int32_t level) {
  switch (level) {
    case 0: {
      auto& r = *static_cast<AmplRootRecord*>(record);
      ProcessInt32_Bytes(0, r.Version);
      ProcessInt32_Bytes(4, r.Mark);
      Text(8, r.VersionName);
      Text(40, r.AmplifierName);
      ProcessByte_Bytes(72, r.AmplifierType);
      ProcessByte_Bytes(73, r.AmplifierBoard);
      ProcessByte_Bytes(74, r.ProgramKindCode);
      break;
    }
    case 1: {
      auto& r = *static_cast<AmplSeriesRecord*>(record);
      ProcessInt32_Bytes(0, r.Mark);
      ProcessInt32_Bytes(4, r.SeriesNumber);
      break;
    }
    default: {
      auto& r = *static_cast<AmplStateRecord*>(record);
      ProcessInt32_Bytes(0, r.Mark);
      ProcessInt32_Bytes(4, r.AmplIndex);
      ProcessChar_Bytes(8, r.StateVersion);
      ProcessInt32_Bytes(512, r.OldInternalSolution);
      ProcessInt32_Bytes(516, r.OldExternalSolution);
      break;
    }
  }
}

// Version 9 loads silently; for 1 to 8 and for any other value the alert's answer decides.
bool AcceptVersion(int32_t version) {
  if (version == 9) return true;
  const bool older = version >= 1 && version <= 8;
  return LoadOtherVersion_Alert(older ? ConstStringRef("an older") : ConstStringRef("an unknown"), "amp", version, older);
}

}  // namespace

void InitModule_AmplTreeFile() {
  constexpr int32_t sizes[Levels_AmplTree] = {80, 16, 560};
  for (int32_t level = 0; level < Levels_AmplTree; ++level) {
    FileSizes_AmplTreeFile[level] = sizes[level];
    Counters[level] = 0;
  }
  LoadResult_AmplTreeFile = 3;
}

bool FileToRam_AmplTreeFile(void* record, int32_t level, int32_t /*storedSize*/, bool swapped) {
  if (level < 0 || level >= Levels_AmplTree) {
    LoadResult_AmplTreeFile = 3;
    WriteAlertLine_TermIO("Fatal error: Illegal AmplTree.Tree level!");
    return false;
  }
  const int32_t fileSize = FileSizes_AmplTreeFile[level];
  // The file bytes arrive in the record buffer. They are copied to Image before the record is
  // zeroed to its RAM size and rebuilt from Image.
  std::memset(Image, 0, sizeof Image);
  std::memcpy(Image, record, size_t(fileSize));
  std::memset(record, 0, size_t(RamSizes_AmplTree[level]));
  InitProcs_Bytes(Image, swapped ? 1 : 0);
  // Set before the version check, which resets it to 3 on refusal.
  LoadResult_AmplTreeFile = swapped ? 2 : 1;
  for (int32_t deeper = level + 1; deeper < Levels_AmplTree; ++deeper) Counters[deeper] = 0;
  ++Counters[level];
  if (level == 0) {
    int32_t version = 0;
    // The root's version at offset 0 is read before anything else, so a refused file converts
    // nothing.
    ProcessInt32_Bytes(0, version);
    if (!AcceptVersion(version)) {
      LoadResult_AmplTreeFile = 3;
      return false;
    }
    // The processors start over on Image before Convert reads the root.
    InitProcs_Bytes(Image, swapped ? 1 : 0);
  }
  Convert(record, level);
  if (level == 2) {
    auto& state = *static_cast<AmplStateRecord*>(record);
    Hook_ProcessParams_LockIn(state.LockInParams, 16);
    // The amplifier state is read from byte 112 of the file record.
    Hook_FileToState_Amplifier(state.AmplifierState, Image + 112, swapped);
    InitProcs_Bytes(Image, swapped ? 1 : 0);
  }
  // The false flag checks the stored value on load; the save path passes true.
  if (!ProcessCRC_TreeTools(ConstStringRef(TreeName), Counters, level, CheckOffsets_AmplTreeFile[level], fileSize,
                            Image, false, swapped)) {
    WriteAlertLine_TermIO("Loading Amplifier Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_AmplTreeFile(void* record, int32_t level, void*& image) {
  // The image pointer is set first, so it names Image even when the level is refused.
  image = Image;
  if (level < 0 || level >= Levels_AmplTree) {
    WriteAlertLine_TermIO("Fatal error: Illegal Amplifier.Tree level!");
    return false;
  }
  const int32_t fileSize = FileSizes_AmplTreeFile[level];
  std::memset(Image, 0, size_t(fileSize));
  // Mode 2 is used only on this writing path.
  InitProcs_Bytes(Image, 2);
  // Every saved root is stamped with version 9, whatever it was loaded as.
  if (level == 0) static_cast<AmplRootRecord*>(record)->Version = 9;
  Convert(record, level);
  if (level == 2) {
    auto& state = *static_cast<AmplStateRecord*>(record);
    Hook_ProcessParams_LockIn(state.LockInParams, 16);
    Hook_StateToFile_Amplifier(state.AmplifierState, Image + 112, false);
  }
  return ProcessCRC_TreeTools(ConstStringRef(TreeName), Counters, level, CheckOffsets_AmplTreeFile[level], fileSize,
                              Image, true, false);
}

// Records need no setup beyond what the tree does.
void RecordInit_AmplTreeFile(void*, int32_t) {}
