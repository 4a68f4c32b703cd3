#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/SysClock.h"
#include "platform/sys/SysText.h"
#include "platform/sys/tests/Restore.h"
#include "protocols/ProtMacros.h"
#include "remote/BatchComm.h"
#include "remote/MacrosTools.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"

// The transport against a peer played by the test: blocks written into the
// in-file by hand, the answers read back from the out-file.

namespace {

class BatchLink : public ::testing::Test {
 protected:
  std::string folder;

  void SetUp() override {
    char templ[] = "/tmp/batchlinkXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder = std::string(templ) + "/";
    SetVirtual_SysClock(true, 1000.0);
    LineEndMode_IOBase = 2;
    InitModule_BatchComm();
    UseFolder(folder);
  }

  void TearDown() override {
    Reset();
    SetVirtual_SysClock(false);
    std::string cmd = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  void UseFolder(const std::string& f) {
    Assign_Strings(InFile_BatchComm, ConstStringRef((f + "K5Batch.In").c_str(), int32_t(f.size() + 10)));
    Assign_Strings(OutFile_BatchComm, ConstStringRef((f + "K5Batch.Out").c_str(), int32_t(f.size() + 11)));
  }

  static void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0600) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
    close(fd);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string In() const { return folder + "K5Batch.In"; }
  std::string Out() const { return folder + "K5Batch.Out"; }

  // One poll a second of virtual time later, so the poll interval has passed.
  static bool Poll() {
    Advance_SysClock(1.0);
    return Process_BatchComm(nullptr, nullptr, nullptr);
  }

  // Polls until the block is complete (a long block takes several passes).
  static int PollUntilDone() {
    int passes = 1;
    if (Poll()) return passes;
    while (!Process_BatchComm(nullptr, nullptr, nullptr) && passes < 100000) ++passes;
    return passes + 1;
  }

  bool StartReceiver(bool polling = false) { return Startup_BatchComm(false, polling, 1, 0); }

