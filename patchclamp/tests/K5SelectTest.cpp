/*
 * Exercises selector output and board switching. It covers the words a selector write puts on
 * digital port 8, parsing of the selector's EEPROM text, and the swapping of per-board and
 * per-selector state records when another board or position is activated. The Brio3 tests read
 * what reaches the simulated bus after StartCapture_SimWorld. The switching tests work on the
 * globals State_K5Types and Scale_K5Scale, which ActivateBoard_K5Select stores away and reloads;
 * each test sets the board or selector counts before calling GetDefaultState_K5Panel.
 */
#include <gtest/gtest.h>

#include "patchclamp/tests/K5Fixture.h"

namespace {

using K5SelectTest = K5Fixture;

// Callback that gives a board never activated before its state, starting from the panel defaults;
// the switch test sees this as VHold 0.
void NewBoard() { GetDefaultState_K5Panel(); }

TEST_F(K5SelectTest, SelectorHoldingDacWordsOnItsPort)
{
  Open(SimBoardKind::Brio3);
  SetDigValue_Brio(0);
  SendToHardware_K5Set = true;
  MaxSelectors_K5Base = 4;
  GetDefaultState_K5Panel();
  State_K5Types.SelectorPosition = 1;
  StartCapture_SimWorld();
  SetSelectorVHold_K5Selector(0.1);
  // 0.1 V gives 1024 units, that is 10240 units per volt.
  EXPECT_EQ(SelectorDacUnits_K5Selector, 1024);
  // 1024 is 0x400. Its nibbles 0, 0 and 4 appear in bits 8 to 11 of the first three words, which
  // are numbered 0 to 2 in bits 12 and 13; the last word is number 3.
  EXPECT_EQ(BusWords(8), (std::vector<uint16_t>{0x0080, 0x1080, 0x2480, 0x3080}));
}

TEST_F(K5SelectTest, SelectorWordsKeepTheUserLines)
{
  Open(SimBoardKind::Brio3);
  SetDigValue_Brio(0x2D);
  SendToHardware_K5Set = true;
  MaxSelectors_K5Base = 4;
  GetDefaultState_K5Panel();
  State_K5Types.ActiveBoard = 2;
  StartCapture_SimWorld();
  SetPosition_K5Selector(3);
  SetSelectorEEPROM_K5Selector(true);
  // The 0x2D set on the digital lines beforehand stays in the low bits of both words.
  EXPECT_EQ(BusWords(8), (std::vector<uint16_t>{0x222D, 0x286D}));
}

TEST_F(K5SelectTest, SelectorText)
{
  struct Case {
    const char* text;
    bool ok;
    const char* message;
    int32_t blocks, probes;
  };
  // A valid text is serial "12345A", version letter B, two digits of blocks, the letter x and two
  // digits of probes. Non-digit blocks or 00 give error (2), and probe counts of 16 or 17 give
  // error (4).
  const Case cases[] = {
      {"12345AB02x04", true, "", 2, 4},
      {"12345AB02y04", false, "Faulty Selector EEPROM string (1)", 0, 0},
      {"12345AB0?x04", false, "Faulty Selector EEPROM string (2)", 0, 0},
      {"12345AB00x04", false, "Faulty Selector EEPROM string (2)", 0, 0},
      {"12345AB02x0?", false, "Faulty Selector EEPROM string (3)", 0, 0},
      {"12345AB02x16", false, "Faulty Selector EEPROM string (4)", 0, 0},
      {"12345AB02x17", false, "Faulty Selector EEPROM string (4)", 0, 0},
      {"short", false, "Empty Selector EEPROM", 0, 0},
  };
  for (const Case& c : cases) {
    Marker("KovaSelector.On", c.text);
    int32_t blocks = 0, probes = 0;
    char message[256] = {};
    EXPECT_EQ(ReadSelectorText_K5Selector(blocks, probes, message), c.ok) << c.text;
    EXPECT_STREQ(message, c.message) << c.text;
    if (c.ok) {
      EXPECT_EQ(blocks, c.blocks);
      EXPECT_EQ(probes, c.probes);
      EXPECT_STREQ(SelectorNumber_K5Base, "12345A");
      EXPECT_EQ(SelectorVersion_K5Base, 'B');
    }
  }
}

TEST_F(K5SelectTest, BoardSwitchKeepsEachBoardsRecords)
{
  K5Boards_K5Base = 4;
  FirstRackBoards_K5Base = 4;
  GetDefaultState_K5Panel();
  State_K5Types.VHold = 0.05;
  Scale_K5Scale.kRs = 111;
  // Board 3 has never been used, so NewBoard supplies its state, while board 0's state (VHold
  // 0.05, kRs 111) is kept aside.
  EXPECT_TRUE(ActivateBoard_K5Select(3, NewBoard));
  EXPECT_EQ(State_K5Types.ActiveBoard, 3);
  EXPECT_EQ(State_K5Types.VHold, 0.0) << "a new board starts from defaults";
  State_K5Types.VHold = -0.03;
  EXPECT_TRUE(ActivateBoard_K5Select(0, NewBoard));
  EXPECT_EQ(State_K5Types.VHold, 0.05);
  EXPECT_EQ(Scale_K5Scale.kRs, 111);
  // Each visited board keeps its own record; board 2 was never activated and has none.
  ASSERT_NE(GetStateAdr_K5Select(3), nullptr);
  EXPECT_EQ(GetStateAdr_K5Select(3)->VHold, -0.03);
  EXPECT_EQ(GetStateAdr_K5Select(2), nullptr);
}

TEST_F(K5SelectTest, FrozenScaleSurvivesOrdinaryStores)
{
  K5Boards_K5Base = 2;
  GetDefaultState_K5Panel();
  Scale_K5Scale.kRs = 1;
  // While frozen, the scale stored on leaving board 0 keeps kRs 1, so the change to 2 is lost.
  // After UnfreezeAll_K5Select, the change to 3 is stored and comes back.
  EXPECT_TRUE(FreezeScale_K5Select());
  Scale_K5Scale.kRs = 2;
  ActivateBoard_K5Select(1, NewBoard);
  ActivateBoard_K5Select(0, NewBoard);
  EXPECT_EQ(Scale_K5Scale.kRs, 1);
  UnfreezeAll_K5Select();
  Scale_K5Scale.kRs = 3;
  ActivateBoard_K5Select(1, NewBoard);
  ActivateBoard_K5Select(0, NewBoard);
  EXPECT_EQ(Scale_K5Scale.kRs, 3);
}

TEST_F(K5SelectTest, PositionsZeroAndOneShareABlock)
{
  MaxSelectors_K5Base = 4;
  GetDefaultState_K5Panel();
  // Positions 0 and 1 map to one slot, so moving from 0 to 1 swaps nothing; position 2 has its own
  // slot and starts from defaults.
  EXPECT_EQ(GetSelectorIndex_K5Select(0), GetSelectorIndex_K5Select(1));
  State_K5Types.VHold = 0.02;
  EXPECT_TRUE(ActivateSelector_K5Select(1));
  EXPECT_EQ(State_K5Types.VHold, 0.02) << "same slot: nothing swapped";
  EXPECT_TRUE(ActivateSelector_K5Select(2));
  EXPECT_EQ(State_K5Types.SelectorPosition, 2);
  EXPECT_EQ(State_K5Types.VHold, 0.0);
}

TEST_F(K5SelectTest, SwitchWithoutStorageIsRefused)
{
  // Another buffer holds the storage's name: no block can be had.
  ASSERT_NE(Create_Buffer("KovaStorage", BufferOrganization::block), nullptr);
  K5Boards_K5Base = 2;
  MaxSelectors_K5Base = 4;
  GetDefaultState_K5Panel();
  State_K5Types.VHold = 0.04;
  // Without a storage block, the switch fails with error 27 before the active board or the state
  // change, so VHold 0.04 remains.
  EXPECT_FALSE(ActivateBoard_K5Select(1, NewBoard));
  EXPECT_EQ(Error_K5Error, 27);
  EXPECT_EQ(State_K5Types.ActiveBoard, 0);
  EXPECT_EQ(State_K5Types.VHold, 0.04);
  Error_K5Error = 0;
  EXPECT_FALSE(ActivateSelector_K5Select(3));
  EXPECT_EQ(Error_K5Error, 27);
  EXPECT_EQ(State_K5Types.SelectorPosition, 0);
}

}  // namespace
