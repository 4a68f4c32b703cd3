// The Hardware pane of the "Configuration" window on the simulated world:
// the AD/DA board changed in place, the test trigger, the amplifier boards
// shown, the demo mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "amplifier/Amplifier.h"
#include "appenv/ModMenus.h"
#include "configdialogs/SerialDialog.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "configdialogs/SetupPanes.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sim/SimBrio.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysSerial.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

DialogRecord* const D = &Dialog_SetupDialog;
ConfigurationRecord& S() { return Settings_Setup; }
DialogItem* It(int32_t item) { return Item_SetupDialogBase(item); }

// A list entry chosen (0-based), or a mark of its set toggled, as a person
// does in the popup: the previous value kept for a restore, then the action.
void Choose(int32_t item, int32_t entry, int32_t toggledMark = -1) {
  StoreItemValue_ModDialog(D, item, D->lastValue, false);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, It(item)->name);
  step.item = int16_t(item);
  step.value.words.index = int16_t(entry);
  int16_t marks = *It(item)->specific.list.markSet;
  if (toggledMark >= 0) marks = int16_t(marks ^ (1 << toggledMark));
  step.value.words.marks = marks;
  PlaybackItem_ModDialog(D, step, true);
}
bool Asked(const std::string& text) {
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.message.find(text) != std::string::npos) return true;
  return false;
}

// A Brio-2 on the second USB position, open, and the patch-clamp program's
// window over it.
struct SetupHardware : world::DialogWorld {
  IOTestFolder tmp;
  int32_t device = -1;
  std::string savedTaviPrefix = VolumePrefixes_Tavi44DeviceManager[1];
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    ::setenv("QUORIX_HOME", (tmp / "").c_str(), 1);
    ASSERT_TRUE(Attach_SimWorld(tmp / "world"));
    InitModule_StimBase();
    InitModule_ModMenus();
    const std::string dev = tmp / "dev", links = tmp / "links";
    std::filesystem::create_directories(dev);
    std::filesystem::create_directories(links);
    SetFolders_SysSerial(dev.c_str(), links.c_str());
    InitModule_SerialDialog();
    InitSerialPort_SerialDialog();
    InitSettings_SetupProcs(false);
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    SimBoardConfig board;
    board.kind = SimBoardKind::Brio2;
    board.number = 65537;
    device = AddBoard_SimWorld(board);
    ASSERT_GE(device, 0);
    S().ADBoard = 0;
    S().ADBoardNo = 4;
    SetBoardNumber_Brio(4);
    ASSERT_TRUE(InitInterface_Brio(0)) << ErrorText_BrioBase;
    ASSERT_NE(Status_Brio(), 0);
    InitModule_SetupDialog();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    ASSERT_TRUE(Initialize_SetupDialog());
    Show_ModDialog(D);
    DoHardwarePane_SetupPanes();
  }
  void TearDown() override {
    Shutdown_SetupDialog();
    Shutdown_Brio();
    DestroyAll_SimTavi44();
    std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                  savedTaviPrefix.c_str());
    Detach_SimWorld();
    world::DialogWorld::TearDown();
  }
};

TEST_F(SetupHardware, CancelAfterAFailedBoardGivesBackTheBoardChosenBefore) {
  EXPECT_EQ(*It(ADBoard_SetupDialogBase)->specific.list.markSet, 1 << 4);
  // The Tavi 900 sits on PCI only: its number becomes 0; the world has none.
  PushButton_UiResponder(1);  // "Initialize the Tavi 900 ?": Yes
  PushButton_UiResponder(4);  // "Cancel"
  Choose(ADBoard_SetupDialogBase, 2);
  EXPECT_TRUE(Asked("Initialize the Tavi 900 ?"));
  EXPECT_TRUE(Asked("The selected Tavi 900 failed to initialize."));
  EXPECT_EQ(S().ADBoard, 0);
  EXPECT_EQ(S().ADBoardNo, 4) << "the bus position chosen before";
  EXPECT_EQ(Status_Brio(), 0) << "the hardware stays shut down";
  // The board as it was initialises again.
  InitializeHardware_Amplifier(true, false);
  Reset_UiResponder();
  EXPECT_NE(Status_Brio(), 0) << ErrorText_BrioBase;
}

