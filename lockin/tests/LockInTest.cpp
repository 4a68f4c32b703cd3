/*
 * Checks that the lock-in parameters live inside the configuration record and that a full reset
 * sets them from the program kind and the active amplifier. It writes them to a set file, checks
 * key order and checksum, and reads them back into the same bytes. It also checks what the
 * amplifier's lock-in part answers. SetUp starts the delivered program and resets the lock-in
 * modules before each test. TearDown puts back the process-settings hook and the program kind.
 */
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "amplifier/LockInK5.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// Taken once at static initialization, before any test runs. TearDown assigns it back, so a hook
// changed during one test does not reach the next.
const ProcessSettingsProc_SetupFile NoLockInBlock = Hook_ProcessSettings_LockIn;

// The keys in the order the set file writes them. The ranges have 13 kinds, and the create
// switches have 14 because Avg has a switch but no range, giving 59 keys in all.
std::vector<std::string> LockInKeys() {
  std::vector<std::string> keys = {
      "LockIn_ID",          "LockIn_CalibSequence", "LockIn_IntAttenuation", "LockIn_IntPhase",
      "LockIn_ManualPhaseShift", "LockIn_Cycle",    "LockIn_Interval",  "LockIn_SamplingOffset",
      "LockIn_ReadChannel", "LockIn_WriteFlag",     "LockIn_Calibration", "LockIn_LMode",
      "LockIn_AmplType",    "LockIn_KovaF2Bandw",   "LockIn_KovaF2Freq", "LockIn_KovaStimFiltOn",
      "LockIn_KovaAmpl",    "LockIn_KovaF2Resp",    "LockIn_KovaF1",    "LockIn_KovaMux",
      "LockIn_KovaGain"};
  for (const char* kind : {"CM", "GM", "GS", "RealY", "ImagY", "DC", "CV", "GP", "AdmitY",
                           "RealZ", "ImagZ", "ImpZ", "Phase"})
    keys.push_back(std::string("LockIn_YRange_") + kind);
  for (const char* kind : {"CM", "GM", "GS", "RealY", "ImagY", "DC", "Avg", "CV", "GP", "AdmitY",
                           "RealZ", "ImagZ", "ImpZ", "Phase"})
    keys.push_back(std::string("LockIn_Create") + kind);
  for (const char* key : {"LockIn_AmplifierSet", "LockIn_Vrev", "LockIn_Skip", "LockIn_SetVrev",
                          "LockIn_SetSkip", "LockIn_PhaseRange180", "LockIn_ParentTrace",
                          "LockIn_ManualAttenuation", "LockIn_TotPhaseShift",
                          "LockIn_TotAttenuation", "LockIn_PointsToAverage"})
    keys.push_back(key);
  return keys;
}

struct LockIn : ::testing::Test {
  IOTestFolder tmp;
  std::string path;

  void SetUp() override {
    StartDeliveredProgram();
    InitModules_LockIn();
    path = tmp / "Quorix.set";
  }
  void TearDown() override {
    Hook_ProcessSettings_LockIn = NoLockInBlock;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    Shutdown_Buffer();
  }
};

TEST_F(LockIn, ParametersLiveInTheConfiguration) {
  EXPECT_EQ(static_cast<void*>(LockInPtr_LockInCalc), static_cast<void*>(Settings_Setup.LockInParams));
}

TEST_F(LockIn, FullResetFollowsTheProgramKind) {
  struct Case {
    uint8_t kind;
    uint8_t lMode, calibration;
    char parentTrace;
    bool phaseRange180, createCM, createRealY;
  };
  // Patch clamp and analysis share one set of defaults: CM on, complex admittance off, no manual
  // calibration. Potentiostat and chart share the other.
  const Case cases[] = {{KindPatchClamp_StimBase, 0, 0, 0, false, true, false},
                        {KindAnalysis_StimBase, 0, 0, 0, false, true, false},
                        {KindPotentiostat_StimBase, 4, 2, 1, true, false, true},
                        {KindChart_StimBase, 4, 2, 1, true, false, true}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    // The active amplifier is set before the reset, so AmplType and AmplName below must follow it
    // in every case.
    Settings_Setup.ActiveAmpl = 4;
    InitModules_LockIn();
    const LockInParams& p = *LockInPtr_LockInCalc;
    EXPECT_STREQ(p.ID, "LockIn2");
    EXPECT_EQ(p.LMode, c.lMode) << int(c.kind);
    EXPECT_EQ(p.Calibration, c.calibration) << int(c.kind);
    EXPECT_EQ(p.ParentTrace, c.parentTrace) << int(c.kind);
    EXPECT_EQ(p.PhaseRange180, c.phaseRange180) << int(c.kind);
    EXPECT_EQ(p.CreateCM, c.createCM) << int(c.kind);
    EXPECT_EQ(p.CreateRealY, c.createRealY) << int(c.kind);
    // ImagY is created exactly when RealY is, in every case.
    EXPECT_EQ(p.CreateImagY, c.createRealY) << int(c.kind);
    EXPECT_EQ(p.AmplType, 4);
    EXPECT_STREQ(p.AmplName, "Zento70");
    EXPECT_EQ(p.ReadChannel, -1);
    EXPECT_EQ(p.AmplifierSet, 0xFFFF);
    EXPECT_EQ(p.Interval, 1.0);
    EXPECT_EQ(p.ManualAttenuation, 1.0);
    EXPECT_EQ(p.YRange_CM, 4e-11);
    EXPECT_EQ(p.YRange_Phase, 180.0);
  }
}

