/*
 * Converts marker tree records between their memory form and their file image, one record at a
 * time through the shared Image buffer. FileToRam_MarkerFile receives the stored bytes in the
 * record's memory, moves them to Image, zeroes the record and decodes the fields back,
 * byte-swapping when asked. RamToFile_MarkerFile encodes into Image and returns it. Both run the
 * tree check over Image, with LevelCounter_MarkerFile counting records per level.
 * InitModule_MarkerFile must run after InitModule_MarkerBase, whose memory sizes it copies, and
 * installs the tree definition and hooks in MarkerProcs.
 */
#include "tools/MarkerFile.h"

#include <algorithm>
#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "datafiles/FileMerge.h"
#include "datafiles/TreeTools.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"

int32_t FileSizes_MarkerFile[Levels_MarkerBase] = {};
int32_t RamSizes_MarkerFile[Levels_MarkerBase] = {};
// Records counted per level while loading or saving, passed to the check.
int32_t LevelCounter_MarkerFile[Levels_MarkerBase] = {};
// 1 after a plain load, 2 after a swapped one, 3 initially and after a bad level or a refused
// version.
uint8_t LoadResult_MarkerFile = 3;

namespace {

constexpr int32_t ImageSize = 104;
// One record's file image, sized for the larger level; loading and saving share it, so records are
// handled one at a time.
alignas(8) uint8_t Image[ImageSize];
// Check-value messages name no tree.
constexpr char TreeName[] = "";

// Byte offsets in the image: time at 0, text 8 to 87, number at 88, kind at 92; the root's version
// sits at 0. The direction follows the last InitProcs_Bytes call.
void Convert(void* record, int32_t level) {
  if (level == 0) {
    auto& r = *static_cast<MarkerRootRecord*>(record);
    ProcessInt32_Bytes(0, r.version);
    return;
  }
  auto& r = *static_cast<MarkerRecord*>(record);
  ProcessLReal_Bytes(0, r.time);
  ProcessPoly8_Bytes(8, r.text, int32_t(sizeof r.text));
  ProcessInt32_Bytes(88, r.number);
  ProcessByte_Bytes(92, r.kind);
}

bool LevelOk(int32_t level) {
  if (level >= 0 && level < Levels_MarkerBase) return true;
  WriteAlertLine_TermIO("Fatal error: Illegal MarkerBase.Tree level!");
  return false;
}

TreeDescriptor* DefineMarkerTree(ConstStringRef bufferName) {
  return Define_Tree(bufferName, Levels_MarkerBase, RamSizes_MarkerFile, FileSizes_MarkerFile, FileToRam_MarkerFile,
                     RamToFile_MarkerFile, RecordInit_MarkerFile);
}

// A stored set's ".mrk" of any other depth is not a marker tree.
TreeDescriptor* DefineCompanion(ConstStringRef bufferName, int32_t levels, const int32_t*) {
  if (levels != Levels_MarkerBase) {
    Assign_Strings(Error_Tree, "the marker file has not 2 levels");
    return nullptr;
  }
  return DefineMarkerTree(bufferName);
}

void FillRoot(void* root) {
  if (root != nullptr) static_cast<MarkerRootRecord*>(root)->version = Version_MarkerBase;
}

void ReportLoad() {
  if (LoadResult_MarkerFile == 2) WriteLine_TermIO(" \".mrk\"-file swapped. ");
}

double MarkerTime(void* marker) { return marker != nullptr ? static_cast<MarkerRecord*>(marker)->time : 0.0; }

uint8_t LastLoadResult() { return LoadResult_MarkerFile; }

}  // namespace

void InitModule_MarkerFile() {
  FileSizes_MarkerFile[0] = 8;
  FileSizes_MarkerFile[1] = 104;
  for (int32_t level = 0; level < Levels_MarkerBase; ++level) RamSizes_MarkerFile[level] = RamSizes_MarkerBase[level];
  LevelCounter_MarkerFile[0] = 0;
  LoadResult_MarkerFile = 3;
  Hook_MarkerTree_MarkerProcs.Define = DefineCompanion;
  Hook_MarkerTree_MarkerProcs.FillDefaultRoot = FillRoot;
  Hook_MarkerTree_MarkerProcs.LoadResult = ReportLoad;
  Hook_DefineTree_MarkerProcs = DefineMarkerTree;
  Hook_FillDefaultRoot_MarkerProcs = FillRoot;
  Hook_MarkerTime_MarkerProcs = MarkerTime;
  Hook_LoadResult_MarkerFile = LastLoadResult;
}

bool FileToRam_MarkerFile(void* record, int32_t level, int32_t storedSize, bool swapped) {
  if (!LevelOk(level)) {
    LoadResult_MarkerFile = 3;
    return false;
  }
  const int32_t fileSize = FileSizes_MarkerFile[level];
  // The record's memory holds the stored image; a shorter stored record
  // leaves the rest of the image zero.
  const int32_t stored = std::clamp(storedSize, int32_t(0), fileSize);
  // Example: a level-1 record stored with 100 bytes leaves image bytes 100 to 103 zero; a negative
  // size copies nothing.
  std::memset(Image, 0, sizeof Image);
  std::memcpy(Image, record, size_t(stored));
  std::memset(record, 0, level == 0 ? sizeof(MarkerRootRecord) : sizeof(MarkerRecord));
  InitProcs_Bytes(Image, swapped ? 1 : 0);
  LoadResult_MarkerFile = swapped ? 2 : 1;
  // A record resets the counts below its level, so the markers are counted afresh under each root.
  for (int32_t deeper = level + 1; deeper < Levels_MarkerBase; ++deeper) LevelCounter_MarkerFile[deeper] = 0;
  ++LevelCounter_MarkerFile[level];
  Convert(record, level);
  if (level == 0) {
    const int32_t version = static_cast<MarkerRootRecord*>(record)->version;
    // Another version loads only if LoadOtherVersion_Alert accepts it.
    if (version != Version_MarkerBase && !LoadOtherVersion_Alert("an unknown", "mrk", version, false)) {
      LoadResult_MarkerFile = 3;
      return false;
    }
  } else {
    // The text is the file's: it ends within its 80 characters.
    static_cast<MarkerRecord*>(record)->text[sizeof MarkerRecord::text - 1] = '\0';
  }
  if (!ProcessCRC_TreeTools(ConstStringRef(TreeName), LevelCounter_MarkerFile, level, CheckOffsets_MarkerFile[level],
                            fileSize, Image, false, swapped)) {
    WriteAlertLine_TermIO("Loading Marker Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_MarkerFile(void* record, int32_t level, void*& image) {
  // image points to Image even when the level is rejected.
  image = Image;
  if (!LevelOk(level)) return false;
  const int32_t fileSize = FileSizes_MarkerFile[level];
  std::memset(Image, 0, sizeof Image);
  InitProcs_Bytes(Image, 2);
  // The root is written with the current version whatever it held.
  if (level == 0) static_cast<MarkerRootRecord*>(record)->version = Version_MarkerBase;
  Convert(record, level);
  return ProcessCRC_TreeTools(ConstStringRef(TreeName), LevelCounter_MarkerFile, level, CheckOffsets_MarkerFile[level],
                              fileSize, Image, true, false);
}

void RecordInit_MarkerFile(void*, int32_t) {}
