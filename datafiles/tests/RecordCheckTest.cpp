#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>

#include "appenv/Alert.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

std::string Walker(const std::string& arguments) {
  // The test data folder is an absolute path; __FILE__ may be relative to the
  // build folder when the compiler cache rewrites it.
  const std::string script =
      (std::filesystem::path(QUORIX_TEST_DATA) / "../../../stimulus/tests/pgf_walker.py").lexically_normal().string();
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// Stimulus pools stored and read with check values: the data files' tree
// tools compute and test them for the stimulus tree's converter.
class RecordCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    InitModule_Pulsed();
    InitModule_Stim();
    InitModule_StimFile();
    Hook_PgfPoolTree_PgfBase = nullptr;
    Hook_PgfPoolRoot_PgfBase = nullptr;
    State_StimBase.GLPMode = true;
    ASSERT_TRUE(GenDefPool_PgfPool());
    path = folder / "Pool.pgf";
    std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", path.c_str());
    ASSERT_TRUE(Save_PgfPool());
  }
  void TearDown() override {
    Shutdown_Tree(loaded);
    Shutdown_PgfPool();
  }

  bool Load(const std::string& file) {
    Shutdown_Tree(loaded);
    loaded = Define_StimFile("Loaded.VN");
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* root = nullptr;
    return Load_TreeFiles(Ref(file), nullptr, loaded, levels, sizes, root) == 0 && root != nullptr;
  }

  void Poke(const std::string& file, long offset, uint8_t value) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.put(char(value));
  }

  IOTestFolder folder;
  std::string path;
  TreeDescriptor* loaded = nullptr;
};

// Offsets in the stored default pool: the header, then the root, the
// sequence, the channel and its first segment, each followed by its count.
constexpr long SegmentAt = 24 + 584 + 4 + 248 + 4 + 400 + 4;

TEST_F(RecordCheck, WrittenSumsVerifyInEitherByteOrder) {
  EXPECT_EQ(Walker("check '" + path + "' glp"), "ok\n");
  EXPECT_TRUE(Load(path));
  EXPECT_TRUE(Asked_UiResponder().empty());
  // Summed in the file's byte order, a copy from a machine of the other order verifies.
  const std::string swapped = folder / "Swapped.pgf";
  ASSERT_EQ(Walker("swap '" + path + "' '" + swapped + "' glp"), "written\n");
  EXPECT_TRUE(Load(swapped));
  EXPECT_EQ(LoadResult_StimFile, LoadedSwapped_StimFile);
  EXPECT_TRUE(Asked_UiResponder().empty());
  // Outside GLP mode the fields are 0, and such a file loads in GLP mode too.
  State_StimBase.GLPMode = false;
  ASSERT_TRUE(Save_PgfPool());
  EXPECT_EQ(Walker("check '" + path + "'"), "ok\n");
  State_StimBase.GLPMode = true;
  EXPECT_TRUE(Load(path));
  EXPECT_TRUE(Asked_UiResponder().empty());
}

TEST_F(RecordCheck, AChangedRecordIsAskedAbout) {
  Poke(path, SegmentAt + 15, 0x40);  // the segment's voltage
  EXPECT_FALSE(Load(path));
  const std::string message = "CRC error in \"StimTree_1_1_1_1\". ";
  EXPECT_EQ(Asked_UiResponder().back().message, message + "\r\rLoad it anyway?");
  EXPECT_EQ(Asked_UiResponder().back().buttons, (std::vector<std::string>{"No", "Yes"}));
  // The notebook names the record; headless, nobody answered the question,
  // so its text and the answer taken follow.
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{message, message, "Load it anyway?", "Answered \"No\" (nobody to answer).",
                                      "Loading Stim Tree: CRC error !"}));
  PushButton_UiResponder(3);  // "Yes"
  EXPECT_TRUE(Load(path));
}

TEST_F(RecordCheck, ProtectedFilesStayReadOnlyWithoutGLP) {
  State_StimBase.GLPMode = false;
  State_StimBase.Trees.ReadWrite = true;
  EXPECT_FALSE(Load(path));
  EXPECT_EQ(Asked_UiResponder().back().message,
            "Files with GLP protection cannot be modified by programs without GLP support.");
  State_StimBase.Trees.ReadWrite = false;
  EXPECT_TRUE(Load(path));
}

}  // namespace
