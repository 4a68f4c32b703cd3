/*
 * Tests the process helpers. ProgramFolder_SysSpawn must give an absolute folder with no trailing
 * slash. Resolve_SysSpawn must accept absolute paths, look beside this program before the search
 * path, and drop a '.app' suffix in either case along with a trailing slash; it gives an empty
 * string for anything that is not an executable file. Start_SysSpawn and Wait_SysSpawn run a
 * program and report its exit status once. The probe fixture writes a shell script beside the test
 * program before each test and deletes it afterwards.
 */
#include "platform/sys/SysSpawn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// A small program placed beside the test program: it exits 7 when its one
// argument arrived whole, 3 otherwise.
class SysSpawnProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps simultaneous runs of this test program from sharing one
    // probe file.
    path_ = ProgramFolder_SysSpawn() + "/quorix-spawn-probe-" + std::to_string(getpid());
    name_ = path_.substr(path_.rfind('/') + 1);
    // The script exits 7 only for exactly one argument equal to that text. A shell that split at
    // the space or ran the $(x) would make it exit 3.
    std::ofstream(path_) << "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = 'a b;$(x)' ] && exit 7\nexit 3\n";
    // Without the execute bits, Resolve_SysSpawn would reject the probe as it rejects /etc/passwd.
    chmod(path_.c_str(), 0755);
  }
  void TearDown() override { unlink(path_.c_str()); }
  std::string path_, name_;
};

}  // namespace

TEST(SysSpawn, ProgramFolderHoldsThisProgram) {
  std::string folder = ProgramFolder_SysSpawn();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_NE(folder.back(), '/');
  struct stat info {};
  EXPECT_EQ(stat(folder.c_str(), &info), 0);
}

TEST(SysSpawn, NamesResolveAsPathsFolderOrPath) {
  EXPECT_EQ(Resolve_SysSpawn("/bin/sh"), "/bin/sh");
  EXPECT_EQ(Resolve_SysSpawn("/no/such/program"), "");
  EXPECT_EQ(Resolve_SysSpawn("/etc/passwd"), "");  // not executable
  EXPECT_EQ(Resolve_SysSpawn("/bin"), "");         // a folder
  EXPECT_EQ(Resolve_SysSpawn(""), "");
  EXPECT_EQ(Resolve_SysSpawn(".app"), "");
  std::string viaPath = Resolve_SysSpawn("true");
  ASSERT_FALSE(viaPath.empty());
  EXPECT_EQ(viaPath.substr(viaPath.size() - 5), "/true");
  EXPECT_EQ(Resolve_SysSpawn("true.app"), viaPath);
  EXPECT_EQ(Resolve_SysSpawn("true.APP/"), viaPath);
}

TEST_F(SysSpawnProbe, BareNameIsFoundBesideThisProgramFirst) {
  EXPECT_EQ(Resolve_SysSpawn(name_), path_);
  EXPECT_EQ(Resolve_SysSpawn(name_ + ".app"), path_);
}

TEST_F(SysSpawnProbe, ArgumentsArriveWholeWithoutAShell) {
  // Exit 7 shows that the '.app' name found the probe beside this program and that the argument
  // reached it unchanged.
  int32_t process = Start_SysSpawn(name_ + ".app", {"a b;$(x)"});
  ASSERT_GT(process, 0);
  EXPECT_EQ(Wait_SysSpawn(process), 7);
  process = Start_SysSpawn(path_, {"a", "b"});
  ASSERT_GT(process, 0);
  EXPECT_EQ(Wait_SysSpawn(process), 3);
}

TEST(SysSpawn, ExitStatusAndFailures) {
  int32_t process = Start_SysSpawn("false", {});
  ASSERT_GT(process, 0);
  EXPECT_EQ(Wait_SysSpawn(process), 1);
  EXPECT_EQ(Wait_SysSpawn(process), -1);  // already reaped
  EXPECT_EQ(Start_SysSpawn("quorix-no-such-program", {}), -1);
  EXPECT_EQ(Wait_SysSpawn(0), -1);
  // Releasing process 0 gives no result to check; it only has to return.
  Release_SysSpawn(0);
}
