/*
 * Checks that the SolChanger entries survive a write and read of the setup file, and that files
 * numbering their keys from one are read into the zero-based entry array. SetUp starts the
 * program, resets the module and points `path` into a fresh temporary folder. TearDown puts back
 * the process-settings hook and shuts the buffers down, so no test's hook or buffers reach the
 * next one.
 */
#include "tools/SolChanger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// The hook as it stands when this file's statics are set up, before any test runs, so TearDown can
// undo any hook a test installs.
const ProcessSettingsProc_SetupFile NoSolChangerBlock = Hook_ProcessSettings_SolChanger;

struct SolChanger : ::testing::Test {
  IOTestFolder tmp;
  std::string path;

  void SetUp() override {
    StartDeliveredProgram();
    InitModule_SolChanger();
    path = tmp / "Quorix.set";
  }
  void TearDown() override {
    Hook_ProcessSettings_SolChanger = NoSolChangerBlock;
    Shutdown_Buffer();
  }
};

TEST_F(SolChanger, EntriesReadBackInTheirPlace) {
  StoredCount_SolChanger = 12;
  for (int32_t e = 0; e < EntryCount_SolChanger; ++e) {
    SolChangerEntry& entry = Entries_SolChanger[e];
    entry.kind = uint8_t(e == 0 ? 9 : 12 + e);  // up to 28: digital line 15
    entry.volts = -10.0 + 1.25 * e;
    entry.digital = int16_t(e == 16 ? -1 : e * 1000);  // -1: the word 65535
    entry.internal = e % 2 == 1;
    // Squares minus seven give -7, -6 and -3 for the first three entries, so negative indexes are
    // written and read back too.
    entry.solIndex = e * e - 7;
  }
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = ReadFileText(path);
  std::vector<std::string> keys = {"SolChanger_Solutions"};
  for (int e = 0; e < EntryCount_SolChanger; ++e)
    for (const char* name : {"SolChanger_Kind", "SolChanger_Volt", "SolChanger_Digital",
                             "SolChanger_Internal", "SolChanger_SolIndex"})
      keys.push_back(name + std::to_string(e));
  // The order is fixed: the count key first, then for each entry its five keys in the order Kind,
  // Volt, Digital, Internal, SolIndex, numbered from zero (SolChanger_Kind0 …
  // SolChanger_SolIndex0, then SolChanger_Kind1 …), all between ShowPgfLeaks and GLPParams1.
  EXPECT_EQ(KeysBetween(text, "ShowPgfLeaks", "GLPParams1"), keys);
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));

  // The module is reset before reading, so every value checked below comes from the file and not
  // from what is still in memory.
  InitModule_SolChanger();
  ASSERT_TRUE(ReadSetFile(path));
  EXPECT_EQ(StoredCount_SolChanger, 12);
  for (int32_t e = 0; e < EntryCount_SolChanger; ++e) {
    const SolChangerEntry& entry = Entries_SolChanger[e];
    EXPECT_EQ(entry.kind, e == 0 ? 9 : 12 + e) << e;
    EXPECT_EQ(entry.volts, -10.0 + 1.25 * e) << e;
    // Compared as uint16_t, so the stored -1 of entry 16 reads as 65535.
    EXPECT_EQ(uint16_t(entry.digital), e == 16 ? 65535 : e * 1000) << e;
    EXPECT_EQ(entry.internal, e % 2 == 1) << e;
    EXPECT_EQ(entry.solIndex, e * e - 7) << e;
  }
}

TEST_F(SolChanger, OldFilesNumberTheEntriesFromOne) {
  // Keys here count from one: Kind1, Volt1 and SolIndex1 land in entry 0 and Kind17 and Internal17
  // in entry 16; TRUE follows two blanks.
  const std::string body =
      "SolChanger_Solutions 3\nSolChanger_Kind1 0\nSolChanger_Volt1 1.5\n"
      "SolChanger_SolIndex1 4\nSolChanger_Kind17 13\nSolChanger_Internal17  TRUE\n";
  WriteFileText(path, HandMadeFile(931, body));
  ASSERT_TRUE(ReadSetFile(path));
  EXPECT_EQ(StoredCount_SolChanger, 3);
  EXPECT_EQ(Entries_SolChanger[0].kind, 0);
  EXPECT_EQ(Entries_SolChanger[0].volts, 1.5);
  EXPECT_EQ(Entries_SolChanger[0].solIndex, 4);
  // Entry 1 is named by no key, so it keeps the kind it was given by InitModule_SolChanger in
  // SetUp.
  EXPECT_EQ(Entries_SolChanger[1].kind, KindOff_SolChanger);
  EXPECT_EQ(Entries_SolChanger[16].kind, 13);
  EXPECT_TRUE(Entries_SolChanger[16].internal);
}

}  // namespace
