/*
 * Tests the chirp module's settings: their defaults, a round trip through the setup file, and
 * reading a file written without the chirp block. Each case starts the program and the chirp
 * module in SetUp and saves into a fresh file in its own temporary folder. TearDown unhooks the
 * chirp block again and shuts the buffer module down. During each case a Restore member keeps the
 * lock-in hook at the value it had when this file's statics were initialized, so the lock-in block
 * is not written.
 */
#include "echem/Chirp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/tests/Restore.h"
#include "storage/SetupFile.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// Captured during static initialization, before any SetUp runs; setting the hook back to this
// value stops the chirp block from being written, as the third case and TearDown do.
const ProcessSettingsProc_SetupFile NoChirpBlock = Hook_ProcessSettings_Chirp;
const ProcessSettingsProc_SetupFile NoLockInBlock = Hook_ProcessSettings_LockIn;

// The 24 keys, in this order, that a written file must hold between ShowPgfLeaks and GLPParams1;
// the count is the 24 the third case expects to be reported as new.
const std::vector<std::string> ChirpKeys = {
    "Chirp_ID",           "Chirp_CorrectionMode", "Chirp_InputSource",
    "Chirp_YRangeAdmitY", "Chirp_YRangePhase",    "Chirp_YRangeRealY",
    "Chirp_YRangeImagY",  "Chirp_YRangeRealZ",    "Chirp_YRangeImagZ",
    "Chirp_YRangeImpZ",   "Chirp_CreateAvg",      "Chirp_CreateAdmitY",
    "Chirp_CreatePhase",  "Chirp_CreateRealY",    "Chirp_CreateImagY",
    "Chirp_CreateRealZ",  "Chirp_CreateImagZ",    "Chirp_CreateImpZ",
    "Chirp_RefElementResistor", "Chirp_RefElementCorrection", "Chirp_RefElementUseRes",
    "Chirp_LogCompression", "Chirp_LogCompFactor", "Chirp_ParentTrace"};

struct Chirp : ::testing::Test {
  // The chirp's block alone between its neighbours: no lock-in installed.
  Restore<ProcessSettingsProc_SetupFile> noLockIn{Hook_ProcessSettings_LockIn, NoLockInBlock};
  IOTestFolder tmp;
  std::string path;

  // InitModules_Chirp resets the chirp settings to the defaults checked in Defaults.
  void SetUp() override {
    StartDeliveredProgram();
    InitModules_Chirp();
    path = tmp / "Quorix.set";
  }
  void TearDown() override {
    // Unhooks the chirp block; the next SetUp's InitModules_Chirp hooks it again.
    Hook_ProcessSettings_Chirp = NoChirpBlock;
    Shutdown_Buffer();
  }
};

TEST_F(Chirp, Defaults) {
  const ChirpSettings& c = ChirpSettings_Chirp;
  EXPECT_STREQ(c.ID, "Chirp_v1");
  EXPECT_EQ(c.RefElementResistor, 10000.0);
  EXPECT_EQ(c.YRangePhase, 180.0);
  EXPECT_EQ(c.YRangeImpZ, 1.0);
  EXPECT_EQ(c.LogCompFactor, 1.4);
  EXPECT_EQ(c.CorrectionMode, 0);
  EXPECT_FALSE(c.CreateAvg);
  EXPECT_FALSE(c.LogCompression);
}

TEST_F(Chirp, SettingsReadBackInTheirPlace) {
  ChirpSettings& c = ChirpSettings_Chirp;
  Assign_Strings(c.ID, "older");  // every file written is of this version
  c.RefElementResistor = 4700.0;
  c.YRangeAdmitY = 0.5;
  c.YRangePhase = 90.0;
  c.YRangeRealY = 2.0;
  c.YRangeImagY = 3.0;
  c.YRangeRealZ = 4.0;
  c.YRangeImagZ = 5.0;
  c.YRangeImpZ = 6.0;
  c.LogCompFactor = 1.125;
  c.CorrectionMode = 34;
  c.ParentTrace = -1;
  c.InputSource = 1;
  c.CreateAvg = c.CreateAdmitY = c.CreatePhase = c.CreateRealY = true;
  c.CreateImagY = c.CreateRealZ = c.CreateImagZ = c.CreateImpZ = true;
  c.RefElementCorrection = c.RefElementUseRes = c.LogCompression = true;
  ASSERT_TRUE(WriteSetFile(path));
  // Copied after the write, so it holds the ID the write stored in place of "older".
  const ChirpSettings written = c;
  EXPECT_STREQ(written.ID, "Chirp_v1");
  const std::string text = ReadFileText(path);
  EXPECT_EQ(KeysBetween(text, "ShowPgfLeaks", "GLPParams1"), ChirpKeys);
  // The checksum found in the file must equal the CRC the write left in Settings_Setup.
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));

  // Value-initializes every field, so each check below passes only if the read restored that
  // field.
  c = ChirpSettings{};
  ASSERT_TRUE(ReadSetFile(path));
  EXPECT_STREQ(c.ID, "Chirp_v1");
  EXPECT_EQ(c.RefElementResistor, written.RefElementResistor);
  EXPECT_EQ(c.YRangeAdmitY, written.YRangeAdmitY);
  EXPECT_EQ(c.YRangePhase, written.YRangePhase);
  EXPECT_EQ(c.YRangeRealY, written.YRangeRealY);
  EXPECT_EQ(c.YRangeImagY, written.YRangeImagY);
  EXPECT_EQ(c.YRangeRealZ, written.YRangeRealZ);
  EXPECT_EQ(c.YRangeImagZ, written.YRangeImagZ);
  EXPECT_EQ(c.YRangeImpZ, written.YRangeImpZ);
  EXPECT_EQ(c.LogCompFactor, written.LogCompFactor);
  EXPECT_EQ(c.CorrectionMode, 34);
  EXPECT_EQ(c.ParentTrace, -1);
  EXPECT_EQ(c.InputSource, 1);
  EXPECT_TRUE(c.CreateAvg && c.CreateAdmitY && c.CreatePhase && c.CreateRealY);
  EXPECT_TRUE(c.CreateImagY && c.CreateRealZ && c.CreateImagZ && c.CreateImpZ);
  EXPECT_TRUE(c.RefElementCorrection && c.RefElementUseRes && c.LogCompression);
}

TEST_F(Chirp, AFileFromBeforeTheBlockCountsItsKeys) {
  // Writes the file with the chirp block unhooked, like a file saved before the block existed.
  Hook_ProcessSettings_Chirp = NoChirpBlock;
  ASSERT_TRUE(WriteSetFile(path));
  // Hooks the block again and resets the defaults; YRangePhase is then marked with a value no
  // default has.
  InitModules_Chirp();
  ChirpSettings_Chirp.YRangePhase = 45.0;
  ASSERT_TRUE(ReadSetFile(path));
  // A key missing from the file leaves its field untouched: 45, not the default 180.
  EXPECT_EQ(ChirpSettings_Chirp.YRangePhase, 45.0);
  EXPECT_EQ(NotebookLines().back(),
            "Configuration file successfully loaded, 24 new parameter(s) added.");
}

}  // namespace
