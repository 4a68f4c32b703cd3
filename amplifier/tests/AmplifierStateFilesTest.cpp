/*
 * Checks how two ZentoState records go into a file block and come back. StateToFile_Amplifier
 * picks the record size from the active amplifier type. FileToState_Amplifier reads by the block's
 * own layout, in either byte order. Blocks with one record and the older 104-byte record must come
 * back with the fields they do not hold cleared. Each test changes the global ActiveAmpl to choose
 * a layout, and the fixture puts it back.
 */
#include "amplifier/Amplifier.h"

#include <gtest/gtest.h>

#include <cstring>

#include "amplifier/tests/fixtures/StateBlocks.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"

namespace {

// Reads a 16-bit field in host byte order; memcpy avoids an unaligned access at offsets such as
// 160 or 328.
int16_t Int16At(const uint8_t* image) {
  int16_t v = 0;
  std::memcpy(&v, image, 2);
  return v;
}

// The fields both layouts keep, and those of the layout's model part.
void ExpectStoredFieldsEqual(const ZentoState& a, const ZentoState& b, bool zento50) {
  EXPECT_STREQ(a.StateID, b.StateID);
  EXPECT_STREQ(a.SerialNumber, b.SerialNumber);
  EXPECT_EQ(a.StateVersion, b.StateVersion);
  EXPECT_EQ(a.EInitial, b.EInitial);
  EXPECT_EQ(a.IInitial, b.IInitial);
  EXPECT_EQ(a.CurrentBandwidth, b.CurrentBandwidth);
  EXPECT_EQ(a.AnodicCharge, b.AnodicCharge);
  EXPECT_EQ(a.CathodicCharge, b.CathodicCharge);
  EXPECT_EQ(a.EZero, b.EZero);
  EXPECT_EQ(a.CurrentGain, b.CurrentGain);
  EXPECT_EQ(a.AmplKind, b.AmplKind);
  EXPECT_EQ(a.AmplIndex, b.AmplIndex);
  EXPECT_EQ(a.IsSecondAmpl, b.IsSecondAmpl);
  EXPECT_EQ(a.StimDac, b.StimDac);
  EXPECT_EQ(a.CurrentAdc, b.CurrentAdc);
  EXPECT_EQ(a.TestDac, b.TestDac);
  EXPECT_EQ(a.CellMode, b.CellMode);
  EXPECT_EQ(a.VersionLetter, b.VersionLetter);
  if (zento50) {
    EXPECT_EQ(a.Z5.Options, b.Z5.Options);
    EXPECT_EQ(a.Z5.RangeIndex, b.Z5.RangeIndex);
    EXPECT_EQ(a.Z5.ClampGain, b.Z5.ClampGain);
    EXPECT_EQ(a.Z5.SubtractionValue, b.Z5.SubtractionValue);
    EXPECT_EQ(a.VoltageBandwidth, b.VoltageBandwidth);
    EXPECT_EQ(a.StimFilterBandwidth, b.StimFilterBandwidth);
  } else {
    EXPECT_EQ(a.Z7.Capabilities, b.Z7.Capabilities);
    EXPECT_EQ(a.Z7.CurrentRange, b.Z7.CurrentRange);
    EXPECT_EQ(a.Z7.EEPROMKind, b.Z7.EEPROMKind);
    EXPECT_EQ(a.Z7.CodeChar2, b.Z7.CodeChar2);
  }
}

struct AmplifierStateFiles : ::testing::Test {
  uint8_t saved = 0;
  // Keeps one test's choice of layout from leaking into the next through the global setup.
  void SetUp() override { saved = Settings_Setup.ActiveAmpl; }
  void TearDown() override { Settings_Setup.ActiveAmpl = saved; }
};

TEST_F(AmplifierStateFiles, LayoutFollowsTheTypeAndReadsBackByTheBlocksFamily) {
  struct Case {
    uint8_t type;
    bool zento50;
    int32_t size;
    uint8_t typeWhenRead;  // a later session may drive another model
  };
  // Type 1 writes 200-byte records and the others 168. typeWhenRead differs from the writer's
  // type, so reading must go by the block's contents and not by ActiveAmpl.
  const Case cases[] = {{1, true, 200, 3}, {3, false, 168, 1}, {5, false, 168, 1}, {9, false, 168, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    ZentoState states[2];
    FillStates_StateBlocks(states, c.zento50);
    Settings_Setup.ActiveAmpl = c.type;
    uint8_t block[StateBlockSize_Amplifier];
    // The 0xEE fill exposes bytes the writer skips; the loop below requires zeros past both
    // records, e.g. from 336 on for size 168.
    std::memset(block, 0xEE, sizeof block);
    StateToFile_Amplifier(states, block);
    // Each record stores its own size at offset 160, so the second record's field lies at size +
    // 160.
    EXPECT_EQ(Int16At(block + 160), c.size);
    EXPECT_EQ(Int16At(block + c.size + 160), c.size);
    // The second record follows the first directly and opens with the 8-byte tag, its terminating
    // zero included.
    EXPECT_EQ(std::memcmp(block + c.size, "Z7STATE", 8), 0);
    EXPECT_EQ(block[106], c.zento50 ? 7 : 6);  // kind 1 goes to the file as 6
    for (int32_t i = 2 * c.size; i < StateBlockSize_Amplifier; ++i) ASSERT_EQ(block[i], 0) << i;

    Settings_Setup.ActiveAmpl = c.typeWhenRead;
    ZentoState read[2];
    // The 0x5A fill makes the zero checks below prove that the reader clears unstored fields,
    // rather than finding zero already there.
    std::memset(static_cast<void*>(read), 0x5A, sizeof read);
    FileToState_Amplifier(block, read, false);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      ExpectStoredFieldsEqual(read[i], states[i], c.zento50);
      EXPECT_EQ(read[i].OCP, 0.0);
      EXPECT_EQ(read[i].LastStimDacValue, 0);
      EXPECT_FALSE(read[i].ManualStandby);
      EXPECT_GT(std::strlen(read[i].AmplName), 0u);  // rebuilt from the version letter
    }
  }
}

TEST_F(AmplifierStateFiles, ASwappedBlockReadsAsTheNativeOne) {
  for (const bool zento50 : {false, true}) {
    SCOPED_TRACE(zento50);
    ZentoState states[2];
    FillStates_StateBlocks(states, zento50);
    // Type 1 gives the 200-byte layout and 4 the 168-byte one, so both families are swapped.
    Settings_Setup.ActiveAmpl = zento50 ? 1 : 4;
    uint8_t block[StateBlockSize_Amplifier];
    StateToFile_Amplifier(states, block);
    ZentoState native[2];
    FileToState_Amplifier(block, native, false);
    // The block is byte-swapped in place. Read with the swap flag it must give the native read's
    // fields, with only LittleEndian telling the orders apart.
    SwapBlock_StateBlocks(block, zento50);
    ZentoState swapped[2];
    FileToState_Amplifier(block, swapped, true);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      ExpectStoredFieldsEqual(swapped[i], native[i], zento50);
      EXPECT_NE(swapped[i].LittleEndian, native[i].LittleEndian);
    }
  }
}

