#include "display/ControlDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs/tests/DialogWorld.h"
#include "display/CursorUt.h"
#include "display/OsciDialog.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

using ControlDialogTest = world::DialogWorld;

std::string Title(const DialogRecord& d) { return GetWTitle_UiWindows(d.macWindow); }

void Reset() {
  InitModule_StimBase();
  AmplOnly_StimBase = false;
  Settings_Setup.CtrlShow = true;
  Settings_Setup.OsciShow = true;
  InitModule_ControlDialog();
  InitModule_OsciDialog();
  InitModule_CursorUt();
}

}  // namespace

TEST_F(ControlDialogTest, WindowsAreRealDialogsShownUnlessAmplifierOnly) {
  for (bool amplOnly : {false, true}) {
    Reset();
    AmplOnly_StimBase = amplOnly;
    ASSERT_TRUE(Initialize_ControlDialog());
    ASSERT_TRUE(Initialize_OsciDialog());
    EXPECT_EQ(Title(Dialog_ControlDialog), "Control Window");
    EXPECT_EQ(Title(Dialog_OsciDialog), "Oscilloscope");
    EXPECT_EQ(IsWindowVisible_UiWindows(Dialog_ControlDialog.macWindow), !amplOnly);
    EXPECT_EQ(IsWindowVisible_UiWindows(Dialog_OsciDialog.macWindow), !amplOnly);
    Show_ModDialog(&Dialog_ControlDialog);
    EXPECT_TRUE(IsWindowVisible_UiWindows(Dialog_ControlDialog.macWindow));
    Shutdown_ControlDialog();
    Shutdown_OsciDialog();
    EXPECT_FALSE(Dialog_ControlDialog.isOpen);
    EXPECT_FALSE(Dialog_OsciDialog.isOpen);
  }
}

TEST_F(ControlDialogTest, StatusFiveAndAboveStopTheMainLoop) {
  for (uint8_t status : {0, 3, 4, 5, 6}) {
    Reset();
    SetStatus_ControlDialog(status);
    EXPECT_EQ(State_StimBase.ControlStatus, status);
    EXPECT_EQ(State_StimBase.StopLoop, status >= 5) << int(status);
  }
}

TEST_F(ControlDialogTest, ProtocolRefusals) {
  struct Case {
    bool amplOnly, acquiring, running;
    const char* message;
  };
  const Case cases[] = {
      {true, false, false, "Executing protocols not supported."},
      {false, true, false, "Cannot execute a new protocol while acquiring!"},
      {false, false, true, "Cannot execute a new protocol while executing one!"},
      // Without a protocol pool there is no protocol 1.
      {false, false, false, "Protocol not found."},
  };
  for (const Case& c : cases) {
    Reset();
    AmplOnly_StimBase = c.amplOnly;
    State_StimBase.Acquiring = c.acquiring;
    State_StimBase.ProtocolRunning = c.running;
    char message[128] = "";
    EXPECT_FALSE(ExecProtocol_ControlDialog(1, message));
    EXPECT_EQ(std::string(message), c.message);
  }
}

TEST_F(ControlDialogTest, NonblockingProtocolByName) {
  Reset();
  char message[128] = "";
  EXPECT_TRUE(ExecuteNonblockingProtocol_ControlDialog("", "Startup Protocol ", false, message));
  EXPECT_EQ(std::string(message), "");
  EXPECT_FALSE(ExecuteNonblockingProtocol_ControlDialog("Init", "Startup Protocol ", false, message));
  EXPECT_EQ(std::string(message), "Startup Protocol Protocol not found: \"Init\".");
}
