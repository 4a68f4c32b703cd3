// Sweeps on the simulated board record the solutions they used in the data
// file's own solution tree, once each, and stored with the set; a number the
// base lacks is refused where it is set, and a sweep refused for it says
// where to change it.

#include "acquisition/tests/AcqHarness.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/TreeTools.h"
#include "storage/IOBytes.h"
#include "storage/TreeFiles.h"
#include "appenv/DialogUtils.h"
#include "platform/ui/UiResponder.h"
#include "protocols/ProtRunProcs.h"
#include "remote/BatchComm.h"
#include "remote/StelCommProcs.h"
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
  // Which solution it is and where the person changes it follow at once,
  // in lines the notebook shows whole.
  const std::vector<std::string> where = {
      " # Failed to locate the solution with index: 7 # ",
      " # It is the external solution of probe 1: choose another",
      "   in the \"I/O Control\" window (\"External Solution\",",
      "   shown with \"Show Solutions\" in the Configuration) or",
      "   add solution 7 to the Solution Base. # "};
  EXPECT_NE(std::search(lines.begin(), lines.end(), where.begin(), where.end()), lines.end()) << Messages();
  // No sample of the sweep went out.
  EXPECT_TRUE(JournalRuns(0, 1e-4).empty());
  TreeNodeHeader* root = State_StimBase.Trees.DataRoot;
  int32_t sweeps = 0;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g)
    for (int32_t s = 1; s <= Entries_Tree(Get_Tree(root, g)); ++s) sweeps += Entries_Tree(Get_Tree(Get_Tree(root, g), s));
  EXPECT_EQ(sweeps, 0);
}

// A controller's solution number that the base lacks is refused as the I/O
// Control window refuses it: the configuration keeps its numbers, no marker
// is added, and the next series records. Numbers the base holds, and 0 (no
// solution), are taken.
TEST_F(SolutionSweeps, ASolutionNumberTheBaseLacksIsRefusedByTheLink) {
  OpenBoard(Brio3_Brio);
  static int32_t markers = 0;
  markers = 0;
  const auto savedMarker = Hook_AddMarker_MarkerDialog;
  Hook_AddMarker_MarkerDialog = [](bool, int32_t, double, ConstStringRef, StringRef) {
    ++markers;
    return true;
  };
  Settings_Setup.Probes = 0;
  for (int32_t p = 0; p < 8; ++p) Settings_Setup.IntSols[p] = Settings_Setup.ExtSols[p] = 1;
  const auto run = [](const std::string& line) {
    InitModule_BatchComm();
    EXPECT_TRUE(GetCommand_BatchComm(ConstStringRef(line.c_str(), int32_t(line.size())))) << line;
    SetMarkerSolutionIndex_StelCommProcs();
    return std::string(OutputString_BatchComm);
  };
  struct Case {
    const char* line;
    const char* reply;
    int32_t intSol2, extSol2;  // probe 2's numbers afterwards
  };
  const Case cases[] = {
      {"SetMarkerSolutionIndex 0 0 7 INTERNAL \"x\"",
       "SetMarkerSolutionIndex  failed: Solution 7 not found in Solution Base.", 1, 1},
      {"SetMarkerSolutionIndex 0 2 9 EXTERNAL \"x\"",
       "SetMarkerSolutionIndex  failed: Solution 9 not found in Solution Base.", 1, 1},
      {"SetMarkerSolutionIndex 0 0 2 EXTERNAL \"high K\"", "SetMarkerSolutionIndex  Done", 1, 2},
      {"SetMarkerSolutionIndex 0 2 0 INTERNAL \"out\"", "SetMarkerSolutionIndex  Done", 0, 2},
  };
  int32_t added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t before = NotebookLines().size();
    EXPECT_EQ(run(c.line), c.reply);
    const bool refused = std::string(c.reply).find("failed") != std::string::npos;
    if (!refused) ++added;
    EXPECT_EQ(markers, added);
    EXPECT_EQ(Settings_Setup.IntSols[1], c.intSol2);
    EXPECT_EQ(Settings_Setup.ExtSols[1], c.extSol2);
    const std::vector<std::string> lines = NotebookLines();
    const std::string said = lines.size() > before ? lines.back() : "";
    EXPECT_EQ(said, refused ? "Batch link: SetMarkerSolutionIndex refused: " + std::string(c.reply).substr(32) : "");
  }
  EXPECT_EQ(Settings_Setup.IntSols[0], 1);
  EXPECT_EQ(Settings_Setup.ExtSols[0], 2);
  StimulationRecord* pool = Sequence({{0.005, 0.0}, {0.01, 0.25}}, 1e-4);
  pool->NumberSweeps = 1;
  EXPECT_TRUE(RunSeries(pool)) << Messages();
  EXPECT_EQ(DataIndexes(), (std::vector<int32_t>{1, 2}));
  Hook_AddMarker_MarkerDialog = savedMarker;
  InitModule_BatchComm();
}

}  // namespace
