/*
 * Tests the restart request of the configuration window. A request answered Yes first moves the
 * existing settings file to the lowest free backup name, then stores the settings, then calls the
 * terminate hook, which the fixture replaces with a counter. Every test works in a temporary
 * folder, and UseFile sets the settings file path inside it. SetUp starts the program, resets the
 * responder and installs the hook before any answer is queued. TearDown restores the hook and
 * clears the lock flag, because both are global. Each test checks the quit count, the files left
 * in the folder, and the messages asked or noted.
 */
#include "configdialogs/SetupDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ui/UiResponder.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// Global, because the hook is a plain function pointer that can carry no state.
int Quits = 0;
void CountQuit() { ++Quits; }

// The restart requests of the Configuration window, answered Yes.
struct RestartRequest : ::testing::Test {
  IOTestFolder tmp;
  // Captured at construction, before SetUp replaces the hook, so that TearDown can put the
  // previous hook back.
  void (*const savedQuit)() = Hook_Terminate_MainMenus;

  void SetUp() override {
    StartDeliveredProgram();
    InitModule_SetupDialog();
    Reset_UiResponder();
    Hook_Terminate_MainMenus = CountQuit;
    // The counter is global, so it must be cleared for every test.
    Quits = 0;
    UseFile("Quorix.set");
  }
  void TearDown() override {
    Hook_Terminate_MainMenus = savedQuit;
    State_StimBase.ConfigLocked = false;
    Shutdown_Buffer();
  }
  // Only sets the path; the file itself need not exist yet.
  void UseFile(const std::string& name) { Assign_Strings(SettingsFile_StimBase, PathRef(tmp / name)); }
  // Queues button 2 for the next question. A question with no queued answer takes the default, No.
  static void AnswerYes() { PushButton_UiResponder(2); }  // "No" is the default
  bool Exists(const std::string& name) { return std::filesystem::exists(tmp / name); }
  // A substring search over every notebook line, so a message followed by further detail still
  // matches.
  bool Noted(const std::string& text) {
    for (const std::string& l : NotebookLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(RestartRequest, StoresAndQuitsAfterMovingTheOldFileToAFreeBackupName) {
  // Without a file nothing is moved.
  AnswerYes();
  ShowRestartMessage_SetupDialog();
  EXPECT_EQ(Quits, 1);
  // With no file beforehand, the store creates the settings file and leaves no backup behind.
  EXPECT_TRUE(Exists("Quorix.set"));
  EXPECT_FALSE(Exists("Quorix.s00"));
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "To activate the new setting(s), you have to re-start Quorix now:");
  // A taken backup name is skipped, never replaced.
  WriteFileText(tmp / "Quorix.s00", "kept");
  const std::string old = ReadFileText(tmp / "Quorix.set");
  AnswerYes();
  DefWindowPos_SetupDialog();
  EXPECT_EQ(Quits, 2);
  EXPECT_EQ(ReadFileText(tmp / "Quorix.s00"), "kept");
  EXPECT_EQ(ReadFileText(tmp / "Quorix.s01"), old);
  EXPECT_TRUE(Exists("Quorix.set"));
  // "No" changes nothing.
  DefaultSettings_SetupDialog();
  EXPECT_EQ(Quits, 2);
  EXPECT_FALSE(Exists("Quorix.s02"));
}

// A configuration stored under another name is the file the store replaces.
TEST_F(RestartRequest, TheBackupIsOfTheFileAboutToBeOverwritten) {
  WriteFileText(tmp / "Quorix.set", "the default file");
  UseFile("rig2.set");
  // Storing under rig2.set first gives that file content to back up. The backup takes that file's
  // base name, rig2.s00, and the default-named file is left alone.
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const std::string old = ReadFileText(tmp / "rig2.set");
  AnswerYes();
  ShowRestartMessage_SetupDialog();
  EXPECT_EQ(Quits, 1);
  EXPECT_EQ(ReadFileText(tmp / "rig2.s00"), old);
  EXPECT_EQ(ReadFileText(tmp / "Quorix.set"), "the default file");
  EXPECT_FALSE(Exists("Quorix.s00"));
}

TEST_F(RestartRequest, AllBackupNamesTakenStoresNothingAndStays) {
  WriteFileText(tmp / "Quorix.set", "old");
  // Fills .s00 to .s99. For n below 10 a leading zero is added, so n=7 gives .s07 and n=42 gives
  // .s42, and all hundred names are taken.
  for (int n = 0; n < 100; ++n) WriteFileText(tmp / ("Quorix.s" + std::string(n < 10 ? "0" : "") + std::to_string(n)), "");
  AnswerYes();
  ShowRestartMessage_SetupDialog();
  EXPECT_EQ(Quits, 0);
  EXPECT_EQ(ReadFileText(tmp / "Quorix.set"), "old");
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message,
            "New Configuration not saved. Could not rename old Configuration file.");
}

// A store that fails does not quit: the program keeps running with its
// settings, and the old file is where it was.
TEST_F(RestartRequest, AFailedStoreIsReportedAndTheProgramStays) {
  WriteFileText(tmp / "Quorix.set", "old");
  // The lock makes the store fail. TearDown clears the lock again for the next test.
  State_StimBase.ConfigLocked = true;
  AnswerYes();
  ShowRestartMessage_SetupDialog();
  EXPECT_EQ(Quits, 0);
  EXPECT_TRUE(Noted("New Configuration not saved: the program is not re-started."));
  EXPECT_EQ(ReadFileText(tmp / "Quorix.set"), "old");
  EXPECT_FALSE(Exists("Quorix.s00"));
}

}  // namespace
