/*
 * Checks how register writes become 16-bit bus words and how SwitchState_K5Set keeps a shadow copy
 * of every register. The tests call FlushCache_VornBoards before reading the captured bus. With
 * SendToHardware_K5Set unset, only the shadow and the notebook echo change. The remaining tests
 * cover the output gain table, register names and kinds, and the bits current-clamp mode sets for
 * each board letter.
 */
#include <gtest/gtest.h>

#include "patchclamp/tests/K5Fixture.h"

namespace {

using K5SetTest = K5Fixture;

TEST_F(K5SetTest, TwelveBitDacIsThreeNibblesAndALatchOnTheBus)
{
  Open(SimBoardKind::Brio3);
  SendToHardware_K5Set = true;
  StartCapture_SimWorld();
  // 0xABC goes out low nibble first: C, B and A in bits 0 to 3, numbered 0 to 2 in bits 4 and 5,
  // then a fourth word numbered 3 with nibble 0. Registers 21 and 20 share address byte 0x14 and
  // differ in bit 6.
  SendDAC12_K5Set(21, 0xABC);
  SendDAC12_K5Set(20, 0xABC);
  // One word: register 9 in the high byte and 200 (0xC8) in the low byte.
  SendDAC8_K5Set(9, 200);
  FlushCache_VornBoards();
  // The command port adds bit 15 to every word.
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0x944C, 0x945B, 0x946A, 0x9470, 0x940C, 0x941B, 0x942A, 0x9430,
                                               0x89C8}));
  EXPECT_EQ(SwitchState_K5Set[21], 0xABC);
  EXPECT_EQ(SwitchState_K5Set[9], 200);
}

TEST_F(K5SetTest, SwitchPairsSendBothNibblesUnderTheSettersAddress)
{
  Open(SimBoardKind::Brio3);
  SendToHardware_K5Set = true;
  StartCapture_SimWorld();
  Set4Switches_K5Set(28, 4);
  Set4Switches_K5Set(29, 9);
  // Registers 28 and 29 go out as one pair under address 0x1C, with 29's 9 in the high nibble and
  // 28's 4 in the low.
  EXPECT_EQ(SwitchValueToSend_K5Set(29), 0x1C94);
  SendSwitchValue_K5Set(29);
  Filter1_K5Set(3);  // register 28 := 8, the other bits cleared
  K5BoardLatch_K5Set(1);
  K5BoardLatch_K5Set(4);
  FlushCache_VornBoards();
  // After the pair, the word repeats with 28 changed to 8 by Filter1; the two latch calls write
  // register 46 (0x2E) with 2 for board 1, then 0 for board 4.
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0x9D94, 0x9C98, 0xAE02, 0xAE00}));
  EXPECT_EQ(SwitchState_K5Set[28], 8);
  EXPECT_EQ(SwitchState_K5Set[46], 0);
}

TEST_F(K5SetTest, WithoutHardwareOnlyTheShadowAndTheLowerCaseEchoFollow)
{
  Open(SimBoardKind::Brio3);
  DebugWrite_K5Set = true;
  CaptureNotebook();
  StartCapture_SimWorld();
  SendDAC8_K5Set(9, 200);
  SendDAC12_K5Set(21, 0xABC);
  BathSense_K5Set(false);
  FlushCache_VornBoards();
  EXPECT_TRUE(BusWords().empty());
  // BathSense_K5Set still updates the shadow without hardware.
  EXPECT_EQ(SwitchState_K5Set[29], 1);
  // The echoed words lack bit 15, and 2748 is 0xABC in decimal.
  EXPECT_EQ(notebook_,
            "  dac8     0000100111001000   IC56B[ 9]  200\n"
            "  dac12    0001010001001100   IC50B[21] 2748\n"
            "0001010001011011   \n"
            "0001010001101010   \n"
            "0001010001110000   \n"
            "  switch   0001110100010000   IC96 [29] A---\n");
}

TEST_F(K5SetTest, OutputGainOutsideItsTableSetsErrorAndSendsNothing)
{
  Open(SimBoardKind::Brio3);
  SendToHardware_K5Set = true;
  StartCapture_SimWorld();
  // 3 is not among the gains 1, 2, 4, 10, 20 and 40 listed below.
  OutputAmpGain_K5Set(3);
  FlushCache_VornBoards();
  EXPECT_EQ(Error_K5Error, 25);
  EXPECT_TRUE(BusWords().empty());
  struct Case {
    int32_t gain;
    uint16_t reg30bit2, reg31;
  };
  // Bit 2 of register 30 picks the 1-to-4 set; register 31's low two bits pick the step within it,
  // 0, 1 and 3 for ×1, ×2 and ×4.
  const Case cases[] = {{1, 4, 0}, {2, 4, 1}, {4, 4, 3}, {10, 0, 0}, {20, 0, 1}, {40, 0, 3}};
  for (const Case& c : cases) {
    OutputAmpGain_K5Set(c.gain);
    EXPECT_EQ(SwitchState_K5Set[30] & 4, c.reg30bit2) << c.gain;
    EXPECT_EQ(SwitchState_K5Set[31] & 3, c.reg31) << c.gain;
  }
}

TEST_F(K5SetTest, NamesAndKinds)
{
  struct Case {
    int32_t n;
    const char* name;
    int32_t kind;
  };
  // The cases sit at the ends of each span: 0–13 kind 0, 14–23 kind 1, 24–46 kind 2, 47 free, 48
  // beyond the table; every name is padded to five characters.
  const Case cases[] = {{0, "IC7A ", 0}, {13, "IC24B", 0}, {14, "IC77A", 1}, {23, "IC41B", 1},
                        {24, "IC75 ", 2}, {46, "L5   ", 2}, {47, "free ", 3}, {48, "???? ", 4}};
  for (const Case& c : cases) {
    char name[16] = {};
    IC_Name_K5Set(c.n, name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(IC_Kind_K5Set(c.n), c.kind);
  }
}

TEST_F(K5SetTest, CurrentClampModeByBoardLetter)
{
  // Kova 5 letters leave register 24 alone; the Kova 6 letters set its bit 3.
  State_K5Types.BoardVersion = 'B';
  CCMode_K5Set(true);
  EXPECT_EQ(SwitchState_K5Set[32] & 8, 0);
  EXPECT_EQ(SwitchState_K5Set[24] & 8, 0);
  EXPECT_EQ(SwitchState_K5Set[33] & 0xA, 8);
  EXPECT_EQ(SwitchState_K5Set[40] & 2, 0);
  State_K5Types.BoardVersion = 'T';
  CCMode_K5Set(true);
  EXPECT_EQ(SwitchState_K5Set[32] & 8, 8);
  EXPECT_EQ(SwitchState_K5Set[24] & 8, 8);
  // Leaving current clamp with letter 'T' clears bit 3 of register 24, sets bit 1 of registers 33
  // and 40, and leaves bit 3 of register 33 clear.
  CCMode_K5Set(false);
  EXPECT_EQ(SwitchState_K5Set[24] & 8, 0);
  EXPECT_EQ(SwitchState_K5Set[33] & 0xA, 2);
  EXPECT_EQ(SwitchState_K5Set[40] & 2, 2);
}

}  // namespace
