#include "storage/SECMProcs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/Hooks.h"
#include "storage/Setup.h"

namespace {

std::vector<std::string> gAlerts;
void RecordAlert(ConstStringRef message) {
  gAlerts.emplace_back(message.Chars, size_t(Length_Strings(message)));
}

}  // namespace

TEST(SECMProcs, ChoosingTheScannerSwitchesItOffAndSaysWhy) {
  const AlertMessageProc saved = Hook_OK_Alert;
  Hook_OK_Alert = RecordAlert;
  gAlerts.clear();
  Settings_Setup.SECM = true;
  Activate_SECMProcs();
  EXPECT_FALSE(Settings_Setup.SECM);
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_EQ(gAlerts[0], "Not implemented in this version.");

  Settings_Setup.SECM = true;
  EXPECT_TRUE(InitDialog_SECMProcs());
  EXPECT_FALSE(Settings_Setup.SECM);
  EXPECT_EQ(gAlerts.size(), 1u);  // quietly
  Hook_OK_Alert = saved;
}

TEST(SECMProcs, ScanRecordIsClearedAndEventsAreNotHandled) {
  ScanParams_SECMProcs.tag[0] = 'S';
  ScanParams_SECMProcs.scanSpeed = 2.5;
  ScanParams_SECMProcs.matrixYIndex = 7;
  InitAllModules_SECMProcs();
  EXPECT_EQ(ScanParams_SECMProcs.tag[0], 0);
  EXPECT_EQ(ScanParams_SECMProcs.scanSpeed, 0.0);
  EXPECT_EQ(ScanParams_SECMProcs.matrixYIndex, 0);

  EXPECT_FALSE(SECM_Event_SECMProcs());
  EXPECT_FALSE(GetParam_SECMProcs());
  EXPECT_TRUE(ProcessSettings_SECMProcs(true));
  EXPECT_TRUE(ProcessSettings_SECMProcs(false));
}
