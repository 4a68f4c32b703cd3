/*
 * Checks the Zento 70 register layer. It covers how an address and a data byte pack into one bus
 * word, and how 8-bit DACs, 12-bit DACs and switch pairs are sent. It also checks that the switch
 * image SwitchState_Z7Set changes on its own until a send. Words reach the bus only with
 * SendToHardware_Z7Set set and after FlushCache_VornBoards; otherwise DebugMode_Z7Set echoes them
 * to the notebook. The register map, the free addresses and the state listing are checked by
 * address kind, capability bits and active amplifier.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "potentiostat/tests/PotFixture.h"

namespace {

using Z7SetTest = PotFixture;

TEST_F(Z7SetTest, AddressBitSixTravelsInBitFifteen) {
  const struct {
    uint16_t address;
    uint8_t data;
    uint16_t word;
  } cases[] = {{65, 128, 0x8180}, {63, 18, 0x3F12}, {24, 88, 0x1858}, {65, 200, 0x81C8}, {64, 0, 0x8000},
               {79, 255, 0x8FFF}};
  // Address bit 6 moves to word bit 15, bits 0 to 5 go to bits 8 to 13, and the data fills the low
  // byte. For example, 65 = 64 + 1 with data 128 gives 0x8000 | 0x0100 | 0x80 = 0x8180, and 79 =
  // 64 + 15 with 255 gives 0x8FFF.
  for (const auto& c : cases) EXPECT_EQ(Word_Z7Set(c.address, c.data), c.word) << c.address;
}

TEST_F(Z7SetTest, WordsReachTheBusInCallOrder) {
  Open(SimBoardKind::Brio3);
  SendToHardware_Z7Set = true;
  StartCapture_SimWorld();
  SendDAC8_Z7Set(65, 128);
  SendDAC12_Z7Set(21, 0xABC);
  SendDAC12_Z7Set(20, 0xABC);
  SendDAC12_Z7Set(20, 0xF123);  // higher bits are not sent
  // These two calls change only the image; the pair reaches the bus at SendSwitchValue_Z7Set.
  Set4Switches_Z7Set(24, 8);
  Set1Switch_Z7Set(25, 2, true);
  SendSwitchValue_Z7Set(25);
  FlushCache_VornBoards();
  // The 8-bit DAC takes one word. Each 12-bit DAC takes four words on the even address 20, one
  // nibble per word starting from the lowest, with a two-bit counter above it and bit 2 set for
  // the odd half. For example, 0xABC to 21 gives low bytes 0x4C, 0x5B, 0x6A and 0x70. The switch
  // pair 24/25 ends as one word 0x1848: register 25 (4) in the high nibble and 24 (8) in the low.
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0x8180, 0x144C, 0x145B, 0x146A, 0x1470, 0x140C, 0x141B, 0x142A,
                                               0x1430, 0x1403, 0x1412, 0x1421, 0x1430, 0x1848}));
  EXPECT_EQ(SwitchState_Z7Set[65], 128);
  EXPECT_EQ(SwitchState_Z7Set[21], 0xABC);
  EXPECT_EQ(SwitchState_Z7Set[20], 0xF123) << "the image keeps the value unchanged";
  EXPECT_EQ(SwitchState_Z7Set[25], 4);
}

TEST_F(Z7SetTest, SwitchImageChangesAloneAndAPairAlwaysCarriesBothGroups) {
  // Only the low four bits are kept, so 0x1F is stored as 0xF.
  Set4Switches_Z7Set(32, 0x1F);
  EXPECT_EQ(SwitchState_Z7Set[32], 0xF);
  Set1Switch_Z7Set(32, 0, false);
  Set1Switch_Z7Set(33, 3, true);
  EXPECT_EQ(SwitchState_Z7Set[32], 0xE);
  EXPECT_EQ(SwitchState_Z7Set[33], 0x8);
  Open(SimBoardKind::Brio3);
  SendToHardware_Z7Set = true;
  StartCapture_SimWorld();
  // Naming either register of the pair sends the same word 0x208E on address 32, with register 33
  // (8) in the high nibble and 32 (E) in the low.
  SendSwitchValue_Z7Set(32);
  SendSwitchValue_Z7Set(33);
  FlushCache_VornBoards();
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0x208E, 0x208E}));
}

TEST_F(Z7SetTest, WithoutHardwareOnlyTheImageAndTheEchoFollow) {
  Open(SimBoardKind::Brio3);
  // Each echoed word shows as 16 binary digits. The first word of a send adds the register's name,
  // address and value: decimal for DACs, and for switches a letter per set bit with '-' for clear
  // bits, so 5 shows as A-C- and 4 as --C-.
  DebugMode_Z7Set = true;
  CaptureNotebook();
  StartCapture_SimWorld();
  SendDAC12_Z7Set(21, 3100);
  SendDAC8_Z7Set(65, 128);
  Set4Switches_Z7Set(24, 8);
  Set1Switch_Z7Set(25, 2, true);
  SendSwitchValue_Z7Set(25);
  Set4Switches_Z7Set(29, 5);
  SendSwitchValue_Z7Set(29);
  FlushCache_VornBoards();
  EXPECT_TRUE(BusWords().empty());
  EXPECT_EQ(SwitchState_Z7Set[21], 3100);
  EXPECT_EQ(notebook_,
            "0001010001001100   ic58b [21] 3100\n"
            "0001010001010001   \n"
            "0001010001101100   \n"
            "0001010001110000   \n"
            "1000000110000000   ic103b[65]  128\n"
            "0001100001001000   ic48  [25] --C-\n"
            "0001110001010000   ic6   [29] A-C-\n");
}

TEST_F(Z7SetTest, RegisterMapAnswersKindAndName) {
  const struct {
    uint16_t address;
    int32_t kind;
    const char* name;
  } cases[] = {{0, DAC12_Z7Set, "ic62a "},   {6, DAC8_Z7Set, "ic66a "},   {24, Switch_Z7Set, "ic47  "},
               {40, Free_Z7Set, "free  "},   {53, Free_Z7Set, "free  "},  {77, Free_Z7Set, "free  "},
               {42, DAC12_Z7Set, "ic160a"},  {76, Switch_Z7Set, "ic15  "}, {79, DAC8_Z7Set, "ic9b  "},
               {80, Invalid_Z7Set, "????  "}, {500, Invalid_Z7Set, "????  "}};
  for (const auto& c : cases) {
    char name[8] = "x";
    IC_Name_Z7Set(c.address, name);
    EXPECT_EQ(IC_Kind_Z7Set(c.address), c.kind) << c.address;
    EXPECT_STREQ(name, c.name) << c.address;
  }
  int32_t kinds[5] = {};
  // Every address below Registers_Z7Set is counted by kind: exactly three are free, and the 12-bit
  // DAC addresses come in an even number.
  for (uint16_t a = 0; a < Registers_Z7Set; ++a) ++kinds[IC_Kind_Z7Set(a)];
  EXPECT_EQ(kinds[Free_Z7Set], 3);
  EXPECT_EQ(kinds[DAC12_Z7Set] % 2, 0) << "dual DACs come in halves";
}

TEST_F(Z7SetTest, FreeAddressesAreWrittenZeroWithTheirPartners) {
  Open(SimBoardKind::Brio3);
  SendToHardware_Z7Set = true;
  // InitFree_Z7Set zeroes free addresses 40 and 53 and sends each with its partner. Word 0x2830
  // carries register 41 (3) over a zero, and 0x3405 carries register 52 (5) under a zero.
  SwitchState_Z7Set[40] = 9;
  SwitchState_Z7Set[41] = 3;
  SwitchState_Z7Set[52] = 5;
  SwitchState_Z7Set[76] = 2;
  StartCapture_SimWorld();
  InitFree_Z7Set();
  FlushCache_VornBoards();
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0x2830, 0x3405}));
  EXPECT_EQ(SwitchState_Z7Set[40], 0);
  // With capability bit 6 set, free address 77 is also written, together with partner 76 (value
  // 2), as 0x8C02.
  State_ZentoTypes.Z7.Capabilities = 1u << 6;
  SwitchState_Z7Set[77] = 1;
  StartCapture_SimWorld();
  InitFree_Z7Set();
  FlushCache_VornBoards();
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0x2830, 0x3405, 0x8C02}));
}

TEST_F(Z7SetTest, StateListingFollowsTheActiveAmplifier) {
  CaptureNotebook();
  // The listing puts two registers on a line. The expected newline counts are 20 by default, 26
  // with capability bit 6 (adding register 71), and 18 for the second amplifier, whose listing
  // starts with registers 78 and 51.
  SwitchState_Z7Set[22] = 2048;
  SwitchState_Z7Set[29] = 1;
  WriteState_Z7Set();
  EXPECT_EQ(notebook_.substr(0, 40), "\nic57a [22] 2048        ic6   [29] A---\n");
  EXPECT_EQ(std::count(notebook_.begin(), notebook_.end(), '\n'), 1 + 18 + 1);
  EXPECT_EQ(notebook_.find("[64]"), std::string::npos);
  State_ZentoTypes.Z7.Capabilities = 1u << 6;
  notebook_.clear();
  WriteState_Z7Set();
  EXPECT_EQ(std::count(notebook_.begin(), notebook_.end(), '\n'), 1 + 18 + 1 + 6);
  EXPECT_NE(notebook_.find("ic114b[71]    0\n"), std::string::npos);
  State_ZentoTypes.IsSecondAmpl = true;
  notebook_.clear();
  WriteState_Z7Set();
  EXPECT_EQ(std::count(notebook_.begin(), notebook_.end(), '\n'), 1 + 17);
  EXPECT_EQ(notebook_.substr(0, 40), "\nic9a  [78]    0        ic170b[51]    0\n");
}

}  // namespace
