/*
 * Exercises Z7EEPROM against a simulated paged EEPROM on the amplifier port, covering the
 * identification and version string on page 0 and the scale record that starts at byte 1024. Each
 * test writes through the layer, inspects the raw chip bytes with EEPROMContents_SimWorld and then
 * reads back, so the byte positions checked here are the stored layout. Reads also record the
 * detected EEPROM kind in State_ZentoTypes and in the States_ZentoTypes entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "daq/VornEEPROM.h"
#include "platform/sys/SysServices.h"
#include "potentiostat/Z7EEPROM.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/tests/PotFixture.h"

namespace {

// A Zento 70's large EEPROM on the amplifier port, selected by switch A of
// register 32 (the word 2001, released by 2000).
class Z7EEPROMTest : public PotFixture {
 protected:
  // If AddEEPROM_SimWorld returns a negative handle, ASSERT_GE aborts SetUp, so no test body runs
  // with chip_ left at -1.
  void SetUp() override {
    PotFixture::SetUp();
    InitModule_Z7Scale();
    Open(SimBoardKind::Brio3);
    SendToHardware_Z7Set = true;
    State_ZentoTypes.EEPROMPort = 17;
    SimEEPROMConfig config;
    config.kind = SimEEPROMKind::Paged;
    config.device = device_;
    config.out_port = 9;
    config.in_port = 16;
    config.do_bit = 15;
    config.selected = false;
    config.select_mask = 0xBF01;
    config.select_on = 0x2001;
    config.select_off = 0x2000;
    chip_ = AddEEPROM_SimWorld(config);
    ASSERT_GE(chip_, 0);
  }
  int32_t chip_ = -1;
};

TEST_F(Z7EEPROMTest, IdentificationStringOnPageZero) {
  char text[16] = {};
  // An erased page 0 is no identification: the small EEPROM's reading follows.
  ReadVersion_Z7EEPROM(text);
  EXPECT_NE(State_ZentoTypes.Z7.EEPROMKind, 2);
  EXPECT_EQ(States_ZentoTypes[0].Z7.EEPROMKind, State_ZentoTypes.Z7.EEPROMKind);
  CaptureNotebook();
  // Ten characters are too many: the write is refused with a notebook message before anything
  // reaches the chip, whose first byte keeps its blank 0xFF.
  EXPECT_FALSE(WriteVersion_Z7EEPROM("1234567890", true));
  EXPECT_EQ(notebook_, "Zento70: Version string too long\n");
  EXPECT_EQ(EEPROMContents_SimWorld(chip_)[0], 0xFF) << "a refused string leaves the chip alone";
  ASSERT_TRUE(WriteVersion_Z7EEPROM("654321N", true));
  // A stored string leaves the tag "EEPROM_ZN" at byte 0, the string from byte 16 and a zero at
  // byte 255.
  const std::vector<uint8_t> image = EEPROMContents_SimWorld(chip_);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data())), "EEPROM_ZN");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 16)), "654321N");
  EXPECT_EQ(image[255], 0);
  ASSERT_TRUE(ReadVersion_Z7EEPROM(text));
  EXPECT_STREQ(text, "654321N");
  // A successful read marks the kind as 2 in the current state and in entry 1 of
  // States_ZentoTypes.
  EXPECT_EQ(State_ZentoTypes.Z7.EEPROMKind, 2);
  EXPECT_EQ(States_ZentoTypes[1].Z7.EEPROMKind, 2);
  EXPECT_TRUE(IsWriteTarget_Z7EEPROM());
  EXPECT_TRUE(IsReadTarget_Z7EEPROM());
  // ScaleFromDisk_Z7Init turns off reading from the EEPROM. It is reset afterwards because it is a
  // global that the next test would otherwise see.
  ScaleFromDisk_Z7Init = true;
  EXPECT_FALSE(IsReadTarget_Z7EEPROM());
  ScaleFromDisk_Z7Init = false;
}

TEST_F(Z7EEPROMTest, WithoutTheInterfaceNoEEPROMIsFound) {
  // With the interface shut down the read fails, both kind entries drop to 0, and the error names
  // the uninitialised board.
  Shutdown_Brio();
  char text[16] = {};
  EXPECT_FALSE(ReadVersion_Z7EEPROM(text));
  EXPECT_EQ(State_ZentoTypes.Z7.EEPROMKind, 0);
  EXPECT_EQ(States_ZentoTypes[1].Z7.EEPROMKind, 0);
  EXPECT_EQ(Error_ZentoTypes, BoardNotInitialized_ZentoTypes);
}

TEST_F(Z7EEPROMTest, ScaleRecordRoundTripsWithBothAmplifiers) {
  State_ZentoTypes.HasSecondAmpl = true;
  // Different offsets for the two amplifiers show which image each read takes.
  Scale_Z7Scale.DiffAmpOffset[3] = 1900;
  Scales_Z7Scale[1].DiffAmpOffset[3] = 2100;
  char message[256] = {};
  ASSERT_TRUE(WriteScale_Z7EEPROM(message)) << message;
  const std::vector<uint8_t> image = EEPROMContents_SimWorld(chip_);
  // From byte 1024 the record holds the identifier, a byte-order flag at 44, the writing date with
  // a '-' at 22, and one "Z7SCALE" image at 64 with another 320 bytes later.
  const uint8_t* record = image.data() + 1024;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record)), "ZN_ScaleID");
  EXPECT_EQ(record[44], IsLittleEndian() ? 1 : 0);
  EXPECT_EQ(std::memcmp(record + 64, "Z7SCALE", 8), 0);
  EXPECT_EQ(std::memcmp(record + 64 + 320, "Z7SCALE", 8), 0);
  EXPECT_EQ(record[22], '-') << "the date of writing";
  uint32_t sum = 0, stored = 0;
  // The stored checksum at bytes 16..19 is the plain byte sum of the 1024-byte record, with its
  // own four bytes skipped.
  for (int i = 0; i < 1024; ++i) sum += (i >= 16 && i < 20) ? 0 : record[i];
  std::memcpy(&stored, record + 16, 4);
  EXPECT_EQ(stored, sum);

  // Reinitialising the scale first proves that the values read come from the chip.
  InitModule_Z7Scale();
  ASSERT_TRUE(ReadScale_Z7EEPROM(message)) << message;
  EXPECT_STREQ(message, "");
  EXPECT_EQ(Scale_Z7Scale.DiffAmpOffset[3], 1900);
  // With IsSecondAmpl set, the read loads the second image into both the current scale and
  // Scales_Z7Scale[1].
  State_ZentoTypes.IsSecondAmpl = true;
  ASSERT_TRUE(ReadScale_Z7EEPROM(message)) << message;
  EXPECT_EQ(Scale_Z7Scale.DiffAmpOffset[3], 2100);
  EXPECT_EQ(Scales_Z7Scale[1].DiffAmpOffset[3], 2100);
}

TEST_F(Z7EEPROMTest, FaultyScaleRecordsAreReportedAndLeaveTheScale) {
  char message[256] = {};
  ASSERT_TRUE(WriteScale_Z7EEPROM(message)) << message;
  const std::vector<uint8_t> good = EEPROMContents_SimWorld(chip_);
  const struct {
    int at;
    uint8_t value;
    const char* text;
  } cases[] = {{1024 + 44, 173, "Zento70: Reading Scale from EEPROM failed, is empty"},
               {1024 + 0, 'X', "Zento70: Reading Scale from EEPROM failed, not a scale record."},
               {1024 + 500, 0x42, "Zento70: Reading Scale from EEPROM failed, CRC error"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[size_t(c.at)] = c.value;
    // In this case both the empty flag and the identifier are spoiled, so getting the empty
    // message shows that the flag is checked first.
    if (c.at == 1024 + 44) bad[1024] = 'X';  // empty is told before the identifier is looked at
    SetEEPROMContents_SimWorld(chip_, bad);
    // A planted CMR1 value shows that each failed read leaves the current scale as it was.
    Scale_Z7Scale.CMR1 = 77;
    EXPECT_FALSE(ReadScale_Z7EEPROM(message));
    EXPECT_STREQ(message, c.text);
    EXPECT_EQ(Scale_Z7Scale.CMR1, 77);
  }
}

}  // namespace
