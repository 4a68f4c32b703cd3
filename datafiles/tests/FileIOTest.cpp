/*
 * Exercises the data-file entry points against a test world that records notebook lines and dialog
 * state, with each test working in its own temporary folder. The fixture brings up the dialog
 * world and the StimBase module, and points the configured data file at files it writes into that
 * folder. The tests cover refusals to open, access or create while acquiring or busy, detection of
 * folders that hide their files, status lines with no open set, and the layout and buttons of the
 * "Get File" dialog. They also check that every choice in that dialog hides it before any file
 * question is asked.
 */
#include "datafiles/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "datafiles/FileDialog.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/tests/DialogWorld.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

class FileIOTest : public world::DialogWorld {
 protected:
  // The base world must be up before the StimBase module is initialised; the folder carries the
  // process id so separate test processes never share or delete each other's files.
  void SetUp() override {
    world::DialogWorld::SetUp();
    InitModule_StimBase();
    folder_ = std::filesystem::temp_directory_path() / ("fileio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  // Teardown runs in the reverse order of SetUp: FileIO is shut down before the folder is removed,
  // and the base world goes last.
  void TearDown() override {
    Shutdown_FileIO();
    std::filesystem::remove_all(folder_);
    world::DialogWorld::TearDown();
  }
  // A data file with some bytes, named as the configuration's DataFile.
  std::string MakeDataFile(const std::string& name, const std::string& bytes) {
    // The path is also stored as the configured data file, with its length taken from the string's
    // size rather than from a terminator.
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
  // An empty notebook gives "", so a comparison fails normally instead of reading past the end of
  // an empty vector.
  static std::string LastLine() {
    const auto lines = world::NotebookLines();
    return lines.empty() ? "" : lines.back();
  }
  std::filesystem::path folder_;
};

}  // namespace

TEST_F(FileIOTest, AMissingFileOpensNothing) {
  // The configured path is kept but the file is removed, so opening finds a name and no file.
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
  // Each row gives the acquiring flag, the running flag, the control status and whether access is
  // expected; with quit status, access is allowed even while acquiring and running.
  const Case cases[] = {
      {false, false, 0, true}, {true, false, 0, false}, {false, true, 3, false},
      // Quitting or shutting down lets the files be closed.
      {true, true, StatusQuit_StimBase, true},
  };
  for (const Case& c : cases) {
    State_StimBase.Acquiring = c.acquiring;
    State_StimBase.ProtocolRunning = c.running;
    State_StimBase.ControlStatus = c.status;
    // The "-" written before each check means a refusal message, if one is found, was written by
    // this row's check and not left over from an earlier row.
    WriteLine_TermIO("-");
    EXPECT_EQ(FileAccessAllowed_FileIO(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(LastLine(), "Cannot access files: still acquiring or busy... ");
    }
  }
  // A refused access check keeps the file from being opened.
  MakeDataFile("Cell1.dat", "x");
  // This is the second table row again, acquiring with status 0, which was refused above.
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
  // A path counts as hidden when one of its folder names ends in "$"; a "$" in the final file
  // name, or in the middle of a folder name, does not hide it.
  const Case cases[] = {
      {"/data/secret$/a.dat", true}, {"secret$/a.dat", true}, {"/data/open/a.dat", false},
      // Only folders hide: a file name ending in "$" does not.
      {"/data/a$", false}, {"/data$x/a.dat", false},
  };
  for (const Case& c : cases) {
    // The failing path is streamed into the message so the row that broke can be identified.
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

TEST_F(FileIOTest, TheGetFileDialogOffersTheFirstStepOutsideAmplifierOnlyMode) {
  struct Case {
    bool amplOnly;
    uint8_t kind;
    bool glp;
    int16_t width;
    std::string fourth, heading;
    char key;
  };
  // Rows give the expected content width (246 for patch clamp, 286 for analysis), the heading, and
  // the fourth button's text and key; amplifier-only mode expects no window at all.
  const Case cases[] = {
      {true, KindPatchClamp_StimBase, false, 0, "", "", 0},
      {false, KindPatchClamp_StimBase, false, 246, "Create", "Open Data File", 'C'},
      {false, KindAnalysis_StimBase, false, 286, "Analysis", "Open Files", 'A'},
      {false, KindPatchClamp_StimBase, true, 246, "Create", "Open Data File", 'C'},
  };
  for (const Case& c : cases) {
    InitModule_FileDialog();
    AmplOnly_StimBase = c.amplOnly;
    ProgramKind_StimBase = c.kind;
    State_StimBase.GLPMode = c.glp;
    // In amplifier-only mode the dialog is not created and its window reference stays 0.
    EXPECT_EQ(Initialize_FileDialog(), !c.amplOnly);
    if (c.amplOnly) {
      EXPECT_EQ(Dialog_FileDialog.macWindow, UiWindowRef(0));
      continue;
    }
    // Items 2, 4, 6 and 8 are the buttons checked here, and items 3, 5, 7 and 9 are their
    // explanations; item 0 supplies the window's background colour.
    DialogItemPtr* items = Dialog_FileDialog.items;
    EXPECT_EQ(GetWTitle_UiWindows(Dialog_FileDialog.macWindow), "Get File");
    EXPECT_TRUE(IsWindowVisible_UiWindows(Dialog_FileDialog.macWindow));
    EXPECT_EQ(world::Content(&Dialog_FileDialog).right - world::Content(&Dialog_FileDialog).left, c.width);
    EXPECT_EQ(std::string(items[1]->text), c.heading);
    EXPECT_EQ(std::string(items[8]->text), c.fourth);
    EXPECT_EQ(items[8]->keyChar, c.key);
    EXPECT_EQ(items[8]->drawItemProc, FrameDefaultButton_ModDialogIcons);
    // The buttons stand at DWidth - 70, their explanations from x 12.
    EXPECT_EQ(items[4]->frame.left, c.width - 70);
    EXPECT_EQ(items[5]->frame.left, 12);
    // The explanations stand on the window's background, readable.
    for (int32_t explanation : {3, 5, 7, 9}) {
      EXPECT_EQ(items[explanation]->backColor.red, items[0]->backColor.red) << explanation;
      EXPECT_EQ(items[explanation]->backColor.green, items[0]->backColor.green) << explanation;
      EXPECT_EQ(items[explanation]->backColor.blue, items[0]->backColor.blue) << explanation;
    }
    // In GLP mode nothing is modified.
    EXPECT_EQ(items[4]->isEnabled, !c.glp);
    Shutdown_FileDialog();
  }
}

TEST_F(FileIOTest, EveryChoiceOfTheGetFileDialogClosesItFirst) {
  AmplOnly_StimBase = false;
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  State_StimBase.GLPMode = false;
  MakeDataFile("Old.dat", "");
  struct Case {
    const char* what;
    void (*press)();
    std::string prompt;  // of the file question that follows; empty: none
  };
  // Return and Escape are fed to the dialog's key filter as character codes 13 and 27, the way a
  // key press would reach it.
  const Case cases[] = {
      {"Return", [] {
         uint8_t code = 0, modifiers = 0;
         char key = char(13);
         Dialog_FileDialog.refusedFilter(code, key, modifiers);
       }, "Select new data file:"},
      {"Escape", [] {
         uint8_t code = 0, modifiers = 0;
         char key = char(27);
         Dialog_FileDialog.refusedFilter(code, key, modifiers);
       }, ""},
      {"Quit", [] { Dialog_FileDialog.items[2]->actionProc(); }, ""},
      {"Modify", [] { Dialog_FileDialog.items[4]->actionProc(); }, "Select existing data file:"},
      {"Read", [] { Dialog_FileDialog.items[6]->actionProc(); }, "Select 'read-only' data file:"},
  };
  for (const Case& c : cases) {
    InitModule_FileDialog();
    // Clearing the responder means the questions recorded after the press are only this case's
    // own.
    Reset_UiResponder();
    ASSERT_TRUE(Initialize_FileDialog());
    c.press();
    EXPECT_FALSE(IsWindowVisible_UiWindows(Dialog_FileDialog.macWindow)) << c.what;
    EXPECT_FALSE(Dialog_FileDialog.isShown) << c.what;
    // An empty prompt means the choice must end without any file question; otherwise the last
    // question's prompt tells which choice was taken.
    if (c.prompt.empty()) {
      EXPECT_TRUE(Asked_UiResponder().empty()) << c.what;
    } else {
      ASSERT_FALSE(Asked_UiResponder().empty()) << c.what;
      EXPECT_EQ(Asked_UiResponder().back().question.file.prompt, c.prompt) << c.what;
    }
    // No case opens a data file, since the file question that follows is left unanswered.
    EXPECT_FALSE(State_StimBase.Trees.DataFile.open);
    Shutdown_FileDialog();
  }
}
