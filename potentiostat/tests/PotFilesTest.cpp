/*
 * Tests the Zento 70 state and scale files against a temporary directory, with scripted answers
 * standing in for the user. It covers round trips, missing files, another file's bytes, serial and
 * version mismatches, a truncated scale file, and saving under the serial-number name. Each
 * question the load and save code asks is recorded, so a test can check the last message by its
 * prefix.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "daq/Brio.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotFiles.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/tests/PotFixture.h"

namespace {

class PotFilesTest : public PotFixture {
 protected:
  // The fixture comes first, so the state and register layer are reset before the scale, panel and
  // file modules start. Version 'N' is the connected letter that the scale mismatch messages
  // quote.
  void SetUp() override {
    PotFixture::SetUp();
    InitModule_Z7Scale();
    InitModule_Z7Panel();
    InitModule_PotFiles();
    InitState_Z7Panel();
    AssignVersion_Z7Panel('N');
    // An empty scale file name, so no test starts with a name left over from another.
    ScaleFileName_Z7Init[0] = 0;
  }
  std::string Path(const char* name) { return base_ + "/" + name; }
  void Name(char (&field)[256], const std::string& path) {
    Assign_Strings(field, ConstStringRef(path.c_str(), int32_t(path.size())));
  }
  // Item is the index of the button pressed. A path stands for the file picked in a file dialog;
  // an empty path leaves the answer's default.
  ScriptedAnswer Press(int16_t item, const std::string& path = "") {
    ScriptedAnswer a{};
    a.item = item;
    if (!path.empty()) a.path = path;
    return a;
  }
  // Returns an empty string when no question has been asked yet.
  std::string LastMessage() { return Asked_UiResponder().empty() ? "" : Asked_UiResponder().back().message; }
};

TEST_F(PotFilesTest, StateFileRoundTripAndItsQuestions) {
  Name(StateFileName_PotFiles, Path("ST123456.ZN7"));
  State_ZentoTypes.EInitial = 0.25;
  State_ZentoTypes.Z7.CurrentRange = 4;
  // The two fields are then changed to other values, so the load has to restore them from the
  // file.
  ASSERT_TRUE(SaveStateFile_PotFiles());
  State_ZentoTypes.EInitial = 0.0;
  State_ZentoTypes.Z7.CurrentRange = 0;
  EXPECT_TRUE(LoadStateFile_PotFiles(true, true));
  EXPECT_TRUE(StateFileLoaded_PotFiles);
  EXPECT_EQ(State_ZentoTypes.EInitial, 0.25);
  EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, 4);

  // A missing file: quietly nothing, or the question with its three answers.
  const std::string saved = StateFileName_PotFiles;
  Name(StateFileName_PotFiles, Path("none.ZN7"));
  // With the first argument false, a missing file is skipped without any question: the call
  // returns true but nothing counts as loaded.
  EXPECT_TRUE(LoadStateFile_PotFiles(false, true));
  EXPECT_FALSE(StateFileLoaded_PotFiles);
  // Exit makes the load fail. rfind at position 0 below only checks that the message starts with
  // the expected text.
  PushAnswer_UiResponder(Press(2));  // Exit
  EXPECT_FALSE(LoadStateFile_PotFiles(true, true));
  EXPECT_EQ(LastMessage().rfind("Error loading \"" + Path("none.ZN7") + "\" file!\rDo you want to find the correct STATE file?", 0), 0u)
      << LastMessage();
  PushAnswer_UiResponder(Press(3));  // Continue
  EXPECT_TRUE(LoadStateFile_PotFiles(true, false));
  EXPECT_FALSE(StateFileLoaded_PotFiles);
  // Find opens a file dialog, and the next answer supplies the chosen path. That path then becomes
  // the state file name.
  PushAnswer_UiResponder(Press(4));  // Find, and the file chosen
  PushAnswer_UiResponder(Press(0, saved));
  EXPECT_TRUE(LoadStateFile_PotFiles(true, false));
  EXPECT_TRUE(StateFileLoaded_PotFiles);
  EXPECT_EQ(std::string(StateFileName_PotFiles), saved);

  // Another file's bytes are refused by its identifier.
  std::ofstream(Path("bad.ZN7"), std::ios::binary) << std::string(168, 'x');
  Name(StateFileName_PotFiles, Path("bad.ZN7"));
  PushAnswer_UiResponder(Press(3));
  EXPECT_TRUE(LoadStateFile_PotFiles(true, false));
  EXPECT_EQ(LastMessage().rfind("This is not a Zento70 state file!\r", 0), 0u) << LastMessage();
}

TEST_F(PotFilesTest, ScaleFileOfBothAmplifiersAndItsRefusals) {
  Assign_Strings(Scale_Z7Scale.SerialNumber, "123456");
  Scale_Z7Scale.VersionLetter = 'N';
  Scale_Z7Scale.CurrAmpOffset[2] = 1999;
  // The second amplifier gets its own offset, so the load shows that each slot is read back
  // separately.
  Scales_Z7Scale[1] = Scale_Z7Scale;
  Scales_Z7Scale[1].CurrAmpOffset[2] = 2100;
  Name(ScaleFileName_Z7Init, Path("SC123456.ZN7"));
  ASSERT_TRUE(SaveScaleFile_PotFiles());  // no large EEPROM: the file
  std::ifstream in(Path("SC123456.ZN7"), std::ios::binary | std::ios::ate);
  // Both amplifiers' scale records go into one 640-byte file.
  EXPECT_EQ(int(in.tellg()), 640);
  Scale_Z7Scale.CurrAmpOffset[2] = 0;
  Scales_Z7Scale[1].CurrAmpOffset[2] = 0;
  EXPECT_TRUE(LoadScaleFile_PotFiles(true, false));
  EXPECT_TRUE(ScaleFileLoaded_Z7Init);
  EXPECT_EQ(Scale_Z7Scale.CurrAmpOffset[2], 1999);
  EXPECT_EQ(Scales_Z7Scale[1].CurrAmpOffset[2], 2100);

  struct Case {
    const char* serial;
    char letter;
    int32_t size;
    const char* message;
  };
  // Each case breaks one thing: the serial number, the board version letter, or the length, which
  // is cut from 640 to 316 bytes.
  const Case cases[] = {
      {"654321", 'N', 640, "The Serial number in this SCALE file does not match the connected Zento70 (123456)!"},
      {"123456", 'K', 640, "The board version in this SCALE file does not match the connected Zento70 (N)!"},
      {"123456", 'N', 316, "Unknown error in SCALE file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<uint8_t> image(640, 0);
    Z7ScaleRecord other = Scale_Z7Scale;
    // Zeroing first means the six copied characters end in a terminator whatever the record held.
    std::memset(other.SerialNumber, 0, sizeof other.SerialNumber);
    std::memcpy(other.SerialNumber, c.serial, 6);
    other.VersionLetter = c.letter;
    ScaleToFile_Z7Files(other, image.data());
    // Only c.size bytes of the 640-byte image are written, which produces the truncated case.
    std::ofstream(Path("other.ZN7"), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), c.size);
    Name(ScaleFileName_Z7Init, Path("other.ZN7"));
    // Continue makes the call return true, yet the refused file leaves the scale unloaded.
    PushAnswer_UiResponder(Press(3));
    EXPECT_TRUE(LoadScaleFile_PotFiles(true, false));
    EXPECT_FALSE(ScaleFileLoaded_Z7Init);
    EXPECT_EQ(LastMessage().rfind(std::string(c.message) + "\rDo you want to find the correct SCALE file?", 0), 0u)
        << LastMessage();
  }
}

TEST_F(PotFilesTest, AskingToSaveTheStateUsesTheSerialName) {
  Assign_Strings(Scale_Z7Scale.SerialNumber, "777888");
  Name(StateFileName_PotFiles, Path("STATE.ZN7"));
  // Yes to the save question. The next answer is the save dialog's path, named after the scale's
  // serial number.
  PushAnswer_UiResponder(Press(0));  // Yes
  PushAnswer_UiResponder(Press(0, Path("ST777888.ZN7")));
  EXPECT_TRUE(AskAndSaveStateFile_PotFiles());
  EXPECT_EQ(LastMessage(), "STATE-file saved.");
  bool found = false;
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.message == "SAVE the STATE-file to disk?") found = true;
  EXPECT_TRUE(found);
  std::ifstream in(Path("ST777888.ZN7"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(int(in.tellg()), 168);
  // Yes to the load question, then a cancelled file dialog, which makes the load return false.
  PushAnswer_UiResponder(Press(0));  // Yes, then the dialog cancelled
  ScriptedAnswer cancel{};
  cancel.cancel = true;
  PushAnswer_UiResponder(cancel);
  EXPECT_FALSE(AskAndLoadStateFile_PotFiles());
}

TEST_F(PotFilesTest, SavingTheScaleAsksAboutAnUnreadableIdentification) {
  // With the interface shut down, saving raises an extra question before it writes.
  Shutdown_Brio();  // no interface: the identification cannot be read
  Assign_Strings(Scale_Z7Scale.SerialNumber, "246802");
  Name(ScaleFileName_Z7Init, Path("SCALE.ZN7"));
  PushAnswer_UiResponder(Press(0));                        // SAVE the SCALE-file to disk? Yes
  PushAnswer_UiResponder(Press(0, Path("SC246802.ZN7")));  // the save dialog
  // On this question button 0 is No, its default, so the call still returns true but writes no
  // file.
  PushAnswer_UiResponder(Press(0));                        // Save anyway? No (the default)
  EXPECT_TRUE(AskAndSaveScaleFile_PotFiles(true));
  EXPECT_EQ(LastMessage(), "Could not read EEPROM: Save anyway?");
  EXPECT_FALSE(std::ifstream(Path("SC246802.ZN7")).good()) << "nothing saved";
  // Yes to both: saved under the chosen name, as the model's 640 bytes.
  PushAnswer_UiResponder(Press(0));
  PushAnswer_UiResponder(Press(0, Path("SC246802.ZN7")));
  PushAnswer_UiResponder(Press(2));  // Yes, the second button of a No-default question
  EXPECT_TRUE(AskAndSaveScaleFile_PotFiles(true));
  EXPECT_EQ(LastMessage(), "SCALE record saved.");
  std::ifstream in(Path("SC246802.ZN7"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(int(in.tellg()), 640);
}

}  // namespace
