#pragma once
// The methods' world: the pulse generator pool of a potentiostat-less
// program (so no automatic sample interval), the master analysis pool, a
// protocol with events, and the method store of an open set, all headless.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineTree.h"
#include "analysiseditor/OnlineProcs.h"
#include "echem/MethodProcs.h"
#include "pgfeditor/tests/PgfWorld.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtTree.h"
#include "storage/Tree.h"

class MethodWorld : public pgfworld::PgfWorld {
 protected:
  void SetUp() override {
    pgfworld::PgfWorld::SetUp();
    InitModule_ProtTree();
    InitModule_ProtBase();
    InitModule_ProtProcs();
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    master = Define_OnlineTree(ConstStringRef("MasterTest.VN"));
    ASSERT_NE(master, nullptr);
    MasterPool_OnlineBase = master;
    MasterRoot_OnlineBase = static_cast<OnlineRootRecord*>(Create_Tree(master, nullptr));
    char error[256] = "";
    ASSERT_TRUE(Create_MethodProcs(State_StimBase.Trees.MethodStore, "Methods.VN", error)) << error;
  }
  void TearDown() override {
    Shutdown_MethodProcs(State_StimBase.Trees.MethodStore);
    MasterPool_OnlineBase = nullptr;
    MasterRoot_OnlineBase = nullptr;
    Shutdown_Tree(master);
    pgfworld::PgfWorld::TearDown();
  }

  // A new event of the type after the current one, with its defaults.
  ProtocolEventRecord* Insert(uint8_t type) {
    int32_t position = 0;
    bool empty = false;
    EXPECT_TRUE(InsertItem_ProtProcs(type, true, position, empty));
    return Event_ProtBase;
  }
  // The text of entry n of the open set's store.
  static std::string Entry(int32_t n) {
    char text[256] = "";
    char error[256] = "";
    int32_t length = 0;
    GetMethod_MethodProcs(State_StimBase.Trees.MethodStore, n, text, 256, length, error);
    text[255] = '\0';
    return text;
  }
  static MethodRecord* Method(const char* name) {
    for (int32_t n = 1; n <= Entries_Tree(MasterRoot_OnlineBase); ++n) {
      auto* m = static_cast<MethodRecord*>(Get_Tree(MasterRoot_OnlineBase, n));
      if (std::string(m->Name) == name) return m;
    }
    return nullptr;
  }
  static FunctionRecord* Function(MethodRecord* m, int32_t n) {
    return static_cast<FunctionRecord*>(Get_Tree(m, n));
  }

  TreeDescriptor* master = nullptr;
};
