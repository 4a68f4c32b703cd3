/*
 * Tests the initialisation and check for life against a simulated Kova 6 board. AddBoard puts a
 * Brio-3 with a simulated amplifier and optionally a factory EEPROM image, and CheckForLife runs
 * the check with file loaders that always fail, so calibration must come from the board. Further
 * tests cover the version-string forms, the mapping from board letter to hardware version, the
 * Kova5Init dialogue after a failure driven through the UiResponder, and the calibration-date
 * lines in the notebook.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/tests/K5Fixture.h"
#include "platform/sim/SimKova6.h"

namespace {

// Fixed nonzero returns make every file load fail, so the loaded flags checked later can only be
// set from the EEPROM.
int32_t NoScaleFile(StringRef, uint8_t*&, int32_t&, bool) { return 3; }
int32_t NoCFastFile(StringRef, uint8_t*&, int32_t&, bool) { return 4; }

class K5InitTest : public K5Fixture {
 protected:
  void SetUp() override
  {
    K5Fixture::SetUp();
    Clear_SimKova6();
    InitAllModules_K5Init();
  }
  void TearDown() override
  {
    Clear_SimKova6();
    K5Fixture::TearDown();
  }
  // A Kova 6 Plus on a Brio-3 whose EEPROM was written at the factory:
  // version "123456Q", a scale record with a range gain of its own, a C-fast table.
  void AddBoard(double muxGain = 1.0, bool factory = true, bool selectSense = true)
  {
    device_ = BrioFixture::AddBoard(SimBoardKind::Brio3);
    SimKova6Config config;
    config.device = device_;
    config.mux_gain = muxGain;
    config.select_sense = selectSense;
    board_ = Add_SimKova6(config);
    ASSERT_GE(board_, 0);
    if (!factory) return;
    // The image starts erased (0xFF) and gets a header at 0, the version at 16, the scale record
    // at 4·256 and the C-fast table at 20·256.
    std::vector<uint8_t> image(65536, 0xFF);
    std::memcpy(image.data(), "EEPROM_Kova", 11);
    // Nine bytes: the seven version characters and two terminating zeros.
    std::memcpy(image.data() + 16, "123456Q\0\0", 9);
    K5ScaleRecord scale;
    DefaultRecord_K5Scale(scale);
    scale.Range[1].RangeGain = 5.1e8;
    std::strcpy(scale.CalibDate, "01-Feb-2026");
    std::strcpy(scale.SerialNumber, "123456");
    ScaleToRecord_K5EEPROM(scale, image.data() + 4 * 256);
    K5CFastTable table;
    for (int32_t i = 0; i < CFastValues_K5Auto; ++i) table.Values[i] = 1.0f;
    CFastToRecord_K5EEPROM(table, image.data() + 20 * 256);
    SetEEPROMContents_SimWorld(EEPROM_SimKova6(board_), image);
  }
  uint8_t CheckForLife(char (&message)[256], uint8_t& first, uint8_t& last)
  {
    // Returns 0 on success and otherwise the error number; first receives the first error number.
    return DoInitializeAndCheckForLife_K5Init(message, first, last, 4, true, false, false, true, NoScaleFile,
                                              NoCFastFile);
  }
  int32_t board_ = -1;
};

TEST_F(K5InitTest, TheSimulatedBoardAnswersWithItsEEPROMCalibration)
{
  AddBoard();
  char message[256] = {};
  uint8_t first = 0, last = 0;
  EXPECT_EQ(CheckForLife(message, first, last), 0) << message;
  EXPECT_STREQ(message, "Kova5 initialized.");
  EXPECT_EQ(BoardVersion_K5Base, 'Q');
  EXPECT_EQ(HardwareVersion_K5Base, 16382);
  EXPECT_STREQ(SerialNumber_K5Base, "123456");
  EXPECT_TRUE(ScaleFileLoaded_K5Init);
  EXPECT_TRUE(CFastFileLoaded_K5Init);
  // Compared at float precision.
  EXPECT_DOUBLE_EQ(float(Scale_K5Scale.Range[1].RangeGain), float(5.1e8));
  EXPECT_STREQ(State_K5Types.CalibDate, "01-Feb-2026");
  FinishInitialization_K5Init(false, 0, 0, 0);
  EXPECT_EQ(Error_K5Error, 0);
  // The board holds the state the engine sent.
  for (int32_t n = 0; n < 46; ++n) EXPECT_EQ(Register_SimKova6(board_, n), SwitchState_K5Set[n]) << n;
}

TEST_F(K5InitTest, AWeakMultiplexerPathIsNotResponding)
{
  // A multiplexer gain of 0.05 makes the check fail with error 5.
  AddBoard(0.05);
  char message[256] = {};
  uint8_t first = 0, last = 0;
  CheckForLife(message, first, last);
  EXPECT_EQ(first, 5);
  EXPECT_STREQ(message, "Kova5 NOT responding! Please, check  power and connections.");
}

TEST_F(K5InitTest, AStuckClippingIndicatorIsReported)
{
  AddBoard();
  SetStuckClipping_SimKova6(board_, true);
  char message[256] = {};
  uint8_t first = 0, last = 0;
  CheckForLife(message, first, last);
  EXPECT_EQ(first, 26);
  EXPECT_STREQ(message, "Kova5 clipping indicator cannot be cleared.");
  // Freed again, the board comes up clean.
  SetStuckClipping_SimKova6(board_, false);
  EXPECT_EQ(CheckForLife(message, first, last), 0) << message;
  EXPECT_EQ(first, 0);
}

TEST_F(K5InitTest, AnErasedVersionIsFaulty)
{
  // Without the factory image the version string reads as erased, which gives error 7.
  AddBoard(1.0, false);
  char message[256] = {};
  uint8_t first = 0, last = 0;
  EXPECT_EQ(CheckForLife(message, first, last), 7);
  EXPECT_STREQ(message, "Kova5: Error reading board version -  version string faulty");
}

TEST_F(K5InitTest, WithoutChipSelectTheVersionCannotBeRead)
{
  AddBoard(1.0, true, false);
  char message[256] = {};
  uint8_t first = 0, last = 0;
  EXPECT_EQ(CheckForLife(message, first, last), 11);
  EXPECT_STREQ(message, "Cannot read from Kova5! Please, check power and connections.");
}

TEST_F(K5InitTest, VersionStringForms)
{
  AddBoard(1.0, false);
  // The interface is opened directly so ReadFromEEPROM can be called on its own; each case's
  // version line is fed in through the marker file "K6+Version.On".
  ASSERT_TRUE(InitInterface_Brio(1));
  ADBoard_K5Base = 1;
  struct Case {
    const char* line;
    bool ok;
    uint8_t error;
    char letter;
    int32_t boards;
  };
  // Six digits alone or trailing characters give 7, letter X gives 14 and "C5" gives 8. "G3" gives
  // letter G with 3 boards, and "S" is read as letter 'Q'.
  const Case cases[] = {
      {"123456", false, 7, 0, 1},   {"123456Q12", false, 7, 0, 1}, {"123456X", false, 14, 0, 1},
      {"123456C5", false, 8, 0, 1}, {"123456G3", true, 0, 'G', 3}, {"123456S", true, 0, 'Q', 1},
  };
  for (const Case& c : cases) {
    Marker("K6+Version.On", c.line);
    Error_K5Error = 0;
    // Reset each round because a read can change the board counts.
    FirstRackBoards_K5Base = K5Boards_K5Base = 1;
    char text[16] = {};
    char letter = 0;
    bool read = false;
    EXPECT_EQ(ReadFromEEPROM_K5Init(text, letter, read), c.ok) << c.line;
    EXPECT_EQ(Error_K5Error, c.error) << c.line;
    if (c.ok) {
      EXPECT_EQ(letter, c.letter) << c.line;
      EXPECT_EQ(K5Boards_K5Base, c.boards) << c.line;
      EXPECT_STREQ(text, "123456");
    }
  }
}

TEST_F(K5InitTest, HardwareVersions)
{
  // Preset to 7 so the failing case below can show that h is left untouched.
  uint16_t h = 7;
  EXPECT_TRUE(BoardVersionToHardwareVersion_K5Init('T', h));
  EXPECT_EQ(h, 32766);
  IsKova5N_K5Base = true;
  EXPECT_TRUE(BoardVersionToHardwareVersion_K5Init('T', h));
  // Setting IsKova5N leaves 'T' at the same value.
  EXPECT_EQ(h, 32766) << "the multi-board bit is already part of it";
  EXPECT_TRUE(BoardVersionToHardwareVersion_K5Init('E', h));
  EXPECT_EQ(h, 510);
  EXPECT_TRUE(BoardVersionToHardwareVersion_K5Init('A', h));
  EXPECT_EQ(h, 48 | 64);
  h = 7;
  EXPECT_FALSE(BoardVersionToHardwareVersion_K5Init('V', h));
  EXPECT_EQ(Error_K5Error, 14);
  EXPECT_EQ(h, 7);
}

}  // namespace

#include "patchclamp/Kova5Init.h"
#include "platform/ui/UiResponder.h"

namespace {

// Joins the item texts of every asked question with "|" so a test can search them.
std::string AskedTexts()
{
  std::string all;
  for (const AskedQuestion& q : Asked_UiResponder())
    for (const ModalItem& item : q.question.items) all += item.text + "|";
  return all;
}

TEST_F(K5InitTest, HeadlessDialogueRetriesOnceThenGoesOnWithoutTheAmplifier)
{
  // No answers are scripted, so the headless dialogue repeats once and then answers Demo mode:
  // failed is TRUE and noHardware is FALSE.
  AddBoard(0.05);
  CaptureNotebook();
  bool failed = false, noHardware = false;
  InitializeAndCheckForLife_Kova5Init(4, true, false, true, true, failed, noHardware);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(noHardware) << "demonstration mode, not exit";
  EXPECT_NE(notebook_.find("Answered \"\"Demo\" Mode\""), std::string::npos) << notebook_;
  EXPECT_NE(notebook_.find("Kova6_Plus NOT responding!"), std::string::npos) << notebook_;
}

TEST_F(K5InitTest, ScriptedRepeatRunsTheCheckAgain)
{
  AddBoard(0.05);
  PushButton_UiResponder(4);  // "Repeat" (the dialog's items count from the message)
  PushButton_UiResponder(2);  // "Exit"
  bool failed = false, noHardware = false;
  InitializeAndCheckForLife_Kova5Init(4, true, false, true, true, failed, noHardware);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(noHardware) << "Exit";
  // No pending answers means both scripted buttons were used.
  EXPECT_EQ(PendingAnswers_UiResponder(), 0);
}

TEST_F(K5InitTest, CalibrationDatesInTheNotebook)
{
  CaptureNotebook();
  // Kind 4 gives the title Kova6_Plus used in the notebook line.
  GetName_K5Base(4, Title_K5Base);
  Assign_Strings(State_K5Types.CalibDate, "01-Feb-2026");
  ReportCalibrationDates_Kova5Init(true);
  EXPECT_EQ(notebook_, "Calibration date of Kova6_Plus: 01-Feb-2026\n");
  EXPECT_TRUE(Asked_UiResponder().empty());
  notebook_.clear();
  // An empty date writes the "unavailable" line and also raises a dialogue.
  Clear_Strings(State_K5Types.CalibDate);
  ReportCalibrationDates_Kova5Init(true);
  EXPECT_EQ(notebook_, "Calibration date of Kova6_Plus unavailable - should be recalibrated.\n");
  EXPECT_NE(AskedTexts().find("The calibration file is outdated. The amplifier should be recalibrated."),
            std::string::npos)
      << AskedTexts();
}

}  // namespace
