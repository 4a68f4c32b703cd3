/*
 * Converts solution tree records between their fixed-size file layout and their RAM records, one
 * record per call, for the root, solution and chemical levels. FileToRam copies the file bytes
 * aside into the shared Image, clears the RAM record, reads each field through the Bytes
 * processors (swapped or native), ends every text with a NUL and checks the record's CRC.
 * RamToFile fills Image from the record, adds the CRC and hands Image to the caller. Counters give
 * each loaded record's position in the tree for the CRC, so records must arrive in tree order.
 * InitModule must run first, since the file sizes are zero until then.
 */
#include "tools/SolutionFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "appenv/Alert.h"
#include "datafiles/TreeTools.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"

// File record size per level, copied from FileRecordSizes by InitModule.
int32_t FileSizes_SolutionFile[Levels_Solution] = {};
// Stays failed until a record loads, then shows whether it loaded swapped or native.
uint8_t LoadResult_SolutionFile = LoadFailed_SolutionFile;

namespace {

// The file records of the three levels: the root, a solution, a chemical.
constexpr int32_t FileRecordSizes[Levels_Solution] = {88, 160, 40};
// One record of any level at a time passes through here.
alignas(8) uint8_t Image[*std::max_element(std::begin(FileRecordSizes), std::end(FileRecordSizes))];
int32_t Counters[Levels_Solution] = {};
char TreeName[32] = "Sol";
constexpr int32_t CheckOffsets[Levels_Solution] = {RootCheckOffset_SolutionFile, SolutionCheckOffset_SolutionFile,
                                                   ChemicalCheckOffset_SolutionFile};

template <size_t N>
void Text(uint32_t offset, char (&field)[N]) {
  ProcessPoly8_Bytes(offset, field, int32_t(N));
}

// A text read from a file may fill its array without an ending NUL; every
// later use expects one.
template <size_t N>
void EndText(char (&field)[N]) {
  field[N - 1] = '\0';
}

// The same mapping serves both directions; the mode set by the last InitProcs_Bytes call picks
// reading or writing. Each real takes 4 bytes in the file: Value at 84 ends where ValueName starts
// at 88, and Osmolarity at 152 ends at 156 of 160.
void Convert(void* record, int32_t level) {
  switch (level) {
    case RootLevel_Solution: {
      auto& r = *static_cast<SolutionRootRecord*>(record);
      ProcessInt16_Bytes(0, r.Version);
      Text(2, r.BaseFile);
      break;
    }
    case SolutionLevel_Solution: {
      auto& r = *static_cast<SolutionRecord*>(record);
      ProcessInt32_Bytes(0, r.Index);
      Text(4, r.Name);
      ProcessSToLReal_Bytes(84, r.Value);
      Text(88, r.ValueName);
      ProcessSToLReal_Bytes(118, r.PH);
      Text(122, r.PHCompound);
      ProcessSToLReal_Bytes(152, r.Osmolarity);
      break;
    }
    // Any other level is treated as a chemical; both callers check the range first.
    default: {
      auto& r = *static_cast<ChemicalRecord*>(record);
      ProcessSToLReal_Bytes(0, r.Concentration);
      Text(4, r.Name);
      break;
    }
  }
}

// Runs only on load, after Convert has filled the texts.
void EndTexts(void* record, int32_t level) {
  switch (level) {
    case RootLevel_Solution:
      EndText(static_cast<SolutionRootRecord*>(record)->BaseFile);
      break;
    case SolutionLevel_Solution: {
      auto& r = *static_cast<SolutionRecord*>(record);
      EndText(r.Name);
      EndText(r.ValueName);
      EndText(r.PHCompound);
      break;
    }
    default:
      EndText(static_cast<ChemicalRecord*>(record)->Name);
      break;
  }
}

}  // namespace

void InitModule_SolutionFile() {
  for (int32_t level = 0; level < Levels_Solution; ++level) FileSizes_SolutionFile[level] = FileRecordSizes[level];
  Counters[0] = 0;
  std::strcpy(TreeName, "Sol");
}

bool FileToRam_SolutionFile(void* record, int32_t level, int32_t /*fileRecordSize*/, bool swapped) {
  if (level < 0 || level >= Levels_Solution) {
    LoadResult_SolutionFile = LoadFailed_SolutionFile;
    WriteAlertLine_TermIO("Fatal error: Illegal Solution.Tree level!");
    return false;
  }
  const int32_t fileSize = FileSizes_SolutionFile[level];
  // The bytes are copied aside first because the same buffer is cleared next and then receives the
  // RAM record. Fields not in the file stay zero.
  std::memcpy(Image, record, size_t(fileSize));
  std::memset(record, 0, size_t(RamSizes_Solution[level]));
  InitProcs_Bytes(Image, swapped ? 1 : 0);
  LoadResult_SolutionFile = swapped ? LoadedSwapped_SolutionFile : LoadedNative_SolutionFile;
  // A new solution resets its chemical counter to 0 and advances its own, so each counter is the
  // record's position within its parent.
  for (int32_t deeper = level + 1; deeper < Levels_Solution; ++deeper) Counters[deeper] = 0;
  ++Counters[level];
  if (level == RootLevel_Solution) {
    int16_t version = 0;
    // The version is read from Image at offset 0, with the byte order already set, before Convert.
    ProcessInt16_Bytes(0, version);
    // The question itself puts "User cancelled loading wrong version !" on a No.
    if (version != 1 && !LoadOtherVersion_Alert("an unknown", "sol", version, false)) {
      LoadResult_SolutionFile = LoadFailed_SolutionFile;
      return false;
    }
  }
  Convert(record, level);
  EndTexts(record, level);
  // The CRC is checked last; on a mismatch it returns false but leaves LoadResult as set above.
  if (!ProcessCRC_TreeTools(ConstStringRef(TreeName), Counters, level, CheckOffsets[level], fileSize, Image, false,
                            swapped)) {
    WriteAlertLine_TermIO("Loading Solution Tree: CRC error !");
    return false;
  }
  return true;
}

bool RamToFile_SolutionFile(void* record, int32_t level, void*& image) {
  // Set before the level check, so the caller gets Image even on failure.
  image = Image;
  if (level < 0 || level >= Levels_Solution) {
    WriteAlertLine_TermIO("Fatal error: Illegal Solution.Tree level!");
    return false;
  }
  const int32_t fileSize = FileSizes_SolutionFile[level];
  // Zeroing makes bytes that no field fills go out as zero.
  std::memset(Image, 0, size_t(fileSize));
  InitProcs_Bytes(Image, 2);
  // The record is stamped as version 1 before writing, so saved files always carry version 1.
  if (level == RootLevel_Solution) static_cast<SolutionRootRecord*>(record)->Version = 1;
  Convert(record, level);
  return ProcessCRC_TreeTools(ConstStringRef(TreeName), Counters, level, CheckOffsets[level], fileSize, Image, true,
                              false);
}

// Records need no extra setup here.
void RecordInit_SolutionFile(void*, int32_t) {}