TEST_F(SetupHardware, ABusPositionToggledMovesTheBoardAndTheCurrentOneChangesNothing) {
  Choose(ADBoard_SetupDialogBase, 0, 4);  // the position in use
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_NE(Status_Brio(), 0);
  // "Continue" keeps a board that fails.
  PushButton_UiResponder(1);
  PushButton_UiResponder(2);  // "Continue"
  Choose(ADBoard_SetupDialogBase, 0, 3);
  EXPECT_TRUE(Asked("The selected Brio-2 failed to initialize."));
  EXPECT_EQ(S().ADBoard, 0);
  EXPECT_EQ(S().ADBoardNo, 3);
  EXPECT_EQ(*It(ADBoard_SetupDialogBase)->specific.list.markSet, 1 << 3);
}

TEST_F(SetupHardware, TheTestTriggerOnADigitalLine) {
  Choose(TestTrig_SetupDialogBase, 14);
  EXPECT_EQ(S().TestTrigMode, 3);
  EXPECT_EQ(S().TestTrigBit, 3);
  EXPECT_EQ(*static_cast<uint8_t*>(It(TestTrig_SetupDialogBase)->valueAddress), 14);
  Choose(TestTrig_SetupDialogBase, 9);
  EXPECT_EQ(S().TestTrigMode, 0);
  Choose(TestTrig_SetupDialogBase, 2);
  EXPECT_EQ(S().TestTrigMode, 1);
  EXPECT_EQ(S().TestTrigChannel, 2);
}

TEST_F(SetupHardware, DemoModeIsAskedForWhileTheInterfaceIsOpen) {
  S().ActiveAmpl = 3;
  const int32_t current = AmplifierToChar_Amplifier();
  Choose(Amplifier_SetupDialogBase, current, 0);  // "Demo Mode" marked, answered No
  EXPECT_TRUE(Asked("Are you sure you want to switch to Demo Mode ?"));
  EXPECT_NE(Status_Brio(), 0);
  EXPECT_EQ(S().ActiveAmpl, 3);
  // The mark shows the interface's state again: open, so cleared. Chosen
  // without it, the hardware is initialised again and nothing is asked.
  EXPECT_EQ(*It(Amplifier_SetupDialogBase)->specific.list.markSet & 1, 0);
  Reset_UiResponder();
  Choose(Amplifier_SetupDialogBase, current, -1);
  EXPECT_FALSE(Asked("Demo Mode"));
  EXPECT_NE(Status_Brio(), 0);
}

// A Zento 80 in remote mode: no front panel of its own closes the interface;
// the shutdown of the hardware still has to.
TEST_F(SetupHardware, DemoModeAnsweredYesClosesTheInterface) {
  S().ActiveAmpl = 5;
  S().AmplVersion = 'C';
  State_ZentoTypes.AmplKind = 3;
  const int32_t current = AmplifierToChar_Amplifier();
  PushButton_UiResponder(2);  // "Are you sure you want to switch to Demo Mode ?": Yes (No is the default)
  Choose(Amplifier_SetupDialogBase, current, 0);
  EXPECT_TRUE(Asked("Are you sure you want to switch to Demo Mode ?"));
  EXPECT_EQ(Status_Brio(), 0);
  EXPECT_FALSE(IsOpen_SimBrio(device)) << "the board itself is released";
  EXPECT_EQ(*It(Amplifier_SetupDialogBase)->specific.list.markSet & 1, 1) << "the mark shows the demo mode";
  // Chosen without the mark, the board is opened again.
  Reset_UiResponder();
  Choose(Amplifier_SetupDialogBase, current, 0);
  EXPECT_NE(Status_Brio(), 0) << ErrorText_BrioBase;
  EXPECT_TRUE(IsOpen_SimBrio(device));
}