  // The link closed and as at program start, on the test's folder again.
  void Reset() {
    Shutdown_BatchComm();
    InitModule_BatchComm();
    UseFolder(folder);
  }
};

// The answer block's lines without its signature line.
std::string Body(const std::string& out) {
  const size_t end = out.find('\n');
  return end == std::string::npos ? std::string() : out.substr(end + 1);
}

TEST_F(BatchLink, ReceiverAnswersUnderTheBlocksNumber) {
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  EXPECT_EQ(ReadFile(Out()), "+00000000\nStarted\n");
  WriteFile(In(), "+00000012\nGetTime foo\nEcho\nEcho \nConnectionIdentify\nReply_Query_Idle\nx error_range\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(ReadFile(Out()),
            "+00000012\n"
            "error_not_found: \"GetTime \"\n"
            "error_not_found: \"Echo\"\n"
            "error_syntax: \"Echo \"\n"
            "ConnectionProperties Receiver, Bidirectional, Connections= 1, Target= 1, Sleep=  100.00m\n");
  // The same number again is no new block.
  WriteFile(In(), "+00000012\nGetTime\n");
  EXPECT_FALSE(Poll());
  WriteFile(In(), "+00000013\nGetTime\n\nGetTime\n");
  EXPECT_TRUE(Poll());
  const std::string body = Body(ReadFile(Out()));
  EXPECT_EQ(body.rfind("Time ", 0), 0u) << body;
  EXPECT_EQ(body.find('\n'), body.size() - 1) << "only the line before the empty one runs: " << body;
}

TEST_F(BatchLink, HeadersThatAreNoNewBlock) {
  WriteFile(In(), "+00000007\nGetTime\n");
  ASSERT_TRUE(StartReceiver());
  EXPECT_FALSE(Poll()) << "a block present at start-up is never run";
  struct Case {
    const char* content;
    bool runs;
  };
  const Case cases[] = {
      {"-00000008\nGetTime\n", false},  // still being written
      {"+\nGetTime\n", false},
      {"\nGetTime\n", false},
      {"+12a\nGetTime\n", false},
      {"+123456789\nGetTime\n", false},  // nine digits: no block number
      {"+00000008\nGetTime\n", true},
      {"00000009\nGetTime\n", true},  // digits alone read like "+"
  };
  for (const Case& c : cases) {
    WriteFile(In(), c.content);
    EXPECT_EQ(Poll(), c.runs) << c.content;
  }
  EXPECT_EQ(ReadFile(Out()).substr(0, 10), "+00000009\n");
}

TEST_F(BatchLink, AControllersUnfinishedBlockNeverRuns) {
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  WriteFile(In(), "-00000005\nTerminate\n");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Poll());
  EXPECT_TRUE(IsOpen_BatchComm());
  // A new controller writes its own block: served at the next poll.
  WriteFile(In(), "+00000006\nGetTime\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(ReadFile(Out()).substr(0, 15), "+00000006\nTime ");
}

TEST_F(BatchLink, OverlongLineOrBlockRunsNothing) {
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  WriteFile(In(), "+00000001\nTerminate\n" + std::string(10240, 'x') + "\n");
  EXPECT_TRUE(Poll());
  EXPECT_TRUE(IsOpen_BatchComm()) << "Terminate before the long line must not have run";
  EXPECT_EQ(Body(ReadFile(Out())), "error_syntax: \"line longer than 10239 characters\"\n");

  std::string big = "+00000002\nTerminate\n";
  while (big.size() <= size_t(RegionSize_BatchComm)) big += "acknowledged\n";
  WriteFile(In(), big);
  EXPECT_TRUE(Poll());
  EXPECT_TRUE(IsOpen_BatchComm());
  EXPECT_EQ(Body(ReadFile(Out())), "error_syntax: \"block larger than 1 MiB\"\n");

  // A line of exactly 10,239 characters is still a line.
  WriteFile(In(), "+00000003\nWriteToTermIO " + std::string(10239 - 14, 'x') + "\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Body(ReadFile(Out())), "");
}

TEST_F(BatchLink, ALongBlockSpansPassesAndIsAnsweredWhole) {
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  std::string block = "+00000004\n";
  for (int i = 0; i < 20000; ++i) block += "GetTime\n";
  WriteFile(In(), block);
  PollUntilDone();
  const std::string body = Body(ReadFile(Out()));
  int lines = 0;
  for (char c : body) lines += c == '\n';
  EXPECT_EQ(lines, 20000);
  EXPECT_EQ(ReadFile(Out())[0], '+');
}

TEST_F(BatchLink, ReplacedInFileIsOpenedAnew) {
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  // The controller writes a new file and renames it over the old one.
  WriteFile(folder + "next", "+00000003\nGetTime\n");
  ASSERT_EQ(rename((folder + "next").c_str(), In().c_str()), 0);
  EXPECT_TRUE(Poll());
  EXPECT_EQ(ReadFile(Out()).substr(0, 15), "+00000003\nTime ");
}

// A controller's script makes its file with whatever mode its language
// gives (0644 from Python's open, MATLAB, Igor): inside the closed folder the
// link takes it, and answers in a file of its own for the user alone.
TEST_F(BatchLink, AControllersFileIsTakenWhateverItsModeBits) {
  for (const mode_t mode : {mode_t(0644), mode_t(0666), mode_t(0604), mode_t(0600)}) {
    SCOPED_TRACE(::testing::Message() << "mode 0" << std::oct << mode);
    std::remove(Out().c_str());
    WriteFile(In(), "+00000001\nGetTime\n");
    ASSERT_EQ(chmod(In().c_str(), mode), 0);
    ASSERT_TRUE(StartReceiver());
    WriteFile(folder + "next", "+00000003\nGetTime\n", mode);
    ASSERT_EQ(rename((folder + "next").c_str(), In().c_str()), 0);
    EXPECT_TRUE(Poll());
    EXPECT_EQ(ReadFile(Out()).substr(0, 15), "+00000003\nTime ");
    struct stat st {};
    ASSERT_EQ(stat(Out().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Reset();
  }
  // As sender the slave's answer file is the one made elsewhere.
  WriteFile(Out(), "", 0644);
  EXPECT_TRUE(Startup_BatchComm(true, false, 1, 0));
}

// The batch folder is named as the program names it (Mac OS Roman) and lies
// on the disk under its UTF-8 name: the link opens, answers, logs and deletes
// its files there.
TEST_F(BatchLink, AFolderNamedWithLettersBeyondAscii) {
  const std::string utf8 = folder + "Mess \u00fc \u03a9/";
  ASSERT_EQ(mkdir(utf8.c_str(), 0700), 0);
  char roman[256] = "";
  ASSERT_TRUE(RomanFromUtf8_SysText(utf8.c_str(), int32_t(utf8.size()), roman, 255));
  UseFolder(roman);
  const std::string keptDir = DefaultDir_IOBase;
  Assign_Strings(DefaultDir_IOBase, roman);
  WriteFile(utf8 + "K5Batch.In", "");
  ASSERT_TRUE(StartReceiver());
  EXPECT_EQ(ReadFile(utf8 + "K5Batch.Out"), "+00000000\nStarted\n");
  WriteFile(utf8 + "K5Batch.In", "+00000001\nSetSleep 0.5 DEBUG_LOGON\n");
  EXPECT_TRUE(Poll());
  WriteFile(utf8 + "K5Batch.In", "+00000002\nGetTime\n");
  EXPECT_TRUE(Poll());
  Assign_Strings(DefaultDir_IOBase, ConstStringRef(keptDir.c_str(), int32_t(keptDir.size())));
  EXPECT_EQ(ReadFile(utf8 + "K5Batch.Out").substr(0, 15), "+00000002\nTime ");
  int logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(utf8))
    logs += entry.path().filename().string().rfind("BatchReceiverLog_", 0) == 0 ? 1 : 0;
  EXPECT_EQ(logs, 1);
  Shutdown_BatchComm();
  DeleteFiles_BatchComm();
  EXPECT_FALSE(std::filesystem::exists(utf8 + "K5Batch.In"));
  EXPECT_FALSE(std::filesystem::exists(utf8 + "K5Batch.Out"));
}

TEST_F(BatchLink, FilesAndFolderMustBeTheUsersAlone) {
  WriteFile(folder + "elsewhere", "");
  // Each case puts something in place, then takes it away again.
  struct Case {
    const char* what;
    std::function<bool()> make;
    std::function<void()> undo;
  };
  const std::vector<Case> cases = {
      {"a folder others can enter", [&] { return chmod(folder.c_str(), 0755) == 0; },
       [&] { chmod(folder.c_str(), 0700); }},
      {"a folder others can read", [&] { return chmod(folder.c_str(), 0740) == 0; },
       [&] { chmod(folder.c_str(), 0700); }},
      {"a link in place of the in-file",
       [&] { return unlink(In().c_str()) == 0 && symlink((folder + "elsewhere").c_str(), In().c_str()) == 0; },
       [&] { unlink(In().c_str()); }},
      {"a folder in place of the in-file", [&] { return unlink(In().c_str()) == 0 && mkdir(In().c_str(), 0700) == 0; },
       [&] { rmdir(In().c_str()); }},
      {"a pipe in place of the in-file", [&] { return unlink(In().c_str()) == 0 && mkfifo(In().c_str(), 0600) == 0; },
       [&] { unlink(In().c_str()); }},
      {"a link in place of the out-file", [&] { return symlink((folder + "elsewhere").c_str(), Out().c_str()) == 0; },
       [&] { unlink(Out().c_str()); }},
      {"a pipe in place of the out-file", [&] { return mkfifo(Out().c_str(), 0600) == 0; },
       [&] { unlink(Out().c_str()); }},
      {"a link in place of the lock file",
       [&] {
         unlink((folder + "K5Batch.Lock").c_str());  // the earlier starts' own
         return symlink((folder + "elsewhere").c_str(), (folder + "K5Batch.Lock").c_str()) == 0;
       },
       [&] { unlink((folder + "K5Batch.Lock").c_str()); }},
  };
  for (const Case& c : cases) {
    WriteFile(In(), "");
    ASSERT_TRUE(c.make()) << c.what;
    EXPECT_FALSE(StartReceiver()) << c.what;
    Reset();
    c.undo();
  }
  EXPECT_EQ(ReadFile(folder + "elsewhere"), "") << "nothing written through a link";

  // Another account's file: only root can put one there.
  if (geteuid() == 0) {
    WriteFile(In(), "");
    ASSERT_EQ(chown(In().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(StartReceiver()) << "an in-file of another account";
    Reset();
    ASSERT_EQ(unlink(In().c_str()), 0);
  }

  WriteFile(In(), "");
  EXPECT_TRUE(StartReceiver());
  struct stat st {};
  ASSERT_EQ(stat(Out().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(BatchLink, PollingQueueReplacesAndIsCapped) {
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver(true));
  WriteToOutFile_BatchComm("FileUpdated", true, 0);
  WriteToOutFile_BatchComm("Note one", false, 0);
  WriteToOutFile_BatchComm("FileUpdated", true, 0);
  WriteToOutFile_BatchComm("Note two", false, 3);  // no such connection
  WriteFile(In(), "+00000002\nEcho again\nGetTime\n");
  EXPECT_TRUE(Poll());
  const std::string body = Body(ReadFile(Out()));
  EXPECT_EQ(body.substr(0, body.find("Time ")), "") << body;
  EXPECT_NE(body.find("\nNote one\nFileUpdated\nagain\n"), std::string::npos) << body;
  EXPECT_EQ(body.find("FileUpdated"), body.rfind("FileUpdated")) << "the newest notice alone";

  // A queue that would not fit one block takes no more lines.
  const std::string line(10000, 'q');
  for (int i = 0; i < 200; ++i) WriteToOutFile_BatchComm(ConstStringRef(line.c_str(), int32_t(line.size())), false, 0);
  WriteFile(In(), "+00000004\nGetTime\n");
  EXPECT_TRUE(Poll());
  const std::string out = ReadFile(Out());
  EXPECT_LT(out.size(), size_t(RegionSize_BatchComm));
  EXPECT_GT(out.size(), size_t(RegionSize_BatchComm) / 4);
}

TEST_F(BatchLink, PollingSenderNumbersHeartbeatsAndTimesOut) {
  // The sender reads K5Batch.Out and writes K5Batch.In.
  Assign_Strings(InFile_BatchComm, ConstStringRef(Out().c_str(), int32_t(Out().size())));
  Assign_Strings(OutFile_BatchComm, ConstStringRef(In().c_str(), int32_t(In().size())));
  ASSERT_TRUE(Startup_BatchComm(true, true, 1, 0));
  EXPECT_EQ(ReadFile(In()), "+00000000\nStarted\n");
  WriteFile(Out(), "+00000000\nacknowledged\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(ReadFile(In()), "+00000002\nHeartbeat\n");
  WriteFile(Out(), "+00000002\nHeartbeat 10:00:00.000\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(ReadFile(In()).substr(0, 10), "+00000004\n") << "+2 would repeat our own number";
  // No answer: the sender waits 2 s, then writes anew and counts a miss.
  WriteFile(Out(), "+99999996\nHeartbeat 10:00:00.000\n");
  Advance_SysClock(0.5);
  EXPECT_FALSE(Process_BatchComm(nullptr, nullptr, nullptr));
  Advance_SysClock(2.0);
  EXPECT_TRUE(Process_BatchComm(nullptr, nullptr, nullptr));
  EXPECT_EQ(ReadFile(In()).substr(0, 10), "+00000000\n") << "past 99,999,996 the numbers start at 0";
  for (int i = 0; i < 8 && !GetTimeout_BatchComm(); ++i) {
    Advance_SysClock(10.0);
    Process_BatchComm(nullptr, nullptr, nullptr);
  }
  EXPECT_TRUE(GetTimeout_BatchComm());
}

TEST_F(BatchLink, CommandProcedureComesFirstAndShutdownStopsAfterTheAnswer) {
  static int shutdowns = 0;
  static int ends = 0;
  shutdowns = ends = 0;
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver(true));
  WriteFile(In(), "+00000001\nGetTime\nShutdown\nGetTime\n");
  Advance_SysClock(1.0);
  EXPECT_TRUE(Process_BatchComm(
      [] {
        if (!IsCommand_BatchComm(7, "GetTime")) return false;
        StartReply_BatchComm("Mine");
        return true;
      },
      [] { ++shutdowns; }, [] { ++ends; }));
  EXPECT_EQ(ReadFile(Out()), "+00000001\nReply_Mine\nReply_Shutdown Done\n");
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(IsOpen_BatchComm());
  EXPECT_FALSE(Poll()) << "stopped by a command: no restart";
}

// The notebook as the terminal is shown it, line by line.
std::vector<std::string> LinkNotebook;
void ShowLinkLine(ConstStringRef text, bool, bool lineEnd) {
  static std::string pending;
  if (!lineEnd) {
    pending.append(text.Chars, size_t(Length_Strings(text)));
    return;
  }
  LinkNotebook.push_back(pending);
  pending.clear();
}

// What a refused command says went wrong follows its answer line, so that
// the notebook, where the person looks, ends with why the controller was
// refused; lines that are no alerts keep their place.
TEST_F(BatchLink, TheReasonOfARefusedCommandFollowsItsAnswer) {
  Restore<TermIOOutputProc> output(Output_TermIO, ShowLinkLine);
  Restore<bool> write(WriteToTermIO_BatchComm, true);
  Restore<bool> echo(EchoToStdout_TermIO, false);
  LinkNotebook.clear();
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  WriteFile(In(), "+00000012\nOpenFile READ \"X\"\n");
  Advance_SysClock(1.0);
  EXPECT_TRUE(Process_BatchComm(
      [] {
        if (!IsCommand_BatchComm(9, "OpenFile ")) return false;
        WriteLine_TermIO("Opening \"X\"");
        WriteAlertLine_TermIO("File not opened: file not found\rFile: \"X\"");
        Assign_Strings(OutputString_BatchComm, "error_open_failed");
        return true;
      },
      nullptr, nullptr));
  EXPECT_EQ(ReadFile(Out()), "+00000012\nerror_open_failed\n");
  ASSERT_GE(LinkNotebook.size(), 4u);
  const std::vector<std::string> last(LinkNotebook.end() - 4, LinkNotebook.end());
  EXPECT_EQ(last[0], "Opening \"X\"");
  EXPECT_EQ(last[1], "answer   [12] error_open_failed");
  EXPECT_EQ(last[2], "File not opened: file not found");
  EXPECT_EQ(last[3], "File: \"X\"");
}

TEST_F(BatchLink, SetSleepSwitchesModeAndEchoes) {
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver(true));
  WriteFile(In(), "+00000001\nSetSleep 0.5\nSetSleep abc\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Body(ReadFile(Out())), "error_syntax: \"SetSleep \"\n");
  WriteFile(In(), "+00000002\nSetSleep 0.5 BIDIRECTIONAL\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Body(ReadFile(Out())), "SetSleep 0.5 BIDIRECTIONAL\n");
  EXPECT_FALSE(GetPolling_BatchComm());
  // Bidirectional: a line goes out at once as a block of its own.
  WriteToOutFile_BatchComm("FileClosed", true, 0);
  EXPECT_EQ(ReadFile(Out()), "+00000004\nFileClosed\n");
  // Echo in bidirectional mode: the answer goes out under a new number.
  WriteFile(In(), "+00000009\nEcho GetTime\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(ReadFile(Out()), "+00000011\nGetTime\n");
}

TEST_F(BatchLink, DebugLogHoldsTheTrafficFromLogOnToLogOff) {
  const std::string keptDir = DefaultDir_IOBase;
  Assign_Strings(DefaultDir_IOBase, ConstStringRef(folder.c_str(), int32_t(folder.size())));
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  WriteFile(In(), "+00000001\nSetSleep 0.5 DEBUG_LOGON\n");
  EXPECT_TRUE(Poll());
  WriteFile(In(), "+00000003\nEcho\nConnectionIdentify\n");
  EXPECT_TRUE(Poll());
  WriteFile(In(), "+00000005\nSetSleep 0.5 DEBUG_LOGOFF\n");
  EXPECT_TRUE(Poll());
  WriteFile(In(), "+00000007\nEcho\n");
  EXPECT_TRUE(Poll());
  Assign_Strings(DefaultDir_IOBase, ConstStringRef(keptDir.c_str(), int32_t(keptDir.size())));

  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("BatchReceiverLog_", 0) == 0) logs.push_back(name);
  }
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(std::regex_match(logs[0], std::regex("BatchReceiverLog_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.txt"))) << logs[0];
  struct stat st {};
  ASSERT_EQ(stat((folder + logs[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Lines read are numbered from 1 (signature first), lines written are
  // "   out"; the log ends with the block that closed it.
  EXPECT_EQ(ReadFile(folder + logs[0]),
            "     1: +00000003\n"
            "     2: Echo\n"
            "     3: ConnectionIdentify\n"
            "   out: error_not_found: \"Echo\"\n"
            "   out: ConnectionProperties Receiver, Bidirectional, Connections= 1, Target= 1, Sleep=  500.00m\n"
            "     4: +00000005\n"
            "     5: SetSleep 0.5 DEBUG_LOGOFF\n");
}

}  // namespace

namespace {

class BatchRegions : public BatchLink {
 protected:
  static std::string Region(const std::string& file, int k, size_t n = 64) {
    const std::string all = ReadFile(file);
    return all.size() >= size_t(k) * RegionSize_BatchComm + n ? all.substr(size_t(k) * RegionSize_BatchComm, n)
                                                               : std::string();
  }
  static void WriteRegion(const std::string& file, int k, const std::string& block) {
    const int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), off_t(k) * RegionSize_BatchComm), ssize_t(block.size()));
    close(fd);
  }
};

TEST_F(BatchRegions, ReceiverServesItsOwnRegionOnly) {
  // Several connections: the receiver starts only once the sender made the files.
  EXPECT_FALSE(Startup_BatchComm(false, true, 2, 1));
  WriteFile(In(), std::string(2 * RegionSize_BatchComm, '\0'));
  WriteFile(Out(), std::string(2 * RegionSize_BatchComm, '\0'));
  ASSERT_TRUE(Startup_BatchComm(false, true, 2, 1));
  EXPECT_EQ(Region(Out(), 1, 22), std::string("+00000000\nStarted\n\0\0\0\0", 22));
  EXPECT_EQ(Region(Out(), 0, 22), std::string(22, '\0'));
  WriteRegion(In(), 0, "+00000005\nGetTime\n\0\0\0\0");
  EXPECT_FALSE(Poll()) << "another connection's block";
  WriteRegion(In(), 1, "+00000005\nConnectionIdentify\n\0\0\0\0");
  EXPECT_TRUE(Poll());
  const std::string answer = Region(Out(), 1, 200);
  EXPECT_EQ(answer.substr(0, answer.find("Sleep= ")),
            "+00000005\nConnectionProperties Receiver, Polling, Connections= 2, Target= 2, ");
  EXPECT_NE(answer.find("100.00m\n"), std::string::npos) << answer;
  EXPECT_EQ(ReadFile(Out()).size(), size_t(2 * RegionSize_BatchComm));
}

TEST_F(BatchRegions, SenderPassesOneSlavesLineToAnother) {
  Assign_Strings(InFile_BatchComm, ConstStringRef(Out().c_str(), int32_t(Out().size())));
  Assign_Strings(OutFile_BatchComm, ConstStringRef(In().c_str(), int32_t(In().size())));
  ASSERT_TRUE(Startup_BatchComm(true, true, 2, 0));
  EXPECT_EQ(ReadFile(In()).size(), size_t(2 * RegionSize_BatchComm));
  for (int k = 0; k < 2; ++k) EXPECT_EQ(Region(In(), k, 22), std::string("+00000000\nStarted\n\0\0\0\0", 22));
  WriteRegion(Out(), 0, "+00000000\nEcho &1 GetTime\nEcho &7 GetTime\n\0\0\0\0");
  WriteRegion(Out(), 1, "+00000000\nacknowledged\n\0\0\0\0");
  EXPECT_TRUE(Poll());
  const std::string to0 = Region(In(), 0, 200);
  EXPECT_EQ(to0.substr(0, to0.find('\0')), "+00000002\nerror_range: \"Echo \"\nHeartbeat\n")
      << "a connection that does not exist gets nothing";
  const std::string to1 = Region(In(), 1, 200);
  EXPECT_EQ(to1.substr(0, to1.find('\0')), "+00000002\nGetTime\nHeartbeat\n")
      << "the line queued while connection 0 was read goes out with connection 1's block";
  WriteRegion(Out(), 1, "+00000002\nHeartbeat 10:00:00.000\n\0\0\0\0");
  EXPECT_TRUE(Poll());
  const std::string next = Region(In(), 1, 200);
  EXPECT_EQ(next.substr(0, next.find('\0')), "+00000004\nHeartbeat\n");
}

// Another program's hold on one role or connection of the folder: a lock on
// its byte of the link's lock file, through an open of its own.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& lockFile) : fd_(open(lockFile.c_str(), O_RDWR | O_CREAT, 0600)) {}
  ~OtherProgram() {
    if (fd_ >= 0) close(fd_);
  }
  // F_OFD_SETLK's answer for the byte: 0 when it was free (now ours).
  int Take(off_t slot) const {
    struct flock one {};
    one.l_type = F_WRLCK;
    one.l_whence = SEEK_SET;
    one.l_start = slot;
    one.l_len = 1;
    return fcntl(fd_, F_OFD_SETLK, &one) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Two programs on one folder would both run the controller's blocks and the
// second's quit would delete the first's files: the link is held, from the
// start (while waiting for the in-file too) to its end, and a program that
// finds it held leaves it alone.
TEST_F(BatchLink, OneProgramServesEachRoleAndConnectionOfAFolder) {
  const std::string lock = folder + "K5Batch.Lock";
  WriteFile(In(), "+00000004\nGetTime\n");
  WriteFile(Out(), "+00000003\nthe other program's answer\n");
  {
    OtherProgram other(lock);
    ASSERT_EQ(other.Take(1), 0);
    EXPECT_FALSE(StartReceiver(true)) << "the receiver of connection 1 is the other program";
    EXPECT_TRUE(HeldElsewhere_BatchComm());
    EXPECT_FALSE(IsOpen_BatchComm());
    EXPECT_FALSE(WaitingForInFile_BatchComm());
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(Poll()) << "no retry, no block run";
    WriteToOutFile_BatchComm("FileClosed", true, 0);
    Shutdown_BatchComm();
    EXPECT_EQ(ReadFile(In()), "+00000004\nGetTime\n");
    EXPECT_EQ(ReadFile(Out()), "+00000003\nthe other program's answer\n") << "neither written nor deleted";
    Reset();

    // Other roles and connections of the folder are free.
    struct Case {
      const char* what;
      bool sender;
      int32_t connections;
      int32_t index;
    };
    const Case free[] = {{"the sender", true, 1, 0}, {"the receiver of connection 2", false, 2, 1}};
    for (const Case& c : free) {
      if (c.connections > 1) {
        WriteFile(In(), std::string(2 * RegionSize_BatchComm, '\0'));
        WriteFile(Out(), std::string(2 * RegionSize_BatchComm, '\0'));
      }
      EXPECT_TRUE(Startup_BatchComm(c.sender, true, c.connections, c.index)) << c.what;
      EXPECT_FALSE(HeldElsewhere_BatchComm()) << c.what;
      Reset();
    }
  }

  // Ours while it waits for the in-file, and then while it runs; free again
  // once the link is shut down (its files deleted first).
  std::remove(In().c_str());
  EXPECT_FALSE(StartReceiver());
  EXPECT_TRUE(WaitingForInFile_BatchComm());
  OtherProgram second(lock);
  EXPECT_NE(second.Take(1), 0) << "held while waiting for the controller";
  WriteFile(In(), "");
  EXPECT_TRUE(Poll());
  EXPECT_TRUE(IsOpen_BatchComm());
  EXPECT_NE(second.Take(1), 0) << "held while it runs";
  struct stat st {};
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Shutdown_BatchComm();
  EXPECT_FALSE(std::filesystem::exists(Out()));
  EXPECT_EQ(second.Take(1), 0) << "free once the link is off";
  EXPECT_TRUE(std::filesystem::exists(lock)) << "the lock file stays for the next program";
}

TEST_F(BatchLink, BuiltInCommandsOfTheLink) {
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver(true));
  WriteFile(In(),
            "+00000003\nWriteToNotebook hello world\nWriteToTermIO 0\nWriteHeartbeat \nTime 10:00\n"
            "ConnectionProperties x\nGet NoSuchDialog 1\nSystemEvent Application Sideways\nSystemEvent Window\n"
            "SystemEvent Other thing\nTerminated\nStarted\nGetTime\n");
  EXPECT_TRUE(Poll());
  EXPECT_FALSE(WriteToTermIO_BatchComm);
  EXPECT_EQ(Body(ReadFile(Out())),
            "error_syntax: \"WriteHeartbeat \"\n"
            "error_syntax: \"Get \"\n"
            "error_range: \"SystemEvent \"\n"
            "error_syntax: \"SystemEvent \"\n"
            "acknowledged\n"
            "acknowledged\n");
  WriteFile(In(), "+00000004\nTerminate\nGetTime\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Body(ReadFile(Out())), "Reply_Terminated\n");
  EXPECT_FALSE(IsOpen_BatchComm());
}

// The controller is another program: a block's lines reach it as UTF-8,
// answers, queued notices and a notice of its own block alike.
TEST_F(BatchLink, LinesGoOutAsUtf8) {
  const ConstStringRef note("Rs 10 k\xBD, 21.5\xA1, 5 \xB5s");
  const std::string utf8 = "Rs 10 k\xCE\xA9, 21.5\xC2\xB0, 5 \xC2\xB5s\n";
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver(false));
  WriteToOutFile_BatchComm(note, false, 0);
  EXPECT_EQ(Body(ReadFile(Out())), utf8);
  Reset();
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver(true));
  WriteToOutFile_BatchComm(note, false, 0);
  WriteFile(In(), "+00000002\nGet\xB5\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Body(ReadFile(Out())), "error_not_found: \"Get\xC2\xB5\"\n" + utf8);
}

}  // namespace

namespace {

std::string MacroText;

TEST_F(BatchLink, SetRunsAMacroLineAndWaitsForItWithoutBlocking) {
  Restore<bool> playback(PlaybackActive_MacrosTools);
  Restore<bool (*)(ConstStringRef)> hook(Hook_ExecuteString_MacrosTools, [](ConstStringRef text) {
    MacroText.assign(text.Chars, size_t(Length_Strings(text)));
    PlaybackActive_MacrosTools = true;  // the macro runs on
    return MacroText != "bad";
  });
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  WriteFile(In(), "+00000001\nSet WAIT FORCE \"Dialog item\"\nGetTime\n");
  EXPECT_FALSE(Poll()) << "the block waits for the macro";
  EXPECT_EQ(MacroText, "FORCE \"Dialog item\"") << "WAIT before FORCE: FORCE is macro text";
  EXPECT_EQ(ReadFile(Out())[0], '-');
  EXPECT_FALSE(Process_BatchComm(nullptr, nullptr, nullptr));
  PlaybackActive_MacrosTools = false;
  EXPECT_TRUE(Process_BatchComm(nullptr, nullptr, nullptr));
  EXPECT_EQ(Body(ReadFile(Out())).substr(0, 5), "Time ");

  PlaybackActive_MacrosTools = true;
  MacroText.clear();
  WriteFile(In(), "+00000002\nSet item\nSet FORCE WAIT \"quoted, text\"\n");
  EXPECT_FALSE(Poll());
  EXPECT_EQ(MacroText, "quoted, text") << "FORCE then WAIT: both recognised";
  PlaybackActive_MacrosTools = false;
  EXPECT_TRUE(Process_BatchComm(nullptr, nullptr, nullptr));
  EXPECT_EQ(Body(ReadFile(Out())), "Set Macro_Still_Executing\n");

  WriteFile(In(), "+00000003\nSet bad\n");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Body(ReadFile(Out())), "error_syntax: \"bad\"\n") << "the error quotes the macro text";
}

// A controller writing UTF-8 has its text taken as the characters it sent:
// the macro gets micro and Ohm as the program holds them, and an error quotes
// them back in UTF-8 as they came, not encoded twice. A block that is not
// UTF-8 (Mac OS Roman, as older controllers write) is taken as its bytes.
TEST_F(BatchLink, LinesComeInAsUtf8OrAsTheirBytes) {
  Restore<bool (*)(ConstStringRef)> hook(Hook_ExecuteString_MacrosTools, [](ConstStringRef text) {
    MacroText.assign(text.Chars, size_t(Length_Strings(text)));
    return MacroText.rfind("bad", 0) != 0;
  });
  WriteFile(In(), "");
  ASSERT_TRUE(StartReceiver());
  struct Case {
    const char* block;
    const char* macro;  // as the program holds it
    const char* answer;
  };
  const Case cases[] = {
      {"+00000001\nSet \"Rs 10 k\xCE\xA9, 5 \xC2\xB5s\"\n", "Rs 10 k\xBD, 5 \xB5s", ""},
      {"+00000002\nSet bad 10 k\xCE\xA9\n", "bad 10 k\xBD", "error_syntax: \"bad 10 k\xCE\xA9\"\n"},
      {"+00000003\nSet \"5 \xB5s\"\nSet bad \xBD\n", "bad \xBD", "error_syntax: \"bad \xCE\xA9\"\n"},
  };
  for (const Case& c : cases) {
    MacroText.clear();
    WriteFile(In(), c.block);
    EXPECT_TRUE(Poll()) << c.block;
    EXPECT_EQ(MacroText, c.macro) << c.block;
    EXPECT_EQ(Body(ReadFile(Out())), c.answer) << c.block;
  }
}

}  // namespace
