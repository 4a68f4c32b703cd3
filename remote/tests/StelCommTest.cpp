#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysFiles.h"
#include "remote/BatchComm.h"
#include "remote/MacrosTools.h"
#include "remote/StelComm.h"
#include "remote/StelCommIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// The interpreter's rows, one line at a time, as the transport hands them
// over: the reply as it would go out (the transport's error wording added).

namespace {

std::string Line(const char* line) {
  if (!GetCommand_BatchComm(ConstStringRef(line, int32_t(std::strlen(line))))) return "<no command>";
  if (!Process_StelCommands()) return "<not handled>";
  std::string reply = OutputString_BatchComm;
  if (Error_BatchComm != 0) {
    const char* words[] = {"", "error_syntax", "error_range", "error_not_found", "error_ioerror"};
    const std::string word = Error_BatchComm <= 4 ? words[Error_BatchComm] : "error_unknown";
    reply = (reply.empty() ? word : word + ": " + reply) + ": \"" +
            std::string(Command_BatchComm, size_t(CommandLength_BatchComm)) + "\"";
  }
  return reply;
}

class StelComm : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModules_StelComm();
    State_StimBase = ProgramState{};
    char user[256] = "";
    UserFolder_SysFiles(user, 255);
    home = user;
    if (!home.empty() && home.back() != '/') home += '/';
    Assign_Strings(Settings_Setup.CommonPath, ConstStringRef(home.c_str(), int32_t(home.size())));
    const std::string data = home + "Data/NoName.dat";
    Assign_Strings(Settings_Setup.DataFile, ConstStringRef(data.c_str(), int32_t(data.size())));
  }
  std::string home;
};

TEST_F(StelComm, QueryWordFollowsTheProgramState) {
  struct Case {
    void (*set)();
    const char* word;
  };
  const Case cases[] = {
      {[] {}, "Query_Idle"},
      {[] { State_StimBase.ControlStatus = StatusQuit_StimBase; }, "Query_Quitting"},
      {[] {
         State_StimBase.Acquiring = true;
         State_StimBase.ControlStatus = StatusWait_StimBase;
       },
       "Query_Aq_Waiting"},
      {[] { State_StimBase.Acquiring = true; }, "Query_Acquiring"},
      {[] {
         State_StimBase.ProtocolRunning = true;
         State_StimBase.ControlStatus = StatusWait_StimBase;
       },
       "Query_Ex_Waiting"},
      {[] { State_StimBase.ProtocolRunning = true; }, "Query_Executing"},
      {[] { State_StimBase.ControlRunning = true; }, "Query_Running"},
      {[] { State_StimBase.TestPulseMode = 1; }, "Query_TestPulse"},
  };
  for (const Case& c : cases) {
    State_StimBase = ProgramState{};
    c.set();
    EXPECT_EQ(Line("Query"), c.word);
  }
  State_StimBase = ProgramState{};
}

