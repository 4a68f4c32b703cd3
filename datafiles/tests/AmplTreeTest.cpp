/*
 * Tests the amplifier-state tree: storing and reloading it in both byte orders, the question for
 * an unknown file version, and the lookup and deletion of series by number. The fixture builds a
 * root with series numbered 3, 5 and 3, each holding states for amplifiers 0, 1 and 2 filled with
 * patterned bytes. It registers the tree in State_StimBase, where the lookups read it. An external
 * Python script checks the written files, and trees are compared through the byte images their
 * records convert to.
 */
#include "datafiles/AmplTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

// Runs pul_walker.py from beside the test data folder with the given arguments and returns
// everything it printed, stderr included; if the pipe cannot be opened, the result is empty and
// the expectations on it fail.
std::string Walker(const std::string& arguments) {
  const std::string script = (std::filesystem::path(QUORIX_TEST_DATA) / "../pul_walker.py").lexically_normal().string();
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// Passes the size minus one as the length, the same convention Error in VectorUt uses for
// ConstStringRef.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// Walks every record in tree order, converts each to its file layout and keeps
// FileSizes_AmplTreeFile bytes for its level, so two trees compare equal only when every record's
// stored bytes match.
std::vector<std::vector<uint8_t>> Images(void* root) {
  std::vector<std::vector<uint8_t>> images;
  int32_t level = 0;
  for (void* record = root; record != nullptr; record = GetNextNode_Tree(record, level)) {
    void* image = nullptr;
    EXPECT_TRUE(RamToFile_AmplTreeFile(record, GetLevel_Tree(record), image));
    const auto* bytes = static_cast<const uint8_t*>(image);
    images.emplace_back(bytes, bytes + FileSizes_AmplTreeFile[GetLevel_Tree(record)]);
  }
  return images;
}

class AmplTree : public ::testing::Test {
 protected:
  // The modules are initialized before any tree is defined; the amplifier name set here is the one
  // the reload test expects back in the stored root.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_AmplTree();
    InitModule_AmplTreeFile();
    Assign_Strings(State_StimBase.AmplifierName, "Kova 6");
    ASSERT_TRUE(DefineTree_AmplTree(tree));
    root = Create_Tree(tree, nullptr);
    FillDefaultRoot_AmplTree(static_cast<AmplRootRecord*>(root));
    // Series 3 with amplifiers 1 and 2, series 5, and a second series 3.
    for (int32_t number : {3, 5, 3}) {
      auto* a = static_cast<AmplSeriesRecord*>(Create_Tree(tree, root));
      a->SeriesNumber = number;
      for (int32_t amplifier : {0, 1, 2}) {
        auto* s = static_cast<AmplStateRecord*>(Create_Tree(tree, a));
        s->AmplIndex = amplifier;
        s->StateVersion = 1;
        // The bytes differ per amplifier and per series number, and OldInternalSolution is number
        // * 10 + amplifier, e.g. 32 for amplifier 2 of series 3.
        for (int i = 0; i < 400; ++i) s->AmplifierState[i] = uint8_t(i + amplifier);
        for (int i = 0; i < 96; ++i) s->LockInParams[i] = uint8_t(3 * i + number);
        s->OldInternalSolution = number * 10 + amplifier;
        s->OldExternalSolution = -amplifier;
      }
    }
    // Registering the tree and root lets the _AmplTree lookups find them; TearDown clears both
    // before shutting the trees down.
    State_StimBase.Trees.AmplTree = tree;
    State_StimBase.Trees.AmplRoot = static_cast<TreeNodeHeader*>(root);
  }
  void TearDown() override {
    State_StimBase.Trees.AmplTree = nullptr;
    State_StimBase.Trees.AmplRoot = nullptr;
    Shutdown_Tree(loaded);
    Shutdown_Tree(tree);
  }

  // Each load defines a fresh tree, disposing of the previous one, and returns null when
  // Load_TreeFiles reports an error.
  void* Load(const std::string& path) {
    Shutdown_Tree(loaded);
    loaded = Define_Tree("Loaded.VN", Levels_AmplTree, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile,
                         RamToFile_AmplTreeFile, RecordInit_AmplTreeFile);
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* back = nullptr;
    if (Load_TreeFiles(Ref(path), nullptr, loaded, levels, sizes, back) != 0) return nullptr;
    return back;
  }

  IOTestFolder folder;
  TreeDescriptor* tree = nullptr;
  TreeDescriptor* loaded = nullptr;
  void* root = nullptr;
};

