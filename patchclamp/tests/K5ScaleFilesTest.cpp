/*
 * Checks that a scale record written to a Kova5-Scale single-block file reads back field by field,
 * whether the file's bytes are in this machine's order or reversed, and that data blocks shorter
 * than 2048 bytes are filled in on reading. Marked builds a record with distinct values. ScaleFile
 * writes it through ScaleToFile_K5ScaleFiles as a 282-byte header plus 2048 data bytes. Read hands
 * the bytes to FileToScale_K5ScaleFiles with an expected serial and board letter. Refusals are
 * told apart by the number left in Error_K5Error, which SetUp clears before each test, and the
 * C-fast table file gets the same byte-order round trip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "patchclamp/K5Error.h"
#include "patchclamp/K5ScaleFiles.h"
#include "runtime/Bytes.h"
#include "storage/GLP.h"
#include "storage/SingleBlockFile.h"

namespace {

// A record with a value in every field, so a misplaced field shows.
K5ScaleRecord Marked()
{
  K5ScaleRecord r;
  DefaultRecord_K5Scale(r);
  for (int32_t k = 0; k < 3; ++k) {
    // Each range gets its own DAC value and gain (2000, 2001, 2002 and 4.5e6, 9e6, 1.35e7), so
    // fields landing in the wrong range show in ExpectSame.
    r.Range[k].ProbeOffsetDac = uint16_t(2000 + k);
    r.Range[k].RangeGain = 4.5e6 * (k + 1);
  }
  r.kRs = 20123.5;
  r.F2OffsetDac[1] = 31;
  r.CSlowLin.Add[5] = 1234.5;
  r.GSeriesLin.Factor[3] = 99.5;
  r.SpareLin.Factor[2] = 7.25;
  r.VCStimDacOffset = -7;
  for (int32_t i = 0; i < 4; ++i) r.CCStimDacOffset[i] = int16_t(-1 - i);
  r.MuxAdcOffset = 12;
  // Letter 'T' and serial "123456" match what Read expects by default, so a plain read passes the
  // identity check.
  r.CalibBoardVersion = 'T';
  r.CalibADBoard = 3;
  std::strcpy(r.SerialNumber, "123456");
  r.ExtGainCorrection[1] = 1.5;
  r.CCOffsetDac[0] = 2001;
  r.CCOffsetDac[3] = 2004;
  r.VpOffsetRange[2] = 0.00125;
  r.ReservedValues[3] = 3.5;
  r.F2CalibKind = 2;
  r.CalibVrefX2 = true;
  r.VmonX100Factor = 0.0125;
  r.VmonX100Offset = -0.5;
  std::strcpy(r.ScaleTag, "Kova6_USB/0/1");
  r.RefGainTrimDac = 2600;
  return r;
}

// The same file as written by a machine of the other byte order: every data
// field reversed by its width, the header's numbers likewise.
std::vector<uint8_t> OtherOrder(const std::vector<uint8_t>& file, int32_t dataLength)
{
  // The header is copied unchanged here; only its number fields are reversed further down.
  std::vector<uint8_t> out(file);
  K5ScaleRecord swapped;
  std::memset(&swapped, 0, sizeof swapped);
  // The data block starts right after the 282-byte header.
  std::vector<uint8_t> data(file.begin() + 282, file.begin() + 282 + dataLength);
  // ProcessScaleRecord_K5ScaleFiles runs twice over the zeroed record: first with the byte
  // procedures set on the copied data in mode 1, then on the output's data block in mode 2.
  // InitModule_Bytes is called before the image is used.
  InitProcs_Bytes(data.data(), 1);
  ProcessScaleRecord_K5ScaleFiles(swapped, dataLength, false, false, false);
  InitProcs_Bytes(out.data() + 282, 2);
  ProcessScaleRecord_K5ScaleFiles(swapped, dataLength, false, false, false);
  InitModule_Bytes();
  // The header's two-byte numbers sit at offsets 18 and 20 and its four-byte numbers at 22, 26 and
  // 276; each is reversed in place.
  for (int32_t at : {18, 20}) std::reverse(out.begin() + at, out.begin() + at + 2);
  for (int32_t at : {22, 26, 276}) std::reverse(out.begin() + at, out.begin() + at + 4);
  return out;
}

// Samples fields from the start, middle and end of the record; double fields are compared after
// conversion to float.
void ExpectSame(const K5ScaleRecord& a, const K5ScaleRecord& b)
{
  EXPECT_EQ(a.Range[2].ProbeOffsetDac, b.Range[2].ProbeOffsetDac);
  EXPECT_FLOAT_EQ(float(a.Range[1].RangeGain), float(b.Range[1].RangeGain));
  EXPECT_FLOAT_EQ(float(a.kRs), float(b.kRs));
  EXPECT_EQ(a.F2OffsetDac[1], b.F2OffsetDac[1]);
  EXPECT_EQ(a.CSlowLin.Add[5], b.CSlowLin.Add[5]);
  EXPECT_EQ(a.GSeriesLin.Switches[0], b.GSeriesLin.Switches[0]);
  EXPECT_EQ(a.SpareLin.Factor[2], b.SpareLin.Factor[2]);
  EXPECT_EQ(a.CCStimDacOffset[3], b.CCStimDacOffset[3]);
  EXPECT_EQ(a.CCOffsetDac[3], b.CCOffsetDac[3]);
  EXPECT_STREQ(a.SerialNumber, b.SerialNumber);
  EXPECT_STREQ(a.ScaleTag, b.ScaleTag);
  EXPECT_EQ(a.CalibVrefX2, b.CalibVrefX2);
  EXPECT_FLOAT_EQ(float(a.VmonX100Offset), float(b.VmonX100Offset));
  EXPECT_EQ(a.RefGainTrimDac, b.RefGainTrimDac);
  EXPECT_EQ(a.ReservedValues[3], b.ReservedValues[3]);
}

class K5ScaleFilesTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    InitModule_GLP();
    Error_K5Error = 0;
  }
  std::vector<uint8_t> ScaleFile(K5ScaleRecord record)
  {
    uint8_t* address = nullptr;
    int32_t length = 0;
    EXPECT_TRUE(ScaleToFile_K5ScaleFiles(record, "123456", address, length));
    // 2330 is the 282-byte header plus the 2048-byte data block.
    EXPECT_EQ(length, 2330);
    return std::vector<uint8_t>(address, address + length);
  }
  bool Read(const std::vector<uint8_t>& file, K5ScaleRecord& record, const char* serial = "123456",
            char letter = 'T')
  {
    char fileSerial[16] = {};
    char fileLetter = 0;
    // The expected serial is passed with a length of 15; the serial and letter found in the file
    // go to locals that are not checked.
    return FileToScale_K5ScaleFiles(file.data(), int32_t(file.size()), record, int32_t(sizeof record),
                                    ConstStringRef(serial, 15), letter, fileSerial, fileLetter);
  }
};

TEST_F(K5ScaleFilesTest, ScaleFileReadsBackInEitherByteOrder)
{
  const K5ScaleRecord written = Marked();
  const std::vector<uint8_t> file = ScaleFile(written);
  // The header begins with the file's ID as a terminated string.
  EXPECT_STREQ(reinterpret_cast<const char*>(file.data()), "Kova5-Scale");
  // The reversed image has to yield the same record, so the reader must recognise the swapped
  // header and reverse the data fields.
  for (const std::vector<uint8_t>& image : {file, OtherOrder(file, 2048)}) {
    K5ScaleRecord read;
    ASSERT_TRUE(Read(image, read)) << int(Error_K5Error);
    ExpectSame(written, read);
    EXPECT_EQ(read.CalibDate[2], '-') << "the date of writing";
  }
}

TEST_F(K5ScaleFilesTest, OlderShortBlocksAreRepaired)
{
  struct Case {
    int32_t length;
    uint16_t cc1, cc3;
    double ext1;
  };
  // At 1322 bytes, ExtGainCorrection[1] and CCOffsetDac[0] come back as 1.0 and 0 instead of 1.5
  // and 2001; at 1370 both keep their written values. In both cases CCOffsetDac[1] and [3] read as
  // 2048 and VmonX100Factor as 0.01.
  const Case cases[] = {{1322, 2048, 2048, 1.0}, {1370, 2048, 2048, 1.5}};
  for (const Case& c : cases) {
    K5ScaleRecord record = Marked();
    // Zeroed entries make the repair visible: [1] comes back as 2048.
    record.CCOffsetDac[1] = record.CCOffsetDac[2] = 0;
    std::vector<uint8_t> file = ScaleFile(record);
    // Cut the block and make the header tell so.
    std::fill(file.begin() + 282 + c.length, file.end(), 0);
    file.resize(size_t(282 + c.length));
    // The header is rebuilt for the cut data length and the new file size, so the file is
    // consistent apart from being short.
    ASSERT_TRUE(MakeHeader_SingleBlockFile("Kova5-Scale", file.data(), c.length, int32_t(file.size()), 0));
    K5ScaleRecord read;
    ASSERT_TRUE(Read(file, read, "")) << c.length << " error " << int(Error_K5Error);
    EXPECT_EQ(read.VmonX100Factor, 0.01) << c.length;
    EXPECT_EQ(read.CCOffsetDac[1], c.cc1) << c.length;
    EXPECT_EQ(read.CCOffsetDac[3], c.cc3) << c.length;
    EXPECT_FLOAT_EQ(float(read.ExtGainCorrection[1]), float(c.ext1)) << c.length;
    EXPECT_EQ(read.CCOffsetDac[0], c.length == 1322 ? 0 : 2001) << c.length;
  }
}

TEST_F(K5ScaleFilesTest, IdentityChecks)
{
  K5ScaleRecord record = Marked();
  K5ScaleRecord read;
  // The file carries serial 123456 and letter T. A different expected serial is refused with error
  // 9 even though the letter agrees.
  EXPECT_FALSE(Read(ScaleFile(record), read, "654321", 'T'));
  EXPECT_EQ(Error_K5Error, 9) << "another serial number, even with the same letter";
  // A file without serial number is taken on the letter.
  std::vector<uint8_t> anonymous = ScaleFile(record);
  // These six data bytes are where the serial written by ScaleFile lies; zeroing them leaves the
  // file without a serial.
  std::fill(anonymous.begin() + 282 + 1332, anonymous.begin() + 282 + 1338, 0);
  // The header is rebuilt over the changed data. The read then passes on letter T alone and fails
  // with error 10 for letter R.
  ASSERT_TRUE(MakeHeader_SingleBlockFile("Kova5-Scale", anonymous.data(), 2048, 2330, 0));
  Error_K5Error = 0;
  EXPECT_TRUE(Read(anonymous, read, "654321", 'T'));
  EXPECT_FALSE(Read(anonymous, read, "654321", 'R'));
  EXPECT_EQ(Error_K5Error, 10);
  // Wrong ID, short file, corrupted bytes under the GLP check.
  K5CFastTable table = {};
  uint8_t* address = nullptr;
  int32_t length = 0;
  // A C-fast file carries another ID, which the scale reader refuses with error 17. A 100-byte
  // file, shorter than the 282-byte header, is refused with error 16.
  ASSERT_TRUE(CFastToFile_K5ScaleFiles(table, address, length));
  const std::vector<uint8_t> cfast(address, address + length);
  EXPECT_FALSE(Read(cfast, read));
  EXPECT_EQ(Error_K5Error, 17);
  EXPECT_FALSE(Read(std::vector<uint8_t>(100, 0), read));
  EXPECT_EQ(Error_K5Error, 16);
  std::vector<uint8_t> corrupt = ScaleFile(record);
  // One byte inside the data block is flipped; with Check_GLP set, the read fails with error 30.
  corrupt[1000] ^= 0x55;
  Check_GLP = true;
  EXPECT_FALSE(Read(corrupt, read));
  EXPECT_EQ(Error_K5Error, 30);
}

TEST_F(K5ScaleFilesTest, CFastTableInEitherByteOrder)
{
  K5CFastTable table;
  // Values run -3.0, -2.5, -2.0 and so on, one per index, so a misplaced word shows.
  for (int32_t i = 0; i < CFastValues_K5Auto; ++i) table.Values[i] = float(i) * 0.5f - 3.0f;
  uint8_t* address = nullptr;
  int32_t length = 0;
  ASSERT_TRUE(CFastToFile_K5ScaleFiles(table, address, length));
  // 9510 is the 282-byte header plus 9228 data bytes, that is 2307 four-byte values.
  ASSERT_EQ(length, 9510);
  std::vector<uint8_t> file(address, address + length);
  std::vector<uint8_t> other(file);
  // Every four-byte value of the data block is reversed, then the header numbers at the same
  // offsets as in the scale file.
  for (int32_t at = 282; at < 9510; at += 4) std::reverse(other.begin() + at, other.begin() + at + 4);
  for (int32_t at : {18, 20}) std::reverse(other.begin() + at, other.begin() + at + 2);
  for (int32_t at : {22, 26, 276}) std::reverse(other.begin() + at, other.begin() + at + 4);
  for (const std::vector<uint8_t>& image : {file, other}) {
    K5CFastTable read;
    ASSERT_TRUE(FileToCFast_K5ScaleFiles(image.data(), int32_t(image.size()), read, int32_t(sizeof read)));
    // Index 2306 sits in the file's last four bytes: 282 + 2306 * 4 = 9506.
    EXPECT_EQ(read.Values[2306], table.Values[2306]);
    EXPECT_EQ(read.Values[769], table.Values[769]);
  }
}

}  // namespace
