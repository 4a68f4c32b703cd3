// Sweeps on the simulated board record the solutions they used in the data
// file's own solution tree, once each, and stored with the set.

#include "acquisition/tests/AcqHarness.h"

#include <fstream>
#include <iterator>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/TreeTools.h"
#include "storage/IOBytes.h"
#include "storage/TreeFiles.h"
#include "appenv/DialogUtils.h"
#include "platform/ui/UiResponder.h"
#include "tools/SolFile.h"
#include "tools/SolutionDialog.h"

namespace {

class SolutionSweeps : public AcqHarness {
 protected:
  void SetUp() override {
    AcqHarness::SetUp();
    InitModule_DialogUtils();
    InitModule_Alert();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    Settings_Setup.ShowSol = 0;
    Settings_Setup.SolBaseOn = true;
    Settings_Setup.SolBaseFile[0] = '\0';
    InitAllModules_SolFile();
    PushButton_UiResponder(3);  // "Create New"
    // Switched on while no set is open for writing; the next set gets its tree.
    State_StimBase.Trees.ReadWrite = false;
    ASSERT_TRUE(Activate_SolFile());
    ASSERT_NE(SolBaseRoot_SolutionDialog, nullptr);
    auto* second = static_cast<SolutionRecord*>(Create_Tree(SolBaseTree_SolutionDialog, SolBaseRoot_SolutionDialog));
    second->Index = 2;
    std::strcpy(second->Name, "High K");
    for (const char* name : {"KCl", "Hepes"}) {
      auto* c = static_cast<ChemicalRecord*>(Create_Tree(SolBaseTree_SolutionDialog, second));
      std::strcpy(c->Name, name);
      c->Concentration = 0.01;
    }
    // The set's trees are made now, with the solution tree of the base's kind.
    ReopenSet();
  }
  void TearDown() override {
    Shutdown_SolFile();
    AcqHarness::TearDown();
  }

  static std::vector<int32_t> DataIndexes() {
    std::vector<int32_t> indexes;
    TreeNodeHeader* root = State_StimBase.Trees.SolRoot;
    for (int32_t i = 1; root != nullptr && i <= Entries_Tree(root); ++i)
      indexes.push_back(static_cast<SolutionRecord*>(Get_Tree(root, i))->Index);
    return indexes;
  }
};

TEST_F(SolutionSweeps, ASeriesKeepsEachUsedSolutionOnceInTheDataFile) {
  OpenBoard(Brio3_Brio);
  ASSERT_NE(State_StimBase.Trees.SolTree, nullptr);
  StimulationRecord* pool = Sequence({{0.005, 0.0}, {0.01, 0.25}}, 1e-4);
  pool->NumberSweeps = 3;
  Settings_Setup.IntSols[0] = 1;
  Settings_Setup.ExtSols[0] = 2;
  ASSERT_TRUE(RunSeries(pool)) << Messages();
  EXPECT_EQ(DataIndexes(), (std::vector<int32_t>{1, 2}));
  std::string listing;
  const std::vector<double> samples = Stored(listing);
  EXPECT_EQ(samples.size(), 3u * 150) << listing;
  // The stored set's solution item, read back through the tree kind.
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(bytes.size(), 64u + 16 * 5);
  int32_t start = 0;
  int32_t length = 0;
  std::memcpy(&start, bytes.data() + 64 + 16 * SolItem_DataFile, 4);
  std::memcpy(&length, bytes.data() + 68 + 16 * SolItem_DataFile, 4);
  EXPECT_EQ(std::string(bytes.data() + 72 + 16 * SolItem_DataFile), ".sol");
  // One root, two solutions of 4 and 2 chemicals.
  EXPECT_EQ(length, 20 + 92 + 2 * 164 + 6 * 44);
  // A tree of the kind beside the set's own, in a buffer of its own name.
  TreeDescriptor* tree = Hook_DefineSolTree_SolFile(ConstStringRef("SolCheck.VN"));
  ASSERT_NE(tree, nullptr);
  ByteFile file{};
  ASSERT_TRUE(Open_IOBytes(ConstStringRef(path.c_str(), int32_t(path.size())), nullptr, ModeRead_IOBase, file));
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  void* root = nullptr;
  EXPECT_EQ(LoadFromBundle_TreeFiles(file, start, tree, levels, std::span<int32_t>(sizes), root), 0) << Error_Tree;
  Close_IOBytes(file);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(Entries_Tree(root), 2);
  EXPECT_STREQ(static_cast<SolutionRecord*>(Get_Tree(root, 1))->Name, "Normal Frog Ringer");
  EXPECT_STREQ(static_cast<SolutionRecord*>(Get_Tree(root, 2))->Name, "High K");
  EXPECT_EQ(Entries_Tree(Get_Tree(root, 2)), 2);
  Shutdown_Tree(tree);
}

TEST_F(SolutionSweeps, AMissingSolutionKeepsTheSweepFromStarting) {
  OpenBoard(Brio3_Brio);
  StimulationRecord* pool = Sequence({{0.005, 0.0}, {0.01, 0.25}}, 1e-4);
  pool->NumberSweeps = 1;
  Settings_Setup.IntSols[0] = 1;
  Settings_Setup.ExtSols[0] = 7;
  StartDacJournal_SimWorld();
  EXPECT_FALSE(RunSeries(pool));
  const std::vector<std::string> lines = NotebookLines();
  bool reported = false;
  for (const std::string& line : lines) reported |= line == " # Failed to locate the solution with index: 7 # ";
  EXPECT_TRUE(reported) << Messages();
  // No sample of the sweep went out.
  EXPECT_TRUE(JournalRuns(0, 1e-4).empty());
  TreeNodeHeader* root = State_StimBase.Trees.DataRoot;
  int32_t sweeps = 0;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g)
    for (int32_t s = 1; s <= Entries_Tree(Get_Tree(root, g)); ++s) sweeps += Entries_Tree(Get_Tree(Get_Tree(root, g), s));
  EXPECT_EQ(sweeps, 0);
}

}  // namespace