TEST_F(StelComm, SetValueAndGetParameters) {
  EXPECT_EQ(Line("SetValue 32 1.0"), "error_range: \"SetValue \"");
  EXPECT_EQ(Line("SetValue 31 2.5"), "");
  EXPECT_EQ(Settings_Setup.Value[31], 2.5);
  EXPECT_EQ(Line("SetValue 3"), "error_syntax: \"SetValue \"");

  struct Case {
    const char* line;
    const char* reply;
  };
  const Case cases[] = {
      {"GetParameters SweepTime, Value-3, AD-16", "error_range"},
      {"GetParameters Value-", "error_syntax: GetParameters : \"GetParameters \""},
      {"GetParameters Value-1x", "error_syntax: GetParameters : \"GetParameters \""},
      {"GetParameters Digital-1", "error_range"},
      {"GetParameters Nonsense", "error_syntax: GetParameters : \"GetParameters \""},
      {"GetParameters SweepName", "GetParameters 0_0_0"},
      {"GetParameters SeriesDate, DataFile", "GetParameters error_nil,\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Line(c.line), c.reply) << c.line;
  const std::string values = Line("GetParameters Value-31,Value-0");
  EXPECT_EQ(values.rfind("GetParameters ", 0), 0u) << values;
  EXPECT_NE(values.find("2.5"), std::string::npos) << values;
  EXPECT_NE(values.find(','), std::string::npos) << values;
}

TEST_F(StelComm, SweepInfoAndUnknownWords) {
  EXPECT_EQ(Line("SweepInfo"), "SweepInfo error_file_not_open");
  EXPECT_EQ(Line("SweepInfoExt"), "SweepInfoExt error_file_not_open");
  EXPECT_EQ(Line("GetKovaParams-3"), "error_not_found: \"GetKovaParams-3\"");
  EXPECT_EQ(Line("GetTime"), "<not handled>") << "the link's own commands come next";
  EXPECT_EQ(Line("GetLoginKey"), "<not handled>") << "no login mode: the word is not ours";
}

TEST_F(StelComm, LastLineAndItsValueForWaitingCode) {
  Assign_Strings(CommandWaiting_StelCommIO, "Reply_GetParameters ");
  Line("Reply_GetParameters -1.5, 2.5");
  EXPECT_TRUE(CommandReceived_StelCommIO);
  EXPECT_STREQ(LastInput_StelCommIO, "Reply_GetParameters -1.5, 2.5");
  EXPECT_DOUBLE_EQ(LastValue_StelCommIO, 2.5) << "a word that begins with a sign is passed over";
  Line("Heartbeat 10:00:00.000");
  EXPECT_STREQ(LastInput_StelCommIO, "Reply_GetParameters -1.5, 2.5") << "the awaited answer stays";
  Clear_Strings(CommandWaiting_StelCommIO);
  CommandReceived_StelCommIO = false;
  Line("Reply_Get x error_range");
  EXPECT_EQ(LastValue_StelCommIO, 0.0);
  Line("Reply_Foo 7");
  EXPECT_DOUBLE_EQ(LastValue_StelCommIO, 7.0);
  Line("Reply_Foo none");
  EXPECT_DOUBLE_EQ(LastValue_StelCommIO, 7.0) << "no number: the value stays";
}

TEST_F(StelComm, PathsOutsideTheProgramsFoldersAreRefused) {
  // A folder of its own outside every folder of the program.
  char outside[] = "/tmp/stelcommoutXXXXXX";
  ASSERT_NE(mkdtemp(outside), nullptr);
  const std::string link = home + "Data/out";
  mkdir((home + "Data").c_str(), 0700);
  unlink(link.c_str());
  ASSERT_EQ(symlink(outside, link.c_str()), 0);
  struct Case {
    std::string line;
    const char* reply;
  };
  const Case cases[] = {
      {"OpenFile READ \"../../x.dat\"", "error_access_denied"},
      {"OpenFile NEW \"" + std::string(outside) + "/x.dat\"", "error_access_denied"},
      {"OpenFile READ \"out/x.dat\"", "error_access_denied"},  // a link out of the folder
      {"OpenPgfFile \"out/x.pgf\"", "error_access_denied"},
      {"OpenProtFile \"/etc/passwd\"", "error_access_denied"},
      {"OpenOnlineFile \"../../../x.onl\"", "error_access_denied"},
      {"Export OVERWRITE \"" + std::string(outside) + "/x.asc\"",
       "Export error: the path lies outside the program's folders"},
      {"OpenFile SIDEWAYS x.dat", "error_syntax: \"OpenFile \""},
  };
  for (const Case& c : cases) EXPECT_EQ(Line(c.line.c_str()), c.reply) << c.line;
  EXPECT_STREQ(Settings_Setup.DataFile, (home + "Data/NoName.dat").c_str()) << "a refused path changes nothing";
  unlink(link.c_str());
  rmdir(outside);
}

TEST_F(StelComm, SettingsAndWindowCommands) {
  Settings_Setup.StoreOnExit = true;
  const std::string settings = Line("GetSettings");
  EXPECT_EQ(settings.rfind("GetSettings  ActiveAmpl=", 0), 0u) << settings;
  EXPECT_NE(settings.find(", StoreOnExit=TRUE, VerifyExit="), std::string::npos) << settings;
  EXPECT_EQ(Line("ShowWindow NoSuchWindow"), "ShowWindow  Done");
  EXPECT_EQ(Line("CloseWindow NoSuchWindow Other"), "CloseWindow  Done");
  EXPECT_EQ(Line("SetWindow Notebook 40 10 300"), "error_syntax: SetWindow  : \"SetWindow \"");
  EXPECT_EQ(Line("SetWindow Notebook -1 10 300 500"), "error_syntax: SetWindow  : \"SetWindow \"");
  EXPECT_EQ(Line("SetWindow NoSuchWindow 2147483647 2147483647 2147483647 2147483647"), "")
      << "huge values are clamped, not refused";
  EXPECT_EQ(Line("SendOnlineAnalysis SOMETIMES"), "error_syntax: \"SendOnlineAnalysis \"");
  EXPECT_EQ(Line("SendOnlineAnalysis all"), "");
}

}  // namespace

namespace {

TEST_F(StelComm, PeersKeepTheirDataFilesInStep) {
  Settings_Setup.BatchCommSync = false;
  Settings_Setup.BatchCommKind = 1;
  EXPECT_EQ(Line("FileOpened READ \"x.pgf\""), "") << "without BatchCommSync the notice is ignored";
  Settings_Setup.BatchCommSync = true;
  const std::string pgf = "FileOpened READ \"" + home + "Data/x.pgf\"";
  EXPECT_EQ(Line(pgf.c_str()), "FileOpened  Ok");
  EXPECT_EQ(Line("FileOpened SIDEWAYS \"x.dat\""), "error_syntax: FileOpened  : \"FileOpened \"");
  EXPECT_EQ(Line("FileOpened READ \"/etc/peer.dat\""), "error_access_denied");
  const std::string dat = home + "Data/peer.dat";
  const std::string line = "FileOpened NEW \"" + dat + "\"";
  EXPECT_EQ(Line(line.c_str()), "FileOpened  Done");
  EXPECT_TRUE(OpenFilePending_StelCommIO) << "a new file is opened once the peer stored it";
  EXPECT_STREQ(Settings_Setup.DataFile, dat.c_str());
  Settings_Setup.BatchCommKind = 2;
  OpenFilePending_StelCommIO = false;
  EXPECT_EQ(Line(line.c_str()), "") << "a sender does not follow its peers";
  EXPECT_FALSE(OpenFilePending_StelCommIO);
  Settings_Setup.BatchCommKind = 0;
  Settings_Setup.BatchCommSync = false;
}

}  // namespace
