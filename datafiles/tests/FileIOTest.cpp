#include "datafiles/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "datafiles/FileDialog.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/tests/DialogWorld.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

class FileIOTest : public world::DialogWorld {
 protected:
  void SetUp() override {
    world::DialogWorld::SetUp();
    InitModule_StimBase();
    folder_ = std::filesystem::temp_directory_path() / ("fileio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    Shutdown_FileIO();
    std::filesystem::remove_all(folder_);
    world::DialogWorld::TearDown();
  }
  // A data file with some bytes, named as the configuration's DataFile.
  std::string MakeDataFile(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    Assign_Strings(Settings_Setup.DataFile, ConstStringRef(path.c_str(), int32_t(path.size())));
    return path;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string LastLine() {
    const auto lines = world::NotebookLines();
    return lines.empty() ? "" : lines.back();
  }
  std::filesystem::path folder_;
};

}  // namespace

TEST_F(FileIOTest, AMissingFileOpensNothing) {
  MakeDataFile("Cell1.dat", "");
  std::filesystem::remove(folder_ / "Cell1.dat");
  EXPECT_FALSE(OpenFiles_FileIO(true, false, ReadOnly_OpenKind, true));
  EXPECT_FALSE(State_StimBase.Trees.DataFile.open);
}

TEST_F(FileIOTest, FileAccessIsRefusedWhileAcquiringOrBusy) {
  struct Case {
    bool acquiring, running;
    uint8_t status;
    bool allowed;
  };
  const Case cases[] = {
      {false, false, 0, true}, {true, false, 0, false}, {false, true, 3, false},
      // Quitting or shutting down lets the files be closed.
      {true, true, StatusQuit_StimBase, true},
  };
  for (const Case& c : cases) {
    State_StimBase.Acquiring = c.acquiring;
    State_StimBase.ProtocolRunning = c.running;
    State_StimBase.ControlStatus = c.status;
    WriteLine_TermIO("-");
    EXPECT_EQ(FileAccessAllowed_FileIO(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(LastLine(), "Cannot access files: still acquiring or busy... ");
    }
  }
  // A refused access check keeps the file from being opened.
  MakeDataFile("Cell1.dat", "x");
  State_StimBase.Acquiring = true;
  State_StimBase.ControlStatus = 0;
  EXPECT_FALSE(OpenFiles_FileIO(false, false, ReadOnly_OpenKind, false));
  EXPECT_FALSE(State_StimBase.Trees.DataFile.open);
}

TEST_F(FileIOTest, HiddenPaths) {
  struct Case {
    const char* path;
    bool hidden;
  };
  const Case cases[] = {
      {"/data/secret$/a.dat", true}, {"secret$/a.dat", true}, {"/data/open/a.dat", false},
      // Only folders hide: a file name ending in "$" does not.
      {"/data/a$", false}, {"/data$x/a.dat", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHidden_FileIO(ConstStringRef(c.path, int32_t(std::strlen(c.path))), false), c.hidden) << c.path;
  }
}

TEST_F(FileIOTest, StatusLineWithoutASet) {
  WriteFileStatus_FileIO();
  EXPECT_EQ(LastLine(), "NO open file.");
}

TEST_F(FileIOTest, GroupsNeedAnOpenSetAndNoAcquisition) {
  EXPECT_FALSE(NewGroup_FileIO());
  EXPECT_EQ(LastLine(), "Cannot create new Group: no open file. ");
  State_StimBase.Acquiring = true;
  EXPECT_FALSE(NewExperiment_FileIO());
  EXPECT_EQ(LastLine(), "Cannot create new Experiment while acquiring !");
}

TEST_F(FileIOTest, MarkedTargetsAreMissingWithoutADataTree) {
  EXPECT_FALSE(TargetHasMarks_TreeProcs());
  EXPECT_EQ(LastLine(), "There are no Marked Targets in the Replay Tree! ");
}

TEST_F(FileIOTest, TheGetFileDialogIsShownOnlyOutsideAmplifierOnlyMode) {
  for (bool amplOnly : {true, false}) {
    InitModule_FileDialog();
    AmplOnly_StimBase = amplOnly;
    EXPECT_FALSE(Initialize_FileDialog());  // not built yet
    ASSERT_TRUE(InitDialog_FileDialog());
    EXPECT_EQ(GetWTitle_UiWindows(Dialog_FileDialog.macWindow), "Get File");
    EXPECT_FALSE(IsWindowVisible_UiWindows(Dialog_FileDialog.macWindow));
    EXPECT_EQ(Initialize_FileDialog(), !amplOnly);
    EXPECT_EQ(IsWindowVisible_UiWindows(Dialog_FileDialog.macWindow), !amplOnly);
    Shutdown_FileDialog();
    EXPECT_FALSE(Dialog_FileDialog.isOpen);
  }
}
