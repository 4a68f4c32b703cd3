#include <gtest/gtest.h>

#include "dialogs/tests/DialogWorld.h"
#include "storage/Setup.h"
#include "tools/SolChanger.h"

namespace {

using SolChangerWindow = world::DialogWorld;

// The window exists once asked for, but comes forward only with the solution
// base on; otherwise the user is told what to switch on first.
TEST_F(SolChangerWindow, ComesForwardOnlyWithTheSolutionBaseOn) {
  InitModule_SolChanger();
  Settings_Setup.SolBaseOn = false;
  ToFront_SolChanger();
  ASSERT_TRUE(Dialog_SolChanger.isOpen);
  EXPECT_FALSE(Dialog_SolChanger.isShown);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_NE(Asked_UiResponder()[0].message.find(
                "\"Solution Base\" must be activated in the Configuration Window previously!"),
            std::string::npos);

  Settings_Setup.SolBaseOn = true;
  ToFront_SolChanger();
  EXPECT_TRUE(Dialog_SolChanger.isShown);
  DialogRecord* front = nullptr;
  ASSERT_TRUE(FrontDialog_ModDialog(front));
  EXPECT_EQ(front, &Dialog_SolChanger);
  EXPECT_EQ(Asked_UiResponder().size(), 1u);

  Shutdown_SolChanger();
  EXPECT_FALSE(Dialog_SolChanger.isOpen);
  // Closed windows can be built again.
  EXPECT_TRUE(Initialize_SolChanger());
  Shutdown_SolChanger();
}

}  // namespace
