#include "analysiseditor/OnlineProcs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "analysis/tests/OnlineTrees.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeTools.h"
#include "storage/SetupProcs.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

using namespace onl;

namespace {

class OnlineProcs : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    SetUpWorld();
    InitModule_OnlineProcs();
    std::snprintf(Settings_Setup.OnlineFile, sizeof Settings_Setup.OnlineFile, "%s", (folder / "Pool.onl").c_str());
  }
  void TearDown() override {
    if (OnlinePool_OnlineBase != MasterPool_OnlineBase) Shutdown_Tree(OnlinePool_OnlineBase);
    Shutdown_Tree(MasterPool_OnlineBase);
    InitModule_OnlineBase();
    State_StimBase.OnlineModified = false;
  }
  IOTestFolder folder;
};

TEST_F(OnlineProcs, NewRecordsGetTheirDefaults) {
  Pool p;
  p.tree = Define_OnlineTree("Defaults.VN");
  auto* root = static_cast<OnlineRootRecord*>(Create_Tree(p.tree, nullptr));
  FillDefaultRoot_OnlineProcs(root);
  EXPECT_EQ(root->Version, 11);
  EXPECT_FALSE(root->GraphWindowSet);

  auto* first = static_cast<MethodRecord*>(Create_Tree(p.tree, root));
  FillDefaultMethod_OnlineProcs(first);
  auto* second = static_cast<MethodRecord*>(Create_Tree(p.tree, root));
  FillDefaultMethod_OnlineProcs(second);
  EXPECT_STREQ(first->Name, "Def-1");
  EXPECT_STREQ(second->Name, "Def-2");
  Settings_Setup.OnlineControl = 2;
  FillDefaultMethod_OnlineProcs(second);
  EXPECT_STREQ(second->Name, "unnamed");

  const GraphRecord& g = first->Graphs[15];
  EXPECT_FALSE(g.Active);
  EXPECT_TRUE(g.OverlaySweeps);
  EXPECT_EQ(g.XScaling.Max, 1.0);
  EXPECT_EQ(g.XScaling.SpareReal2, 1.0);
  EXPECT_EQ(g.YScaling.TicNr, 3);
  EXPECT_EQ(g.YScaling.ScaleMode, 1);
  EXPECT_TRUE(g.YScaling.Grid);
  EXPECT_EQ(g.YScaling.NiceTicks, 5);
  const uint16_t colors[4][3] = {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}, {0, 0xFFFF, 0}, {0, 0, 0}};
  for (int32_t e = 0; e < 4; ++e) {
    EXPECT_EQ(g.Entries[e].MarkerKind, 3);
    EXPECT_TRUE(g.Entries[e].Connect);
    EXPECT_EQ(0, std::memcmp(g.Entries[e].Color, colors[e], sizeof colors[e])) << e;
  }

  struct Case {
    uint8_t kind;
    int16_t rightOperand;
    bool noFit;
    uint8_t cursorSource;
    const char* autoName;
  };
  const Case cases[] = {
      {7, 1, true, 0, "Extr"}, {13, 0, true, 0, "Slope"}, {104, 0, true, 0, "Max_x"},
      {39, 1, false, 1, "Trace"}, {78, 1, false, 1, "Trace-Eq"}, {10, 1, true, 0, "Mean"},
  };
  auto* f = static_cast<FunctionRecord*>(Create_Tree(p.tree, first));
  for (const Case& c : cases) {
    FillDefaultFunction_OnlineProcs(f, c.kind);
    EXPECT_EQ(f->Kind, c.kind);
    EXPECT_EQ(f->LeftOperand, 1);
    EXPECT_EQ(f->RightOperand, c.rightOperand) << int(c.kind);
    EXPECT_EQ(f->NoFit, c.noFit) << int(c.kind);
    EXPECT_EQ(f->CursorSource, c.cursorSource) << int(c.kind);
    EXPECT_EQ(f->RightBound, 1.0);
    EXPECT_EQ(f->TraceCount, 1);
    EXPECT_TRUE(f->Notebook);
    EXPECT_STREQ(f->AutoName, c.autoName);
  }
}

