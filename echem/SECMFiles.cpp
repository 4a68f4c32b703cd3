/*
 * Converts a series' scan record between its 96-byte file block and memory, using one field list
 * for both directions. ProcessScanRecord calls the Bytes procedures with fixed byte offsets, and
 * the preceding InitProcs_Bytes call decides whether those calls read the block (swapped or not)
 * or write it. The common fields are always processed, and scanMode, at offset 5, is handled
 * before the switch. On reading, the switch therefore sees the mode stored in the file. InitModule
 * installs two adapters that take untyped pointers as the hooks used by the data file's series
 * code.
 */
#include "echem/SECMFiles.h"

#include <cstring>

#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "runtime/Bytes.h"

// The widened in-memory record must fit the series' scan parameter area, and the file block must
// be exactly as large as the file's scan parameter field.
static_assert(sizeof(SecmScanRecord) <= size_t(ScanParamsRamSize_Pulsed));
static_assert(BlockSize_SECMFiles == ScanParamsSize_Pulsed);

namespace {

// Scan modes.
enum : uint8_t {
  // The named scanMode values run from 1 to 9, then 11 and 12; 10 has no name here and takes the
  // default branch.
  TipDown = 1, Scan2D, Scan3D, Matrix, Template, ConstDist3D, CDMatrix, SFSpectra, DistanceCalibration,
  Fast3D = 11, FastMatrix
};

// One field list for both directions; the mode's fields follow the mode
// just converted (on reading, the one read from the block).
void ProcessScanRecord(SecmScanRecord& r) {
  // Every field is addressed by its byte offset in the block; the tag takes 4 bytes from offset 0.
  ProcessPoly8_Bytes(0, r.tag, 4);
  ProcessByte_Bytes(5, r.scanMode);
  ProcessSToLReal_Bytes(8, r.xOrigin);
  ProcessSToLReal_Bytes(12, r.yOrigin);
  ProcessSToLReal_Bytes(16, r.zOrigin);
  ProcessSToLReal_Bytes(60, r.xStart);
  ProcessSToLReal_Bytes(64, r.yStart);
  ProcessSToLReal_Bytes(68, r.zStart);
  // Modes reuse offsets. For example, offset 40 holds stopLevel for TipDown, scanInterval for the
  // 3D scans, breakAfterDelta for the constant-distance modes, and calibrationInterval for
  // DistanceCalibration.
  auto alternate = [&] { ProcessBool_Bytes(4, r.scanAlternate); };
  auto axis = [&] { ProcessByte_Bytes(6, r.scanAxis); };
  auto slopes = [&](bool y) {
    ProcessSToLReal_Bytes(20, r.xSlope);
    if (y) ProcessSToLReal_Bytes(24, r.ySlope);
  };
  auto speed = [&] { ProcessSToLReal_Bytes(28, r.scanSpeed); };
  auto wave = [&] {
    ProcessSToLReal_Bytes(32, r.amplitude);
    ProcessSToLReal_Bytes(36, r.frequency);
  };
  auto matrix = [&] {
    ProcessCard16_Bytes(72, r.matrixXIndex);
    ProcessCard16_Bytes(74, r.matrixYIndex);
  };
  auto constantDistance = [&] {
    ProcessSToLReal_Bytes(40, r.breakAfterDelta);
    ProcessSToLReal_Bytes(44, r.yIncrement3D);
    ProcessSToLReal_Bytes(48, r.pullUpDistance);
    ProcessSToLReal_Bytes(52, r.piezoStepSize);
    ProcessSToLReal_Bytes(56, r.measureInterval);
  };
  switch (r.scanMode) {
    case TipDown:
      axis();
      speed();
      wave();
      ProcessSToLReal_Bytes(40, r.stopLevel);
      break;
    case Scan2D:
      axis();
      slopes(false);
      speed();
      wave();
      break;
    case Scan3D:
    case Fast3D:
      alternate();
      axis();
      slopes(true);
      // The fast variants carry no scan speed, so offset 28 stays 0 in the block and in the
      // record.
      if (r.scanMode == Scan3D) speed();
      wave();
      ProcessSToLReal_Bytes(40, r.scanInterval);
      ProcessSToLReal_Bytes(44, r.yIncrement3D);
      break;
    case Matrix:
    case FastMatrix:
      alternate();
      slopes(true);
      if (r.scanMode == Matrix) speed();
      matrix();
      break;
    case Template:
      slopes(true);
      ProcessSToLReal_Bytes(32, r.hpglScaling);
      ProcessSToLReal_Bytes(36, r.minIncrement);
      break;
    case ConstDist3D:
      alternate();
      axis();
      speed();
      wave();
      // Offset 44 holds yIncrement3D here as well as in Scan3D, so both modes share that field.
      constantDistance();
      break;
    case CDMatrix:
      alternate();
      speed();
      matrix();
      wave();
      constantDistance();
      break;
    case SFSpectra:
      axis();
      speed();
      wave();
      break;
    case DistanceCalibration:
      axis();
      wave();
      ProcessSToLReal_Bytes(40, r.calibrationInterval);
      ProcessSToLReal_Bytes(44, r.calibrationDistance);
      break;
    default: break;  // no scan, and modes this program does not know: the common fields only
  }
}

// The hook's memory pointer must point to a SecmScanRecord.
void FileToScanBlock(void* memory, uint8_t* file, bool swapped) {
  FileToScan_SECMFiles(file, *static_cast<SecmScanRecord*>(memory), swapped);
}

// The byte-order flag is ignored: writing always uses procedure mode 2.
void ScanToFileBlock(void* memory, uint8_t* file, bool) {
  ScanToFile_SECMFiles(*static_cast<SecmScanRecord*>(memory), file);
}

}  // namespace

void FileToScan_SECMFiles(const uint8_t* block, SecmScanRecord& record, bool swapped) {
  // The record is reset before reading, so fields the block's mode does not carry come out as 0.
  record = SecmScanRecord{};
  // Reading modes only read through the base pointer.
  InitProcs_Bytes(const_cast<uint8_t*>(block), swapped ? 1 : 0);
  ProcessScanRecord(record);
}

void ScanToFile_SECMFiles(SecmScanRecord& record, uint8_t* block) {
  // The block is cleared first, so bytes the mode does not use are written as 0; mode 2 makes the
  // shared field list write.
  std::memset(block, 0, BlockSize_SECMFiles);
  InitProcs_Bytes(block, 2);
  ProcessScanRecord(record);
}

void InitModule_SECMFiles() {
  Hook_FileToScan_SECMFiles = FileToScanBlock;
  Hook_ScanToFile_SECMFiles = ScanToFileBlock;
}
