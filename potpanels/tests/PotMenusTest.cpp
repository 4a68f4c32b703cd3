/*
 * Tests the amplifier menu that Install_PotMenus builds for a configured amplifier type, version
 * letter, serial and amplifier-only mode, and what choosing its entries changes. The fixture
 * starts the delivered program, initializes the menu modules, swaps the dialog's reset hook for
 * one that counts calls and records its argument, and zeroes the shared Zento state; TearDown puts
 * the hook back and shuts the modules down. Build rebuilds the menu from nothing and reads its
 * texts back through Info_ModMenus. Choose, Checked and Enabled act on the item numbers the menu
 * module publishes, so they are meaningful only after a Build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAmplInit.h"
#include "appenv/ModMenus.h"
#include "daq/tests/BrioFixture.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotMenus.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/SetupFileRun.h"

// The amplifier menu on a world whose interface is open or closed: its
// entries for each amplifier type and mode, and what they do.

namespace {

// Written by the reset-hook lambda; they are globals because a captureless lambda converted to a
// function pointer cannot reach fixture members. SetUp clears Resets for each test.
int Resets = 0;
bool ResetAgain = false;

struct PotMenus : BrioFixture {
  void SetUp() override {
    BrioFixture::SetUp();
    StartDeliveredProgram();
    Reset_UiResponder();
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_PotMenus();
    Resets = 0;
    // The real hook is kept so TearDown can restore it; otherwise later tests would call this
    // file's counting lambda.
    savedReset = Hook_ResetAmplifier_PotDialog;
    Hook_ResetAmplifier_PotDialog = [](bool again) {
      ++Resets;
      ResetAgain = again;
      return true;
    };
    // Clearing the whole state also clears the capabilities, so the scale entries start disabled
    // and each test sets only the fields it needs.
    std::memset(&State_ZentoTypes, 0, sizeof State_ZentoTypes);
  }
  void TearDown() override {
    Shutdown_PotMenus();
    Hook_ResetAmplifier_PotDialog = savedReset;
    Reset_UiResponder();
    Shutdown_Brio();
    Shutdown_Buffer();
    BrioFixture::TearDown();
  }
  // The menu of a type in a mode, its entries' texts joined by "|".
  static std::string Build(uint8_t type, bool amplifierOnly, char letter, const char* serial) {
    // Shutting down first makes Install start from an empty menu instead of adding to the one from
    // the previous Build.
    Shutdown_PotMenus();
    Settings_Setup.ActiveAmpl = type;
    AmplOnly_StimBase = amplifierOnly;
    State_ZentoTypes.VersionLetter = letter;
    std::memset(State_ZentoTypes.SerialNumber, 0, sizeof State_ZentoTypes.SerialNumber);
    // The field is cleared first so a shorter serial keeps no bytes of an earlier one; the copy is
    // capped at the field size, so a longer serial is cut.
    std::memcpy(State_ZentoTypes.SerialNumber, serial, std::min(std::strlen(serial), sizeof State_ZentoTypes.SerialNumber));
    if (Status_Brio() == 0) SetBoardType_Brio(0);
    Install_PotMenus();
    // A menu handle of 0 means no menu was installed; it is returned as text so a case can expect
    // it.
    if (AmplMenu_PotMenus == 0) return "no menu";
    const MenuInfo& info = Info_ModMenus[AmplMenu_PotMenus];
    std::string texts = info.texts[0];
    // texts[0] is the menu title and items run from 1 to itemCount inclusive, hence the "<="; the
    // interface case yields the title plus 4 items, separators ("-") included.
    for (int16_t i = 1; i <= info.itemCount; ++i) texts += std::string("|") + info.texts[i];
    return texts;
  }
  static void Choose(int16_t item) { ExecuteMenuProc_ModMenus(AmplMenu_PotMenus, item); }
  static bool Checked(int16_t item) { return GetItemChecked_ModMenus(AmplMenu_PotMenus, item); }
  static bool Enabled(int16_t item) { return GetItemEnabled_ModMenus(AmplMenu_PotMenus, item); }
  bool (*savedReset)(bool) = nullptr;
};

TEST_F(PotMenus, EntriesFollowTheTypeAndTheMode) {
  struct Case {
    uint8_t type;
    bool amplifierOnly;
    char letter;
    const char* serial;
    const char* menu;
  };
  const Case cases[] = {
      {3, true, 'N', "123456",
       "Zento74_USB|Enable Batch Control|Update Delay|-|Initialize Zento74_USB|Calibrate Zento74_USB|-|"
       "Scale from/to EEPROM|Scale from/to Disk|-|Zento74_USB, Serial No 123456-N"},
      {1, false, 'B', "",
       "Zento52_USB|E vs. Reference|E vs. HE|E vs. OCP|-|Use Present Value|Use Value in Data File|-|Update Delay|"
       "Stimulus Ranging|-|Initialize Zento52_USB|Calibrate Zento52_USB|Calibrate EIS|-|"
       "Zento52_USB, Serial No n.a."},
      // Without a computer-controlled model the menu names the interface.
      {9, true, 0, "", "Potentiostat|Enable Batch Control|Update Delay|-|Initialize Brio-2"},
  };
  // The streamed type names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(Build(c.type, c.amplifierOnly, c.letter, c.serial), c.menu) << int(c.type);
}

TEST_F(PotMenus, AZento80NamesItsInterfaceAndHasNoCalibration) {
  Build(5, true, 0, "");
  ASSERT_NE(InitializeItem_PotMenus, 0);
  const std::string initialize = Info_ModMenus[AmplMenu_PotMenus].texts[InitializeItem_PotMenus];
  // rfind with position 0 matches only at the start, so this is a starts-with test.
  EXPECT_EQ(initialize.rfind("Initialize Zento80", 0), 0u) << initialize;
  EXPECT_NE(initialize.find(" and Brio-2"), std::string::npos) << initialize;
  EXPECT_EQ(CalibrateItem_PotMenus, 0);
  EXPECT_EQ(ScaleFromDiskItem_PotMenus, 0);
}

TEST_F(PotMenus, ECorrectionChoicesCarryTheirMarks) {
  Build(3, false, 'N', "1");
  // The E-correction choices are consecutive items starting at ECorrectionItem; the one at offset
  // 2 stores 2 and takes the check mark from the first.
  Choose(int16_t(ECorrectionItem_PotMenus + 2));
  EXPECT_EQ(PotState_PotBase.ECorrection, 2);
  EXPECT_TRUE(Checked(int16_t(ECorrectionItem_PotMenus + 2)));
  EXPECT_FALSE(Checked(ECorrectionItem_PotMenus));
  // The data-file choice is a pair: offset 1 sets ECorrectionFromData, offset 0 clears it again.
  Choose(int16_t(ECorrFromDataItem_PotMenus + 1));
  EXPECT_TRUE(PotState_PotBase.ECorrectionFromData);
  EXPECT_TRUE(Checked(int16_t(ECorrFromDataItem_PotMenus + 1)));
  EXPECT_FALSE(Checked(ECorrFromDataItem_PotMenus));
  Choose(ECorrFromDataItem_PotMenus);
  EXPECT_FALSE(PotState_PotBase.ECorrectionFromData);
}

TEST_F(PotMenus, TheScaleEntriesNeedOptionBit5) {
  Build(3, true, 'K', "1");
  EXPECT_FALSE(Enabled(ScaleFromEEPROMItem_PotMenus));
  EXPECT_FALSE(Enabled(ScaleFromDiskItem_PotMenus));
  State_ZentoTypes.Z7.Capabilities = 1u << 5;
  ScaleFromDisk_Z7Init = false;
  // Setting the capability bit alone does not touch the menu; Update_PotMenus re-evaluates the
  // enabled states.
  Update_PotMenus();
  ASSERT_TRUE(Enabled(ScaleFromDiskItem_PotMenus));
  Choose(ScaleFromDiskItem_PotMenus);
  EXPECT_TRUE(ScaleFromDisk_Z7Init);
  EXPECT_TRUE(Checked(ScaleFromDiskItem_PotMenus));
  EXPECT_FALSE(Checked(ScaleFromEEPROMItem_PotMenus));
}

TEST_F(PotMenus, AnUpdateDelayOfZeroOrLessIsTheDefault) {
  Build(3, true, 'N', "1");
  struct Case {
    const char* typed;
    double stored;
  };
  // Typed 0.5 is stored as is, while 0 and -1 both fall back to the 0.25 s default.
  const Case cases[] = {{"0.5", 0.5}, {"0", 0.25}, {"-1", 0.25}};
  for (const Case& c : cases) {
    // The queued text answers the next question, so it must be pushed before each Choose.
    PushText_UiResponder(c.typed);
    Choose(UpdateDelayItem_PotMenus);
    EXPECT_DOUBLE_EQ(PotState_PotBase.UpdateDelay, c.stored) << c.typed;
  }
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_NE(Asked_UiResponder().back().message.find("Update Delay [s] (default: 0.25s):"), std::string::npos);
}

TEST_F(PotMenus, BatchControlToggles) {
  Build(3, true, 'N', "1");
  Settings_Setup.BatchCommKind = 0;
  Choose(BatchCommItem_PotMenus);
  EXPECT_EQ(Settings_Setup.BatchCommKind, 1);
  EXPECT_TRUE(Checked(BatchCommItem_PotMenus));
  Choose(BatchCommItem_PotMenus);
  EXPECT_EQ(Settings_Setup.BatchCommKind, 0);
  EXPECT_FALSE(Checked(BatchCommItem_PotMenus));
}

TEST_F(PotMenus, StimulusRangingOfTheZento5xToggles) {
  Build(1, true, 'B', "1");
  ASSERT_NE(StimRangingItem_PotMenus, 0);
  Settings_Setup.Pot_StimRange = false;
  Choose(StimRangingItem_PotMenus);
  EXPECT_TRUE(Settings_Setup.Pot_StimRange);
  EXPECT_TRUE(Checked(StimRangingItem_PotMenus));
  Choose(StimRangingItem_PotMenus);
  EXPECT_FALSE(Settings_Setup.Pot_StimRange);
  EXPECT_FALSE(Checked(StimRangingItem_PotMenus));
}

TEST_F(PotMenus, InitializeAsksWhileTheInterfaceIsOpenAndRefusesDuringAcquisition) {
  Assign_Strings(PotName_PotBase, "Zento74_USB");
  // Closed interface: no question.
  Build(3, true, 'N', "1");
  // With the interface closed the reset runs at once, with its argument true, and nothing is
  // asked.
  Choose(InitializeItem_PotMenus);
  EXPECT_EQ(Resets, 1);
  EXPECT_TRUE(ResetAgain);
  EXPECT_TRUE(Asked_UiResponder().empty());

  Open(SimBoardKind::Brio2);
  ASSERT_NE(Status_Brio(), 0);
  // Button 2 answers the confirmation with No, so the reset count stays at 1.
  PushButton_UiResponder(2);  // No
  Choose(InitializeItem_PotMenus);
  EXPECT_EQ(Resets, 1);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_NE(Asked_UiResponder()[0].message.find("Are you sure you want to initialize the Zento74_USB ?"),
            std::string::npos)
      << Asked_UiResponder()[0].message;
  // With no answer queued the responder gives the default button, which here is Yes, so the reset
  // runs a second time.
  Choose(InitializeItem_PotMenus);  // the default answer: Yes
  EXPECT_EQ(Resets, 2);

  // During acquisition there is neither a question nor a reset, only a notebook line; the flag is
  // cleared afterwards because State_StimBase is shared.
  State_StimBase.Acquiring = true;
  Choose(InitializeItem_PotMenus);
  EXPECT_EQ(Resets, 2);
  EXPECT_EQ(NotebookLines().back(), " Cannot initialize potentiostat while acquiring! ");
  State_StimBase.Acquiring = false;
}

}  // namespace
