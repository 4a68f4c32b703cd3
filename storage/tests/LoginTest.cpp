/*
 * Tests the login functions where no login is set up. The user name and data path come from
 * Settings_Setup, and every rights and lock query answers false. The checks pass, while login and
 * audit calls report that nothing was done. The fixture sends Hook_OK_Alert into gAlerts for each
 * test and puts the earlier hook back afterwards, so tests can count and read the alert texts.
 */
#include "storage/Login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/Hooks.h"
#include "storage/Setup.h"

namespace {

std::vector<std::string> gAlerts;
// Copies exactly Length_Strings(message) characters from Chars, so the stored text has the length
// the message carries.
void RecordAlert(ConstStringRef message) {
  gAlerts.emplace_back(message.Chars, size_t(Length_Strings(message)));
}

class LoginTest : public ::testing::Test {
protected:
  void SetUp() override {
    gAlerts.clear();
    Hook_OK_Alert = RecordAlert;
  }
  void TearDown() override { Hook_OK_Alert = saved_; }
  // Initialised when the fixture is built, before SetUp replaces the hook, so TearDown restores
  // whatever hook was active before the test.
  AlertMessageProc saved_ = Hook_OK_Alert;
};

}  // namespace

TEST_F(LoginTest, UserNameComesFromTheConfiguration) {
  Assign_Strings(Settings_Setup.Username, "Dr. Ada Lovelace");
  char name[80];
  GetUsername_Login(name);
  EXPECT_STREQ(name, "Dr. Ada Lovelace");
  // Five bytes hold four characters plus the NUL, so the configured name is expected cut to its
  // first four characters, "Dr. ".
  char shortName[5];
  GetUsername_Login(shortName);
  EXPECT_STREQ(shortName, "Dr. ");
}

TEST_F(LoginTest, DataPathIsTheFolderOfTheDataFileSetting) {
  struct Case {
    const char* dataFile;
    bool found;
    const char* path;
  };
  // A path with folders keeps everything up to and including its last '/'. A name with no '/' and
  // an empty setting both give "" and false.
  const Case cases[] = {
      {"/data/exp/run.dat", true, "/data/exp/"},
      {"/data/", true, "/data/"},
      {"run.dat", false, ""},
      {"/run.dat", false, "/"},  // the root alone is no data folder
      {"", false, ""},
  };
  for (const Case& c : cases) {
    gAlerts.clear();
    Assign_Strings(Settings_Setup.DataFile, ConstStringRef(c.dataFile, int32_t(std::string(c.dataFile).size())));
    // Prefilled with "junk" so the expected "" or "/" proves the call writes the path even when it
    // reports failure.
    char path[256] = "junk";
    EXPECT_EQ(GetDataPath_Login(path), c.found) << c.dataFile;
    EXPECT_STREQ(path, c.path) << c.dataFile;
    if (c.found) {
      EXPECT_TRUE(gAlerts.empty()) << c.dataFile;
    } else {
      // gAlerts is cleared at the top of each pass, so exactly one alert must come from this call
      // alone.
      ASSERT_EQ(gAlerts.size(), 1u) << c.dataFile;
      EXPECT_EQ(gAlerts[0], "No data file path found!");
    }
  }
}

TEST_F(LoginTest, WithoutALoginEverythingIsAllowedAndNothingAudited) {
  EXPECT_FALSE(IsQMAdmin_Login());
  EXPECT_FALSE(IsAdmin_Login());
  EXPECT_FALSE(IsGLP_Login());
  EXPECT_FALSE(IsLocked_Login());
  EXPECT_FALSE(IsReadOnly_Login());
  EXPECT_TRUE(CheckPgf_Login());
  EXPECT_TRUE(CheckProtocolCRC_Login(nullptr));
  EXPECT_TRUE(SetEncryption_Login("/d/run.dat", true, true));
  EXPECT_TRUE(OpeningDataFile_Login());
  EXPECT_FALSE(Login_Login("admin", "admin"));
  EXPECT_FALSE(WriteToAudit_Login("event"));
  EXPECT_FALSE(WriteItemToAudit_Login("item"));

  ByteFile file{-1, nullptr, 0, false};
  int32_t count = 99;
  bool flag = true;
  // count and flag start at 99 and true, so the expected 0 and false show the call resets both,
  // and the file stays unopened.
  EXPECT_TRUE(AppendAuditFile_Login("/d/run.dat", file, 256, 1024, count, flag));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(flag);
  EXPECT_FALSE(file.open);
}

TEST_F(LoginTest, InitialLoginLetsEveryMenuCommandRun) {
  // Cleared first, so the ASSERT shows that InitialLogin_Login installs the procedure itself.
  BeforeProc_Login = nullptr;
  EXPECT_TRUE(InitialLogin_Login());
  ASSERT_NE(BeforeProc_Login, nullptr);
  // Includes {-1, -1} so that even a menu and item outside any real range are let through.
  const int32_t items[][2] = {{0, 0}, {129, 1}, {135, 17}, {-1, -1}};
  for (const auto& menuItem : items) EXPECT_TRUE(BeforeProc_Login(menuItem[0], menuItem[1]));
}
