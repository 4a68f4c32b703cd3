// The scan block of a series record: the fields each scan mode carries, both
// byte orders, and the block's way through the data file's series record.
#include "echem/SECMFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "echem/SECMBase.h"
#include "platform/sys/tests/Restore.h"
#include "runtime/Bytes.h"

namespace {

// Every field of the record, named as the mode table names them.
struct Field {
  const char* name;
  // A pointer to member, so one loop can set, compare or clear any real field through its table
  // entry.
  double SecmScanRecord::*real;
};
// Full assigns values in this order, so each real gets its own value.
const Field Reals[] = {
    {"xSlope", &SecmScanRecord::xSlope},
    {"ySlope", &SecmScanRecord::ySlope},
    {"scanSpeed", &SecmScanRecord::scanSpeed},
    {"stopLevel", &SecmScanRecord::stopLevel},
    {"scanInterval", &SecmScanRecord::scanInterval},
    {"hpglScaling", &SecmScanRecord::hpglScaling},
    {"minIncrement", &SecmScanRecord::minIncrement},
    {"amplitude", &SecmScanRecord::amplitude},
    {"frequency", &SecmScanRecord::frequency},
    {"breakAfterDelta", &SecmScanRecord::breakAfterDelta},
    {"yIncrement3D", &SecmScanRecord::yIncrement3D},
    {"pullUpDistance", &SecmScanRecord::pullUpDistance},
    {"piezoStepSize", &SecmScanRecord::piezoStepSize},
    {"measureInterval", &SecmScanRecord::measureInterval},
    {"calibrationInterval", &SecmScanRecord::calibrationInterval},
    {"calibrationDistance", &SecmScanRecord::calibrationDistance},
};

// A record with every field set to a value a 4-byte real holds exactly.
SecmScanRecord Full(uint8_t mode) {
  SecmScanRecord r{};
  std::memcpy(r.tag, "SCM", 4);
  r.scanMode = mode;
  r.scanAxis = 3;
  r.scanAlternate = true;
  r.xOrigin = 1.5;
  r.yOrigin = -2.25;
  r.zOrigin = 3.125;
  r.xStart = 0.5;
  r.yStart = 0.75;
  r.zStart = -0.25;
  double v = 10.0;
  // (v += 1.5) gives xSlope 11.5, ySlope 13.0 and so on up to 34.0. Steps of 1.5 from 10 are exact
  // in a 4-byte real, so exact equality holds after the round trip.
  for (const Field& f : Reals) r.*f.real = (v += 1.5);
  r.matrixXIndex = 7;
  r.matrixYIndex = 65000;
  return r;
}

// For each mode: whether it keeps scanAxis, scanAlternate and the two matrix indices, and the
// names of the reals it carries. Every other field must read back as zero.
struct ModeCase {
  uint8_t mode;
  bool axis, alternate, matrix;
  std::set<std::string> reals;
};
// Mode 200 is not in the table's modes and, like 0 and 10, carries none of the optional fields.
const ModeCase Modes[] = {
    {0, false, false, false, {}},
    {1, true, false, false, {"scanSpeed", "amplitude", "frequency", "stopLevel"}},
    {2, true, false, false, {"xSlope", "scanSpeed", "amplitude", "frequency"}},
    {3, true, true, false,
     {"xSlope", "ySlope", "scanSpeed", "amplitude", "frequency", "scanInterval", "yIncrement3D"}},
    {4, false, true, true, {"xSlope", "ySlope", "scanSpeed"}},
    {5, false, false, false, {"xSlope", "ySlope", "hpglScaling", "minIncrement"}},
    {6, true, true, false,
     {"scanSpeed", "amplitude", "frequency", "breakAfterDelta", "yIncrement3D", "pullUpDistance", "piezoStepSize",
      "measureInterval"}},
    {7, false, true, true,
     {"scanSpeed", "amplitude", "frequency", "breakAfterDelta", "yIncrement3D", "pullUpDistance", "piezoStepSize",
      "measureInterval"}},
    {8, true, false, false, {"scanSpeed", "amplitude", "frequency"}},
    {9, true, false, false, {"amplitude", "frequency", "calibrationInterval", "calibrationDistance"}},
    {10, false, false, false, {}},
    {11, true, true, false, {"xSlope", "ySlope", "amplitude", "frequency", "scanInterval", "yIncrement3D"}},
    {12, false, true, true, {"xSlope", "ySlope"}},
    {200, false, false, false, {}},
};

// Compares r with Full of the same mode. The tag, mode, origins and starts always come through;
// the axis, the matrix indices and each real come through only if m lists them and are zero
// otherwise, and the alternate flag must equal m's.
void ExpectCarried(const SecmScanRecord& r, const ModeCase& m) {
  const SecmScanRecord full = Full(m.mode);
  EXPECT_STREQ(r.tag, "SCM");
  EXPECT_EQ(r.scanMode, m.mode);
  EXPECT_EQ(r.xOrigin, full.xOrigin);
  EXPECT_EQ(r.yOrigin, full.yOrigin);
  EXPECT_EQ(r.zOrigin, full.zOrigin);
  EXPECT_EQ(r.xStart, full.xStart);
  EXPECT_EQ(r.yStart, full.yStart);
  EXPECT_EQ(r.zStart, full.zStart);
  EXPECT_EQ(r.scanAxis, m.axis ? full.scanAxis : 0);
  EXPECT_EQ(r.scanAlternate, m.alternate);
  EXPECT_EQ(r.matrixXIndex, m.matrix ? full.matrixXIndex : 0);
  EXPECT_EQ(r.matrixYIndex, m.matrix ? full.matrixYIndex : 0);
  for (const Field& f : Reals) EXPECT_EQ(r.*f.real, m.reals.count(f.name) ? full.*f.real : 0.0) << f.name;
}

TEST(SECMFiles, EachModeCarriesItsFieldsInBothByteOrders) {
  for (const ModeCase& m : Modes) {
    SCOPED_TRACE(int(m.mode));
    SecmScanRecord written = Full(m.mode);
    uint8_t block[BlockSize_SECMFiles];
    // The block is prefilled with 0xEE, so any byte ScanToFile leaves unwritten would show up as a
    // nonzero field.
    std::memset(block, 0xEE, sizeof block);
    ScanToFile_SECMFiles(written, block);
    SecmScanRecord read{};
    std::memset(&read, 0x55, sizeof read);  // every field not carried is cleared
    // With false, the block is read as written. The call below with true reads a block whose
    // multibyte fields were reversed.
    FileToScan_SECMFiles(block, read, false);
    ExpectCarried(read, m);
    // The other byte order, swapped here by hand: the tag and the bytes
    // stay, each 4-byte real from offset 8 and the two 16-bit matrix indices
    // turn round.
    uint8_t other[BlockSize_SECMFiles];
    std::memcpy(other, block, sizeof other);
    // Bytes 0 to 7 stay as they are; they hold the tag and byte-sized fields such as the mode at
    // 5.
    for (int32_t at = 8; at < 72; at += 4) std::reverse(other + at, other + at + 4);
    for (int32_t at = 72; at < 76; at += 2) std::reverse(other + at, other + at + 2);
    SecmScanRecord back{};
    FileToScan_SECMFiles(other, back, true);
    ExpectCarried(back, m);
  }
}

TEST(SECMFiles, BytesAModeDoesNotUseAreIgnoredAndLeftZero) {
  // Fast Matrix: amplitude and frequency bytes in the block are not its fields.
  SecmScanRecord r = Full(12);
  uint8_t block[BlockSize_SECMFiles];
  ScanToFile_SECMFiles(r, block);
  // Bytes 32 to 39 hold amplitude and frequency in modes that carry them; mode 12 must write zeros
  // there.
  for (int32_t i = 32; i < 40; ++i) EXPECT_EQ(block[i], 0) << i;
  const float stray = 9.0f;
  // 9.0f is written in this machine's layout, so a read that took these bytes with false would see
  // 9.0.
  std::memcpy(block + 32, &stray, 4);
  std::memcpy(block + 36, &stray, 4);
  SecmScanRecord read{};
  FileToScan_SECMFiles(block, read, false);
  EXPECT_EQ(read.amplitude, 0.0);
  EXPECT_EQ(read.frequency, 0.0);
  // 2D scan: its Y slope is not written.
  r = Full(2);
  ScanToFile_SECMFiles(r, block);
  // Bytes 24 to 27 are the ySlope slot.
  for (int32_t i = 24; i < 28; ++i) EXPECT_EQ(block[i], 0) << i;
  // Reals go through 4 bytes.
  r.xOrigin = 0.1;
  ScanToFile_SECMFiles(r, block);
  FileToScan_SECMFiles(block, read, false);
  // 0.1 is not exact in a 4-byte real, so the read gives float 0.1 widened to double, which
  // differs from the double 0.1.
  EXPECT_EQ(read.xOrigin, double(0.1f));
  EXPECT_NE(read.xOrigin, 0.1);
}

TEST(SECMFiles, TheSeriesRecordOfTheDataFileCarriesTheBlock) {
  // The Restore guards hold the two hook pointers, so the module initialisation below does not
  // leave them changed for other tests.
  Restore<BlockProc_PulsedFile> hookIn(Hook_FileToScan_SECMFiles);
  Restore<BlockProc_PulsedFile> hookOut(Hook_ScanToFile_SECMFiles);
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitModule_SECMFiles();
  // Zeroed memory sized by RamSizes_Pulsed[2]; the same 2 is passed to RamToFile and FileToRam.
  std::vector<uint8_t> memory(size_t(RamSizes_Pulsed[2]), 0);
  auto* series = reinterpret_cast<SeriesRecord*>(memory.data());
  SecmScanRecord scan = Full(4);
  std::memcpy(series->ScanParams, &scan, sizeof scan);
  void* image = nullptr;
  ASSERT_TRUE(RamToFile_PulsedFile(series, 2, image));
  const uint8_t* block = static_cast<const uint8_t*>(image) + ScanFileOffset_PulsedFile;
  EXPECT_EQ(block[5], 4);  // the mode, at its file place
  uint16_t column = 0;
  // memcpy avoids an unaligned 16-bit read. Mode 4's matrixXIndex, 7, sits at offset 72 in this
  // machine's order.
  std::memcpy(&column, block + 72, 2);
  EXPECT_EQ(column, 7);
  std::vector<uint8_t> file(memory.size(), 0);
  // Only SeriesFileSize_PulsedFile bytes of the image are copied into a buffer as large as the RAM
  // record, because FileToRam converts in place.
  std::memcpy(file.data(), image, size_t(SeriesFileSize_PulsedFile));
  std::vector<uint8_t> again = file;
  ASSERT_TRUE(FileToRam_PulsedFile(again.data(), 2, SeriesFileSize_PulsedFile, false));
  SecmScanRecord read{};
  std::memcpy(&read, reinterpret_cast<SeriesRecord*>(again.data())->ScanParams, sizeof read);
  // Modes[4] is mode 4: matrix indices, the alternate flag and three reals, but no axis.
  ExpectCarried(read, Modes[4]);
  // Without the amplifier-state offset the block is not read.
  const int32_t none = 0;
  std::memcpy(file.data() + 124, &none, 4);
  ASSERT_TRUE(FileToRam_PulsedFile(file.data(), 2, SeriesFileSize_PulsedFile, false));
  std::memcpy(&read, reinterpret_cast<SeriesRecord*>(file.data())->ScanParams, sizeof read);
  // With the offset zeroed, the mode and tag come out 0 instead of 4 and "SCM".
  EXPECT_EQ(read.scanMode, 0);
  EXPECT_EQ(read.tag[0], 0);
}

TEST(SECMBase, ScanningProbeTraces) {
  struct Case {
    bool computed;
    int16_t kind;
    bool secm;
  };
  const Case cases[] = {{true, 85, true},  {false, 85, false}, {true, 91, false},
                        {true, 81, true},  {true, 90, true},   {true, 80, false}, {true, -85, false}};
  // Only computed traces count. Among them, source numbers 81, 85 and 90 count and 80, 91 and -85
  // do not, and a null trace gives false.
  for (const Case& c : cases) {
    TraceRecord t{};
    t.DataKind = c.computed ? ComputedTrace_Pulsed : 0;
    t.SourceNumber = c.kind;
    EXPECT_EQ(IsSecmTrace_SECMBase(&t), c.secm) << c.kind;
  }
  EXPECT_FALSE(IsSecmTrace_SECMBase(nullptr));
}

}  // namespace