TEST_F(OnlineProcs, TheAnalysisFileLoadsIntoTheMasterPoolAndSavesBack) {
  Settings_Setup.ActiveMethodIndex = 4;
  EXPECT_EQ(Hook_ActiveMethodIndex_OnlineBase(), 4);  // no pool: the configuration's own
  {
    Pool p;
    MakePool(p);
    ASSERT_EQ(Store(p.tree, folder / "Pool.onl"), 0);
  }
  ASSERT_TRUE(Load_OnlineProcs(Ref(folder / "Pool.onl")));
  ASSERT_NE(MasterPool_OnlineBase, nullptr);
  EXPECT_EQ(OnlinePool_OnlineBase, MasterPool_OnlineBase);
  ASSERT_NE(OnlineMethod_OnlineBase, nullptr);
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "IV curve");
  EXPECT_STREQ(OnlineFunction_OnlineBase->Name, "peak");

  // The configuration records the list position of the pool.
  EXPECT_EQ(Hook_ActiveMethodIndex_OnlineBase(), 1);
  EXPECT_FALSE(SelectMethod_OnlineProcs(2, 0));  // one method only
  EXPECT_FALSE(SelectMethod_OnlineProcs(0, 1));
  ActiveMethodIndex_OnlineBase = 3;
  EXPECT_EQ(Hook_ActiveMethodIndex_OnlineBase(), 3);
  EXPECT_TRUE(SelectMethod_OnlineProcs(1, 0));
  EXPECT_EQ(ActiveMethodIndex_OnlineBase, 1);

  // A file that cannot be read leaves the pool as it was.
  WriteFileText(folder / "Broken.onl", "not a tree");
  EXPECT_FALSE(Load_OnlineProcs(Ref(folder / "Broken.onl")));
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "IV curve");

  // Saving writes only a modified pool, to the configured file.
  std::snprintf(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name, "renamed");
  EXPECT_TRUE(Save_OnlineProcs());
  State_StimBase.OnlineModified = true;
  EXPECT_TRUE(Save_OnlineProcs()) << Error_Tree;
  EXPECT_FALSE(State_StimBase.OnlineModified);
  Pool back;
  ASSERT_EQ(Load(back, folder / "Pool.onl"), 0);
  EXPECT_STREQ(back.method->Name, "renamed");

  State_StimBase.OnlineModified = true;
  State_StimBase.OnlineReadOnly = true;
  EXPECT_FALSE(Save_OnlineProcs());
  State_StimBase.OnlineReadOnly = false;
}

TEST_F(OnlineProcs, DataFilesKeepTheirAnalysisTreesInTheRealForm) {
  const int32_t sizes[] = {64, 2640, 168};
  TreeDescriptor* tree = Hook_OnlineTree_OnlineProcs.Define(ConstStringRef("Assigned.VN"), 3, sizes);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->FileToRam, FileToRam_OnlineFile);
  EXPECT_EQ(tree->RamToFile, RamToFile_OnlineFile);
  void* root = Create_Tree(tree, nullptr);
  Hook_OnlineTree_OnlineProcs.FillDefaultRoot(root);
  EXPECT_EQ(static_cast<OnlineRootRecord*>(root)->Version, 11);
  Shutdown_Tree(tree);
  EXPECT_EQ(Hook_OnlineTree_OnlineProcs.Define(ConstStringRef("Other.VN"), 2, sizes), nullptr);

  TreeDescriptor* set = Hook_DefineTree_OnlineProcs(ConstStringRef("SetTree.VN"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->FileSizes[1], 2640);
  Shutdown_Tree(set);

  // The data file's tree takes the master's graph windows unless it has its own.
  Pool master;
  MakePool(master);
  MasterRoot_OnlineBase = master.root;
  OnlineRootRecord fresh{};
  Hook_OnlineTree_OnlineProcs.FillDefaultRoot(&fresh);
  EXPECT_TRUE(fresh.GraphWindowSet);
  EXPECT_EQ(0, std::memcmp(fresh.GraphWindow, master.root->GraphWindow, sizeof fresh.GraphWindow));
  OnlineRootRecord own{};
  own.GraphWindowSet = true;
  own.GraphWindow[0] = 2;
  State_StimBase.Trees.OnlinePlotRoot = static_cast<TreeNodeHeader*>(static_cast<void*>(&own));
  Hook_OnlineTree_OnlineProcs.LoadResult();
  EXPECT_EQ(own.GraphWindow[0], 2);
  EXPECT_EQ(own.GraphWindow[1], 0);
  own.GraphWindowSet = false;
  Hook_OnlineTree_OnlineProcs.LoadResult();
  EXPECT_EQ(own.GraphWindow[0], 0);
  EXPECT_EQ(own.GraphWindow[1], 1);
  State_StimBase.Trees.OnlinePlotRoot = nullptr;
  MasterRoot_OnlineBase = nullptr;

  // A swapped load says so in the notebook.
  LoadResult_OnlineFile = LoadedSwapped_OnlineFile;
  Hook_OnlineTree_OnlineProcs.LoadResult();
  EXPECT_EQ(NotebookLines().back(), " \".onl\"-file swapped. ");
}

}  // namespace