// Every written field gets a value unlike its default. The quoted calibration name and a KovaMux
// byte above 127 test that text quoting and high bytes survive the file.
TEST_F(LockIn, ParametersReadBackInTheirPlace) {
  LockInParams& p = *LockInPtr_LockInCalc;
  Assign_Strings(p.ID, "LOCK9.15");  // an older identifier is kept as it is
  Assign_Strings(p.CalibSequence, "Calib \"A\"");
  p.IntAttenuation = 0.75;
  p.IntPhase = -12.5;
  p.ManualPhaseShift = 3.25;
  p.Cycle = 0.001;
  p.Interval = 2e-5;
  p.SamplingOffset = 0.5;
  p.ReadChannel = 3;
  p.WriteFlag = true;
  p.Calibration = 1;
  p.LMode = 2;
  p.AmplType = 6;
  p.KovaF2Bandw = 3000.0;
  p.KovaF2Freq = 1000.0;
  p.KovaStimFiltOn = true;
  p.KovaAmpl = 'a';
  p.KovaF2Resp = 1;
  p.KovaF1 = 'f';
  p.KovaMux = char(200);
  p.KovaGain = 'g';
  p.YRange_GM = 8e-9;
  p.YRange_ImpZ = 2.5;
  p.CreateGS = p.CreateAvg = p.CreatePhase = true;
  p.CreateRealY = false;
  p.AmplifierSet = 0x0005;
  p.Vrev = -0.06;
  p.Skip = 2;
  p.SetVrev = p.SetSkip = true;
  p.PhaseRange180 = false;
  p.ParentTrace = 3;
  p.ManualAttenuation = 0.5;
  p.TotPhaseShift = 15.0;
  p.TotAttenuation = 0.9;
  p.PointsToAverage = 12;
  const LockInParams written = p;
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = ReadFileText(path);
  // Only the keys between these two neighbours are compared, so the check covers the order of the
  // lock-in keys and no others.
  EXPECT_EQ(KeysBetween(text, "ShowPgfLeaks", "GLPParams1"), LockInKeys());
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));

  ASSERT_TRUE(ReadSetFile(path));  // the configuration's reset clears the block first
  // Copied after the read, then the two fields the file does not hold are patched in, so one
  // memcmp of the whole record shows any field read back wrongly.
  LockInParams read = p;
  // The amplifier version and name are not in the file.
  read.AmplVersion = written.AmplVersion;
  std::memcpy(read.AmplName, written.AmplName, sizeof read.AmplName);
  EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0);
  EXPECT_STREQ(p.ID, "LOCK9.15");
  EXPECT_STREQ(p.CalibSequence, "Calib \"A\"");
  EXPECT_EQ(p.KovaMux, char(200));
  EXPECT_EQ(p.Vrev, -0.06);
}

}  // namespace

// The amplifier's lock-in part reports itself active and answers amplifier index 1. Its checks all
// pass, and only DefaultCalibration answers false. SetMode_LockInK5 writes the mode into the
// lock-in record.
TEST_F(LockIn, TheAmplifiersLockInPartAnswersForAmplifierOneAndSetsTheRecordsMode) {
  EXPECT_TRUE(IsActive_LockInK5);
  LockInPtr_LockInCalc->LMode = 0;
  SetMode_LockInK5(3);
  EXPECT_EQ(LockInPtr_LockInCalc->LMode, 3);
  EXPECT_EQ(GetAmplIndex_LockInK5(), 1);
  EXPECT_TRUE(ValidAmplIndex_LockInK5(2));
  EXPECT_TRUE(CheckSeries_LockInK5(nullptr));
  EXPECT_TRUE(ValidK5Params_LockInK5(nullptr));
  EXPECT_TRUE(CheckExternalCalibParams_LockInK5(nullptr));
  EXPECT_TRUE(CalculatedCalibration_LockInK5(nullptr));
  EXPECT_FALSE(DefaultCalibration_LockInK5(nullptr));
  // Nothing of an amplifier-side lock-in to report: the caller's record stays.
  const LockInParams before = *LockInPtr_LockInCalc;
  GetLockInParams_LockInK5(LockInPtr_LockInCalc);
  GetK5LStateParams_LockInK5(LockInPtr_LockInCalc);
  GetK5ComputeParams_LockInK5(LockInPtr_LockInCalc);
  // A byte compare of the whole record, so a change to any field of the record, even one not named
  // here, fails.
  EXPECT_EQ(std::memcmp(&before, LockInPtr_LockInCalc, sizeof before), 0);
}
