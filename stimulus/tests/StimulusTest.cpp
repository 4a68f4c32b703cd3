/*
 * Two tests without the shared fixture. Save_PgfPool refuses a pool that has no editor tree, or
 * only a root: it writes a notebook notice, leaves the modified flag set, and Shutdown_PgfPool
 * then clears the hooked tree and root. InitModule_StimGen reads marker files from the user folder
 * to set the after-stimulus point count and the immediate limit, except in GLP mode. Each Marker
 * writes its file on construction and removes it on destruction.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimGen.h"
#include "storage/StimBase.h"
#include "platform/sys/tests/Restore.h"

namespace {

// A marker file beside the test program holding one line.
class Marker {
 public:
  Marker(const std::string& name, const std::string& line) {
    char folder[256];
    UserFolder_SysFiles(folder, 255);
    path_ = std::string(folder) + name;
    std::ofstream(path_) << line << "\n";
  }
  ~Marker() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

 private:
  std::string path_;
};

// The record count serves as the index of the last notebook record. If the list buffer does not
// exist, the result is empty.
std::string LastNotebookLine() {
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  char line[256] = "";
  if (list != nullptr) Get_BufferText(list, RecordCount_BufferText(list), line);
  return line;
}

}  // namespace

TEST(Stimulus, AnEmptyPoolIsNotStored) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_StimBase();
  State_StimBase.PgfModified = true;
  // Without the editor's pool, and with a pool of only a root.
  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
  Restore poolTree(Hook_PgfPoolTree_PgfBase);
  Restore poolRoot(Hook_PgfPoolRoot_PgfBase);
  for (bool withEditor : {false, true}) {
    Hook_PgfPoolTree_PgfBase = withEditor ? &tree : nullptr;
    Hook_PgfPoolRoot_PgfBase = withEditor ? &root : nullptr;
    if (withEditor) {
      constexpr int32_t sizes[] = {32, 32};
      tree = Define_Tree("PoolBuf.VN", 2, sizes, sizes, nullptr, nullptr, nullptr);
      root = Create_Tree(tree, nullptr);
      ASSERT_NE(root, nullptr);
    }
    EXPECT_FALSE(Save_PgfPool());
    EXPECT_EQ(LastNotebookLine(), "PGF Tree not stored: it is empty. ");
    EXPECT_TRUE(State_StimBase.PgfModified);
  }
  Shutdown_PgfPool();
  // Shutdown_PgfPool writes through the hooks, setting the test's own tree and root variables to
  // nullptr.
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(root, nullptr);
}

TEST(Stimulus, MarkerFilesSetTheOutputOptionsOutsideGLPMode) {
  struct Case {
    const char* afterStim;
    bool glp;
    int32_t points;
    double limit;
  };
  // Outside GLP mode, "4.6" gives 5 points and "40" gives 16, and the ADWait marker gives a limit
  // of 2000. In GLP mode the markers give 8 points and a limit of 0.
  const Case cases[] = {{"4.6", false, 5, 2000.0}, {"40", false, 16, 2000.0}, {"4", true, 8, 0.0}};
  Marker wait("ADWait.On", "2000");
  for (const Case& c : cases) {
    Marker after("AfterStimPoints.On", c.afterStim);
    // The state is reset before GLPMode is set, so InitModule_StimGen sees only this case's mode
    // and marker.
    InitModule_StimBase();
    State_StimBase.GLPMode = c.glp;
    InitModule_StimGen();
    EXPECT_EQ(AfterStimPoints_StimGen, c.points) << c.afterStim;
    EXPECT_DOUBLE_EQ(ImmediateLimit_StimGen, c.limit);
  }
}
