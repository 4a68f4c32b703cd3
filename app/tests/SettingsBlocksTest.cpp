// The configuration file with every settings block of the later subsystems
// installed at once, as the program writes it: the blocks must not tread on
// each other's keys, and what is read back must write the same file again.
#include <gtest/gtest.h>

#include <string>

#include "amplifier/Amplifier.h"
#include "browser/ShowPulsed.h"
#include "configdialogs/SerialDialog.h"
#include "echem/Chirp.h"
#include "lockin/LockIn.h"
#include "photometry/Photometry.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"
#include "tools/SolChanger.h"

TEST(SettingsBlocks, AFileWithEveryBlockReadsBackAndWritesTheSameBytes) {
  IOTestFolder tmp;
  StartDeliveredProgram();
  InitModules_Amplifier();
  InitModule_ShowPulsed();
  InitModules_Chirp();
  InitModules_LockIn();
  InitModule_Photometry();
  InitModule_SolChanger();
  InitModule_SerialDialog();

  const std::string first = tmp / "first.set";
  const std::string second = tmp / "second.set";
  ASSERT_TRUE(WriteSetFile(first));
  EXPECT_EQ(ChecksumCheck(first).rfind("OK", 0), 0u) << ChecksumCheck(first);

  const std::string text = ReadFileText(first);
  for (const char* key : {"Pot_SerialNumber", "LockIn_ID", "Photo_", "Chirp", "SolChanger",
                          "Serial", "WriteFlag"})
    EXPECT_NE(text.find(key), std::string::npos) << key;

  ASSERT_TRUE(ReadSetFile(first));
  EXPECT_TRUE(RecordedAlerts().empty()) << RecordedAlerts().front();
  // Every key of every block was found.
  EXPECT_EQ(ID_NotFound_TextFile, 0);
  for (const std::string& line : NotebookLines())
    EXPECT_EQ(line.find("not found."), std::string::npos) << line;

  ASSERT_TRUE(WriteSetFile(second));
  EXPECT_EQ(ReadFileText(second), text);
  Shutdown_Buffer();
}
