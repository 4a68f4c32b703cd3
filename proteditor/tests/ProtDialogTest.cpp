#include "proteditor/ProtDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/ControlDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "runtime/Buffer.h"
#include "storage/StimBase.h"

namespace {

// A protocol pool holding one protocol of that name.
bool MakePool(const char* name) {
  InitModule_ProtTree();
  ProtocolTree_ProtBase = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, RamSizes_ProtTree,
                                      nullptr, nullptr, nullptr);
  ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
  char* record = static_cast<char*>(Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase));
  if (record == nullptr) return false;
  std::strcpy(record + NameOffset_ProtBase, name);
  return true;
}

}  // namespace

// The editor's module start is the program's only start of the protocol
// modules: afterwards the control window finds and runs the pool's protocols.
TEST(ProtDialog, ModuleStartLetsTheControlWindowRunThePoolsProtocols) {
  InitModule_Buffer();
  InitModule_StimBase();
  AmplOnly_StimBase = false;
  State_StimBase.ProtReadOnly = true;
  Run_ProtRun.LastIndex = 3;

  InitModules_ProtDialog();
  EXPECT_FALSE(State_StimBase.ProtReadOnly);
  EXPECT_EQ(Run_ProtRun.LastIndex, -1);
  EXPECT_EQ(ProtocolTree_ProtBase, nullptr);

  ASSERT_TRUE(MakePool("IV-Curve"));

  char message[128] = "";
  // A non-blocking protocol runs its events at once: nothing is left running.
  EXPECT_TRUE(ExecuteNonblockingProtocol_ControlDialog("IV-Curve", "", false, message)) << message;
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_TRUE(ExecProtocol_ControlDialog(1, message)) << message;
  EXPECT_TRUE(State_StimBase.ProtocolRunning);
  NextProtocol_ProtRun();
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_FALSE(ExecProtocol_ControlDialog(2, message));
  EXPECT_EQ(std::string(message), "Protocol not found.");
  Shutdown_Tree(ProtocolTree_ProtBase);
}

// Shutting the editor down deletes every protocol with the pool's tree:
// nothing finds or starts them afterwards.
TEST(ProtDialog, ShutdownReleasesTheProtocolPool) {
  InitModule_Buffer();
  InitModule_StimBase();
  InitModules_ProtDialog();
  ASSERT_TRUE(MakePool("IV-Curve"));
  ASSERT_NE(Lookup_Buffer(TreeName_ProtTree), nullptr);

  Shutdown_ProtDialog();
  EXPECT_EQ(ProtocolTree_ProtBase, nullptr);
  EXPECT_EQ(ProtocolRoot_ProtBase, nullptr);
  EXPECT_EQ(Lookup_Buffer(TreeName_ProtTree), nullptr);
  int32_t number = 0;
  EXPECT_FALSE(FindProtocol_ProtBase("IV-Curve", number));
  char message[128] = "";
  EXPECT_FALSE(ExecProtocol_ControlDialog(1, message));
  EXPECT_TRUE(Save_ProtDialog());  // nothing is left unsaved
  Shutdown_ProtDialog();           // a second shutdown finds nothing to release
  EXPECT_EQ(ProtocolTree_ProtBase, nullptr);
}
