/*
 * Tests of the Zento 50 service panel's dialogs, driven by a scripted UI responder. Each test
 * queues text answers and button presses in the order the prompts will use them, calls one panel
 * function, then searches the recorded questions. Before each test the fixture reinitialises the
 * type and panel modules and empties the responder, and it empties the responder again afterward,
 * so no answers or questions carry over between tests. Shared state such as State_ZentoTypes and
 * Settings_Setup is written directly where a case needs it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/UiResponder.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/ZentoTypes.h"
#include "potservice/PotDebugZento50.h"
#include "storage/Setup.h"

namespace {

struct Z5Panel : ::testing::Test {
  void SetUp() override {
    InitModule_ZentoTypes();
    InitAllModules_Z5Panel();
    Reset_UiResponder();
  }
  void TearDown() override { Reset_UiResponder(); }
  // Collects the message text of every recorded question in the order asked, so a test can look
  // for an alert with std::find wherever it came.
  static std::vector<std::string> Messages() {
    std::vector<std::string> m;
    for (const AskedQuestion& q : Asked_UiResponder()) m.push_back(q.message);
    return m;
  }
};

// The buttons of the confirmations: "NO" is item 2, "YES" item 3.
constexpr int16_t Yes = 3;

TEST_F(Z5Panel, TheSerialNumberIsAskedAgainUntilItIsSixDigits) {
  const struct {
    const char* serial;
    const char* alert;
  } wrong[] = {{"12345", "Serial number must have 6 digits!"},
               {"12a456", "Illegal Serial number (digits ONLY, please)!"},
               {"000000", "Serial number cannot be negative !"}};
  // Each wrong serial uses one text pair, a Yes to the board-version question and button 1 to
  // close the alert; the valid round then needs two Yes answers, so a missing push would leave a
  // prompt unanswered.
  for (const auto& w : wrong) {
    PushTexts_UiResponder({w.serial, "b"});
    PushButton_UiResponder(Yes);  // the board version
    PushButton_UiResponder(1);    // the alert
  }
  PushTexts_UiResponder({"123456", "b"});
  PushButton_UiResponder(Yes);
  PushButton_UiResponder(Yes);  // the serial number
  // Both outputs start with other values so the checks show they are overwritten; the lower-case
  // "b" typed comes back as 'B'.
  char serial[8] = "500001";
  char letter = 'x';
  const bool ok = InputSerialNumber_PotDebugZento50(serial, letter);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(serial, "123456");
  EXPECT_EQ(letter, 'B') << "the version is taken in capitals";
  const std::vector<std::string> m = Messages();
  for (const auto& w : wrong) EXPECT_NE(std::find(m.begin(), m.end(), w.alert), m.end()) << w.alert;
  EXPECT_NE(std::find(m.begin(), m.end(), "Is this Board version correct: \"B\" ?"), m.end());
  EXPECT_NE(std::find(m.begin(), m.end(), "Is this Serial number correct: \"123456\" ?"), m.end());
}

TEST_F(Z5Panel, ABoardVersionOfTwoCharactersIsRefused) {
  PushTexts_UiResponder({"123456", "AB"});
  PushButton_UiResponder(1);
  PushTexts_UiResponder({"123456", "A"});
  PushButton_UiResponder(Yes);
  PushButton_UiResponder(Yes);
  char serial[8] = "";
  char letter = 'A';
  ASSERT_TRUE(InputSerialNumber_PotDebugZento50(serial, letter));
  EXPECT_EQ(letter, 'A');
  // The expected alert is built from KnownVersions_Z5Panel, so it follows that list.
  const std::string alert = std::string("Board Version must be ONE character (") + KnownVersions_Z5Panel + ") !";
  const std::vector<std::string> m = Messages();
  EXPECT_NE(std::find(m.begin(), m.end(), alert), m.end());
}

// Headless and unanswered the prompt is asked once more, then given up.
TEST_F(Z5Panel, HeadlessTheRepeatingPromptGivesUpAfterOneRetry) {
  char serial[8] = "";
  char letter = 0;
  EXPECT_FALSE(InputSerialNumber_PotDebugZento50(serial, letter));
  int32_t prompts = 0;
  // Counts the prompts that contain "Serial Number:"; two means the first ask plus exactly one
  // retry before giving up.
  for (const AskedQuestion& q : Asked_UiResponder()) prompts += q.message.find("Serial Number:") != std::string::npos;
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(letter, 'B') << "an unknown version becomes B";
}

// Without a serial the name is plain "Protocol.txt"; with serial 523817 and a second amplifier
// present, "_523817-" is added, then 2 or 1 depending on IsSecondAmpl.
TEST_F(Z5Panel, TheDefaultReportNameCarriesSerialAndAmplifier) {
  char name[64] = {};
  DefaultProtocolName_PotDebugZento50(name);
  EXPECT_STREQ(name, "Protocol.txt");
  Assign_Strings(State_ZentoTypes.SerialNumber, "523817");
  State_ZentoTypes.HasSecondAmpl = true;
  State_ZentoTypes.IsSecondAmpl = true;
  DefaultProtocolName_PotDebugZento50(name);
  EXPECT_STREQ(name, "Protocol_523817-2.txt");
  State_ZentoTypes.IsSecondAmpl = false;
  DefaultProtocolName_PotDebugZento50(name);
  EXPECT_STREQ(name, "Protocol_523817-1.txt");
}

// The lookup ignores letter case and surrounding blanks, and a trailing letter can select a
// different address than the bare name: "ic95" gives 16, "IC95B" 17.
TEST_F(Z5Panel, ChipNamesAreFoundWithTheirFirstHalf) {
  SelectedBoard_Z5Set = 1;
  const struct {
    const char* typed;
    int32_t address;
  } cases[] = {{"ic95", 16}, {"IC95B", 17}, {" ic129b ", 43}, {"ic14", 41}};
  for (const auto& c : cases)
    EXPECT_EQ(FindIC_PotDebugZento50(ConstStringRef(c.typed, int32_t(std::strlen(c.typed)))), c.address) << c.typed;
  // An unknown name gives -1, and the last question is the not-found alert quoting what was typed.
  EXPECT_EQ(FindIC_PotDebugZento50("ic999"), -1);
  const std::vector<std::string> m = Messages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.back(), "Not found: \"ic999\"");
}

TEST_F(Z5Panel, NoCalibrationWhileTheBatchLinkIsEnabled) {
  // The fixture does not reset Settings_Setup, so the old kind is restored right after the call.
  const uint8_t kind = Settings_Setup.BatchCommKind;
  Settings_Setup.BatchCommKind = 1;
  CalibrateZento50_PotDebugZento50();
  Settings_Setup.BatchCommKind = kind;
  const std::vector<std::string> m = Messages();
  ASSERT_EQ(m.size(), 1u) << "nothing asked after the refusal";
  EXPECT_EQ(m[0], "Cannot calibrate while \"Batch Control\" is enabled.");
}

}  // namespace
