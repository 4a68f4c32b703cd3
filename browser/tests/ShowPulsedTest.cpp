/*
 * Checks that the write-flag bytes of ShowPulsedBase survive a write and read of a set file, that
 * files of versions 932 and 933 move their old flag offsets to new positions, and that
 * initializing fills defaults into a configuration without flags. Each test starts the program and
 * the module and names a set file in a temporary folder. Each ends by putting back the settings
 * hook and shutting the buffer down.
 */
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// Taken once, before any test can replace the hook, so that TearDown has the first value to
// restore.
const ProcessSettingsProc_SetupFile NoFlagsBlock = Hook_ProcessSettings_ShowPulsed;

struct ShowPulsed : ::testing::Test {
  IOTestFolder tmp;
  std::string path;

  void SetUp() override {
    StartDeliveredProgram();
    InitModule_ShowPulsed();
    path = tmp / "Quorix.set";
  }
  void TearDown() override {
    // Restoring the hook keeps a replacement made in one test out of the next.
    Hook_ProcessSettings_ShowPulsed = NoFlagsBlock;
    Shutdown_Buffer();
  }
};

TEST_F(ShowPulsed, WriteFlagsReadBackAfterTheMainBlock) {
  // Byte i holds (i * 31 + 7) % 256: bytes 0..3 hold 7, 38, 69 and 100, the start of the first
  // line checked below.
  for (int32_t i = 0; i < WriteFlagBytes_ShowPulsedBase; ++i)
    WriteFlags_ShowPulsedBase[i] = uint8_t((i * 31 + 7) % 256);
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = ReadFileText(path);
  // All flags go out as the 128 lines WriteFlags1..WriteFlags128, placed between these two keys.
  EXPECT_EQ(KeysBetween(text, "ShowPgfLeaks", "GLPParams1"), NumberedKeys("WriteFlags", 1, 128));
  EXPECT_NE(text.find("\nWriteFlags1 7,38,69,100,"), std::string::npos);
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));

  InitModule_ShowPulsed();
  ASSERT_TRUE(ReadSetFile(path));
  for (int32_t i = 0; i < WriteFlagBytes_ShowPulsedBase; ++i)
    ASSERT_EQ(WriteFlags_ShowPulsedBase[i], uint8_t((i * 31 + 7) % 256)) << i;
}

// A file of an older version: four groups of 512 flags, each flag holding
// (its old offset % 250) + 1 in group 0 and 0 elsewhere.
std::string OldFlagsFile(int version) {
  std::string body;
  for (int line = 1; line <= 64; ++line) {
    body += "WriteFlags" + std::to_string(line) + " ";
    for (int k = 0; k < 32; ++k) {
      const int offset = (line - 1) * 32 + k;
      const int value = offset < 512 ? offset % 250 + 1 : 0;
      body += (k > 0 ? "," : "") + std::to_string(value);
    }
    body += "\n";
  }
  return HandMadeFile(version, body);
}

TEST_F(ShowPulsed, OlderGroupsAreRegrouped) {
  struct Run {
    int oldFirst, newFirst, count;
  };
  // Each run moves count old bytes from oldFirst to newFirst, so old bytes 36..59 land at 63..86.
  const Run runs[] = {{0, 0, 21},     {21, 21, 15},   {36, 63, 24},   {60, 141, 45},
                      {105, 252, 57}, {162, 369, 111}, {273, 711, 105}, {378, 879, 27}};
  for (int version : {932, 933}) {
    InitModule_ShowPulsed();
    // New bytes 21..35 come from the second run and the third starts at 63, so byte 40 is left
    // between them.
    WriteFlags_ShowPulsedBase[40] = 0xEE;  // no run reaches it: it keeps its value
    WriteFlags_ShowPulsedBase[1024 + 100] = 0xDD;
    WriteFileText(path, OldFlagsFile(version));
    ASSERT_TRUE(ReadSetFile(path)) << version;
    for (const Run& run : runs)
      for (int i = 0; i < run.count; ++i)
        EXPECT_EQ(WriteFlags_ShowPulsedBase[run.newFirst + i], (run.oldFirst + i) % 250 + 1)
            << version << " old byte " << run.oldFirst + i;
    // The series parameters from "Aux6" on came with version 933.
    for (int i = 0; i < 30; ++i)
      EXPECT_EQ(WriteFlags_ShowPulsedBase[189 + i], version == 933 ? (406 + i) % 250 + 1 : 0)
          << version;
    EXPECT_EQ(WriteFlags_ShowPulsedBase[40], 0xEE);
    EXPECT_EQ(WriteFlags_ShowPulsedBase[1024 + 100], 0xDD);
    EXPECT_EQ(WriteFlags_ShowPulsedBase[1024 + 63], 0);  // group 1 of the file was empty
    // The older file's 64 lines are all there: none counts as missing.
    for (const std::string& line : NotebookLines())
      EXPECT_EQ(line.find("WriteFlags"), std::string::npos) << line;
  }
}

}  // namespace

namespace {

TEST_F(ShowPulsed, AConfigurationWithoutFlagsStartsWithTheDefaults) {
  Initialize_ShowPulsed();
  // These bytes get non-zero defaults, and those in the next list stay zero.
  for (const int32_t byte : {0, 897, 894, 141, 888, 390, 882, 711, 714, 717, 720, 732, 741, 750})
    EXPECT_NE(WriteFlags_ShowPulsedBase[byte], 0) << byte;
  for (const int32_t byte : {900, 21, 813, 1024 + 711}) EXPECT_EQ(WriteFlags_ShowPulsedBase[byte], 0) << byte;
  Shutdown_ShowPulsed();
  // Flags the configuration brought stay as they are.
  WriteFlags_ShowPulsedBase[711] = 0;
  Initialize_ShowPulsed();
  EXPECT_EQ(WriteFlags_ShowPulsedBase[711], 0);
  Shutdown_ShowPulsed();
}

}  // namespace