TEST_F(AmplTree, StoredTreeReadsBackEqualInEitherByteOrder) {
  const std::string path = folder / "Set.amp";
  // LoadResult_AmplTreeFile is 1 after a file in native order, 2 after a byte-swapped one, and 3
  // after the unknown-version question.
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0);
  EXPECT_EQ(Walker("check '" + path + "'"), "ok\n");
  const auto written = Images(root);
  void* back = Load(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(LoadResult_AmplTreeFile, 1);
  EXPECT_EQ(Images(back), written);
  EXPECT_STREQ(static_cast<AmplRootRecord*>(back)->AmplifierName, "Kova 6");

  const std::string swapped = folder / "Swapped.amp";
  ASSERT_EQ(Walker("swap '" + path + "' '" + swapped + "'"), "written\n");
  back = Load(swapped);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(LoadResult_AmplTreeFile, 2);
  EXPECT_EQ(Images(back), written);
  TreeLoadResult_AmplTree();
  ASSERT_FALSE(NotebookLines().empty());
  EXPECT_EQ(NotebookLines().back(), " \".amp\"-file swapped. ");

  // Another version is asked about, "amp" in its text.
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const int32_t version = 10;
    // Writes 10 in host byte order into the four bytes at offset 20 (8 + 4 * 3), which the loader
    // then reports as version v10 before the load returns null.
    file.seekp(8 + 4 * 3);
    file.write(reinterpret_cast<const char*>(&version), 4);
  }
  EXPECT_EQ(Load(path), nullptr);
  EXPECT_EQ(Asked_UiResponder().back().message, "This is an unknown \"amp\"-file version (v10).\rLoad anyway?");
  EXPECT_EQ(LoadResult_AmplTreeFile, 3);
}

TEST_F(AmplTree, LookupsAndDeletion) {
  SeriesRecord series{};
  series.AmplStateSeries = 3;
  // Lookup by AmplStateSeries returns the first matching series. A state index of 0 gives null
  // even though a state with AmplIndex 0 exists, and 7 matches no state.
  AmplSeriesRecord* first = GetSeries_AmplTree(&series);
  ASSERT_EQ(first, Get_Tree(root, 1));  // the first of the two numbered 3
  EXPECT_EQ(GetAmplifierState_AmplTree(&series, 0), nullptr);  // even though a state 0 exists
  AmplStateRecord* two = GetAmplifierState_AmplTree(&series, 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->OldInternalSolution, 32);
  EXPECT_EQ(GetAmplifierState_AmplTree(&series, 7), nullptr);
  series.AmplStateSeries = 0;
  EXPECT_EQ(GetSeries_AmplTree(&series), nullptr);
  EXPECT_EQ(GetSeries_AmplTree(nullptr), nullptr);

  // Deleting takes the last series of the number.
  series.AmplStateSeries = 3;
  // Deletion removes the last series with the number, so the first 3 and the 5 remain; an unknown
  // number deletes nothing.
  DeleteSeries_AmplTree(&series);
  ASSERT_EQ(Entries_Tree(root), 2);
  EXPECT_EQ(static_cast<AmplSeriesRecord*>(Get_Tree(root, 1))->SeriesNumber, 3);
  EXPECT_EQ(static_cast<AmplSeriesRecord*>(Get_Tree(root, 2))->SeriesNumber, 5);
  series.AmplStateSeries = 9;
  DeleteSeries_AmplTree(&series);
  EXPECT_EQ(Entries_Tree(root), 2);
  // Without an amplifier tree nothing is found.
  State_StimBase.Trees.AmplTree = nullptr;
  series.AmplStateSeries = 5;
  EXPECT_EQ(GetSeries_AmplTree(&series), nullptr);
}

}  // namespace
