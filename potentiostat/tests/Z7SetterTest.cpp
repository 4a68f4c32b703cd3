/*
 * Checks the named setters for the disk, the ring and the shared Zento 70 registers. The checks
 * use both the image values they leave and the order of addresses they put on the bus. The fixture
 * opens a simulated board with SendToHardware_Z7Set on and starts a capture, so every send in a
 * test is recorded. A setter that refuses a code sets RangeError_ZentoTypes and sends nothing.
 * Several switch assignments depend on the version letter or on which amplifier is active.
 */
#include <gtest/gtest.h>

#include <vector>

#include "potentiostat/Z7Set.h"
#include "potentiostat/Z7SetDisk.h"
#include "potentiostat/Z7SetRing.h"
#include "potentiostat/tests/PotFixture.h"

namespace {

class Z7SetterTest : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    Open(SimBoardKind::Brio3);
    SendToHardware_Z7Set = true;
    StartCapture_SimWorld();
  }
  // The register addresses of the words sent since capture began.
  std::vector<int> Addresses() {
    // Flushing first makes words still held in the board cache count.
    FlushCache_VornBoards();
    std::vector<int> out;
    // Inverts the word packing: bits 8 to 13 give the low six address bits and bit 15 adds 64, so
    // 0x8C02 reads back as 76.
    for (uint16_t w : BusWords()) out.push_back(((w >> 8) & 63) | ((w & 0x8000) ? 64 : 0));
    return out;
  }
};

TEST_F(Z7SetterTest, DiskCurrentRangeSetsBothGroupsAndTheRangeBit) {
  // Range 2 sets registers 24 and 25 to 8 and 3, and register 34 to 4. The pair is sent twice, and
  // its last word 0x1838 carries both groups.
  CurrentRange_Z7SetDisk(2);
  EXPECT_EQ(SwitchState_Z7Set[24], 8);
  EXPECT_EQ(SwitchState_Z7Set[25], 3);
  EXPECT_EQ(SwitchState_Z7Set[34], 4);
  EXPECT_EQ(Addresses(), (std::vector<int>{34, 24, 24}));
  EXPECT_EQ(BusWords().back(), 0x1838);
  // A code outside the table changes nothing.
  CurrentRange_Z7SetDisk(8);
  EXPECT_EQ(Error_ZentoTypes, RangeError_ZentoTypes);
  // The count stays 3, so the refused code sent nothing.
  EXPECT_EQ(Addresses().size(), 3u);
  EXPECT_EQ(SwitchState_Z7Set[25], 3);
}

TEST_F(Z7SetterTest, RingExternalRangesFollowTheLetter) {
  // For 'L', range 11 sends registers 60, 56, 8, 58 and 62 in that order. For 'E', range 10 sends
  // only 8, 58 and 62 and leaves register 8 as it was.
  State_ZentoTypes.VersionLetter = 'L';
  SwitchState_Z7Set[8] = 0xF;
  SwitchState_Z7Set[60] = 1;
  SwitchState_Z7Set[57] = 1;
  ExtAmplCurrentRange_Z7SetRing(11);
  EXPECT_EQ(SwitchState_Z7Set[8], 5) << "bit 0 is not the setter's";
  EXPECT_EQ(SwitchState_Z7Set[58] & 8, 8);
  EXPECT_EQ(SwitchState_Z7Set[60] & 1, 0);
  EXPECT_EQ(SwitchState_Z7Set[57] & 1, 0);
  EXPECT_EQ(SwitchState_Z7Set[63] & 8, 8);
  EXPECT_EQ(Addresses(), (std::vector<int>{60, 56, 8, 58, 62}));
  StartCapture_SimWorld();
  State_ZentoTypes.VersionLetter = 'E';
  ExtAmplCurrentRange_Z7SetRing(10);
  EXPECT_EQ(SwitchState_Z7Set[8], 0xF);
  EXPECT_EQ(SwitchState_Z7Set[63] & 8, 8);
  EXPECT_EQ(Addresses(), (std::vector<int>{8, 58, 62}));
}