TEST_F(AmplifierStateFiles, ABlockOfOneRecordLeavesTheSecondStateCleared) {
  ZentoState states[2];
  FillStates_StateBlocks(states, false);
  uint8_t block[StateBlockSize_Amplifier] = {};
  // The older writer stores one 168-byte record and leaves the size field at 160 zero, which marks
  // a block of one record.
  StateV9ToFileV8_Amplifier(states[0], block, 168);
  EXPECT_EQ(Int16At(block + 160), 0);
  // Whatever lies behind the one record is not a record of this block.
  Settings_Setup.ActiveAmpl = 4;
  uint8_t other[StateBlockSize_Amplifier];
  StateToFile_Amplifier(states, other);
  // A valid second record copied behind the first must still be ignored.
  std::memcpy(block + 168, other + 168, 168);
  ZentoState read[2];
  FileToState_Amplifier(block, read, false);
  EXPECT_EQ(read[0].EInitial, states[0].EInitial);
  EXPECT_EQ(read[1].EInitial, 0.0);
  EXPECT_EQ(read[1].StateID[0], 0);
}

TEST_F(AmplifierStateFiles, TheOlderGenerationKeepsWhatItsRecordHolds) {
  ZentoState states[2];
  FillStates_StateBlocks(states, false);
  // Room past the 104-byte record lets the 0xEE check catch any write beyond it.
  uint8_t file[120];
  std::memset(file, 0xEE, sizeof file);
  StateV9ToFileV8_Amplifier(states[0], file, 104);
  for (size_t i = 104; i < sizeof file; ++i) ASSERT_EQ(file[i], 0xEE) << i;  // never past the record
  EXPECT_EQ(std::memcmp(file, "Z7STATE", 8), 0);
  ZentoState read;
  FileV8ToStateV9_Amplifier(file, 104, read, false);
  EXPECT_EQ(read.EInitial, states[0].EInitial);
  EXPECT_EQ(read.Z7.Capabilities, states[0].Z7.Capabilities);
  EXPECT_EQ(read.Z7.CurrentRange, states[0].Z7.CurrentRange);
  // The serial number and the charges lie beyond the 104 bytes.
  EXPECT_STREQ(read.SerialNumber, "");
  EXPECT_EQ(read.AnodicCharge, 0.0);
}

}  // namespace
