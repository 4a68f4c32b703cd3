#include "storage/SECMProcs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOTestFolder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/TextFile.h"
#include "platform/sys/tests/Restore.h"

namespace {

std::vector<std::string> gAlerts;
void RecordAlert(ConstStringRef message) {
  gAlerts.emplace_back(message.Chars, size_t(Length_Strings(message)));
}

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

}  // namespace

// The user who picks the scanner sees it switched back off and is told why,
// once; the configuration dialog turns it off quietly.
TEST(SECMProcs, TheScannerOptionEndsOffAndTheUserIsToldWhy) {
  Restore alert(Hook_OK_Alert, RecordAlert);
  gAlerts.clear();
  struct Case {
    bool (*choose)();
    size_t alerts;
  };
  const Case cases[] = {
      {[] {
         Activate_SECMProcs();
         return true;
       },
       1},
      {InitDialog_SECMProcs, 0},
  };
  for (const Case& c : cases) {
    gAlerts.clear();
    Settings_Setup.SECM = true;
    EXPECT_TRUE(c.choose());
    EXPECT_FALSE(Settings_Setup.SECM);
    EXPECT_EQ(gAlerts.size(), c.alerts);
  }
  Activate_SECMProcs();
  EXPECT_EQ(gAlerts.back(), "Not implemented in this version.");
}

// A series recorded here carries no scan record, protocols' scan events do
// nothing, and the configuration file holds nothing of the scanner.
TEST(SECMProcs, NoScanIsRecordedOrRun) {
  ScanParams_SECMProcs.tag[0] = 'S';
  ScanParams_SECMProcs.scanSpeed = 2.5;
  InitAllModules_SECMProcs();
  EXPECT_EQ(ScanParams_SECMProcs.tag[0], 0) << "no valid scan record";
  EXPECT_EQ(ScanParams_SECMProcs.scanSpeed, 0.0);
  EXPECT_FALSE(SECM_Event_SECMProcs());
  EXPECT_FALSE(GetParam_SECMProcs());

  IOTestFolder tmp;
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  ByteFile file{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "scan.set"), nullptr, WriteMode_TextFile, file));
  InitVariables_TextFile(file, true);
  EXPECT_TRUE(ProcessSettings_SECMProcs(true));
  Close_IOBytes(file);
  EXPECT_EQ(ReadFileText(tmp / "scan.set"), "");
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "scan.set"), nullptr, ModeRead_IOBase, file));
  InitVariables_TextFile(file, false);
  EXPECT_TRUE(ProcessSettings_SECMProcs(false));
  EXPECT_EQ(ID_NotFound_TextFile, 0);
  Close_IOBytes(file);
  Shutdown_Buffer();
}
