/*
 * Exercises the serial-port dialog by replaying choices into its items. The fixture builds a
 * simulated world with two plain serial lines in a temporary folder. Each test opens the dialog,
 * plays choices with Play, and checks the shared SerialParams_SerialDialog record,
 * Settings_Setup.SerialOn and whether the port is open. SetUp initialises the modules, adds the
 * lines, and only then builds the dialog's port list from them. TearDown shuts the dialog down
 * before clearing the simulated lines. Entry reads list texts back, so a test can check which
 * ports and settings are offered.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include <string>
#include <vector>

#include "appenv/ModMenus.h"
#include "configdialogs/SerialDialog.h"
#include "daq/SerialPort.h"
#include "dialogs/ModDialog.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sim/SimSerialLine.h"
#include "platform/sys/SysSerial.h"
#include "platform/ui/UiResponder.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// Every helper and test drives this one dialog record, indexing its items by the dialog's own item
// constants.
DialogRecord* const D = &Dialog_SerialDialog;

// A choice as the dialog records it: a button, a box, a list entry (0-based).
void Play(int32_t item, int32_t value) {
  // Zero-initialised, so every field not set below stays empty in the replayed step.
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  // List items take the 0-based entry index. Every other kind is treated as a boolean, so any
  // non-zero value counts as pressed or checked.
  if (D->items[item]->kind == List_ItemKind)
    step.value.words.index = int16_t(value);
  else
    step.value.boolean = value != 0;
  PlaybackItem_ModDialog(D, step, true);
}

// Entries are numbered from 1 here, unlike Play's 0-based value: entry 2 of the port list,
// "line1", is what Play(PortItem_SerialDialog, 1) chooses.
std::string Entry(int32_t item, int32_t n) {
  char text[80];
  GetListText_ModDialogUt(D, item, n, text);
  return text;
}

// The dialog over two plain lines of the simulated world.
struct SerialWindow : world::DialogWorld {
  IOTestFolder tmp;
  int32_t first = -1, second = -1;
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModule_SerialDialog();
    // The link folder must exist before SetFolders_SysSerial and the simulated lines use it. The
    // result of mkdir is not checked, so an existing folder does no harm.
    const std::string links = tmp / "links";
    ::mkdir(links.c_str(), 0755);
    SetFolders_SysSerial((tmp / "dev").c_str(), links.c_str());
    first = Add_SimSerialLine(SimSerialLineConfig{links, "line1"});
    second = Add_SimSerialLine(SimSerialLineConfig{links, "line2"});
    // Called after both lines exist, so that the dialog's port list includes them.
    InitSerialPort_SerialDialog();
    InitSettings_SetupProcs(false);
  }
  void TearDown() override {
    // The dialog is shut down while its lines still exist, and only then are the lines cleared.
    Shutdown_SerialDialog();
    Clear_SimSerialLine();
    world::DialogWorld::TearDown();
  }
};

TEST_F(SerialWindow, ItOffersThePortsThatAreFreeAndTheSettingsOfAChosenOne) {
  // With "Off" first and entries counted from 1, reserved port 2 is entry 3, which must show
  // disabled while entry 2 stays enabled.
  ReservePort_SerialDialog(2);  // the Zento 80 driver's line
  Configure_SerialDialog();
  ASSERT_TRUE(D->isOpen && D->isShown);
  EXPECT_EQ(Entry(PortItem_SerialDialog, 1), "Off");
  EXPECT_EQ(Entry(PortItem_SerialDialog, 2), "line1");
  EXPECT_TRUE(ItemEnabled_ModDialogUt(D, PortItem_SerialDialog, 2));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, PortItem_SerialDialog, 3)) << "reserved";
  // Entry 11 of the first settings list is "57600". Play with the 0-based value 10 below picks it
  // and stores 10 in PortSettings[0].
  EXPECT_EQ(Entry(PortItem_SerialDialog + 1, 11), "57600");
  // No port: nothing to open, no settings to make.
  EXPECT_FALSE(D->items[OpenItem_SerialDialog]->isEnabled);
  EXPECT_FALSE(D->items[PortItem_SerialDialog + 1]->isEnabled);
  // Value 1 is the second entry, the first real port. The dialog stores its name and number and
  // enables Open.
  Play(PortItem_SerialDialog, 1);
  EXPECT_STREQ(SerialParams_SerialDialog.PortName, "line1");
  EXPECT_EQ(SerialParams_SerialDialog.PortNumber, 1);
  EXPECT_TRUE(D->items[OpenItem_SerialDialog]->isEnabled);
  Play(PortItem_SerialDialog + 1, 10);  // "57600"
  EXPECT_EQ(SerialParams_SerialDialog.PortSettings[0], 10);
  // "Open" opens the line and is "Close" then.
  Play(OpenItem_SerialDialog, 1);
  EXPECT_TRUE(IsOpen_SerialPort(1));
  EXPECT_STREQ(D->items[OpenItem_SerialDialog]->text, "Close");
  // Choosing "Off" while the port is open asks; Cancel keeps the port.
  Play(PortItem_SerialDialog, 0);
  // No answer is queued, so the question takes the responder's default, which keeps the open port.
  // The port number and the shown list value both stay 1.
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "The previous serial port is still open:");
  EXPECT_EQ(SerialParams_SerialDialog.PortNumber, 1);
  // valueAddress points at the list's current index, read as one byte.
  EXPECT_EQ(*static_cast<uint8_t*>(D->items[PortItem_SerialDialog]->valueAddress), 1);
  Play(DoneItem_SerialDialog, 1);
  // Done copies the chosen port number into the settings.
  EXPECT_EQ(Settings_Setup.SerialOn, 1);
  EXPECT_FALSE(D->isShown);
  EXPECT_TRUE(IsOpen_SerialPort(1)) << "Done neither opens nor closes";
}

TEST_F(SerialWindow, CancelGivesTheRecordBackAsItWas) {
  // The name is set and checked before the snapshot, so the snapshot holds whatever
  // CheckDeviceName_SerialDialog derives from "line2".
  Assign_Strings(SerialParams_SerialDialog.PortName, "line2");
  CheckDeviceName_SerialDialog();
  Settings_Setup.SerialOn = 2;
  // A byte-wise copy of the whole record. It is compared with memcmp after Cancel, so any changed
  // byte fails the test.
  const SerialParameters before = SerialParams_SerialDialog;
  Configure_SerialDialog();
  Play(PortItem_SerialDialog, 1);
  Play(PortItem_SerialDialog + 3, 2);
  // Defaults clears the port name, which shows that the record really differs before Cancel is
  // pressed.
  Play(DefaultsItem_SerialDialog, 1);
  EXPECT_STREQ(SerialParams_SerialDialog.PortName, "");
  Play(CancelItem_SerialDialog, 1);
  EXPECT_EQ(std::memcmp(&SerialParams_SerialDialog, &before, sizeof before), 0);
  EXPECT_EQ(Settings_Setup.SerialOn, 2);
  EXPECT_TRUE(D->isCancelled);
}

// Counted from inside the hook. The hook lambda cannot capture, so the counter must live at
// namespace scope.
int RecreatedSerialItems = 0;

// Done hands the port chosen to the I/O control window, which then shows its
// name; Cancel leaves that window alone.
TEST_F(SerialWindow, DoneRefreshesTheSerialItemsOfTheIOControlWindow) {
  // The hook is global, so it is saved here and restored at the end, leaving it as it was for
  // other tests.
  void (*saved)() = Hook_RecreateSerial_IOControls;
  RecreatedSerialItems = 0;
  // A lambda without captures converts to the plain function pointer the hook holds.
  Hook_RecreateSerial_IOControls = [] {
    // The window reads the port number at that moment.
    if (Settings_Setup.SerialOn == 2) ++RecreatedSerialItems;
  };
  Configure_SerialDialog();
  // Value 2 picks "line2", which Done stores as SerialOn 2. Only then does the hook's condition
  // count a call.
  Play(PortItem_SerialDialog, 2);
  Play(CancelItem_SerialDialog, 1);
  EXPECT_EQ(RecreatedSerialItems, 0);
  Configure_SerialDialog();
  Play(PortItem_SerialDialog, 2);
  Play(DoneItem_SerialDialog, 1);
  EXPECT_EQ(Settings_Setup.SerialOn, 2);
  EXPECT_EQ(RecreatedSerialItems, 1);
  Hook_RecreateSerial_IOControls = saved;
}

}  // namespace
