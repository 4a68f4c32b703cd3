/*
 * Drives the Z5Set register layer for boards 1 and 2 over the simulated bus, checking both the
 * 16-bit words it sends and the per-board switch images SwitchState_Z5Set_51 and
 * SwitchState_Z5Set_52 it keeps. Each word carries a 6-bit register address in its high byte and
 * the data in its low byte, as Word_Z5Set(127, 0xAB) giving 0x3FAB shows. The fixture's Words
 * helper selects a board, turns sending on, captures the bus around one call and returns what
 * reached it. Tests that only inspect images set SelectedBoard_Z5Set and call the setters
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "potentiostat/Z5Set.h"
#include "potentiostat/Z5Set_51.h"
#include "potentiostat/Z5Set_52.h"
#include "potentiostat/tests/PotFixture.h"

namespace {

class Z5SetTest : public PotFixture {
 protected:
  // The three InitModule calls reset the layer and both board images, so each test starts from the
  // same switch state whatever the test before it left.
  void SetUp() override {
    PotFixture::SetUp();
    InitModule_Z5Set();
    InitModule_Z5Set_51();
    InitModule_Z5Set_52();
    State_ZentoTypes.AmplKind = 7;
  }
  // The words the layer sent for what f does, with the board selected.
  template <typename F>
  std::vector<uint16_t> Words(uint8_t board, F f) {
    // The board choice and SendToHardware_Z5Set stay set after the helper returns, so later direct
    // calls in the same test still act on that board.
    SelectedBoard_Z5Set = board;
    SendToHardware_Z5Set = true;
    StartCapture_SimWorld();
    f();
    // The flush runs before the capture is read so that words the board layer still holds reach
    // the captured list.
    FlushCache_VornBoards();
    auto words = BusWords();
    StopCapture_SimWorld();
    return words;
  }
};

TEST_F(Z5SetTest, ElementWordsOfBothDacKinds) {
  Open(SimBoardKind::Brio3);
  // The 16-bit DAC: low byte to 44, high byte to 48, latch to its own address.
  EXPECT_EQ(Words(1, [] { SendDAC16_Z5Set(42, 0x1234, 44, 48, SwitchState_Z5Set_51); }),
            (std::vector<uint16_t>{0x2C34, 0x3012, 0x2A00}));
  // The image keeps the whole 16-bit value at the latch address and each byte at its own byte
  // address: 0x1234 splits into 0x34 at 44 and 0x12 at 48, matching the words 0x2C34 and 0x3012.
  EXPECT_EQ(SwitchState_Z5Set_51[42], 0x1234);
  EXPECT_EQ(SwitchState_Z5Set_51[44], 0x34);
  EXPECT_EQ(SwitchState_Z5Set_51[48], 0x12);
  // Half b of a dual 12-bit DAC: three nibbles and the latch to the even address.
  EXPECT_EQ(Words(1, [] { SendDAC12_Z5Set(17, 2047, SwitchState_Z5Set_51); }),
            (std::vector<uint16_t>{0x104F, 0x105F, 0x1067, 0x1070}));
  // No address bit above 5 ever reaches bits 14 and 15.
  EXPECT_EQ(Word_Z5Set(127, 0xAB), 0x3FAB);
}

TEST_F(Z5SetTest, VoltsToDac16ClipsAndRoundsHalvesAway) {
  // The cases trace a 3200-codes-per-volt scale around 32768: 10 V gives 32768 + 32000 = 64768,
  // and 0.48828125 V gives 1562.5, which rounds away from zero to 1563 for 34331. -10.24 V lands
  // exactly on 0, and ±11 V clip to the ends.
  const struct {
    double volts;
    uint16_t code;
  } cases[] = {{0.0, 32768}, {10.0, 64768}, {11.0, 65535}, {-11.0, 0}, {0.48828125, 34331}, {-10.24, 0}};
  for (const auto& c : cases) EXPECT_EQ(VoltToDac16_Z5Set(c.volts), c.code) << c.volts;
  // The top code maps back to (65535 - 32768) / 3200 = 10.2396875 V, so full scale stays short of
  // +10.24 V.
  EXPECT_DOUBLE_EQ(Dac16ToVolt_Z5Set(65535), 10.2396875);
  // The clip helpers saturate: a NaN input gives 0 in the 12-bit range, and 300 is held at 255 in
  // the 8-bit range.
  EXPECT_EQ(ClipToDac12Range_Z5Set(0.0 / 0.0), 0) << "not a number counts as 0";
  EXPECT_EQ(ClipToDac8Range_Z5Set(300.0), 255);
}

TEST_F(Z5SetTest, SettersOfTheBoardMaps) {
  Open(SimBoardKind::Brio3);
  // Each case pairs a board, one setter and the exact words. Channel 9 becomes 0x2890, address 40
  // with data 0x90. The subtraction DAC at 32768 (0x8000) sends 0x2200, then 0x00 to 44, 0x80 to
  // 48 and the latch to 42. No words are sent for a setter of the other board, with no board
  // selected, or for an argument out of range.
  const struct {
    const char* what;
    uint8_t board;
    void (*set)();
    std::vector<uint16_t> words;
  } cases[] = {
      {"model cell 0 on board 1: A, B, C on, one word to 24", 1, [] { ModelCell_Z5Set(0); }, {0x1870}},
      {"mux channel 9 with group 40 clear", 1, [] { MuxChannel_Z5Set(9); }, {0x2890}},
      {"subtraction DAC: 35.C cleared, then the DAC", 1, [] { SubtractDacValue_Z5Set(32768); },
       {0x2200, 0x2C00, 0x3080, 0x2A00}},
      {"board 2's voltage-output gain: 52 first, then 24", 2, [] { VoltageOutputAmplifierGain_Z5Set(0); },
       {0x3402, 0x1801}},
      {"board 2's OCP offset sends its low byte", 2, [] { OCP_Offset_Z5Set(2047); }, {0x1CFF}},
      {"board 2's model cell 4: A and C", 2, [] { ModelCell_Z5Set(4); }, {0x1850}},
      {"board 1 only: nothing on board 2", 2, [] { Standby_Z5Set(true); }, {}},
      {"board 2 only: nothing on board 1", 1, [] { CMR1Dac_Z5Set(5); }, {}},
      {"no board selected: nothing", 0, [] { Feedback_Z5Set(1); }, {}},
      {"out of range: nothing", 1, [] { Feedback_Z5Set(3); }, {}},
  };
  for (const auto& c : cases) {
    // Resetting both images for each case keeps one case's writes from changing the bits the next
    // case starts from.
    InitModule_Z5Set_51();
    InitModule_Z5Set_52();
    EXPECT_EQ(Words(c.board, c.set), c.words) << c.what;
  }
  Words(2, [] {
    OCP_Offset_Z5Set(2047);
    ModelCell_Z5Set(4);
  });
  // OCP_Offset_Z5Set sends only the low byte 0xFF of 2047, yet the image at 28 stores all of 2047.
  EXPECT_EQ(SwitchState_Z5Set_52[28], 2047) << "the image keeps the whole value";
  EXPECT_EQ(SwitchState_Z5Set_52[25], 5);
  // Clearing the error first shows that ModelCell_Z5Set(5) itself reports RangeError_ZentoTypes;
  // only the image and the error are checked, so no capture is used.
  Error_ZentoTypes = 0;
  SelectedBoard_Z5Set = 2;
  ModelCell_Z5Set(5);
  EXPECT_EQ(Error_ZentoTypes, RangeError_ZentoTypes);
  EXPECT_EQ(SwitchState_Z5Set_52[25], 5) << "a refused value leaves the image";
}

// Both setters work on bit 8 of board 2's image word 27, so whichever runs last decides it: gal
// mode off leaves the bit clear after open-cell, and gal mode on sets it.
TEST_F(Z5SetTest, OpenCellAndGalvanostaticOcpShareOneSwitchOnBoardTwo) {
  SelectedBoard_Z5Set = 2;
  OpenCellPotential_Z5Set(true);
  OCP_GalMode_Z5Set(false);
  EXPECT_EQ(SwitchState_Z5Set_52[27] & 8, 0);
  OCP_GalMode_Z5Set(true);
  EXPECT_EQ(SwitchState_Z5Set_52[27] & 8, 8);
}

// While the Kova6 flag is set, every board-2 call tried here is refused: no words, no image
// change, and the lookups answer with their unknown values.
TEST_F(Z5SetTest, BoardTwoIsRefusedWhileItIsTheKova6Board) {
  Open(SimBoardKind::Brio3);
  State_ZentoTypes.Z5.Kova6Board = true;
  SwitchState_Z5Set_52[24] = 9;
  CaptureNotebook();
  EXPECT_EQ(Words(2, [] { Feedback_Z5Set(1); }), std::vector<uint16_t>{});
  EXPECT_EQ(notebook_, "") << "the refusal is written only in debug mode";
  // The refusal message reaches the notebook only with DebugMode_Z5Set on.
  DebugMode_Z5Set = true;
  EXPECT_EQ(Words(2, [] { Feedback_Z5Set(1); }), std::vector<uint16_t>{});
  EXPECT_EQ(notebook_, "Z5Set: illegal function - Kova6 is active \n");
  // Image word 24 still holds the 9 planted before, while GetSwitchState_Z5Set reports 0 for it
  // during the refusal.
  EXPECT_EQ(SwitchState_Z5Set_52[24], 9);
  EXPECT_EQ(GetSwitchState_Z5Set(24), 0);
  char name[8] = {};
  IC_Name_Z5Set(24, name);
  EXPECT_STREQ(name, "????  ");
  EXPECT_EQ(IC_Kind_Z5Set(24), None_Z5Set);
  EXPECT_FALSE(SendValueToBoard_Z5Set(24, 1));
}

TEST_F(Z5SetTest, WithoutHardwareOnlyTheImagesAndTheLowerCaseEchoFollow) {
  Open(SimBoardKind::Brio3);
  DebugMode_Z5Set = true;
  CaptureNotebook();
  SelectedBoard_Z5Set = 1;
  StartCapture_SimWorld();
  // Sending is still off for this first call, so it only updates the image and echoes in lower
  // case. The capture shows one word, 0x3711 (address 55, data 17), from the second call alone.
  SendDAC8_Z5Set(55, 16, SwitchState_Z5Set_51);
  SendToHardware_Z5Set = true;
  SendDAC8_Z5Set(55, 17, SwitchState_Z5Set_51);
  FlushCache_VornBoards();
  EXPECT_EQ(BusWords(), std::vector<uint16_t>{0x3711});
  // The echo prints the word in binary with the IC name, register and value; the kind is in lower
  // case when nothing went to the bus and in upper case when it did.
  EXPECT_NE(notebook_.find("1-dac8     0011011100010000   ic91b [55]   16\n"), std::string::npos) << notebook_;
  EXPECT_NE(notebook_.find("1-DAC8     0011011100010001   ic91b [55]   17\n"), std::string::npos) << notebook_;
}

TEST_F(Z5SetTest, SelectingABoardDeselectsTheOtherFirst) {
  Open(SimBoardKind::Brio3);
  // Board 2's select group is 12 (pair 12/13), board 1's is 14 (pair 14/15).
  EXPECT_EQ(Words(0, [] { ActiveBoard_Z5Set(1); }), (std::vector<uint16_t>{0x0C0F, 0x0E0E}));
  // Each selection first writes the deselect data 0x0F to the other board's group, then the select
  // data 0x0E to its own. Board 0 writes 0x0F to both groups, board 1's group first.
  EXPECT_EQ(SelectedBoard_Z5Set, 1);
  EXPECT_EQ(Words(0, [] { ActiveBoard_Z5Set(2); }), (std::vector<uint16_t>{0x0E0F, 0x0C0E}));
  EXPECT_EQ(Words(0, [] { ActiveBoard_Z5Set(0); }), (std::vector<uint16_t>{0x0E0F, 0x0C0F}));
}

TEST_F(Z5SetTest, BoardInitialisationLeavesTheDocumentedImage) {
  Open(SimBoardKind::Brio3);
  // Initialisation runs once per board through Words so that its writes land in that board's
  // image; the checks then read the image, not the bus.
  Words(1, [] { InitHardware_Z5Set(); });
  const uint16_t* one = SwitchState_Z5Set_51;
  EXPECT_EQ(one[14], 14);
  EXPECT_EQ(one[12], 15);
  EXPECT_EQ(one[41], 9);
  EXPECT_EQ(one[42], 32768);
  EXPECT_EQ(one[43], 32768);
  for (int a : {17, 18, 19, 22, 23}) EXPECT_EQ(one[a], 2047) << a;
  Words(2, [] { InitHardware_Z5Set(); });
  const uint16_t* two = SwitchState_Z5Set_52;
  // Board 2 holds the select pair the other way round from board 1: 14 at 12 and 15 at 14.
  EXPECT_EQ(two[12], 14);
  EXPECT_EQ(two[14], 15);
  EXPECT_EQ(two[28], 127);
  EXPECT_EQ(two[41], 9);
}

TEST_F(Z5SetTest, RegisterMapsByAddress) {
  char name[8] = {};
  SelectedBoard_Z5Set = 1;
  IC_Name_Z5Set(31, name);
  EXPECT_STREQ(name, "ic46  ");
  IC_Name_Z5Set(40, name);
  EXPECT_STREQ(name, "free  ");
  IC_Name_Z5Set(64, name);
  EXPECT_STREQ(name, "????  ");
  EXPECT_EQ(IC_Kind_Z5Set(44), Byte_Z5Set);
  EXPECT_EQ(IC_Kind_Z5Set(42), DAC16_Z5Set);
  EXPECT_EQ(IC_Kind_Z5Set(54), DAC8_Z5Set);
  EXPECT_EQ(Dac16Kind_to_StateIndex_Z5Set(1), 43);
  SelectedBoard_Z5Set = 2;
  IC_Name_Z5Set(12, name);
  EXPECT_STREQ(name, "ic51  ");
  EXPECT_EQ(IC_Kind_Z5Set(28), DAC8_Z5Set);
  SelectedBoard_Z5Set = 0;
  EXPECT_EQ(Dac16Kind_to_StateIndex_Z5Set(0), 0);
}

}  // namespace