TEST_F(Z7SetterTest, ControlBandwidthRoutesByTheActiveAmplifier) {
  // Code 9 sets registers 26 and 36 and bit 1 of register 60, and sends them in that order. Code
  // 10 is refused.
  ControlBandwidth_Z7Set(9);
  EXPECT_EQ(SwitchState_Z7Set[26], 4);
  EXPECT_EQ(SwitchState_Z7Set[36], 0);
  EXPECT_EQ(SwitchState_Z7Set[60] & 2, 2);
  EXPECT_EQ(Addresses(), (std::vector<int>{26, 36, 60}));
  ControlBandwidth_Z7Set(10);
  EXPECT_EQ(Error_ZentoTypes, RangeError_ZentoTypes);
  EXPECT_EQ(SwitchState_Z7Set[60] & 2, 2) << "a refused code leaves the ring too";
  // Index 1 makes the ring active. CurrentRange_Z7Set then writes ring registers 8 and 62, with 62
  // set to 4 for range 5.
  State_ZentoTypes.AmplIndex = 1;
  StartCapture_SimWorld();
  ControlBandwidth_Z7Set(2);
  StimFilter_Z7Set(1);
  EXPECT_TRUE(Addresses().empty()) << "disk-only setters do nothing while the ring is active";
  CurrentRange_Z7Set(5);
  EXPECT_EQ(SwitchState_Z7Set[62], 4);
  EXPECT_EQ(Addresses(), (std::vector<int>{8, 62, 62}));
  EEPROMSelect_Z7Set(true);
  EXPECT_EQ(SwitchState_Z7Set[32] & 1, 1) << "the EEPROM select is the disk's whatever is active";
}

TEST_F(Z7SetterTest, LetterDependentSwitches) {
  // For 'M', external input 1 clears bit 2 of register 30 and keeps bit 1. For 'C', input 0 clears
  // both.
  State_ZentoTypes.VersionLetter = 'M';
  SwitchState_Z7Set[30] = 2 | 4;
  ExternalInput_Z7SetDisk(1);
  EXPECT_EQ(SwitchState_Z7Set[30], 2) << "from 'L' on s30.b1 is the test-DAC path";
  State_ZentoTypes.VersionLetter = 'C';
  ExternalInput_Z7SetDisk(0);
  EXPECT_EQ(SwitchState_Z7Set[30], 0);
  const struct {
    char letter;
    uint8_t channel;
    uint16_t s41;
  } cases[] = {{'I', 5, 13}, {'F', 5, 5}, {'I', 13, 5}, {'F', 13, 13}};
  for (const auto& c : cases) {
    State_ZentoTypes.VersionLetter = c.letter;
    MuxChannel_Z7SetDisk(c.channel);
    EXPECT_EQ(SwitchState_Z7Set[41], c.s41) << c.letter << int(c.channel);
  }
  State_ZentoTypes.VersionLetter = 'I';
  // For 'I', voltage filter 0 sets register 9 to 4 and bits 1 and 2 of register 59 to 4. For 'H',
  // filter 1 gives the same bits in register 59.
  VoltageFilter_Z7SetRing(0);
  EXPECT_EQ(SwitchState_Z7Set[9], 4);
  EXPECT_EQ(SwitchState_Z7Set[59] & 6, 4);
  State_ZentoTypes.VersionLetter = 'H';
  VoltageFilter_Z7SetRing(1);
  EXPECT_EQ(SwitchState_Z7Set[59] & 6, 4);
  RingMuxPathOn_Z7Set(true);
  EXPECT_EQ(SwitchState_Z7Set[54] & 8, 8);
  EXPECT_EQ(SwitchState_Z7Set[35] & 8, 0) << "before 'I' the disk has no mux-path switch";
}

TEST_F(Z7SetterTest, DacSettersWriteTheirAddressesInOrder) {
  // The fast DACs land on 65 then 64, and the slow ones on 75 then 74. The part-1 filter DACs go
  // to 48 and 49. The 12-bit CMR3 DAC at register 3 goes out as four words on address 2.
  TFastDacs_Z7SetDisk(10, 20);
  TSlowDacs_Z7SetRing(30, 40);
  CurrF2Part1Dacs_Z7SetRing(7);
  CMR3Dac_Z7SetRing(0x123);
  EXPECT_EQ(SwitchState_Z7Set[65], 10);
  EXPECT_EQ(SwitchState_Z7Set[64], 20);
  EXPECT_EQ(SwitchState_Z7Set[75], 30);
  EXPECT_EQ(SwitchState_Z7Set[74], 40);
  EXPECT_EQ(SwitchState_Z7Set[3], 0x123);
  EXPECT_EQ(Addresses(), (std::vector<int>{65, 64, 75, 74, 48, 49, 2, 2, 2, 2}));
}

}  // namespace
