#include "storage/Program.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/Buffer.h"
#include "platform/sys/tests/Restore.h"

namespace {

int gStarts = 0;
void CountStart() { ++gStarts; }

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

}  // namespace

TEST(Program, DefineProgramSetsTheIdentityAndHeapSizes) {
  DefBufferHeap_Buffer = 1;
  DefBufferHeapMin_Buffer = 1;
  DefAllocHeapMin_Buffer = 1;
  Define_Program();
  EXPECT_STREQ(ShortName_Program, "Quorix");
  EXPECT_STREQ(LongName_Program, "Quorix");
  // 'FerC' read as a 32-bit number on this host.
  EXPECT_EQ(Creator_Program, 0x46657243u);
  EXPECT_EQ(DefBufferHeap_Buffer, 16000);
  EXPECT_EQ(DefBufferHeapMin_Buffer, 3600);
  EXPECT_EQ(DefAllocHeapMin_Buffer, 400);
}

TEST(Program, TheStartupProcedureRunsTheApplicationMain) {
  Define_Program();
  ASSERT_NE(StartupProc_Program, nullptr);
  // The application main may install itself after the identity is set.
  gStarts = 0;
  {
    Restore start(Hook_StartQuorix_ExecStellion, CountStart);
    StartupProc_Program();
    EXPECT_EQ(gStarts, 1);
  }
  StartupProc_Program();  // nothing to run headless, and no crash
  EXPECT_EQ(gStarts, 1);
}

TEST(Program, GetFromCommandLineFindsTheItemHoldingThePattern) {
  struct Case {
    std::string commandLine;
    const char* pattern;
    bool found;
    std::string item;
  };
  const Case cases[] = {
      {"\"/a/b c.dat\", \"x\"", ".dat", true, "/a/b c.dat"},
      {"\"x\", /a/b.dat", ".dat", true, "/a/b.dat"},
      {"\"/A/B.DAT\"", ".dat", true, "/A/B.DAT"},                // letter case ignored
      {"\"/a/x.set\", \"/b/run.dat\"", ".set", true, "/a/x.set"},
      {"\"/a/x.set\", \"/b/run.dat\"", ".exe", false, ""},
      {"", ".dat", false, ""},
      {"-nologo /a/my.settings more", ".set", true, "/a/my.settings"},  // unquoted: inside
      // The first occurrence does not end its quoted item: no later one is tried.
      {"\"/a/x.datx\", \"/b/y.dat\"", ".dat", false, ""},
      {"\"/a/unclosed.dat", ".dat", false, ""},
  };
  for (const Case& c : cases) {
    Assign_Strings(CommandLine_Program, Ref(c.commandLine));
    char item[256] = "junk";
    EXPECT_EQ(Hook_GetFromCommandLine_MacEnv(StringRef(item), Ref(c.pattern)), c.found)
        << c.commandLine;
    if (c.found) {
      EXPECT_EQ(std::string(item), c.item) << c.commandLine;
    }
  }
  Clear_Strings(CommandLine_Program);
}

TEST(Program, GetFromCommandLineRefusesOverlongItems) {
  const std::string longPath = "/" + std::string(300, 'a') + ".dat";
  Assign_Strings(CommandLine_Program, Ref("\"" + longPath + "\""));
  char item[256];
  EXPECT_FALSE(Hook_GetFromCommandLine_MacEnv(StringRef(item), ConstStringRef(".dat")));
  // An item longer than the caller's array is refused, never cut into another path.
  Assign_Strings(CommandLine_Program, "\"/abcdefgh.dat\"");
  char small[6];
  EXPECT_FALSE(Hook_GetFromCommandLine_MacEnv(StringRef(small), ConstStringRef(".dat")));
  char fits[15];
  EXPECT_TRUE(Hook_GetFromCommandLine_MacEnv(StringRef(fits), ConstStringRef(".dat")));
  EXPECT_STREQ(fits, "/abcdefgh.dat");
  Clear_Strings(CommandLine_Program);
}
