// The amplifier menu's "Calibrate EIS": the protocol it builds around one EIS
// event, and its refusals while something runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "amplifier/Amplifier.h"
#include "echem/EIS_Method.h"
#include "echem/tests/MethodWorld.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "platform/sys/tests/Restore.h"
#include "potentiostat/ZentoTypes.h"
#include "protocols/ProtRun.h"
#include "storage/SetupFile.h"

namespace {

// Runs as a potentiostat method with amplifier 1 of kind 7; the lock-in and its calculation are
// set up before the EIS method module.
class EISCalibrate : public MethodWorld {
 protected:
  // The lock-in's block of the configuration file goes with the case.
  Restore<ProcessSettingsProc_SetupFile> lockInBlock_{Hook_ProcessSettings_LockIn};
  uint8_t Kind() const override { return KindPotentiostat_StimBase; }
  void SetUp() override {
    MethodWorld::SetUp();
    Settings_Setup.ActiveAmpl = 1;
    State_ZentoTypes.AmplKind = 7;
    InitModules_LockIn();
    Initialize_LockInCalc(false);
    InitModule_EIS_Method();
  }
  void TearDown() override {
    // Shuts the lock-in down before the world's own teardown, the reverse of SetUp.
    Shutdown_LockIn();
    MethodWorld::TearDown();
  }
};

TEST_F(EISCalibrate, BuildsTheCalibrationProtocol) {
  // Set so that the outer repeat can be seen to record the phase range.
  LockInPtr_LockInCalc->PhaseRange180 = true;
  Calibrate_EIS_Method();
  int32_t number = 0;
  ASSERT_TRUE(FindProtocol_ProtBase("EIS_Calibrate", number));
  ProtocolRecord* p = GetProtocol_ProtBase(number);
  const ProtocolEventRecord* outer = GetEvent_ProtBase(p, 0);
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->Type, RepeatEvent_ProtTree);
  EXPECT_STREQ(outer->P.Repeat.Owner, "EIS_Calibrate");
  // The outer repeat runs once for each current range of the amplifier, which is 10 for this kind.
  EXPECT_EQ(outer->P.Repeat.Count, EIS_GetCurrentRanges_Amplifier());
  EXPECT_EQ(outer->P.Repeat.Count, 10);
  EXPECT_EQ(outer->P.Bytes[113 - 48], 1);  // the phase range to restore
  const ProtocolEventRecord* inner = GetEvent_ProtBase(p, 1);
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->Type, RepeatEvent_ProtTree);
  // An inner repeat owned by "EIS" wraps the single EIS event.
  EXPECT_STREQ(inner->P.Repeat.Owner, "EIS");
  const ProtocolEventRecord* eis = GetEvent_ProtBase(p, 2);
  ASSERT_NE(eis, nullptr);
  ASSERT_EQ(eis->Type, EisEvent_ProtTree);
  EXPECT_EQ(eis->P.Eis.StartFrequency, 25000.0);
  EXPECT_EQ(eis->P.Eis.EndFrequency, 0.1);
  EXPECT_EQ(eis->P.Eis.Amplitude, 0.015);
  EXPECT_EQ(eis->P.Eis.PerDecade, 100);
  EXPECT_EQ(eis->P.Eis.Cycles, 10);
  EXPECT_EQ(eis->P.Eis.Skip, 1);
  EXPECT_FALSE(eis->P.Eis.Theoretical);  // the recorded E-mon trace serves
  EXPECT_FALSE(eis->P.Eis.Range);
  EXPECT_TRUE(eis->P.Eis.Calibration);
  EXPECT_TRUE(eis->P.Eis.Table);
}

TEST_F(EISCalibrate, RefusedWhileSomethingRuns) {
  struct Case {
    bool protocol, acquiring;
    const char* line;
  };
  const Case cases[] = {{true, false, "Cannot start a Calibration while executing a protocol!"},
                        {false, true, "Cannot start a Calibration while acquiring a series!"}};
  for (const Case& c : cases) {
    // Each case sets one busy flag; the call must then create no protocol and must log its
    // refusal.
    State_StimBase.ProtocolRunning = c.protocol;
    State_StimBase.Acquiring = c.acquiring;
    Calibrate_EIS_Method();
    int32_t number = 0;
    EXPECT_FALSE(FindProtocol_ProtBase("EIS_Calibrate", number)) << c.line;
    bool said = false;
    // The refusal may be followed by other lines, so every notebook line is searched.
    for (const std::string& line : pgfworld::Lines()) said = said || line.find(c.line) != std::string::npos;
    EXPECT_TRUE(said) << c.line;
  }
  // Clears both flags for the cases that follow.
  State_StimBase.ProtocolRunning = State_StimBase.Acquiring = false;
}

}  // namespace