// Brio-2 -> Tavi 4+4 without restarting: the Brio-2 is closed, the unit is
// opened, and the interface layer works on the new kind.
TEST_F(SetupHardware, ABoardChangeClosesTheOldBoardAndOpensTheNewOne) {
  S().ActiveAmpl = 5;
  S().AmplVersion = 'C';
  State_ZentoTypes.AmplKind = 3;
  std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                (tmp / "VORN Tavi44").c_str());
  InitModule_Tavi44Interface();
  std::string root = tmp / "";
  root.pop_back();
  SimTavi44Config unit = DeviceUnit_SimTavi44(root, 0, 0, 1);
  unit.fresh_eeprom = true;
  ASSERT_NE(Create_SimTavi44(unit), nullptr);
  EXPECT_EQ(DeviceCount_SimWorld(), 2) << "the world holds both";
  ASSERT_TRUE(IsOpen_SimBrio(device));
  PushButton_UiResponder(1);  // "Initialize the Tavi 4+4 ?": Yes
  Choose(ADBoard_SetupDialogBase, 3);
  EXPECT_TRUE(Asked("Initialize the Tavi 4+4 ?"));
  EXPECT_FALSE(Asked("failed to initialize")) << ErrorText_BrioBase;
  EXPECT_EQ(S().ADBoard, 3);
  EXPECT_EQ(GetBoardType_Brio(), 3);
  EXPECT_NE(Status_Brio(), 0) << ErrorText_BrioBase;
  EXPECT_FALSE(IsOpen_SimBrio(device)) << "the Brio-2 is no longer held";
  // Answered No, the change back still leaves the interface on the Brio-2
  // kind, closed: the demo mode on that board.
  Reset_UiResponder();
  PushButton_UiResponder(2);  // "Initialize the Brio-2 ?": No
  Choose(ADBoard_SetupDialogBase, 0);
  EXPECT_TRUE(Asked("Initialize the Brio-2 ?"));
  EXPECT_EQ(S().ADBoard, 0);
  EXPECT_EQ(GetBoardType_Brio(), 0);
  EXPECT_EQ(Status_Brio(), 0);
}

// The input boxes of the I/O Control pane follow what the world's board
// reports: 8 on the Brio-2, 16 on two racks of 8 inputs each.
TEST_F(SetupHardware, TheInputBoxesFollowTheInputsOfTheBoard) {
  D->activateProc();
  EXPECT_EQ(NumberAdcChannels_BrioBase, 8);
  EXPECT_EQ(It(ADChans_SetupDialogBase)->digits, 8);
  EXPECT_EQ(It(AdcLabel_SetupDialogBase)->digits, 8);
  Shutdown_SetupDialog();
  Shutdown_Brio();
  SimBoardConfig racks;
  racks.kind = SimBoardKind::Racks;
  racks.racks = 2;
  racks.serial2 = 0x03480003;
  ASSERT_GE(AddBoard_SimWorld(racks), 0);
  SetBoardNumber_Brio(0);
  ASSERT_TRUE(InitInterface_Brio(2)) << ErrorText_BrioBase;
  EXPECT_EQ(NumberAdcChannels_BrioBase, 16);
  ASSERT_TRUE(Initialize_SetupDialog());
  Show_ModDialog(D);
  D->activateProc();
  EXPECT_EQ(It(ADChans_SetupDialogBase)->digits, 16);
  EXPECT_EQ(It(AdcLabel_SetupDialogBase)->digits, 16);
}

// The patch-clamp window lists its own amplifiers: a Kova 6 USB is shown as
// such (not as the first entry, "Pelo40 Amplifier"), and choosing it again
// asks for no change of amplifier.
TEST_F(SetupHardware, ThePatchClampListShowsTheConfiguredAmplifier) {
  struct Case {
    uint8_t type;
    char version;
    const char* entry;
  };
  // A first patch-clamp start stores its Kova 6 USB as the Zento 58 USB that
  // drives it ("Zento51_USB", version 'C'): the same entry.
  const Case cases[] = {{1, 'T', "Kova6_USB Amplifier"},
                        {1, 'C', "Kova6_USB Amplifier"},
                        {4, 'D', "Kova5 Amplifier"},
                        {5, 'D', "Ovra4 Remote"}};
  for (const Case& c : cases) {
    S().ActiveAmpl = c.type;
    S().AmplVersion = c.version;
    Update_ModDialog(D);
    const uint8_t index = *static_cast<uint8_t*>(It(Amplifier_SetupDialogBase)->valueAddress);
    char text[80] = {};
    GetListText_ModDialogUt(D, Amplifier_SetupDialogBase, index + 1, text);
    EXPECT_STREQ(text, c.entry);
  }
  Choose(Amplifier_SetupDialogBase, *static_cast<uint8_t*>(It(Amplifier_SetupDialogBase)->valueAddress));
  EXPECT_EQ(S().ActiveAmpl, 5);
  EXPECT_EQ(S().AmplVersion, 'D');
}

}  // namespace
