/*
 * Tests ProtBase against a real protocol tree holding two protocols: lookup by exact name,
 * starting protocols from the control window, the naming hooks and the root's modified flag. The
 * fixture builds the tree once per test and shuts it down afterwards.
 */
#include "protocols/ProtBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/ControlDialog.h"
#include "protocols/ProtRun.h"
#include "runtime/Buffer.h"
#include "storage/StimBase.h"

namespace {

// A pool of two protocols, records laid out as the pool's: flags word, then the name.
class ProtocolPool : public ::testing::Test {
 protected:
  // The modules are initialised before Define_Tree, because the tree takes its level sizes from
  // RamSizes_ProtTree, which InitModule_ProtTree sets.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_StimBase();
    AmplOnly_StimBase = false;
    InitModule_ProtBase();
    InitModule_ProtRun();
    InitModule_ProtTree();
    // The RAM sizes also serve as the file sizes, and no conversion or init callbacks are passed,
    // so this tree is never read from or written to a tree file.
    ProtocolTree_ProtBase = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, RamSizes_ProtTree,
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(ProtocolTree_ProtBase, nullptr);
    ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
    // Creation order numbers the protocols: "IV-Curve" is 1 and "Init" is 2, the numbers every
    // test below relies on.
    for (const char* name : {"IV-Curve", "Init"}) {
      char* record = static_cast<char*>(Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase));
      ASSERT_NE(record, nullptr);
      std::strcpy(record + NameOffset_ProtBase, name);
    }
  }
  void TearDown() override {
    // The root is cleared as well, so no later code keeps a pointer into the tree that was shut
    // down.
    Shutdown_Tree(ProtocolTree_ProtBase);
    ProtocolRoot_ProtBase = nullptr;
  }
};

}  // namespace

// Names are exact: a Chain to "init" must not run "Init".
TEST_F(ProtocolPool, ProtocolsAreFoundByTheirExactName) {
  struct Case {
    const char* name;
    bool found;
    int32_t number;
  };
  // Lookup is case-sensitive and whole-name only, so a prefix or a longer name misses; on a miss
  // the number is expected to stay 0.
  const Case cases[] = {{"Init", true, 2}, {"IV-Curve", true, 1}, {"iv-curve", false, 0}, {"INIT", false, 0},
                        {"In", false, 0}, {"Init2", false, 0}};
  for (const Case& c : cases) {
    int32_t number = 0;
    EXPECT_EQ(FindProtocol_ProtBase(ConstStringRef(c.name, int32_t(std::strlen(c.name))), number), c.found) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

TEST_F(ProtocolPool, TheControlWindowStartsAProtocolOfThePool) {
  char message[128] = "";
  // A non-blocking protocol's events run on the spot: the runner is not started.
  EXPECT_TRUE(ExecuteNonblockingProtocol_ControlDialog("Init", "Startup Protocol ", false, message));
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  // Protocol 2 is "Init", so the running protocol must be that record.
  EXPECT_TRUE(ExecProtocol_ControlDialog(2, message)) << message;
  EXPECT_EQ(Protocol_ProtBase, GetProtocol_ProtBase(2));
  EXPECT_TRUE(State_StimBase.ProtocolRunning);
  // While it runs no other protocol may start.
  EXPECT_FALSE(ExecProtocol_ControlDialog(1, message));
  EXPECT_EQ(std::string(message), "Cannot execute a new protocol while executing one!");
  // A protocol without events ends at its first step.
  NextProtocol_ProtRun();
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  // Only two protocols exist, so number 3 is refused with its own message rather than the busy
  // one.
  EXPECT_FALSE(ExecProtocol_ControlDialog(3, message));
  EXPECT_EQ(std::string(message), "Protocol not found.");
  EXPECT_TRUE(ExecProtocol_ControlDialog(1, message));
  EXPECT_EQ(Protocol_ProtBase, GetProtocol_ProtBase(1));
  EXPECT_TRUE(State_StimBase.ProtocolRunning);
}

TEST_F(ProtocolPool, TheControlWindowNamesThePoolsProtocols) {
  EXPECT_EQ(Hook_Count_ProtBase(), 2);
  char name[32] = "";
  Hook_GetName_ProtBase(1, StringRef(name));
  EXPECT_EQ(std::string(name), "IV-Curve");
  Hook_SetModified_ProtBase();
  EXPECT_TRUE(Modified_ProtBase());
}

TEST_F(ProtocolPool, TheRootCarriesTheModifiedFlag) {
  EXPECT_FALSE(Modified_ProtBase());
  // Writing the root byte directly shows that Modified_ProtBase reads the flag from the root
  // record itself.
  static_cast<char*>(ProtocolRoot_ProtBase)[ModifiedOffset_ProtBase] = 1;
  EXPECT_TRUE(Modified_ProtBase());
  SetModified_ProtBase(false);
  EXPECT_EQ(static_cast<char*>(ProtocolRoot_ProtBase)[ModifiedOffset_ProtBase], 0);
}
